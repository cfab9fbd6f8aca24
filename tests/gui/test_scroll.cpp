// The view over a large image: the window capped to the screen's work area
// with scrollbars, zooming about the pointer, panning, strokes and result
// pixels at scrolled and zoomed positions, the zoom in the status bar, and
// how the pointer shows eraser mode.
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/statusbr.h>

#include "app/ids.h"
#include "app/view_layout.h"
#include "app/status_fields.h"
#include "canvas_events.h"

namespace {

// Holds a key down on the (virtual) keyboard for its lifetime.
class HeldKey {
public:
    explicit HeldKey(int key) : m_key(key)
    {
        m_simulator.KeyDown(m_key);
        EXPECT_TRUE(WaitFor([&] { return wxGetKeyState(wxKeyCode(m_key)); }));
    }
    ~HeldKey()
    {
        m_simulator.KeyUp(m_key);
        EXPECT_TRUE(WaitFor([&] { return !wxGetKeyState(wxKeyCode(m_key)); }));
    }

private:
    wxUIActionSimulator m_simulator;
    int m_key;
};

// A picture in which every pixel tells its position (modulo 256).
wxColour Position(int x, int y)
{
    return wxColour(x & 255, y & 255, ((x >> 8) * 16 + (y >> 8)) & 255);
}

class ScrollTest : public CanvasTest {
protected:
    // An image far wider and taller than the 1280 x 1024 screen at zoom 1.
    static constexpr int W = 1600;
    static constexpr int H = 1200;

    void OpenLarge()
    {
        LoadTestImage(W, H, Position);
        SendCommand(ID_ACTUAL_SIZE);
        ASSERT_EQ(m_canvas->Zoom(), 1.0f);
        ScrollTo(wxPoint(0, 0));
        SpendFirstPress();
    }

    // Scrolls to `origin` (scrolled-area pixels) and checks it got there.
    void ScrollTo(wxPoint origin)
    {
        m_canvas->Scroll(origin.x, origin.y);
        ASSERT_EQ(m_canvas->ViewOrigin(), origin);
    }

