// Canvas: how the result is shown (view, zoom, the result and strokes over
// the photo) and what is exported from it.
#include <algorithm>
#include <iterator>

#include "app/initial_zoom.h"
#include "app/message.h"
#include "app/my_canvas.h"
#include "app/pane_overlay.h"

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
    if (ResultShown())
        RefreshPane(Pane::Result, wxRect(0, 0, Zoomed(ImageWidth()), Zoomed(ImageHeight())));
}

void MyCanvas::SetResultOverPhoto(bool on)
{
    if (on == m_resultOverPhoto)
        return;
    m_resultOverPhoto = on;
    if (ResultShown())
        RefreshPane(Pane::Image, wxRect(0, 0, Zoomed(ImageWidth()), Zoomed(ImageHeight())));
}

void MyCanvas::SetOverlayOpacity(int percent)
{
    // Only the offered opacities; anything else keeps the present one.
    if (percent == m_overlayOpacity ||
        std::find(std::begin(kOverlayOpacities), std::end(kOverlayOpacities), percent) ==
            std::end(kOverlayOpacities))
        return;
    m_overlayOpacity = percent;
    if (m_resultOverPhoto && ResultShown())
        RefreshPane(Pane::Image, wxRect(0, 0, Zoomed(ImageWidth()), Zoomed(ImageHeight())));
}

void MyCanvas::SetStrokesHidden(bool hidden)
{
    if (hidden == m_strokesHidden)
        return;
    m_strokesHidden = hidden;
    RefreshPane(Pane::Image, wxRect(0, 0, Zoomed(ImageWidth()), Zoomed(ImageHeight())));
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
