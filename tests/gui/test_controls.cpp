// The controls of the main window beyond the basics: the lambda and sigma
// sliders, the Segmentation menu and its greyed states, keyboard shortcuts,
// opening a dropped file and the zoom a large image opens at.
#include <algorithm>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "app/ids.h"
#include "app/initial_zoom.h"
#include "app/zoom_steps.h"
#include "canvas_events.h"
#include "engine/session/session_test_access.h"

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

}  // namespace

TEST_F(FrameTest, LambdaAndSigmaSlidersWriteTheCanvasAndShowTheirValues)
{
    struct Case {
        const char* name;
        wxSlider* slider;
        int32_t (MyCanvas::*member)() const;  // the canvas parameter it sets
        int start, min, max;
        int moveTo;
        wxStaticText* value;
        const char* valueText;
        const char* fullLabel;
    };
    const Case cases[] = {
        // The label shows lambda squared, as the parameter label always did.
        {"lambda", m_frame->LambdaSlider(), &MyCanvas::Lambda, 0, 0, 20, 7,
         m_frame->LambdaValue(), "lambda : 49", " lambda : 49sigma : 15pen size : 8"},
        {"sigma", m_frame->SigmaSlider(), &MyCanvas::Sigma, 15, 0, 100, 60,
         m_frame->SigmaValue(), "sigma : 60", " lambda : 400sigma : 60pen size : 8"},
    };
    EXPECT_EQ(m_frame->LambdaValue()->GetLabel(), "lambda : 0");
    EXPECT_EQ(m_frame->SigmaValue()->GetLabel(), "sigma : 15");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.slider->GetValue(), c.start);
        EXPECT_EQ(c.slider->GetMin(), c.min);
        EXPECT_EQ(c.slider->GetMax(), c.max);

        MoveSlider(c.slider, c.moveTo);
        EXPECT_EQ((m_canvas->*c.member)(), c.moveTo);
        EXPECT_EQ(c.value->GetLabel(), c.valueText);
        EXPECT_EQ(m_frame->ParameterLabel()->GetLabel(), c.fullLabel);
        EXPECT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == m_canvas; }));

        // The slider stops at its ends, and what reaches the canvas with it.
        MoveSlider(c.slider, c.min - 1);
        EXPECT_EQ((m_canvas->*c.member)(), c.min);
        MoveSlider(c.slider, c.max + 1);
        EXPECT_EQ((m_canvas->*c.member)(), c.max);
    }
    EXPECT_EQ(m_frame->ParameterLabel()->GetLabel(), " lambda : 400sigma : 100pen size : 8");
    // The label is sized for its longest text: nothing is cut off.
    EXPECT_GE(m_frame->ParameterLabel()->GetSize().x, m_frame->ParameterLabel()->GetBestSize().x);

    // Once the pen size changed, the parameter label reads the pen size only,
    // whatever moves later; the value labels stay current.
    MoveSlider(m_frame->PenSlider(), 12);
    MoveSlider(m_frame->LambdaSlider(), 3);
    MoveSlider(m_frame->SigmaSlider(), 40);
    EXPECT_EQ(m_frame->ParameterLabel()->GetLabel(), "pen size : 12");
    EXPECT_EQ(m_frame->LambdaValue()->GetLabel(), "lambda : 9");
    EXPECT_EQ(m_frame->SigmaValue()->GetLabel(), "sigma : 40");
    EXPECT_EQ(m_canvas->Lambda(), 3);
    EXPECT_EQ(m_canvas->Sigma(), 40);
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
    // A drop comes with the pointer over the window, which then has the
    // keyboard (without a window manager the keyboard follows the pointer).
    const wxPoint over = m_frame->ClientToScreen(wxPoint(10, 10));
    wxUIActionSimulator().MouseMove(over);
    ASSERT_TRUE(WaitFor([&] { return wxGetMousePosition() == over; }));

    // Nothing dropped: nothing happens.
    EXPECT_FALSE(target->OnDropFiles(10, 10, wxArrayString()));
    EXPECT_FALSE(m_frame->ImageLoaded());

    const wxImage first = MakeImage(70, 50, Pattern);
    const wxImage second = MakeImage(30, 20, [](int, int) { return wxColour(9, 9, 9); });
    ASSERT_TRUE(WritePng(first, m_dir.Path("first.png")));
    ASSERT_TRUE(WritePng(second, m_dir.Path("second.png")));
    wxArrayString files;
    files.Add(m_dir.Path("first.png"));
    files.Add(m_dir.Path("second.png"));
    EXPECT_TRUE(target->OnDropFiles(10, 10, files));

    EXPECT_TRUE(m_frame->ImageLoaded());
    ASSERT_EQ(m_canvas->ImageWidth(), 70);
    EXPECT_EQ(BufferBytes(m_canvas->Pixels(), 70, 50), ImageBytes(first));
    EXPECT_EQ(m_canvas->GetSize(), wxSize(140, 50));
    EXPECT_TRUE(Dialogs().fileRequests.empty());
    EXPECT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == m_canvas; }));

    // A file that is no image is reported, as when chosen in the dialog.
    WriteBytes(m_dir.Path("notes.txt"), "not an image");
    files.clear();
    files.Add(m_dir.Path("notes.txt"));
    EXPECT_TRUE(target->OnDropFiles(10, 10, files));
    EXPECT_EQ(Dialogs().messages.size(), 1u);
    EXPECT_EQ(m_canvas->ImageWidth(), 70);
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

