// The two panes over one place: at any zoom and scroll position the right
// pane shows the result of the image columns the left pane shows (read back
// from the screen), a drag into the right pane paints nothing out of sight,
// and the View menu's drawing options of the left pane: the result over the
// photo at the opacity chosen, and the strokes hidden, neither touching the
// seed layer or the result.
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/uiaction.h>

#include "app/ids.h"
#include "canvas_events.h"
#include "engine/seed_classes.h"
#include "engine/session/session_test_access.h"

namespace {

// A picture in which every pixel tells its position.
wxColour Position(int x, int y)
{
    return wxColour(x & 255, y & 255, ((x >> 8) * 16 + (y >> 8)) & 255);
}

const wxColour kOrange(200, 100, 0);

// Rows left out at the top of the client area: the window's rounded corner
// covers its first pixels on screen.
constexpr int kTop = 4;

class PanesTest : public CanvasTest {
protected:
    // A result in which Foreground won everywhere, shown as the Cutout view:
    // the right pane then shows the photo itself.
    void ShowAllForeground(ResultView view)
    {
        ASSERT_TRUE(seg_test_stage_result(m_canvas->Session(), SEG_SEED_FOREGROUND));
        m_canvas->TestShowSessionResult(true);
        m_canvas->SetView(view);
        m_canvas->Refresh(false);
    }

