// Mouse events sent to the canvas as the toolkit delivers them, and helpers
// to read the seed layer and the engine's standard output.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/event.h>
#include <wx/filefn.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "frame_fixture.h"

// Buttons held during an event.
enum HeldButtons { kNone = 0, kLeft = 1, kMiddle = 2, kRight = 4 };

// Runs each test in its own working directory, where requests write "trimap.ppm",
// with the real pointer parked in the screen's corner, away from the window,
// so that only the test's own events reach the canvas.
class CanvasTest : public FrameTest {
protected:
    void SetUp() override
    {
        m_previousDirectory = wxGetCwd();
        ASSERT_TRUE(wxSetWorkingDirectory(m_dir.Path(".")));
        FrameTest::SetUp();
        if (HasFatalFailure())
            return;
        // Parked once the frame is on screen: the simulator scales its move by
        // a top-level window's scale factor. No image is loaded yet, so the
        // canvas ignores whatever the pointer does on its way out.
        wxUIActionSimulator().MouseMove(0, 0);
        ASSERT_TRUE(WaitFor([] { return wxGetMousePosition() == wxPoint(0, 0); }));
        ASSERT_FALSE(m_frame->GetScreenRect().Contains(0, 0));
    }

    void TearDown() override
    {
        FrameTest::TearDown();
        wxSetWorkingDirectory(m_previousDirectory);
    }

    // One mouse event at client point p with `held` buttons down.
    void Send(wxEventType type, wxPoint p, int held, int wheel = 0)
    {
        wxMouseEvent event(type);
        event.SetEventObject(m_canvas);
        event.SetPosition(p);
        event.SetLeftDown((held & kLeft) != 0);
        event.SetMiddleDown((held & kMiddle) != 0);
        event.SetRightDown((held & kRight) != 0);
        event.m_wheelRotation = wheel;
        event.m_wheelDelta = 120;
        event.m_linesPerAction = 3;
        m_canvas->ProcessWindowEvent(event);
    }
    void Move(wxPoint p, int held = kNone) { Send(wxEVT_MOTION, p, held); }
    // The pointer leaves the canvas: the brush outline goes away.
    void LeaveCanvas()
    {
        Send(wxEVT_LEAVE_WINDOW, wxPoint(-1, -1), kNone);
        m_canvas->Update();
    }
    void Wheel(int rotation) { Send(wxEVT_MOUSEWHEEL, wxPoint(5, 5), kNone, rotation); }

    // A stroke as the toolkit reports a drag: motion to the start, press there,
    // motions through `path`, release at the last point.
    void Drag(int button, const std::vector<wxPoint>& path)
    {
        const wxEventType down = button == kLeft    ? wxEVT_LEFT_DOWN
                                 : button == kRight ? wxEVT_RIGHT_DOWN
                                                    : wxEVT_MIDDLE_DOWN;
        const wxEventType up = button == kLeft    ? wxEVT_LEFT_UP
                               : button == kRight ? wxEVT_RIGHT_UP
                                                  : wxEVT_MIDDLE_UP;
        Move(path.front());
        Send(down, path.front(), button);
        for (size_t i = 1; i < path.size(); ++i)
            Move(path[i], button);
        Send(up, path.back(), kNone);
    }

    // Swallows the first press after loading, as a click that closed a dialog would.
    void SpendFirstPress()
    {
        Send(wxEVT_LEFT_DOWN, wxPoint(0, 0), kLeft);
        Send(wxEVT_LEFT_UP, wxPoint(0, 0), kNone);
        ASSERT_FALSE(m_canvas->IgnoresNextPress());
    }


    // Writes `seeds` (the image's size) into the seed layer as strokes would,
    // without a release: nothing is segmented.
    void PutSeedLayer(const wxImage& seeds)
    {
        ASSERT_EQ(seeds.GetSize(), wxSize(m_canvas->ImageWidth(), m_canvas->ImageHeight()));
        std::memcpy(m_canvas->SeedLayer(), seeds.GetData(),
                    static_cast<size_t>(m_canvas->ImageWidth()) * m_canvas->ImageHeight() * 3);
        m_canvas->SeedLayerChanged(wxRect(0, 0, m_canvas->ImageWidth(), m_canvas->ImageHeight()));
    }

    wxColour SeedAt(int x, int y) const
    {
        const unsigned char* p = m_canvas->SeedLayer() + 3 * (y * m_canvas->ImageWidth() + x);
        return wxColour(p[0], p[1], p[2]);
    }

    wxRect m_damaged;  // union of the areas repainted, for tests that record them
    wxString m_previousDirectory;

    // Runs `action` and returns what it printed on standard output.
    template <typename Action>
    std::string Printed(Action action)
    {
        testing::internal::CaptureStdout();
        action();
        return testing::internal::GetCapturedStdout();
    }
};

// Holds the Shift key down on the (virtual) keyboard for its lifetime.
class ShiftKey {
public:
    ShiftKey() { Press(); }
    ~ShiftKey() { Release(); }
    void Press()
    {
        m_simulator.KeyDown(WXK_SHIFT);
        EXPECT_TRUE(WaitFor([] { return wxGetKeyState(WXK_SHIFT); }));
        m_down = true;
    }
    void Release()
    {
        if (!m_down)
            return;
        m_simulator.KeyUp(WXK_SHIFT);
        EXPECT_TRUE(WaitFor([] { return !wxGetKeyState(WXK_SHIFT); }));
        m_down = false;
    }

private:
    wxUIActionSimulator m_simulator;
    bool m_down = false;
};

inline const wxColour kBlack(0, 0, 0);
inline const wxColour kBlue(0, 0, 255);
inline const wxColour kRed(255, 0, 0);
inline const wxColour kYellow(255, 255, 0);
