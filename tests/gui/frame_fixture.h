// A real main window per test, shown on the (virtual) screen, with the
// application's dialogs answered by the recorder.
#pragma once

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include "app/my_canvas.h"
#include "app/my_frame.h"
#include "engine/seg_alloc.h"
#include "gui_support.h"

class FrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetDialogs();
        m_frame = new MyFrame("Korvalis 1.1", wxDefaultPosition, wxSize(640, 480));
        m_frame->Show(true);
        m_canvas = m_frame->Canvas();
        // Tests read a request's result right after the event that asked
        // for it; those of the worker itself turn this off.
        m_canvas->SetRequestsWait(true);
        ASSERT_TRUE(WaitFor([&] { return m_frame->IsShownOnScreen(); }));
        // The toolkit sizes the menu bar, toolbar and status bar of a newly
        // shown frame in the events that follow; tests that measure the
        // frame's decorations start once its client size holds still.
        wxSize client = m_frame->GetClientSize();
        int still = 0;
        WaitFor([&] {
            const wxSize now = m_frame->GetClientSize();
            still = now == client ? still + 1 : 0;
            client = now;
            return still >= 5;
        }, 1000);
    }

    void TearDown() override
    {
        seg_alloc_fail_at(-1);
        if (m_frame) {
            wxWeakRef<MyFrame> alive(m_frame);
            m_frame->Close(true);
            EXPECT_TRUE(WaitFor([&] { return !alive; }));
        }
    }

    // Sends a menu command as the menu bar would.
    void SendCommand(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(event);
    }

    // Writes an image file into the test's directory and loads it into the canvas.
    wxImage LoadTestImage(int width, int height,
                          const std::function<wxColour(int x, int y)>& colour,
                          const wxString& name = "image.png")
    {
        wxImage image = MakeImage(width, height, colour);
        EXPECT_TRUE(WritePng(image, m_dir.Path(name)));
        m_canvas->LoadImage(m_dir.Path(name));
        return image;
    }

    MyFrame* m_frame = nullptr;
    MyCanvas* m_canvas = nullptr;
    TempDir m_dir;
};

// Whether a menu item shows enabled when its menu opens (the toolkit updates
// menu items as their menu opens).
inline bool MenuItemEnabled(MyFrame* frame, int id)
{
    wxMenu* menu = nullptr;
    wxMenuItem* item = frame->GetMenuBar()->FindItem(id, &menu);
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, menu);
    open.SetEventObject(frame);
    frame->ProcessWindowEvent(open);
    return item->IsEnabled();
}

// A pattern in which neighbouring pixels differ, so shifts show up.
inline wxColour Pattern(int x, int y)
{
    return wxColour((x * 7 + y) & 255, (y * 5 + 40) & 255, (x * 3 + y * 11) & 255);
}
