// Where a stroke starts and ends, whatever motion the toolkit merged or
// missed: a stroke runs from its press to its release position, and a press
// never joins the previous stroke. Also the brush and zoom keys a large photo
// needs: Ctrl + wheel and [ ] size the pen in steps proportional to it, up to
// 2 % of the photo's longer side; + and - zoom one step about the middle.
#include <gtest/gtest.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "app/ids.h"
#include "app/pen_size.h"
#include "app/zoom_steps.h"
#include "canvas_events.h"

namespace {

wxColour Grey(int, int) { return wxColour(128, 128, 128); }

}  // namespace

// A fast flick: one motion between press and release, the release far from
// it; the last segment, up to the release, is painted in the stroke's colour.
TEST_F(CanvasTest, FastFlickPaintsItsLastSegmentUpToTheRelease)
{
    struct Case {
        wxEventType down, up;
        int held;
        wxColour colour;
    } const cases[] = {
        {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, kLeft, kBlue},
        {wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, kRight, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        LoadTestImage(100, 60, Grey);
        SpendFirstPress();
        m_canvas->SetPenSize(3);
        Move(wxPoint(10, 30));
        Send(c.down, wxPoint(10, 30), c.held);
        Move(wxPoint(40, 30), c.held);
        Printed([&] { Send(c.up, wxPoint(85, 30), kNone); });
        for (int x = 10; x <= 85; ++x)
            ASSERT_EQ(SeedAt(x, 30), c.colour) << x;
        EXPECT_EQ(SeedAt(87, 30), kBlack);  // the round end: half the pen past the release
        EXPECT_EQ(m_canvas->LastPoint(), wxPoint(85, 30));
    }
}

// A press far from the last handled position (its motion merged into the
// press, or missed while no button was held) starts where it is: no line
// joins it to the previous stroke.
TEST_F(CanvasTest, PressAfterAMissedMotionDoesNotJoinThePreviousStroke)
{
    struct Case {
        const char* what;
        bool staleMotion;  // a motion without buttons was handled after the release
    } const cases[] = {{"straight after the release", false}, {"after a stale motion", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadTestImage(100, 60, Grey);
        SpendFirstPress();
        m_canvas->SetPenSize(3);
        Printed([&] { Drag(kLeft, {wxPoint(10, 10), wxPoint(30, 10)}); });
        if (c.staleMotion)
            Move(wxPoint(32, 12));
        // The press comes with no motion to its position.
        Send(wxEVT_RIGHT_DOWN, wxPoint(70, 50), kRight);
        Move(wxPoint(80, 50), kRight);
        Printed([&] { Send(wxEVT_RIGHT_UP, wxPoint(80, 50), kNone); });
        wxRect red;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 100; ++x) {
                if (SeedAt(x, y) == kRed)
                    red.Union(wxRect(x, y, 1, 1));
            }
        }
        EXPECT_EQ(red, wxRect(69, 49, 13, 3));  // pen 3 around (70, 50) .. (80, 50)
        EXPECT_EQ(SeedAt(50, 30), kBlack);
    }
}

// On a 6000 x 1000 image the pen may reach 120 (2 % of 6000): ] and Ctrl +
// wheel grow it by a quarter, [ and Ctrl + wheel down shrink it; past 50
// the slider stays at 50 and the label shows the size. The plain wheel
// still zooms and leaves the pen alone.
TEST_F(CanvasTest, BrushSizeGrowsWithALargeImageByKeysAndCtrlWheel)
{
    EXPECT_EQ(MaxPenSize(6000, 1000), 120);
    EXPECT_EQ(MaxPenSize(640, 480), 50);
    LoadTestImage(6000, 1000, Grey);
    auto ctrlWheel = [&](int rotation) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.SetEventObject(m_canvas);
        event.SetPosition(wxPoint(5, 5));
        event.SetControlDown(true);
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.m_linesPerAction = 3;
        m_canvas->ProcessWindowEvent(event);
    };
    struct Step {
        std::function<void()> action;
        int size;
    } const steps[] = {
        {[&] { SendCommand(ID_BRUSH_LARGER); }, 10},  // from 8
        {[&] { ctrlWheel(120); }, 13},
        {[&] { ctrlWheel(120); }, 16},
        {[&] { SendCommand(ID_BRUSH_LARGER); }, 20},
        {[&] { SendCommand(ID_BRUSH_LARGER); }, 25},
        {[&] { SendCommand(ID_BRUSH_LARGER); }, 31},
        {[&] { SendCommand(ID_BRUSH_LARGER); }, 39},
        {[&] { SendCommand(ID_BRUSH_LARGER); }, 49},
        {[&] { SendCommand(ID_BRUSH_LARGER); }, 61},
        {[&] { ctrlWheel(120); }, 76},
        {[&] { ctrlWheel(120); }, 95},
        {[&] { ctrlWheel(120); }, 119},
        {[&] { ctrlWheel(120); }, 120},  // the image's largest
        {[&] { ctrlWheel(120); }, 120},
        {[&] { ctrlWheel(-120); }, 96},
        {[&] { SendCommand(ID_BRUSH_SMALLER); }, 77},
    };
    const float zoom = m_canvas->Zoom();
    for (const Step& s : steps) {
        s.action();
        EXPECT_EQ(m_canvas->PenSize(), s.size);
        EXPECT_EQ(m_frame->PenSlider()->GetValue(), std::min(s.size, 50));
        EXPECT_EQ(m_frame->ParameterLabel()->GetLabel(), wxString::Format("pen size : %d", s.size));
    }
    EXPECT_EQ(m_canvas->Zoom(), zoom);  // Ctrl + wheel did not zoom
    Wheel(-120);
    EXPECT_LT(m_canvas->Zoom(), zoom);
    EXPECT_EQ(m_canvas->PenSize(), 77);

    // A smaller image takes the pen down to what it allows.
    const wxString small = m_dir.Path("small.png");
    ASSERT_TRUE(WritePng(MakeImage(100, 60, Grey), small));
    Dialogs().fileAnswers.push_back(small);
    SendCommand(ID_OPEN_IMAGE);
    ASSERT_EQ(m_canvas->ImageWidth(), 100);
    EXPECT_EQ(m_canvas->PenSize(), 50);
    EXPECT_EQ(m_frame->PenSlider()->GetValue(), 50);
}

