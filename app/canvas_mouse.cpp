// Canvas: mouse input. Button releases segment, the wheel zooms about the
// pointer (with Ctrl it sizes the pen), a middle drag or a Space + left drag
// pans the view, a held left or right button paints crayon segments into the
// seed layer (or erases them), and the brush outline follows the pointer.
//
// A stroke is what the hand drew: it starts at its press position, joins
// each handled position to the one before with a segment (so motion the
// toolkit merged is interpolated), and ends at its release position. A press
// never joins the previous stroke, whatever motion was missed in between.
#include <algorithm>
#include <cmath>

#include <wx/utils.h>

#include "app/ids.h"
#include "app/my_canvas.h"
#include "app/stroke.h"
#include "app/zoom_steps.h"

namespace {

const unsigned char kErased[3] = {0, 0, 0};

}  // namespace

wxRect MyCanvas::BrushArea(wxPoint p) const
{
    const int radius = TruncateToInt(static_cast<float>(m_penSize) * m_zoom / 2.0f) + 2;
    return wxRect(p.x - radius, p.y - radius, 2 * radius + 1, 2 * radius + 1);
}

void MyCanvas::OnMouse(wxMouseEvent& event)
{
    // The brush outline moves with the pointer; it is drawn by OnPaint.
    const wxPoint pointer = event.Leaving() ? wxPoint(-1, -1) : event.GetPosition();
    if (pointer != m_pointer && Pixels()) {
        if (m_pointer != wxPoint(-1, -1)) {
            const wxRect old = BrushArea(m_pointer);
            Refresh(false, &old);
        }
        m_pointer = pointer;
        if (m_pointer != wxPoint(-1, -1)) {
            const wxRect now = BrushArea(m_pointer);
            Refresh(false, &now);
        }
    }

    UpdateLook(event.ControlDown(), event.ShiftDown());

    if (event.ButtonUp(wxMOUSE_BTN_ANY)) {
        // A release that ends a pan which moved the view only ends the pan.
        if (m_panning && event.ButtonUp(m_panButton)) {
            const bool moved = EndPan();
            UpdateLook(event.ControlDown(), event.ShiftDown());
            if (moved)
                return;
        }
        // The release's own position ends the stroke, in the stroke's colour.
        if (m_stroking && SeedLayer() && Pixels()) {
            const wxPoint p = ImagePosition(event.GetPosition());
            if (p != m_lastPoint)
                PaintStroke(p, m_strokeColour);
            m_lastPoint = p;
        }
        m_stroking = false;
        m_document.CommitStroke();
        RunSegmentation();
        Refresh(false);
        return;
    }

    if (event.GetWheelRotation() != 0 && event.ControlDown()) {
        // Ctrl + wheel sizes the pen, through the frame's brush commands so
        // that the slider and the label follow.
        wxCommandEvent command(wxEVT_MENU,
                               event.GetWheelRotation() > 0 ? ID_BRUSH_LARGER : ID_BRUSH_SMALLER);
        command.SetEventObject(this);
        ProcessWindowEvent(command);
    } else if (event.GetWheelRotation() != 0) {
        // One step per event, whatever the rotation; the sum is taken in
        // double and kept in single precision, so the limits are reached at
        // 0.0999999 and 3.0999992. The point under the pointer stays put.
        const float zoom = WheelZoomStep(m_zoom, event.GetWheelRotation() > 0);
        ZoomAbout(zoom, event.GetPosition());
    }

    // Panning: the press starts it (the middle button, or the left with
    // Space held), motions move the view, and nothing is painted meanwhile.
    if (m_panning && !event.ButtonIsDown(m_panButton))
        EndPan();  // released where the canvas did not see it
    if (!m_panning && Pixels()) {
        if (event.ButtonDown(wxMOUSE_BTN_MIDDLE))
            StartPan(wxMOUSE_BTN_MIDDLE, event.GetPosition());
        else if (event.ButtonDown(wxMOUSE_BTN_LEFT) && wxGetKeyState(WXK_SPACE))
            StartPan(wxMOUSE_BTN_LEFT, event.GetPosition());
    }
    if (m_panning) {
        FollowPan(event.GetPosition());
        m_lastPoint = ImagePosition(event.GetPosition());
        return;
    }

    const wxPoint p = ImagePosition(event.GetPosition());
    if (!SeedLayer() || !Pixels())
        return;

    const bool left = event.ButtonIsDown(wxMOUSE_BTN_LEFT);
    const bool right = event.ButtonIsDown(wxMOUSE_BTN_RIGHT);
    if (left || right) {
        // The first press after loading may be the end of the click that
        // closed the file selector: it paints nothing.
        if (m_ignoreNextPress) {
            m_ignoreNextPress = false;
            return;
        }
        // A press starts a new stroke where it is: no segment from wherever
        // the pointer was last seen.
        if (event.ButtonDown(wxMOUSE_BTN_LEFT) || event.ButtonDown(wxMOUSE_BTN_RIGHT))
            m_lastPoint = p;
        const bool shift = wxGetKeyState(WXK_SHIFT);
        const bool control = event.ControlDown() || wxGetKeyState(WXK_CONTROL);
        if (left && !shift && (control || m_eraser)) {
            PaintStroke(p, kErased);
        } else if (m_document.LabelCount() > 0) {
            // A label set: the left button paints the chosen label, the
            // right one the first label (the background).
            unsigned char rgb[3];
            m_document.LabelCrayon(left ? m_paintLabel : 1, rgb);
            PaintStroke(p, rgb);
        } else {
            const wxColour& colour =
                left ? (shift ? OtherCrayon() : BackgroundCrayon()) : ForegroundCrayon();
            const unsigned char rgb[3] = {colour.Red(), colour.Green(), colour.Blue()};
            PaintStroke(p, rgb);
        }
    }
    m_lastPoint = p;
}