    // What the screen shows of `rect` (client pixels), once the canvas has painted.
    std::vector<unsigned char> Shown(const wxRect& rect)
    {
        m_canvas->Refresh(false);
        m_canvas->Update();
        return ImageBytes(GrabClientArea(m_canvas, rect));
    }
    wxColour ShownAt(wxPoint p)
    {
        const std::vector<unsigned char> bytes = Shown(wxRect(p, wxSize(1, 1)));
        return wxColour(bytes[0], bytes[1], bytes[2]);
    }
    ::testing::AssertionResult ShowsAt(wxPoint p, const wxColour& expected)
    {
        wxColour seen;
        if (WaitFor([&] { return (seen = ShownAt(p)) == expected; }, 3000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "at (" << p.x << ", " << p.y << ") drawn (" << int(seen.Red()) << ", "
               << int(seen.Green()) << ", " << int(seen.Blue()) << "), expected ("
               << int(expected.Red()) << ", " << int(expected.Green()) << ", "
               << int(expected.Blue()) << ")";
    }

    // A key as the keyboard gives it, with the pointer over the window.
    void Key(int key)
    {
        const wxPoint inside = m_frame->ClientToScreen(wxPoint(5, 5));
        m_simulator.MouseMove(inside);
        WaitFor([&] { return wxGetMousePosition() == inside; });
        m_simulator.Char(key);
        WaitFor([] { return false; }, 150);  // the key's handling and its repaints
        // Back out of the window, so that only the test's own events reach it.
        m_simulator.MouseMove(0, 0);
        WaitFor([] { return wxGetMousePosition() == wxPoint(0, 0); });
        LeaveCanvas();
    }

    // Whether a check or radio item shows checked when its menu opens.
    bool MenuItemChecked(int id)
    {
        MenuItemEnabled(m_frame, id);  // opens the menu: the marks are brought up to date
        return m_frame->GetMenuBar()->FindItem(id)->IsChecked();
    }

    // Opens a width x height photo at `zoom` with a result in which
    // Foreground won everywhere, shown as the Cutout view (the right pane
    // then shows the photo itself), and checks at each view origin
    // (zoomed-image pixels, within range) that both panes show the same
    // pixels, the photo's from that origin on.
    void ExpectSamePlace(int width, int height, float zoom, const std::vector<wxPoint>& origins)
    {
        LoadTestImage(width, height, Position);
        ShowAllForeground(ResultView::Cutout);
        m_canvas->SetZoom(zoom);
        ASSERT_EQ(m_canvas->Zoom(), zoom);
        const int display = wxDisplay::GetFromWindow(m_frame);
        const wxRect work =
            wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
        ASSERT_TRUE(WaitFor([&] { return work.Contains(m_frame->GetRect()); }));
        ASSERT_TRUE(m_canvas->ShowsScrollbar(wxHORIZONTAL));
        // The scrollbars range over one zoomed image, each pane half the view.
        EXPECT_EQ(m_canvas->ScrolledSize().x, m_canvas->Zoomed(width));
        const int pane = m_canvas->PaneWidth();
        EXPECT_EQ(pane, m_canvas->ViewSize().x / 2);
        const int rows = m_canvas->ViewSize().y;
        LeaveCanvas();
        for (const wxPoint origin : origins) {
            SCOPED_TRACE(origin.x);
            m_canvas->Scroll(origin.x, origin.y);
            ASSERT_EQ(m_canvas->ViewOrigin(), origin);
            // The photo pixel the zoomed display puts near the pane's corner
            // (nearest pixel, 16.16 steps) is there in both panes.
            const uint64_t step = (uint64_t(width) << 16) / uint64_t(m_canvas->Zoomed(width));
            const wxColour corner = Position(int(((origin.x + kTop) * step) >> 16),
                                             int(((origin.y + kTop) * step) >> 16));
            EXPECT_TRUE(ShowsAt(wxPoint(kTop, kTop), corner));
            EXPECT_TRUE(ShowsAt(wxPoint(pane + kTop, kTop), corner));
            // And every column of one equals the other's.
            std::vector<unsigned char> left, right;
            EXPECT_TRUE(WaitFor([&] {
                left = Shown(wxRect(0, kTop, pane, rows - kTop));
                right = Shown(wxRect(pane, kTop, pane, rows - kTop));
                return left == right;
            }, 3000));
        }
    }

    wxUIActionSimulator m_simulator;
};

}  // namespace

// Scrolled at 200 % on a 640-pixel photo, the left pane showed x 95..640 and
// the right one 0..500: the pair scrolled as one wide canvas.
TEST_F(PanesTest, BothPanesShowTheSameImageColumnsAt200Percent)
{
    ExpectSamePlace(640, 480, 2.0000002f, {{0, 0}, {190, 40}, {555, 20}});  // ten wheel steps up
}

// At actual size on a photo wider than the screen the image's right edge sat
// beside the result's left part.
TEST_F(PanesTest, BothPanesShowTheSameImageColumnsAtActualSize)
{
    ExpectSamePlace(1600, 1200, 1.0f, {{0, 0}, {333, 120}, {900, 250}});
}

TEST_F(PanesTest, ScrollbarAndPanMoveBothPanesAlike)
{
    LoadTestImage(1600, 1200, Position);
    ShowAllForeground(ResultView::Cutout);
    SendCommand(ID_ACTUAL_SIZE);
    SpendFirstPress();
    const int pane = m_canvas->PaneWidth();
    ASSERT_GT(pane, 300);
    // A middle drag pans by what the pointer moved, in both panes.
    m_canvas->Scroll(400, 100);
    Drag(kMiddle, {wxPoint(300, 300), wxPoint(250, 260)});
    LeaveCanvas();
    EXPECT_EQ(m_canvas->ViewOrigin(), wxPoint(450, 140));
    EXPECT_TRUE(ShowsAt(wxPoint(10, 10), Position(460, 150)));
    EXPECT_TRUE(ShowsAt(wxPoint(pane + 10, 10), Position(460, 150)));
    // The wheel over the right pane keeps the image point under the pointer
    // in that pane.
    const wxPoint pointer(pane + 100, 200);
    const wxPoint before = m_canvas->ViewOrigin() + wxPoint(100, 200);
    Send(wxEVT_MOUSEWHEEL, pointer, kNone, 120);
    ASSERT_NE(m_canvas->Zoom(), 1.0f);
    const int paneAfter = m_canvas->PaneWidth();
    const wxPoint after = pointer - wxPoint(paneAfter, 0) + m_canvas->ViewOrigin();
    EXPECT_NEAR(after.x / m_canvas->Zoom(), before.x, 1.0);
    EXPECT_NEAR(after.y / m_canvas->Zoom(), before.y, 1.0);
}

// Painting still lands under the pointer after scrolling (test_scroll.cpp);
// a drag on into the right pane stops at the left pane's last column instead
// of painting image columns that no pane shows.
TEST_F(PanesTest, DragIntoTheResultPanePaintsNothingOutOfSight)
{
    LoadTestImage(1600, 1200, Position);
    SendCommand(ID_ACTUAL_SIZE);
    SpendFirstPress();
    m_canvas->Scroll(300, 100);
    ASSERT_EQ(m_canvas->ViewOrigin(), wxPoint(300, 100));
    const int pane = m_canvas->PaneWidth();
    m_canvas->SetPenSize(3);
    Printed([&] { Drag(kLeft, {wxPoint(pane - 20, 50), wxPoint(pane + 200, 50)}); });
    const int y = 100 + 50;
    EXPECT_EQ(SeedAt(300 + pane - 20, y), kBlue);  // under the press
    EXPECT_EQ(SeedAt(300 + pane - 1, y), kBlue);   // the left pane's last column
    EXPECT_EQ(SeedAt(300 + pane, y), kBlack);      // under the right pane: untouched
    EXPECT_EQ(SeedAt(300 + pane + 199, y), kBlack);
}

TEST_F(PanesTest, ResultOverThePhotoMixesTheClassColoursAtTheChosenOpacity)
{
    const int W = 120, H = 80;
    LoadTestImage(W, H, [](int, int) { return kOrange; });
    SpendFirstPress();
    ShowAllForeground(ResultView::Classes);
    LeaveCanvas();
    const std::vector<unsigned char> seeds = BufferBytes(m_canvas->SeedLayer(), W, H);
    const std::vector<unsigned char> result = BufferBytes(m_canvas->Result(), W, H);
    const wxColour classes = ShownAt(wxPoint(W + 10, 10));  // the right pane
    EXPECT_TRUE(ShowsAt(wxPoint(10, 10), kOrange));
    EXPECT_FALSE(m_canvas->ResultOverPhoto());
    EXPECT_EQ(m_canvas->OverlayOpacity(), 50);

    Key('o');
    ASSERT_TRUE(m_canvas->ResultOverPhoto());
    EXPECT_TRUE(MenuItemChecked(ID_RESULT_OVER_PHOTO));
    const uint8_t* red = SEG_CRAYON_COLOURS[1];  // Foreground's crayon
    auto mixed = [&](int percent) {
        return wxColour((kOrange.Red() * (100 - percent) + red[0] * percent) / 100,
                        (kOrange.Green() * (100 - percent) + red[1] * percent) / 100,
                        (kOrange.Blue() * (100 - percent) + red[2] * percent) / 100);
    };
    EXPECT_TRUE(ShowsAt(wxPoint(10, 10), mixed(50)));
    const struct {
        int id, percent;
    } opacities[] = {{ID_OPACITY_FIRST, 25}, {ID_OPACITY_FIRST + 2, 75}, {ID_OPACITY_FIRST + 1, 50}};
    for (const auto& o : opacities) {
        SCOPED_TRACE(o.percent);
        SendCommand(o.id);
        EXPECT_EQ(m_canvas->OverlayOpacity(), o.percent);
        EXPECT_TRUE(MenuItemChecked(o.id));
        EXPECT_TRUE(ShowsAt(wxPoint(10, 10), mixed(o.percent)));
        EXPECT_TRUE(ShowsAt(wxPoint(W - 3, H - 3), mixed(o.percent)));  // the border hides the last
    }
    // The right pane and the layers are as they were.
    EXPECT_TRUE(ShowsAt(wxPoint(W + 10, 10), classes));
    EXPECT_EQ(BufferBytes(m_canvas->SeedLayer(), W, H), seeds);
    EXPECT_EQ(BufferBytes(m_canvas->Result(), W, H), result);

    // Strokes show over the mixed photo (written into the layer as a stroke
    // would, without a release: the staged result stays).
    wxImage layer(W, H);
    layer.SetRGB(wxRect(0, 0, W, H), 0, 0, 0);
    layer.SetRGB(wxRect(28, 38, 5, 5), 0, 0, 255);
    PutSeedLayer(layer);
    const wxColour under = mixed(50);
    EXPECT_TRUE(ShowsAt(wxPoint(30, 40), wxColour(under.Red() / 2, under.Green() / 2,
                                                  (under.Blue() + 255) / 2)));
    // The key again shows the photo alone.
    Key('o');
    EXPECT_FALSE(m_canvas->ResultOverPhoto());
    EXPECT_FALSE(MenuItemChecked(ID_RESULT_OVER_PHOTO));
    EXPECT_TRUE(ShowsAt(wxPoint(100, 10), kOrange));
    EXPECT_TRUE(ShowsAt(wxPoint(30, 40), wxColour(100, 50, 127)));  // blue over orange
}

TEST_F(PanesTest, HideStrokesDrawsThePhotoAloneAndKeepsTheStrokes)
{
    const int W = 120, H = 80;
    LoadTestImage(W, H, [](int, int) { return kOrange; });
    SpendFirstPress();
    m_canvas->SetPenSize(9);
    Printed([&] {
        Drag(kLeft, {wxPoint(20, 20), wxPoint(40, 20)});
        Drag(kRight, {wxPoint(20, 60), wxPoint(40, 60)});
    });
    LeaveCanvas();
    ASSERT_TRUE(m_canvas->ResultShown());
    const std::vector<unsigned char> seeds = BufferBytes(m_canvas->SeedLayer(), W, H);
    const std::vector<unsigned char> result = BufferBytes(m_canvas->Result(), W, H);
    const wxColour background(100, 50, 127);  // blue over orange
    const wxColour foreground(227, 50, 0);    // red over orange
    EXPECT_TRUE(ShowsAt(wxPoint(30, 20), background));
    EXPECT_TRUE(ShowsAt(wxPoint(30, 60), foreground));

    Key('h');
    ASSERT_TRUE(m_canvas->StrokesHidden());
    EXPECT_TRUE(MenuItemChecked(ID_HIDE_STROKES));
    EXPECT_TRUE(ShowsAt(wxPoint(30, 20), kOrange));
    EXPECT_TRUE(ShowsAt(wxPoint(30, 60), kOrange));
    EXPECT_EQ(BufferBytes(m_canvas->SeedLayer(), W, H), seeds);
    EXPECT_EQ(BufferBytes(m_canvas->Result(), W, H), result);
    // A stroke painted meanwhile is in the layer, not on screen.
    Printed([&] { Drag(kLeft, {wxPoint(80, 20), wxPoint(90, 20)}); });
    LeaveCanvas();
    EXPECT_EQ(SeedAt(85, 20), kBlue);
    EXPECT_TRUE(ShowsAt(wxPoint(85, 20), kOrange));

    Key('h');
    EXPECT_FALSE(m_canvas->StrokesHidden());
    EXPECT_TRUE(ShowsAt(wxPoint(30, 20), background));
    EXPECT_TRUE(ShowsAt(wxPoint(85, 20), background));
}
