// Wheel zoom while the window grows to fit the zoomed pair: the image point
// under the pointer stays under it on the screen, step after step, also
// when the window was resized between steps; the window moves to keep it
// where the view cannot scroll.
#include <cmath>

#include <gtest/gtest.h>

#include "canvas_events.h"

namespace {

wxColour Position(int x, int y)
{
    return wxColour(x & 255, y & 255, ((x >> 8) * 16 + (y >> 8)) & 255);
}

}  // namespace

class GrowingZoomTest : public CanvasTest {
protected:
    // Lets the toolkit apply the frame's new size and place: returns once
    // the canvas holds still on the screen.
    void Settle()
    {
        wxRect place(m_canvas->ClientToScreen(wxPoint(0, 0)), m_canvas->GetClientSize());
        int still = 0;
        WaitFor(
            [&] {
                const wxRect now(m_canvas->ClientToScreen(wxPoint(0, 0)),
                                 m_canvas->GetClientSize());
                still = now == place ? still + 1 : 0;
                place = now;
                return still >= 5;
            },
            2000);
    }

    // The image point (in image pixels, as a float) under screen point
    // `screen`, over the left pane.
    wxRealPoint ImagePointAt(wxPoint screen) const
    {
        const wxPoint client = screen - m_canvas->ClientToScreen(wxPoint(0, 0));
        const wxPoint scrolled = client + m_canvas->ViewOrigin();
        return wxRealPoint(scrolled.x / m_canvas->Zoom(), scrolled.y / m_canvas->Zoom());
    }
};

TEST_F(GrowingZoomTest, PointUnderThePointerStaysWhileTheWindowGrows)
{
    LoadTestImage(300, 220, Position);
    SpendFirstPress();
    ASSERT_EQ(m_canvas->Zoom(), 1.0f);
    Settle();
    struct Case {
        const char* what;
        wxPoint pointer;  // client point at the start
        bool resized;     // the user makes the window smaller after steps 3 and 6
    } const cases[] = {{"left pane", {250, 180}, true}, {"right pane", {420, 40}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_canvas->SetZoom(1.0f);
        m_frame->Centre();
        Settle();
        const wxPoint screen = m_canvas->ClientToScreen(c.pointer);
        const wxPoint framePlace = m_frame->GetPosition();
        const bool right = c.pointer.x >= m_canvas->PaneWidth();
        auto pointOnScreen = [&] {
            wxRealPoint p = ImagePointAt(screen);
            if (right)
                p.x -= m_canvas->PaneWidth() / m_canvas->Zoom();
            return p;
        };
        const wxRealPoint start = pointOnScreen();
        // Up to 180 %: as far as the window can move to keep the point (from
        // there the window meets the screen's edge while the pair still fits,
        // and nothing can scroll until it no longer does).
        for (int step = 0; step < 8; ++step) {
            SCOPED_TRACE(step);
            if (c.resized && (step == 3 || step == 6)) {
                // Smaller from the bottom-right corner: the left pane stays put.
                const wxSize size = m_frame->GetSize();
                m_frame->SetSize(size.x - 90, size.y - 50);
                Settle();
                const wxRealPoint now = pointOnScreen();
                EXPECT_LE(std::fabs(now.x - start.x) * m_canvas->Zoom(), 1.0);
                EXPECT_LE(std::fabs(now.y - start.y) * m_canvas->Zoom(), 1.0);
            }
            const float before = m_canvas->Zoom();
            Send(wxEVT_MOUSEWHEEL, screen - m_canvas->ClientToScreen(wxPoint(0, 0)), kNone, 120);
            ASSERT_GT(m_canvas->Zoom(), before);
            Settle();
            const wxRealPoint now = pointOnScreen();
            EXPECT_LE(std::fabs(now.x - start.x) * m_canvas->Zoom(), 1.0)
                << now.x << " against " << start.x;
            EXPECT_LE(std::fabs(now.y - start.y) * m_canvas->Zoom(), 1.0)
                << now.y << " against " << start.y;
        }
        EXPECT_NE(m_frame->GetPosition(), framePlace);  // the window moved to keep it
    }
}