void MyCanvas::PaintStroke(wxPoint p, const unsigned char rgb[3])
{
    if (m_lastPoint == wxPoint(-1, -1))
        m_lastPoint = p;
    wxPoint from = m_lastPoint;
    wxPoint to = p;
    if (m_lastPoint == p) {
        // A click without motion: a segment one pixel long leaves a dot.
        m_lastPoint.x += 1;
        from = p;
        to = m_lastPoint;
    }
    std::copy(rgb, rgb + 3, m_strokeColour);
    m_stroking = true;
    // The canvas finds the pixels the pen covers; the document paints them
    // and keeps what they were, for the history. Columns the left pane does
    // not show (those under the right pane while the view scrolls) stay as
    // they are: a drag into the result pane paints nothing out of sight.
    // (Image columns c with c x zoom < origin + pane width show there.)
    const int hiddenFrom =
        ShowsScrollbar(wxHORIZONTAL)
            ? static_cast<int>(std::ceil(static_cast<float>(ViewOrigin().x + PaneWidth()) / m_zoom))
            : ImageWidth();
    const wxRect changed =
        SegmentSpans(ImageWidth(), ImageHeight(), from, to, m_penSize, [&](int y, int x0, int x1) {
            x1 = std::min(x1, hiddenFrom - 1);
            if (x0 <= x1)
                m_document.PaintSpan(y, x0, x1, rgb);
        });
    RefreshImageRect(changed);
}

void MyCanvas::RefreshImageRect(const wxRect& changed)
{
    const int width = Zoomed(ImageWidth());
    const int height = Zoomed(ImageHeight());
    if (changed.IsEmpty() || width < 1 || height < 1)
        return;
    const wxRect shown = ZoomMap(ImageWidth(), ImageHeight(), width, height).DestinationOf(changed);
    if (!shown.IsEmpty())
        RefreshPane(Pane::Image, shown);
}
