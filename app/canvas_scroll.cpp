// Canvas: the view over the zoomed image pair. The canvas grows with the zoom
// up to the screen's work area and scrolls beyond it (app/view_layout.h).
// While it scrolls sideways each pane takes half the view, and one origin in
// pixels of the zoomed image places both, so that they always show the same
// part of the image; the scrollbars range over one zoomed image. The canvas
// keeps the view origin itself and paints from it, with two scrollbars of its
// own along its right and bottom edges, so that no native scrolling moves
// pixels (or the pen outline) behind its back. A middle drag or a Space +
// left drag pans; the wheel and the zoom commands zoom about a fixed point.
#include <algorithm>
#include <cmath>

#include <wx/display.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include "app/initial_zoom.h"
#include "app/my_canvas.h"
#include "app/view_layout.h"

namespace {

// Status-bar field of the zoom (after the file, the request and the legend).
constexpr int kZoomField = 3;

// Slides a top-level window back into its display's work area where it sticks out.
void KeepInWorkArea(wxWindow* frame)
{
    const int display = wxDisplay::GetFromWindow(frame);
    const wxRect work = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
    const wxRect rect = frame->GetRect();
    const int x = std::max(work.x, std::min(rect.x, work.GetRight() + 1 - rect.width));
    const int y = std::max(work.y, std::min(rect.y, work.GetBottom() + 1 - rect.height));
    if (x != rect.x || y != rect.y)
        frame->Move(x, y);
}

}  // namespace