// Whether the pair (2 x width by height) at `zoom` fits `room`, sized as the
// canvas sizes it.
static bool PairFits(int width, int height, float zoom, wxSize room)
{
    return int(float(2 * width) * zoom) <= room.x && int(float(height) * zoom) <= room.y;
}

TEST(InitialZoom, OpensAtTheLargestZoomAtWhichImageAndResultFit)
{
    struct Case {
        int width, height;
        wxSize room;
        int shownWidth;  // 2 x width at the zoom, as the canvas truncates it
    };
    const Case cases[] = {
        {100, 50, wxSize(640, 480), 200},       // fits easily: 1.0
        {320, 100, wxSize(640, 100), 640},      // fits exactly: 1.0
        {321, 100, wxSize(640, 480), 640},      // 642 wide at 1.0
        {1000, 300, wxSize(1280, 900), 1280},   // width decides
        {100, 1000, wxSize(1280, 500), 100},    // height decides: 0.5
        {6000, 4000, wxSize(1280, 900), 1280},  // 24 MP: 10.6 %, not the wheel's 10 %
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const float zoom = InitialZoom(c.width, c.height, c.room);
        EXPECT_LE(zoom, 1.0f);
        EXPECT_TRUE(PairFits(c.width, c.height, zoom, c.room));
        EXPECT_EQ(int(float(2 * c.width) * zoom), c.shownWidth);
        // Below 1.0 the pair fills the room's width or height to the pixel.
        EXPECT_TRUE(zoom == 1.0f || int(float(2 * c.width) * zoom) == c.room.x ||
                    int(float(c.height) * zoom) == c.room.y)
            << zoom;
    }
    // Nothing fits: the smallest opening zoom.
    EXPECT_EQ(InitialZoom(10000000, 10, wxSize(1280, 900)), kSmallestZoom);
}

// Through "&Open image...", on the suite's 1280 x 1024 virtual screen: the
// frame takes the canvas at the largest zoom at which the whole frame fits.
TEST_F(FrameTest, ImageLargerThanTheScreenOpensAtTheLargestZoomThatFits)
{
    const wxSize cases[] = {
        {1000, 300},   // 2000 wide
        {300, 1800},   // 1800 high plus menu, tool and status bars
        {500, 300},    // 1000 x 300 fits: 1.0
        {6000, 4000},  // a 24 MP photo
    };
    const wxRect work = wxDisplay(m_frame).GetClientArea();
    for (const wxSize& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " x " << c.y);
        const wxString name = wxString::Format("big%dx%d.png", c.x, c.y);
        ASSERT_TRUE(WritePng(MakeImage(c.x, c.y, Pattern), m_dir.Path(name)));
        Dialogs().fileAnswers.push_back(m_dir.Path(name));
        SendCommand(ID_OPEN_IMAGE);
        ASSERT_EQ(m_canvas->ImageWidth(), c.x);

        const float zoom = m_canvas->Zoom();
        if (c.x == 500) {
            EXPECT_EQ(zoom, 1.0f);
        }
        EXPECT_GT(zoom, 0.1f) << "a wheel step where a larger zoom fits";

        // Canvas and frame take the zoomed size, and the whole frame shows.
        const wxSize shown(int(float(2 * c.x) * zoom), int(float(c.y) * zoom));
        EXPECT_EQ(m_canvas->GetSize(), shown);
        // The window manager may report an intermediate size first: wait until
        // the frame holds the canvas and its bars.
        EXPECT_TRUE(WaitFor([&] {
            const wxSize frame = m_frame->GetSize();
            return work.Contains(m_frame->GetRect()) && frame.x >= shown.x && frame.y > shown.y;
        }))
            << "frame " << m_frame->GetRect().x << "," << m_frame->GetRect().y << " "
            << m_frame->GetRect().width << "x" << m_frame->GetRect().height;

        // A zoom 1 % larger would not have fitted.
        if (zoom < 1.0f) {
            const float larger = zoom * 1.01f;
            const wxSize extra = m_frame->GetSize() - shown;
            const int widthThen = int(float(2 * c.x) * larger) + extra.x;
            const int heightThen = int(float(c.y) * larger) + extra.y;
            EXPECT_TRUE(widthThen > work.width || heightThen > work.height)
                << widthThen << " x " << heightThen;
        }
    }
}

