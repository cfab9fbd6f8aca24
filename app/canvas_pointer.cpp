// Canvas: what the pointer shows. Over the image the pen outline marks what
// the next stroke covers: solid black on white while painting, dashed
// magenta on white while a left drag erases (eraser mode or Ctrl held). The
// pointer itself is the arrow while painting, a bull's-eye while erasing and
// the four-way arrows while Space is held or a pan runs.
#include <algorithm>

#include <wx/dc.h>
#include <wx/utils.h>

#include "app/my_canvas.h"

namespace {

const wxColour kEraserOutline(255, 0, 255);

wxCursor CursorOf(MyCanvas::PointerLook look)
{
    switch (look) {
    case MyCanvas::PointerLook::Erase: return wxCursor(wxCURSOR_BULLSEYE);
    case MyCanvas::PointerLook::Pan: return wxCursor(wxCURSOR_SIZING);
    case MyCanvas::PointerLook::Paint:
    default: return wxNullCursor;  // the arrow
    }
}

}  // namespace

void MyCanvas::SetEraser(bool on)
{
    m_eraser = on;
    UpdateLook(false, false);
}

void MyCanvas::OnKey(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if (key == WXK_CONTROL || key == WXK_SPACE || key == WXK_SHIFT)
        UpdateLook(false, false);
    event.Skip();
}

void MyCanvas::UpdateLook(bool control, bool shift)
{
    control = control || wxGetKeyState(WXK_CONTROL);
    shift = shift || wxGetKeyState(WXK_SHIFT);
    PointerLook look = PointerLook::Paint;
    if (m_panning || wxGetKeyState(WXK_SPACE))
        look = PointerLook::Pan;
    else if ((m_eraser || control) && !shift)
        look = PointerLook::Erase;
    if (look == m_look)
        return;
    m_look = look;
    SetCursor(CursorOf(look));
    if (m_pointer != wxPoint(-1, -1)) {
        const wxRect outline = BrushArea(m_pointer);
        Refresh(false, &outline);
    }
}

void MyCanvas::DrawPenOutline(wxDC& dc, wxPoint origin) const
{
    const wxPoint scrolled = m_pointer + origin;
    if (m_pointer.x < 0 || m_pointer.y < 0 || m_pointer.x >= PaneWidth() ||
        scrolled.x >= Zoomed(ImageWidth()) || scrolled.y >= Zoomed(ImageHeight()) ||
        m_look == PointerLook::Pan)
        return;
    const int radius = std::max(1, TruncateToInt(static_cast<float>(m_penSize) * m_zoom / 2.0f));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    if (m_look == PointerLook::Erase) {
        // White under the dashes, so that they show on any photo.
        dc.SetPen(*wxWHITE_PEN);
        dc.DrawCircle(m_pointer, radius);
        dc.DrawCircle(m_pointer, radius + 1);
        dc.SetPen(wxPen(kEraserOutline, 1, wxPENSTYLE_SHORT_DASH));
        dc.DrawCircle(m_pointer, radius);
        return;
    }
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawCircle(m_pointer, radius);
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawCircle(m_pointer, radius + 1);
}