    // What the screen shows at client point p, once the canvas has painted.
    wxColour Shown(wxPoint p)
    {
        m_canvas->Refresh(false);
        m_canvas->Update();
        return PixelOf(GrabClientArea(m_canvas, wxRect(p, wxSize(1, 1))), 0, 0);
    }
    ::testing::AssertionResult ShowsAt(wxPoint p, const wxColour& expected)
    {
        wxColour seen;
        if (WaitFor([&] { return (seen = Shown(p)) == expected; }, 3000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "at (" << p.x << ", " << p.y << ") drawn (" << int(seen.Red()) << ", "
               << int(seen.Green()) << ", " << int(seen.Blue()) << "), expected ("
               << int(expected.Red()) << ", " << int(expected.Green()) << ", "
               << int(expected.Blue()) << ")";
    }
};

}  // namespace

TEST(CanvasLayout, GrowsToTheImageAndScrollsPastTheRoom)
{
    const wxSize border(4, 4);
    const wxSize bars(15, 12);
    struct Case {
        const char* what;
        wxSize full, room;
        wxSize outer, scrolled;
        bool scrollX, scrollY;
    };
    const Case cases[] = {
        {"fits: outer size is the image pair's", {400, 120}, {1000, 800},
         {400, 120}, {0, 0}, false, false},
        {"fits exactly", {1000, 800}, {1000, 800}, {1000, 800}, {0, 0}, false, false},
        {"too wide: scrolls sideways, the bar below", {3200, 600}, {1000, 800},
         {1000 + 4, 600 + 12 + 4}, {3200, 0}, true, false},
        {"too wide, and the bar leaves too little height", {3200, 795}, {1000, 800},
         {1000 + 4, 800 + 4}, {3200, 795}, true, true},
        {"too tall: scrolls up and down, the bar beside", {600, 2000}, {1000, 800},
         {600 + 15 + 4, 800 + 4}, {0, 2000}, false, true},
        {"too tall, and the bar leaves too little width", {990, 2000}, {1000, 800},
         {1000 + 4, 800 + 4}, {990, 2000}, true, true},
        {"both", {3200, 1200}, {1000, 800}, {1000 + 4, 800 + 4}, {3200, 1200}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CanvasLayout layout = LayOutCanvas(c.full, c.room, border, bars);
        EXPECT_EQ(layout.outer, c.outer);
        EXPECT_EQ(layout.scrolled, c.scrolled);
        EXPECT_EQ(layout.scrollX, c.scrollX);
        EXPECT_EQ(layout.scrollY, c.scrollY);
    }
}

TEST(CanvasLayout, ZoomedOriginKeepsTheAnchoredPointAndStaysInRange)
{
    struct Case {
        const char* what;
        wxPoint origin, anchor;
        float from, to;
        wxSize scrolled, client;
        wxPoint expected;
    };
    const Case cases[] = {
        // Image point (300 + 100) / 1 = 400 stays at client 100: 400 * 2 - 100.
        {"zoom in", {300, 200}, {100, 50}, 1.0f, 2.0f, {6400, 2400}, {800, 600}, {700, 450}},
        {"zoom out", {700, 450}, {100, 50}, 2.0f, 1.0f, {3200, 1200}, {800, 600}, {300, 200}},
        {"same zoom: nothing moves", {123, 45}, {10, 10}, 1.5f, 1.5f, {4800, 1800}, {800, 600},
         {123, 45}},
        {"clamped at the start", {0, 0}, {100, 100}, 1.0f, 0.5f, {1600, 600}, {800, 600}, {0, 0}},
        {"clamped at the end", {5600, 1800}, {0, 0}, 2.0f, 1.0f, {3200, 1200}, {800, 600},
         {2400, 600}},
        {"no scrolling room", {0, 0}, {100, 100}, 1.0f, 1.1f, {0, 0}, {800, 600}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZoomedOrigin(c.origin, c.anchor, c.from, c.to, c.scrolled, c.client),
                  c.expected);
    }
}

TEST_F(ScrollTest, ActualSizeOfALargeImageCapsTheWindowAndScrollsBothPanesTogether)
{
    OpenLarge();
    const int display = wxDisplay::GetFromWindow(m_frame);
    const wxRect work = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
    EXPECT_TRUE(WaitFor([&] { return work.Contains(m_frame->GetRect()); }))
        << m_frame->GetRect().x << "," << m_frame->GetRect().y << " "
        << m_frame->GetRect().width << " x " << m_frame->GetRect().height;
    EXPECT_TRUE(m_canvas->ShowsScrollbar(wxHORIZONTAL));
    EXPECT_TRUE(m_canvas->ShowsScrollbar(wxVERTICAL));
    // The scrollbars range over one zoomed image, each pane half the view.
    EXPECT_EQ(m_canvas->ScrolledSize(), wxSize(W, H));
    const wxSize client = m_canvas->ViewSize();
    EXPECT_LT(client.x, 2 * W);
    EXPECT_LT(client.y, H);
    EXPECT_GT(client.x, 600);  // the window did grow to the screen
    const int pane = m_canvas->PaneWidth();
    EXPECT_EQ(pane, client.x / 2);

    // The image at a scrolled position, its last column at the pane's edge
    // once scrolled to the end, and no result yet in the right pane.
    ScrollTo(wxPoint(200, 200));
    EXPECT_TRUE(ShowsAt(wxPoint(10, 20), Position(210, 220)));
    EXPECT_TRUE(ShowsAt(wxPoint(pane - 1, 20), Position(200 + pane - 1, 220)));
    EXPECT_TRUE(ShowsAt(wxPoint(pane + 5, 20), wxColour(255, 255, 255)));
    m_canvas->Scroll(W, 200);  // clamped to the last position
    EXPECT_EQ(m_canvas->ViewOrigin(), wxPoint(W - pane, 200));
    EXPECT_TRUE(ShowsAt(wxPoint(pane - 1, 20), Position(W - 1, 220)));

    // Fit to screen brings everything back into view without scrollbars.
    SendCommand(ID_FIT_TO_SCREEN);
    EXPECT_LT(m_canvas->Zoom(), 1.0f);
    EXPECT_EQ(m_canvas->ViewOrigin(), wxPoint(0, 0));
    EXPECT_FALSE(m_canvas->ShowsScrollbar(wxHORIZONTAL));
    EXPECT_FALSE(m_canvas->ShowsScrollbar(wxVERTICAL));
}

TEST_F(ScrollTest, WheelZoomKeepsTheImagePointUnderThePointer)
{
    OpenLarge();
    ScrollTo(wxPoint(400, 200));
    struct Case {
        wxPoint pointer;
        int rotation;
        int steps;
    };
    const Case cases[] = {
        {{200, 150}, 120, 1}, {{200, 150}, 120, 5}, {{500, 400}, -120, 3}, {{50, 600}, 120, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer.x);
        SCOPED_TRACE(c.rotation * c.steps);
        for (int i = 0; i < c.steps; ++i) {
            const float before = m_canvas->Zoom();
            const wxPoint scrolled = c.pointer + m_canvas->ViewOrigin();
            const float x = scrolled.x / before;
            const float y = scrolled.y / before;
            Send(wxEVT_MOUSEWHEEL, c.pointer, kNone, c.rotation);
            ASSERT_NE(m_canvas->Zoom(), before);
            // The image point stays within a screen pixel of the pointer.
            const wxPoint after = c.pointer + m_canvas->ViewOrigin();
            EXPECT_LE(std::fabs(after.x / m_canvas->Zoom() - x) * m_canvas->Zoom(), 1.0f);
            EXPECT_LE(std::fabs(after.y / m_canvas->Zoom() - y) * m_canvas->Zoom(), 1.0f);
        }
    }
}

TEST_F(ScrollTest, MiddleDragAndSpaceLeftDragPanWithoutPaintingOrSegmenting)
{
    OpenLarge();
    Printed([&] {
        Drag(kLeft, {wxPoint(100, 100), wxPoint(300, 100)});
        Drag(kRight, {wxPoint(100, 300), wxPoint(300, 300)});
    });
    ASSERT_TRUE(m_canvas->ResultShown());
    const std::vector<unsigned char> seeds = BufferBytes(m_canvas->SeedLayer(), W, H);
    struct Case {
        const char* what;
        int button;
        bool space;
    };
    const Case cases[] = {{"middle drag", kMiddle, false}, {"Space + left drag", kLeft, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScrollTo(wxPoint(300, 200));
        std::unique_ptr<HeldKey> space(c.space ? new HeldKey(WXK_SPACE) : nullptr);
        Move(wxPoint(400, 300));
        if (c.space) {
            EXPECT_EQ(m_canvas->Look(), MyCanvas::PointerLook::Pan);
        }
        const std::string printed = Printed([&] {
            Drag(c.button, {wxPoint(400, 300), wxPoint(380, 280), wxPoint(350, 260)});
        });
        // The picture followed the pointer: 50 left, 40 up.
        EXPECT_EQ(m_canvas->ViewOrigin(), wxPoint(350, 240));
        EXPECT_EQ(printed, "");  // the release of a pan runs no request
        EXPECT_EQ(BufferBytes(m_canvas->SeedLayer(), W, H), seeds);
        EXPECT_TRUE(ShowsAt(wxPoint(10, 10), Position(360, 250)));
    }
    Move(wxPoint(400, 300));
    EXPECT_EQ(m_canvas->Look(), MyCanvas::PointerLook::Paint);
}

TEST_F(ScrollTest, StrokesAtScrolledZoomedPositionsLandUnderThePointer)
{
    OpenLarge();
    struct Case {
        float zoom;
        wxPoint origin;
    };
    const float zoom2 = 2.0000002f;  // ten wheel steps up
    const Case cases[] = {{1.0f, {900, 250}}, {zoom2, {1000, 1200}}, {1.5f, {1700, 800}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        m_canvas->SetZoom(c.zoom);
        ScrollTo(c.origin);
        m_canvas->SetPenSize(3);
        Printed([&] { Drag(kLeft, {wxPoint(100, 80), wxPoint(101, 80)}); });
        LeaveCanvas();  // the pen outline would cover the pixel
        const int x = int(float(c.origin.x + 100) / c.zoom);
        const int y = int(float(c.origin.y + 80) / c.zoom);
        EXPECT_EQ(SeedAt(x, y), kBlue);
        // The screen under the pointer shows the stroke blended over the photo
        // pixel that the zoomed display puts there (nearest pixel, 16.16 steps).
        const uint64_t stepX = (uint64_t(W) << 16) / uint64_t(m_canvas->Zoomed(W));
        const uint64_t stepY = (uint64_t(H) << 16) / uint64_t(m_canvas->Zoomed(H));
        const wxColour photo = Position(int(((c.origin.x + 100) * stepX) >> 16),
                                        int(((c.origin.y + 80) * stepY) >> 16));
        EXPECT_TRUE(ShowsAt(wxPoint(100, 80), wxColour(photo.Red() / 2, photo.Green() / 2,
                                                       (photo.Blue() + 255) / 2)));
    }

    // A Foreground stroke at a scrolled position segments, and the right pane,
    // scrolled with the left one, shows the session's result pixels of the
    // same place.
    m_canvas->SetZoom(1.0f);
    ScrollTo(wxPoint(800, 100));
    m_canvas->SetPenSize(8);
    Printed([&] { Drag(kRight, {wxPoint(50, 300), wxPoint(200, 320)}); });
    LeaveCanvas();
    ASSERT_TRUE(m_canvas->ResultShown());
    EXPECT_EQ(SeedAt(850, 400), kRed);
    const int pane = m_canvas->PaneWidth();
    for (const wxPoint p : {wxPoint(pane + 10, 30), wxPoint(pane + 300, 350)}) {
        const wxPoint image = p + m_canvas->ViewOrigin() - wxPoint(pane, 0);
        const unsigned char* r = m_canvas->Result() + 3 * (image.y * W + image.x);
        EXPECT_TRUE(ShowsAt(p, wxColour(r[0], r[1], r[2]))) << image.x << ", " << image.y;
    }
}

TEST_F(ScrollTest, StatusBarShowsTheZoomInPercent)
{
    wxStatusBar* bar = m_frame->GetStatusBar();
    ASSERT_EQ(bar->GetFieldsCount(), 4);
    EXPECT_EQ(bar->GetStatusText(3), "");  // no image, no zoom
    LoadTestImage(100, 60, Pattern);
    EXPECT_EQ(bar->GetStatusText(3), "100%");
    EXPECT_EQ(bar->GetStatusText(0), "image.png  100 x 60");  // the file's field keeps its text
    struct Case {
        float zoom;
        const char* shown;
    };
    const Case cases[] = {{0.0999999f, "10%"}, {0.5f, "50%"}, {1.5f, "150%"},
                          {2.0000002f, "200%"}, {3.0999992f, "310%"}};
    for (const Case& c : cases) {
        m_canvas->SetZoom(c.zoom);
        EXPECT_EQ(bar->GetStatusText(3), c.shown);
    }
    m_canvas->SetZoom(1.0f);
    Wheel(120);
    EXPECT_EQ(bar->GetStatusText(3), "110%");
}

// The zoom and the request's fields are as wide as their texts: drawn whole,
// not cut short with an ellipsis ("10..." for 100 %).
TEST_F(ScrollTest, StatusFieldsShowTheirTextsWhole)
{
    wxStatusBar* bar = m_frame->GetStatusBar();
    LoadTestImage(100, 60, Pattern);
    m_frame->SetSize(1000, m_frame->GetSize().y);
    const auto whole = [&](int field) {
        bar->Refresh();
        bar->Update();
        return !bar->GetField(field).IsEllipsized();
    };
    for (float zoom : {1.0f, 0.1f, 3.0999992f}) {
        SCOPED_TRACE(zoom);
        m_canvas->SetZoom(zoom);
        m_frame->SetSize(1000, m_frame->GetSize().y);
        ASSERT_FALSE(bar->GetStatusText(3).empty());
        EXPECT_TRUE(whole(3)) << bar->GetStatusText(3);
    }
    const wxString summary = "Full process 12.345 s, 123456 regions";
    bar->SetStatusText(summary, 1);
    FitStatusField(bar, 1, summary);
    EXPECT_TRUE(whole(1));
    EXPECT_TRUE(whole(3));
}

TEST_F(ScrollTest, EraserModeShowsADashedMagentaOutlineAndItsOwnPointer)
{
    LoadTestImage(120, 80, [](int, int) { return wxColour(200, 100, 0); });
    SpendFirstPress();
    m_frame->SetPenSize(30);
    const wxPoint pointer(60, 40);
    const int radius = 15;
    // Counts the pixels of the outline's ring that are magenta or dark, alone
    // or blended with the orange photo or the white under-ring (the toolkit
    // may antialias the circles).
    auto ring = [&](int* magenta, int* black) {
        Move(pointer);
        m_canvas->Refresh(false);
        m_canvas->Update();
        const wxImage shown = GrabClientArea(m_canvas, wxRect(pointer - wxPoint(20, 20),
                                                              wxSize(41, 41)));
        *magenta = *black = 0;
        for (int y = 0; y < 41; ++y) {
            for (int x = 0; x < 41; ++x) {
                const wxColour c = PixelOf(shown, x, y);
                *magenta += c.Red() > 150 && c.Blue() > c.Green() + 40;
                *black += c.Red() + c.Green() + c.Blue() < 200;
            }
        }
    };
    int magenta = 0, black = 0;
    WaitFor([&] { ring(&magenta, &black); return black > 2 * radius; }, 3000);
    EXPECT_EQ(m_canvas->Look(), MyCanvas::PointerLook::Paint);
    EXPECT_EQ(magenta, 0);
    EXPECT_GT(black, 2 * radius);  // the solid black circle
    EXPECT_FALSE(m_canvas->GetCursor().IsOk());  // the arrow

    struct Case {
        const char* what;
        bool menu;  // Edit > Eraser, else Ctrl held
    };
    for (const Case c : {Case{"eraser mode", true}, Case{"Ctrl held", false}}) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<HeldKey> control;
        if (c.menu)
            SendCommand(ID_ERASER);
        else
            control.reset(new HeldKey(WXK_CONTROL));
        WaitFor([&] { ring(&magenta, &black); return magenta > radius; }, 3000);
        EXPECT_EQ(m_canvas->Look(), MyCanvas::PointerLook::Erase);
        EXPECT_GT(magenta, radius);  // dashes along the circle
        EXPECT_EQ(black, 0);
        EXPECT_TRUE(m_canvas->GetCursor().IsOk());  // the eraser's own, not the arrow
        if (c.menu)
            SendCommand(ID_ERASER);
        control.reset();
        Move(pointer + wxPoint(1, 0));
        EXPECT_EQ(m_canvas->Look(), MyCanvas::PointerLook::Paint);
        EXPECT_FALSE(m_canvas->GetCursor().IsOk());
    }
}
