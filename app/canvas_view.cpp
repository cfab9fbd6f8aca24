// Canvas: how the result is shown (view, zoom) and what is exported from it.
#include "app/initial_zoom.h"
#include "app/message.h"
#include "app/my_canvas.h"

namespace {

bool ReportExport(const DocumentOutcome& outcome, const wxString& path)
{
    if (!outcome.Ok())
        ShowMessage(wxString::Format("The file \"%s\" could not be written: %s.", path,
                                     wxString::FromUTF8(outcome.reason.c_str())),
                    "Message", wxOK | wxCENTRE);
    return outcome.Ok();
}

}  // namespace

void MyCanvas::SetView(ResultView view)
{
    if (view == m_view)
        return;
    m_view = view;
    // Only the right pane changes.
    const int width = Zoomed(ImageWidth());
    const int height = Zoomed(ImageHeight());
    if (ResultShown() && width >= 1 && height >= 1) {
        RefreshScrolled(wxRect(width, 0, width, height));
    }
}

void MyCanvas::SetZoom(float zoom)
{
    // About the middle of the view: what the user looked at stays in sight.
    const wxSize client = GetClientSize();
    ZoomAbout(zoom, wxPoint(client.x / 2, client.y / 2));
}

void MyCanvas::FitToScreen()
{
    if (Pixels())
        SetZoom(FitZoom(ImageWidth(), ImageHeight(), CanvasRoomOnScreen(this)));
}

bool MyCanvas::ExportMask(const wxString& path, unsigned char classValue)
{
    return ReportExport(m_document.ExportMask(path, classValue), path);
}

bool MyCanvas::ExportCutout(const wxString& path)
{
    return ReportExport(m_document.ExportCutout(path), path);
}