// Segmenting from the window's controls (in the test's own directory, where
// every request writes "trimap.ppm").
class SegmentationControlsTest : public CanvasTest {
protected:
    // Opens a 60 x 40 image, dark on the left half and light on the right,
    // and spends the press that follows loading.
    void OpenHalves()
    {
        ASSERT_TRUE(WritePng(MakeImage(60, 40,
                                       [](int x, int y) {
                                           const int v = x < 30 ? 40 : 210;
                                           return wxColour(v + (x * 3 + y) % 9, v, v);
                                       }),
                             m_dir.Path("halves.png")));
        m_frame->OpenImage(m_dir.Path("halves.png"));
        ASSERT_EQ(m_canvas->ImageWidth(), 60);
        SpendFirstPress();
    }

    // Which engine process `action` ran, read from the engine's log lines:
    // "full", "half" or "none".
    template <typename Action>
    std::string ProcessRun(Action action)
    {
        const std::string out = Printed([&] {
            action();
            std::fflush(stdout);
        });
        const bool full = out.find("===Full Process===") != std::string::npos;
        const bool half = out.find("===Half Process===") != std::string::npos;
        EXPECT_FALSE(full && half) << out;
        return full ? "full" : half ? "half" : "none";
    }
};

TEST_F(SegmentationControlsTest, ChangingLambdaOrSigmaMakesTheNextRequestAFullProcess)
{
    OpenHalves();
    MoveSlider(m_frame->LambdaSlider(), 10);
    // Every stroke adds seeds where there were none.
    int row = 0;
    const auto background = [&] {
        row += 3;
        Drag(kLeft, {{5, row}, {20, row}});
    };
    const auto foreground = [&] {
        row += 3;
        Drag(kRight, {{40, row}, {55, row}});
    };

    struct Step {
        const char* what;
        std::function<void()> action;
        const char* process;
    };
    const Step steps[] = {
        {"background stroke", background, "none"},
        {"foreground stroke", foreground, "full"},
        {"more foreground", foreground, "half"},
        {"lambda moved", [&] { MoveSlider(m_frame->LambdaSlider(), 14); }, "none"},
        {"stroke after lambda moved", foreground, "full"},
        {"stroke at the new lambda", background, "half"},
        {"sigma moved", [&] { MoveSlider(m_frame->SigmaSlider(), 40); }, "none"},
        {"stroke after sigma moved", background, "full"},
        {"stroke at the new sigma", foreground, "half"},
        // Back where the kept graph was built: it still holds, so half again.
        {"lambda moved away and back", [&] {
             MoveSlider(m_frame->LambdaSlider(), 3);
             MoveSlider(m_frame->LambdaSlider(), 14);
         }, "none"},
        {"stroke at the graph's lambda", foreground, "half"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(ProcessRun(step.action), step.process);
    }
    EXPECT_EQ(seg_test_context(m_canvas->Session()).lambda,
              static_cast<float>(14.0f * 14.0f / 10000.0));
    EXPECT_EQ(seg_test_context(m_canvas->Session()).sigma, 40);
}

TEST_F(SegmentationControlsTest, SaveResultWritesTheShownResultAndIsGreyedUntilOneExists)
{
    OpenHalves();
    EXPECT_FALSE(MenuItemEnabled(m_frame, ID_SAVE_RESULT));
    // Without a result the command asks nothing.
    SendCommand(ID_SAVE_RESULT);
    EXPECT_TRUE(Dialogs().fileRequests.empty());

    Drag(kLeft, {{5, 5}, {20, 30}});
    EXPECT_FALSE(MenuItemEnabled(m_frame, ID_SAVE_RESULT));
    Drag(kRight, {{40, 5}, {55, 30}});
    ASSERT_TRUE(m_canvas->ResultShown());
    EXPECT_TRUE(MenuItemEnabled(m_frame, ID_SAVE_RESULT));
    LeaveCanvas();

    // What the screen shows right of the image (the canvas border hides its
    // last rows), pixel for pixel.
    const std::vector<unsigned char> result = BufferBytes(m_canvas->Result(), 60, 40);
    const int rows = std::min(40, m_canvas->GetClientSize().y);
    ASSERT_GT(rows, 30);
    const std::vector<unsigned char> shown(result.begin(), result.begin() + 60 * 3 * rows);
    EXPECT_TRUE(WaitFor([&] {
        return ImageBytes(GrabClientArea(m_canvas, wxRect(60, 0, 60, rows))) == shown;
    }));
    // Both classes won a region: the file cannot match by accident.
    EXPECT_NE(std::count(result.begin(), result.end(), 100), 0);
    EXPECT_NE(std::count(result.begin(), result.end(), 255), 0);

    struct Case {
        const char* name;
        wxBitmapType type;  // the format the file must have
        const char* file;   // the name it is written under
    };
    const Case cases[] = {{"result.png", wxBITMAP_TYPE_PNG, "result.png"},
                          {"result.bmp", wxBITMAP_TYPE_BMP, "result.bmp"},
                          {"result.tif", wxBITMAP_TYPE_TIFF, "result.tif"},
                          {"plain", wxBITMAP_TYPE_PNG, "plain.png"}};  // no extension: PNG
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialogs().fileRequests.clear();
        Dialogs().fileAnswers.push_back(m_dir.Path(c.name));
        SendCommand(ID_SAVE_RESULT);
        ASSERT_EQ(Dialogs().fileRequests.size(), 1u);
        const RecordedFileRequest& request = Dialogs().fileRequests[0];
        EXPECT_EQ(request.title, "Save result as");
        EXPECT_EQ(request.defaultExt, "png");
        EXPECT_EQ(request.flags, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        EXPECT_TRUE(request.wildcard.StartsWith("PNG files (*.png)|*.png|"));

        wxImage saved;
        ASSERT_TRUE(saved.LoadFile(m_dir.Path(c.file), c.type));
        ASSERT_EQ(saved.GetSize(), wxSize(60, 40));
        EXPECT_EQ(ImageBytes(saved), result);
    }
    EXPECT_TRUE(Dialogs().messages.empty());

    // A format the toolkit cannot write is reported like the other saves.
    Dialogs().fileAnswers.push_back(m_dir.Path("result.gif"));
    SendCommand(ID_SAVE_RESULT);
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    EXPECT_EQ(Dialogs().messages[0].text, "A problem occured during saving");

    // A new image (the strokes discarded) drops the result, and the command
    // is greyed again.
    Dialogs().messageAnswers.push_back(wxNO);
    m_frame->OpenImage(m_dir.Path("halves.png"));
    EXPECT_EQ(Dialogs().messages.size(), 2u);
    EXPECT_FALSE(m_canvas->ResultShown());
    EXPECT_FALSE(MenuItemEnabled(m_frame, ID_SAVE_RESULT));
}

TEST_F(SegmentationControlsTest, KeyboardShortcutsApplyAndSaveTheResult)
{
    OpenHalves();
    const wxImage seeds = MakeImage(60, 40, [](int x, int y) {
        if (y < 5 || y > 30)
            return wxColour(0, 0, 0);
        return x > 5 && x < 20 ? wxColour(0, 0, 255) : x > 40 && x < 55 ? wxColour(255, 0, 0)
                                                                         : wxColour(0, 0, 0);
    });
    ASSERT_TRUE(WritePng(seeds, m_dir.Path("seeds.png")));
    // A map of two classes is segmented as it loads.
    Printed([&] { m_canvas->LoadSeedMap(m_dir.Path("seeds.png")); });
    EXPECT_TRUE(m_canvas->ResultShown());
    EXPECT_TRUE(MenuItemEnabled(m_frame, ID_SAVE_RESULT));

    wxUIActionSimulator sim;
    const wxPoint inside = m_frame->ClientToScreen(wxPoint(100, 20));
    sim.MouseMove(inside);
    ASSERT_TRUE(WaitFor([&] { return wxGetMousePosition() == inside; }));

    // Each run shows its result again.
    for (int key : {int('r'), int(WXK_RETURN)}) {
        SCOPED_TRACE(key);
        m_canvas->TestShowSessionResult(false);
        sim.Char(key, wxMOD_CONTROL);
        EXPECT_TRUE(WaitFor([&] { return m_canvas->ResultShown(); }));
    }
    ASSERT_TRUE(m_canvas->ResultShown());

    Dialogs().fileAnswers.push_back(m_dir.Path("keyed.png"));
    sim.Char('s', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor([] { return Dialogs().fileRequests.size() == 1; }));
    EXPECT_EQ(Dialogs().fileRequests[0].title, "Save result as");
    wxImage saved(m_dir.Path("keyed.png"));
    ASSERT_TRUE(saved.IsOk());
    EXPECT_EQ(ImageBytes(saved), BufferBytes(m_canvas->Result(), 60, 40));
}
