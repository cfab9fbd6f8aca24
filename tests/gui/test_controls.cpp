// The controls of the main window beyond the basics: the lambda and sigma
// sliders, the Segmentation menu and its greyed states, keyboard shortcuts,
// opening a dropped file and the zoom a large image opens at.
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "app/ids.h"
#include "app/initial_zoom.h"
#include "frame_fixture.h"

namespace {

// Moves a slider as the user would: new value, then the slider's event.
void MoveSlider(wxSlider* slider, int value)
{
    slider->SetValue(value);
    wxCommandEvent moved(wxEVT_SLIDER, slider->GetId());
    moved.SetEventObject(slider);
    moved.SetInt(slider->GetValue());
    slider->HandleWindowEvent(moved);
}

// The zoom after `steps` wheel steps down from 1.0.
float ZoomAfterSteps(int steps)
{
    float zoom = 1.0f;
    for (int i = 0; i < steps; ++i)
        zoom -= 0.1f;
    return zoom;
}

// Whether a menu item shows enabled when its menu opens (the toolkit updates
// menu items as their menu opens).
bool MenuItemEnabled(MyFrame* frame, int id)
{
    wxMenu* menu = nullptr;
    wxMenuItem* item = frame->GetMenuBar()->FindItem(id, &menu);
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, menu);
    open.SetEventObject(frame);
    frame->ProcessWindowEvent(open);
    return item->IsEnabled();
}

}  // namespace

TEST_F(FrameTest, LambdaAndSigmaSlidersWriteTheCanvasAndShowTheirValues)
{
    struct Case {
        const char* name;
        wxSlider* slider;
        const int32_t* member;
        int start, min, max;
        int moveTo;
        wxStaticText* value;
        const char* valueText;
        const char* fullLabel;
    };
    const Case cases[] = {
        // The label shows lambda squared, as the parameter label always did.
        {"lambda", m_frame->m_lambdaSlider, &m_canvas->m_lambda, 0, 0, 20, 7,
         m_frame->m_lambdaValue, "lambda : 49", " lambda : 49sigma : 15pen size : 8"},
        {"sigma", m_frame->m_sigmaSlider, &m_canvas->m_sigma, 15, 0, 100, 60,
         m_frame->m_sigmaValue, "sigma : 60", " lambda : 400sigma : 60pen size : 8"},
    };
    EXPECT_EQ(m_frame->m_lambdaValue->GetLabel(), "lambda : 0");
    EXPECT_EQ(m_frame->m_sigmaValue->GetLabel(), "sigma : 15");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.slider->GetValue(), c.start);
        EXPECT_EQ(c.slider->GetMin(), c.min);
        EXPECT_EQ(c.slider->GetMax(), c.max);

        MoveSlider(c.slider, c.moveTo);
        EXPECT_EQ(*c.member, c.moveTo);
        EXPECT_EQ(c.value->GetLabel(), c.valueText);
        EXPECT_EQ(m_frame->m_label->GetLabel(), c.fullLabel);
        EXPECT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == m_canvas; }));

        // The slider stops at its ends, and what reaches the canvas with it.
        MoveSlider(c.slider, c.min - 1);
        EXPECT_EQ(*c.member, c.min);
        MoveSlider(c.slider, c.max + 1);
        EXPECT_EQ(*c.member, c.max);
    }
    EXPECT_EQ(m_frame->m_label->GetLabel(), " lambda : 400sigma : 100pen size : 8");
    // The label is sized for its longest text: nothing is cut off.
    EXPECT_GE(m_frame->m_label->GetSize().x, m_frame->m_label->GetBestSize().x);

    // Once the pen size changed, the parameter label reads the pen size only,
    // whatever moves later; the value labels stay current.
    MoveSlider(m_frame->m_penSlider, 12);
    MoveSlider(m_frame->m_lambdaSlider, 3);
    MoveSlider(m_frame->m_sigmaSlider, 40);
    EXPECT_EQ(m_frame->m_label->GetLabel(), "pen size : 12");
    EXPECT_EQ(m_frame->m_lambdaValue->GetLabel(), "lambda : 9");
    EXPECT_EQ(m_frame->m_sigmaValue->GetLabel(), "sigma : 40");
    EXPECT_EQ(m_canvas->m_lambda, 3);
    EXPECT_EQ(m_canvas->m_sigma, 40);
}