void MyCanvas::CreateScrollbars()
{
    m_hbar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    m_vbar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    m_hbar->Hide();
    m_vbar->Hide();
    for (wxScrollBar* bar : {m_hbar, m_vbar}) {
        for (const wxEventTypeTag<wxScrollEvent>& type :
             {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
              wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
              wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
            bar->Bind(type, &MyCanvas::OnScrollbar, this);
    }
    Bind(wxEVT_SIZE, &MyCanvas::OnSize, this);
}

wxSize MyCanvas::ViewSize() const
{
    const wxSize client = GetClientSize();
    return wxSize(std::max(0, client.x - (m_vbar->IsShown() ? m_vbar->GetSize().x : 0)),
                  std::max(0, client.y - (m_hbar->IsShown() ? m_hbar->GetSize().y : 0)));
}

int MyCanvas::PaneWidth() const
{
    const int image = Zoomed(ImageWidth());
    return m_hbar->IsShown() ? std::min(image, ViewSize().x / 2) : image;
}

bool MyCanvas::ShowsScrollbar(int orient) const
{
    const wxScrollBar* bar = orient == wxHORIZONTAL ? m_hbar : m_vbar;
    return bar && bar->IsShown();
}

void MyCanvas::PlaceScrollbars()
{
    // Which bars the canvas needs at its present size, as the layout decides
    // it. A pair that fits the outer size needs none: the canvas has always
    // let its border cover the pair's last pixels rather than scroll them.
    const wxSize full(Zoomed(2 * static_cast<int64_t>(ImageWidth())), Zoomed(ImageHeight()));
    const wxSize client = GetClientSize();
    const wxSize bars(m_vbar->GetBestSize().x, m_hbar->GetBestSize().y);
    const CanvasLayout layout =
        LayOutCanvas(Pixels() ? full : wxSize(0, 0), GetSize(), wxSize(0, 0), bars);
    // Both panes scroll over the same zoomed image.
    m_scrolled = wxSize(layout.scrollX ? Zoomed(ImageWidth()) : 0, layout.scrollY ? full.y : 0);
    m_hbar->Show(layout.scrollX);
    m_vbar->Show(layout.scrollY);
    const wxSize view = ViewSize();
    if (layout.scrollX)
        m_hbar->SetSize(0, client.y - bars.y, view.x, bars.y);
    if (layout.scrollY)
        m_vbar->SetSize(client.x - bars.x, 0, bars.x, view.y);
    Scroll(m_origin.x, m_origin.y);  // back into range, bars in step
}

void MyCanvas::Scroll(int x, int y)
{
    const wxSize view(PaneWidth(), ViewSize().y);  // what one pane shows of the image
    const wxPoint origin(std::max(0, std::min(x, m_scrolled.x - view.x)),
                         std::max(0, std::min(y, m_scrolled.y - view.y)));
    if (m_hbar->IsShown())
        m_hbar->SetScrollbar(origin.x, view.x, m_scrolled.x, std::max(1, view.x * 9 / 10));
    if (m_vbar->IsShown())
        m_vbar->SetScrollbar(origin.y, view.y, m_scrolled.y, std::max(1, view.y * 9 / 10));
    if (origin == m_origin)
        return;
    m_origin = origin;
    Refresh(false);
}

void MyCanvas::OnScrollbar(wxScrollEvent& event)
{
    if (event.GetOrientation() == wxHORIZONTAL)
        Scroll(event.GetPosition(), m_origin.y);
    else
        Scroll(m_origin.x, event.GetPosition());
}

void MyCanvas::OnSize(wxSizeEvent& event)
{
    PlaceScrollbars();
    event.Skip();
}

void MyCanvas::ApplyBestSize()
{
    const wxSize full(Zoomed(2 * static_cast<int64_t>(ImageWidth())), Zoomed(ImageHeight()));
    const wxSize bars(m_vbar->GetBestSize().x, m_hbar->GetBestSize().y);
    const CanvasLayout layout =
        LayOutCanvas(full, CanvasRoomOnScreen(this), GetWindowBorderSize(), bars);
    SetSize(-1, -1, layout.outer.x, layout.outer.y, wxSIZE_USE_EXISTING);
    PlaceScrollbars();
    wxWindow* frame = GetParent();
    if (frame) {
        frame->SetClientSize(GetSize());  // border and scrollbars included
        if (frame->IsTopLevel())
            KeepInWorkArea(frame);
    }
    if (Pixels())
        ShowStatus(wxString::Format("%ld%%", std::lround(m_zoom * 100.0)), kZoomField);
}

void MyCanvas::RefreshPane(Pane pane, const wxRect& rect)
{
    // Clipped to the pane's columns only, so that one pane's change leaves
    // the other alone; the toolkit clips the rest, and the pair's last
    // pixels may lie under the border as they always have.
    const int paneWidth = PaneWidth();
    const int left = pane == Pane::Image ? 0 : paneWidth;
    wxRect client = rect;
    client.Offset(wxPoint(left, 0) - m_origin);
    client.Intersect(wxRect(left, client.y, paneWidth, client.height));
    if (!client.IsEmpty())
        Refresh(false, &client);
}

void MyCanvas::ZoomAbout(float zoom, wxPoint anchor)
{
    const float from = m_zoom;
    const wxPoint origin = m_origin;
    // Over the right pane the anchor's image point is the one at the same
    // place in the left pane.
    const int paneWidth = PaneWidth();
    const bool rightPane = anchor.x >= paneWidth && paneWidth > 0;
    const wxPoint inPane(anchor.x - (rightPane ? paneWidth : 0), anchor.y);
    const double imageX = (static_cast<double>(origin.x) + inPane.x) / from;
    const double imageY = (static_cast<double>(origin.y) + inPane.y) / from;
    wxTopLevelWindow* frame = wxDynamicCast(wxGetTopLevelParent(this), wxTopLevelWindow);
    const wxPoint framePlace = frame ? frame->GetPosition() : wxPoint();
    m_zoom = zoom;
    ApplyBestSize();
    // The anchor's image point goes to client point `client` as far as the
    // view scrolls; returns where it lands.
    auto place = [&](wxPoint client) {
        const int left = rightPane ? PaneWidth() : 0;
        const wxPoint a(client.x - left, client.y);
        const wxPoint to = ZoomedOrigin(origin + inPane - a, a, from, zoom, m_scrolled,
                                        wxSize(PaneWidth(), ViewSize().y));
        Scroll(to.x, to.y);
        return wxPoint(static_cast<int>(std::floor(imageX * zoom + 0.5)) - m_origin.x + left,
                       static_cast<int>(std::floor(imageY * zoom + 0.5)) - m_origin.y);
    };
    // Where the pointer is over the canvas once the window moved (it slides
    // back into the work area as it grows).
    auto pointer = [&] { return frame ? anchor - (frame->GetPosition() - framePlace) : anchor; };
    const wxPoint landed = place(pointer());
    Refresh(false);

    // Where the view cannot scroll (the window grew instead, from its
    // top-left corner), the point lands away from the pointer: the window
    // moves by as much the other way, as far as the work area lets it, and
    // the view scrolls for what the window could not take up.
    const wxPoint drift = landed - pointer();
    if (!frame || drift == wxPoint(0, 0) || frame->IsMaximized() || frame->IsFullScreen())
        return;
    frame->Move(frame->GetPosition() - drift);
    KeepInWorkArea(frame);
    place(pointer());
}

void MyCanvas::StartPan(wxMouseButton button, wxPoint client)
{
    m_panning = true;
    m_panButton = button;
    m_panAnchor = client;
    m_panOrigin = m_origin;
    m_panMoved = false;
    UpdateLook(false, false);
}

void MyCanvas::FollowPan(wxPoint client)
{
    // The scrolled area follows the pointer.
    const wxPoint target = m_panOrigin + m_panAnchor - client;
    const wxPoint before = m_origin;
    Scroll(target.x, target.y);
    if (m_origin != before)
        m_panMoved = true;
}

bool MyCanvas::EndPan()
{
    const bool moved = m_panMoved;
    m_panning = false;
    m_panButton = wxMOUSE_BTN_NONE;
    m_panMoved = false;
    return moved;
}
