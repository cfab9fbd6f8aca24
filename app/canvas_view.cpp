// Canvas: how the result is shown (view, zoom) and what is exported from it.
#include <string>

#include "app/initial_zoom.h"
#include "app/message.h"
#include "app/my_canvas.h"
#include "engine/seed_classes.h"
#include "io/png_write.h"

namespace {

// Switches the view and zoom of the result and writes it out as PNG files. A view change repaints
// the right pane alone, while both zoom entry points end in ZoomAbout, which resizes the canvas
// and scrolls it. The exports need a result that is shown, not just held, and pass their outcome
// through ReportExport, which tells the user of a failure and hands the flag back.
bool ReportExport(bool written, const std::string& error, const wxString& path)
{
    if (!written)
        ShowMessage(wxString::Format("The file \"%s\" could not be written: %s.", path,
                                     wxString::FromUTF8(error.c_str())),
                    "Message", wxOK | wxCENTRE);
    return written;
}

}  // namespace

void MyCanvas::SetView(ResultView view)
{
    if (view == m_view)
        return;
    m_view = view;
    // Only the right pane changes.
    const int width = Zoomed(m_width);
    const int height = Zoomed(m_height);
    // Each pane is Zoomed(m_width) wide, so the result pane starts at x = width in the scrolled
    // area.
    if (m_resultShown && width >= 1 && height >= 1) {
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
    if (m_pixels)
        SetZoom(FitZoom(m_width, m_height, CanvasRoomOnScreen(this)));
}

bool MyCanvas::ExportMask(const wxString& path, unsigned char classValue)
{
    // Set beforehand because the && chain never reaches the writer without a shown result, and the
    // message still needs a reason.
    std::string error = "there is no result to export";
    const bool written = m_resultShown && m_result &&
                         io_write_mask_png(std::string(path.fn_str()), m_result, m_width, m_height,
                                           classValue, &error);
    return ReportExport(written, error, path);
}

bool MyCanvas::ExportCutout(const wxString& path)
{
    std::string error = "there is no result to export";
    const bool written = m_resultShown && m_result && m_pixels &&
                         io_write_cutout_png(std::string(path.fn_str()), m_pixels, m_result,
                                             m_width, m_height, &error);
    return ReportExport(written, error, path);
}