TEST_F(FrameTest, ImageCommandsAreGreyedUntilAnImageIsOpened)
{
    for (int id : {ID_APPLY, ID_SAVE_IMAGE})
        EXPECT_FALSE(MenuItemEnabled(m_frame, id)) << id;
    // Seed files and opening stay available.
    for (int id : {ID_LOAD_SEEDS, ID_SAVE_SEEDS, ID_OPEN_IMAGE})
        EXPECT_TRUE(MenuItemEnabled(m_frame, id)) << id;

    const wxImage image = MakeImage(60, 40, Pattern);
    ASSERT_TRUE(WritePng(image, m_dir.Path("in.png")));
    m_frame->OpenImage(m_dir.Path("in.png"));
    for (int id : {ID_APPLY, ID_SAVE_IMAGE})
        EXPECT_TRUE(MenuItemEnabled(m_frame, id)) << id;
}

TEST_F(FrameTest, DroppedFileOpensLikeOpenImage)
{
    wxFileDropTarget* target = dynamic_cast<wxFileDropTarget*>(m_frame->GetDropTarget());
    ASSERT_NE(target, nullptr);

    // Nothing dropped: nothing happens.
    EXPECT_FALSE(target->OnDropFiles(10, 10, wxArrayString()));
    EXPECT_FALSE(m_frame->m_imageLoaded);

    const wxImage first = MakeImage(70, 50, Pattern);
    const wxImage second = MakeImage(30, 20, [](int, int) { return wxColour(9, 9, 9); });
    ASSERT_TRUE(WritePng(first, m_dir.Path("first.png")));
    ASSERT_TRUE(WritePng(second, m_dir.Path("second.png")));
    wxArrayString files;
    files.Add(m_dir.Path("first.png"));
    files.Add(m_dir.Path("second.png"));
    EXPECT_TRUE(target->OnDropFiles(10, 10, files));

    EXPECT_TRUE(m_frame->m_imageLoaded);
    ASSERT_EQ(m_canvas->m_width, 70);
    EXPECT_EQ(BufferBytes(m_canvas->m_pixels, 70, 50), ImageBytes(first));
    EXPECT_EQ(m_canvas->GetSize(), wxSize(140, 50));
    EXPECT_TRUE(Dialogs().fileRequests.empty());
    EXPECT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == m_canvas; }));

    // A file that is no image is reported, as when chosen in the dialog.
    WriteBytes(m_dir.Path("notes.txt"), "not an image");
    files.clear();
    files.Add(m_dir.Path("notes.txt"));
    EXPECT_TRUE(target->OnDropFiles(10, 10, files));
    EXPECT_EQ(Dialogs().messages.size(), 1u);
    EXPECT_EQ(m_canvas->m_width, 70);
}

TEST_F(FrameTest, KeyboardShortcutsOpenAndExit)
{
    // Without a window manager the keyboard goes to the window under the pointer.
    wxUIActionSimulator sim;
    const wxRect client = m_frame->GetClientRect();
    const wxPoint inside = m_frame->ClientToScreen(client.GetTopLeft() + wxPoint(20, 20));
    sim.MouseMove(inside);
    ASSERT_TRUE(WaitFor([&] { return wxGetMousePosition() == inside; }));

    sim.Char('o', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor([] { return Dialogs().fileRequests.size() == 1; }));
    EXPECT_EQ(Dialogs().fileRequests[0].title, "Select file");

    wxWeakRef<MyFrame> alive(m_frame);
    sim.Char('q', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor([&] { return !alive; }));
    m_frame = nullptr;
}

TEST(InitialZoom, OpensAtTheLargestWheelStepAtWhichImageAndResultFit)
{
    struct Case {
        int width, height;
        wxSize room;
        int steps;  // expected wheel steps below 1.0
    };
    const Case cases[] = {
        {100, 50, wxSize(640, 480), 0},     // fits easily
        {320, 100, wxSize(640, 100), 0},    // fits exactly
        {321, 100, wxSize(640, 480), 1},    // 642 wide at 1.0, 577 at 0.9
        {1000, 300, wxSize(1280, 900), 4},  // 1400 wide at 0.7, 1200 at 0.6
        {100, 1000, wxSize(1280, 500), 5},  // 600 high at 0.6, 499 at 0.5
        {100000, 10, wxSize(1280, 900), 9}, // nothing fits: the wheel's smallest zoom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(InitialZoom(c.width, c.height, c.room), ZoomAfterSteps(c.steps));
    }
}