// + (and =, and the keypad's) zoom one wheel step in, - one step out, about
// the middle of the view; the menu items do the same.
TEST_F(CanvasTest, PlusAndMinusZoomOneStepAboutTheMiddle)
{
    LoadTestImage(100, 60, Grey);
    struct Case {
        int key;
        int command;
        float zoom;  // after the key, from 1.0
    } const cases[] = {
        {'+', ID_ZOOM_IN, 1.1f},
        {'=', ID_ZOOM_IN, 1.1f},
        {WXK_NUMPAD_ADD, ID_ZOOM_IN, 1.1f},
        {'-', ID_ZOOM_OUT, 0.9f},
        {WXK_NUMPAD_SUBTRACT, ID_ZOOM_OUT, 0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        m_canvas->SetZoom(1.0f);
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.SetEventObject(m_canvas);
        key.m_keyCode = c.key;
        key.m_uniChar = c.key < WXK_START ? c.key : WXK_NONE;
        m_frame->ProcessWindowEvent(key);
        EXPECT_EQ(m_canvas->Zoom(), c.zoom);
        m_canvas->SetZoom(1.0f);
        SendCommand(c.command);
        EXPECT_EQ(m_canvas->Zoom(), c.zoom);
    }
}

// Below 1.0 a wheel or key step is a tenth of the zoom, so that a photo shown
// at a few per cent still zooms by small amounts; stepping in from below
// lands on 1.0 exactly; from 1.0 up the steps stay 0.1.
TEST(ZoomSteps, ATenthOfTheZoomBelowOneAndOneTenthAbove)
{
    struct Case {
        bool in;
        float from, to;
    } const cases[] = {
        {false, 1.0f, 0.9f},         {false, 1.1f, 1.0f},         {false, 0.5f, 0.45f},
        {false, 0.2f, 0.18f},        {false, 0.106f, 0.0954f},    {false, 3.0999992f, 2.9999993f},
        {false, 0.0107753f, 0.0107753f},  // would pass below 0.01
        {true, 0.9f, 1.0f},          {true, 0.45f, 0.5f},         {true, 0.0954f, 0.106f},
        {true, 1.0f, 1.1f},          {true, 3.0999992f, 3.0999992f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.in ? "in from " : "out from ") << c.from);
        EXPECT_FLOAT_EQ(c.in ? ZoomStepIn(c.from) : ZoomStepOut(c.from), c.to);
    }
    EXPECT_EQ(ZoomStepIn(ZoomStepOut(1.0f)), 1.0f);
}

// On an image wider than the screen, + and - keep the image point at the
// middle of the panes where it is.
TEST_F(CanvasTest, ZoomKeysKeepTheMiddleOfTheView)
{
    LoadTestImage(1500, 800, Grey);
    m_canvas->SetZoom(1.0f);
    m_canvas->Scroll(400, 100);
    auto middle = [&] {
        const wxPoint scrolled = m_canvas->ViewOrigin() +
                                 wxPoint(m_canvas->PaneWidth() / 2, m_canvas->ViewSize().y / 2);
        return wxRealPoint(scrolled.x / m_canvas->Zoom(), scrolled.y / m_canvas->Zoom());
    };
    const wxRealPoint before = middle();
    for (int command : {ID_ZOOM_IN, ID_ZOOM_OUT, ID_ZOOM_OUT}) {
        SCOPED_TRACE(command);
        SendCommand(command);
        const wxRealPoint after = middle();
        EXPECT_NEAR(after.x, before.x, 2.0 / m_canvas->Zoom());
        EXPECT_NEAR(after.y, before.y, 2.0 / m_canvas->Zoom());
    }
    EXPECT_FLOAT_EQ(m_canvas->Zoom(), 0.9f);
}
