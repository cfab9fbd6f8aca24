// Canvas: the segmentation request as the user sees it: the busy cursor
// while the document runs it, the status line after, and the repaint of
// what the result changed.
#include <wx/defs.h>
#include <wx/utils.h>

#include "app/message.h"
#include "app/my_canvas.h"

namespace {

void ReportNoMemory()
{
    ShowMessage("The image is too large to segment with the memory available.", "Message",
                wxOK | wxCENTRE);
}

}  // namespace

void MyCanvas::RunSegmentation()
{
    if (m_document.PlanRequest())
        RunEngine();
}

void MyCanvas::SetKeepStrokes(bool on)
{
    if (m_document.SetKeepStrokes(on) && ResultShown())
        RunSegmentation();
}

void MyCanvas::SettingsChanged()
{
    if (m_document.ResultOutdated())
        RunSegmentation();
}

void MyCanvas::RunEngine()
{
    wxBusyCursor busy;
    const DocumentRun run = m_document.RunRequest();
    if (run.status != 0) {
        // Out of memory: nothing was drawn, so the last result stays.
        ReportNoMemory();
        return;
    }
    wxString summary = wxString::Format(
        "%s %.3f s, %d regions", run.kind == SEG_REQUEST_HALF ? "Quick update" : "Full process",
        run.wallSeconds, run.basins);
    ShowStatus(summary, 1);
    const wxString hint = IgnoredSeedsHint();
    if (!hint.empty() && m_showNotice)
        m_showNotice(hint);

    // Only what the request redrew needs painting again, unless the result
    // was not on screen.
    const int32_t* redrawn = run.redrawn;
    const int32_t imageWidth = ImageWidth();
    const int32_t imageHeight = ImageHeight();
    // The overlay's boundary also depends on the left and upper neighbours.
    const wxRect changed = run.wasShown ? ResultViewDamage(m_view,
                                                           wxRect(wxPoint(redrawn[0], redrawn[1]),
                                                                  wxPoint(redrawn[2], redrawn[3])),
                                                           imageWidth, imageHeight)
                                        : wxRect(0, 0, imageWidth, imageHeight);
    const int width = Zoomed(imageWidth);
    const int height = Zoomed(imageHeight);
    // A result that was not on screen is painted whole, even when the session
    // redrew none of it (the same result as before the pane was cleared).
    const bool anyRedrawn = !run.wasShown || redrawn[2] >= redrawn[0];
    if (!changed.IsEmpty() && anyRedrawn && width >= 1 && height >= 1) {
        const wxRect shown = ZoomMap(imageWidth, imageHeight, width, height).DestinationOf(changed);
        RefreshPane(Pane::Result, shown);
        if (m_resultOverPhoto)
            RefreshPane(Pane::Image, shown);
    }
}
