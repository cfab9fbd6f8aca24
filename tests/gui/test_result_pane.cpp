// The right pane follows the session after every request: Undo and Redo
// (also when the result equals the one shown before the pane was cleared),
// a loaded seed map, and changes of lambda, sigma, the colour model and the
// refinement, which segment again at once. And strokes a request ignored are
// told in the status bar, once per image. What reaches the screen is read
// back and compared with the session's result.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/infobar.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include "app/colour_menu.h"
#include "app/ids.h"
#include "canvas_events.h"
#include "engine/session.h"
#include "bench/session_calls.h"
#include "engine/session/session_test_access.h"

namespace {

constexpr int W = 60;
constexpr int H = 40;

class ResultPaneTest : public CanvasTest {
protected:
    // A 60 x 40 image, dark left half and light right half, opened through
    // the File menu.
    void OpenHalves()
    {
        ASSERT_TRUE(WritePng(MakeImage(W, H,
                                       [](int x, int y) {
                                           const int v = x < 30 ? 40 : 210;
                                           return wxColour(v + (x * 3 + y) % 9, v, v);
                                       }),
                             m_dir.Path("halves.png")));
        Dialogs().fileAnswers.push_back(m_dir.Path("halves.png"));
        SendCommand(ID_OPEN_IMAGE);
        ASSERT_EQ(m_canvas->ImageWidth(), W);
        SpendFirstPress();
    }

    // Rows of the right pane on screen (the canvas border hides the last ones).
    int Rows() const { return std::min(H, m_canvas->GetClientSize().y); }

    // Waits for the window's own repaints (none forced here) until the right
    // pane shows `expected` (W x H pixels in the canvas layout).
    ::testing::AssertionResult PaneShows(const std::vector<unsigned char>& expected)
    {
        const int rows = Rows();
        if (rows < 30)
            return ::testing::AssertionFailure() << "only " << rows << " rows on screen";
        const std::vector<unsigned char> want(expected.begin(), expected.begin() + W * 3 * rows);
        std::vector<unsigned char> seen;
        const bool ok = WaitFor([&] {
            seen = ImageBytes(GrabClientArea(m_canvas, wxRect(W, 0, W, rows)));
            return seen == want;
        }, 3000);
        if (ok)
            return ::testing::AssertionSuccess();
        size_t first = 0;
        while (first < seen.size() && first < want.size() && seen[first] == want[first])
            ++first;
        return ::testing::AssertionFailure()
               << "pane differs first at byte " << first << " (pixel " << first / 3 % W << ", "
               << first / 3 / W << "): shown " << int(seen[first]) << ", expected "
               << int(want[first]);
    }
    // The session's result, as the Classes view draws it.
    ::testing::AssertionResult PaneShowsTheResult()
    {
        const unsigned char* result = seg_session_result(m_canvas->Session());
        if (!m_canvas->ResultShown() || m_canvas->Result() != result)
            return ::testing::AssertionFailure() << "no result of the session is shown";
        return PaneShows(BufferBytes(result, W, H));
    }
    ::testing::AssertionResult PaneIsWhite()
    {
        return PaneShows(std::vector<unsigned char>(W * H * 3, 255));
    }

    // The pointer over the window (the right pane), where the keyboard's
    // keys reach it.
    void PointerInside()
    {
        const wxPoint inside = m_frame->ClientToScreen(wxPoint(100, 20));
        m_simulator.MouseMove(inside);
        WaitFor([&] { return wxGetMousePosition() == inside; });
    }
    // Keys as the keyboard gives them.
    void Key(int key, int modifiers = wxMOD_NONE)
    {
        PointerInside();
        m_simulator.Char(key, modifiers);
        WaitFor([] { return false; }, 150);  // the key's handling and its repaints
    }

    wxString Status(int field) const { return m_frame->GetStatusBar()->GetStatusText(field); }

    // Clicks button `id` of the notice bar as the toolkit reports a click.
    void ClickNoticeButton(int id)
    {
        wxWindow* button = m_frame->NoticeBar()->FindWindow(id);
        ASSERT_NE(button, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        Printed([&] { button->GetEventHandler()->ProcessEvent(click); });
    }

    wxUIActionSimulator m_simulator;
};

}  // namespace

TEST_F(ResultPaneTest, UndoAndRedoAlwaysShowTheSessionsResult)
{
    OpenHalves();
    Printed([&] {
        Drag(kLeft, {{5, 5}, {20, 30}});
        Drag(kRight, {{40, 5}, {55, 30}});
    });
    LeaveCanvas();
    ASSERT_TRUE(PaneShowsTheResult());
    const std::vector<unsigned char> twoStrokes = BufferBytes(m_canvas->Result(), W, H);

    struct Step {
        const char* what;
        int key;        // with Ctrl; 0: Clear strokes from the Edit menu
        bool shown;     // a result stands beside the strokes afterwards
    };
    const Step steps[] = {
        {"clear strokes", 0, false},
        {"undo the clearing: the same result as before", 'z', true},
        {"undo the Foreground stroke: one class left", 'z', false},
        {"redo it: the same result again", 'y', true},
        {"undo again", 'z', false},
        {"redo with Ctrl+Shift+Z", 'Z', true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::string printed = Printed([&] {
            if (step.key == 0)
                SendCommand(ID_CLEAR_STROKES);
            else
                Key(step.key == 'Z' ? 'z' : step.key,
                    step.key == 'Z' ? wxMOD_CONTROL | wxMOD_SHIFT : wxMOD_CONTROL);
        });
        EXPECT_EQ(Runs(printed), step.shown ? 1 : 0) << printed;
        EXPECT_EQ(m_canvas->ResultShown(), step.shown);
        if (step.shown) {
            EXPECT_TRUE(Status(1).StartsWith("Full process ")) << Status(1);
            EXPECT_TRUE(PaneShowsTheResult());
            EXPECT_EQ(BufferBytes(m_canvas->Result(), W, H), twoStrokes);
        } else {
            EXPECT_TRUE(PaneIsWhite());
        }
    }
}

TEST_F(ResultPaneTest, LoadSeedMapSegmentsAtOnceWhenTheMapHoldsTwoClasses)
{
    OpenHalves();
    auto seedMap = [&](const char* name, bool withForeground) {
        ASSERT_TRUE(WritePng(MakeImage(W, H,
                                       [&](int x, int y) {
                                           if (y < 5 || y > 30)
                                               return kBlack;
                                           if (x > 5 && x < 20)
                                               return kBlue;
                                           return withForeground && x > 40 && x < 55 ? kRed : kBlack;
                                       }),
                             m_dir.Path(name)));
    };
    seedMap("two.png", true);
    seedMap("one.png", false);

    // One class: nothing runs.
    Dialogs().fileAnswers.push_back(m_dir.Path("one.png"));
    EXPECT_EQ(Runs(Printed([&] { SendCommand(ID_LOAD_SEEDS); })), 0);
    EXPECT_FALSE(m_canvas->ResultShown());

    // Two classes: segmented as a release would, result on screen.
    Dialogs().fileAnswers.push_back(m_dir.Path("two.png"));
    EXPECT_EQ(Runs(Printed([&] { SendCommand(ID_LOAD_SEEDS); })), 1);
    EXPECT_TRUE(PaneShowsTheResult());
    const std::vector<unsigned char> loaded = BufferBytes(m_canvas->Result(), W, H);
    EXPECT_NE(std::count(loaded.begin(), loaded.end(), 255), 0);
    EXPECT_NE(std::count(loaded.begin(), loaded.end(), 100), 0);
    // The same as painting those strokes and releasing.
    EXPECT_EQ(Runs(Printed([&] { Send(wxEVT_MIDDLE_UP, wxPoint(1, 1), kNone); })), 1);
    EXPECT_EQ(BufferBytes(m_canvas->Result(), W, H), loaded);

    // Back to one class: the old result does not stay beside the new strokes.
    Dialogs().fileAnswers.push_back(m_dir.Path("one.png"));
    EXPECT_EQ(Runs(Printed([&] { SendCommand(ID_LOAD_SEEDS); })), 0);
    EXPECT_FALSE(m_canvas->ResultShown());
    EXPECT_TRUE(PaneIsWhite());
}

TEST_F(ResultPaneTest, LambdaAndSigmaActWhenTheSliderSettles)
{
    OpenHalves();
    Printed([&] {
        Drag(kLeft, {{5, 5}, {20, 30}});
        Drag(kRight, {{40, 5}, {55, 30}});
    });
    LeaveCanvas();
    ASSERT_TRUE(m_canvas->ResultShown());
    // Wide enough for the toolbar to show every slider.
    m_frame->SetSize(wxSize(1000, m_frame->GetSize().y));
    ASSERT_TRUE(WaitFor([&] { return m_frame->SigmaSlider()->IsShownOnScreen() &&
                                     m_frame->GetSize().x == 1000; }));

    // By the keyboard: each step acts at once.
    struct Case {
        const char* name;
        wxSlider* slider;
        int key;
        int value;  // the slider's value after the key
        int32_t SegTestGraphKey::*graphSetting;  // the cut graph's setting that follows it
    };
    const Case cases[] = {
        {"lambda up", m_frame->LambdaSlider(), WXK_RIGHT, 1, &SegTestGraphKey::lambda},
        {"lambda up again", m_frame->LambdaSlider(), WXK_RIGHT, 2, &SegTestGraphKey::lambda},
        {"sigma down", m_frame->SigmaSlider(), WXK_LEFT, 14, &SegTestGraphKey::sigma},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointerInside();
        const std::string printed = Printed([&] {
            c.slider->SetFocus();
            m_simulator.Char(c.key);
            WaitFor(
                [&] {
                    return c.slider->GetValue() == c.value &&
                           seg_test_kept_graph(m_canvas->Session()).*c.graphSetting == c.value;
                },
                3000);
        });
        EXPECT_EQ(c.slider->GetValue(), c.value);
        EXPECT_EQ(seg_test_kept_graph(m_canvas->Session()).*c.graphSetting, c.value);
        EXPECT_NE(printed.find("===Full Process==="), std::string::npos) << printed;
        EXPECT_EQ(Runs(printed), 1) << printed;
        EXPECT_TRUE(PaneShowsTheResult());
    }
    EXPECT_EQ(m_canvas->Lambda(), 2);
    EXPECT_EQ(m_canvas->Sigma(), 14);

    // By the pointer: nothing runs while the thumb is dragged, one request
    // once it is let go.
    wxSlider* slider = m_frame->LambdaSlider();
    const wxRect rect = slider->GetScreenRect();
    const int y = rect.y + rect.height / 2;
    const int startX = rect.x + 6 + (rect.width - 12) * slider->GetValue() / slider->GetMax();
    std::string printed = Printed([&] {
        m_simulator.MouseMove(startX, y);
        WaitFor([&] { return wxGetMousePosition() == wxPoint(startX, y); });
        m_simulator.MouseDown();
        WaitFor([] { return false; }, 100);
    });
    const int atPress = Runs(printed);
    printed = Printed([&] {
        for (int step = 1; step <= 4; ++step) {
            m_simulator.MouseMove(startX + 12 * step, y);
            WaitFor([] { return false; }, 60);
        }
    });
    EXPECT_EQ(Runs(printed), 0) << printed;
    const int dragged = slider->GetValue();
    EXPECT_GT(dragged, 2);  // the drag moved the value
    printed = Printed([&] {
        m_simulator.MouseUp();
        WaitFor([&] { return seg_test_kept_graph(m_canvas->Session()).lambda == dragged; }, 3000);
    });
    EXPECT_LE(atPress, 1);  // a press beside the thumb may jump and act
    EXPECT_EQ(Runs(printed), 1) << printed;
    EXPECT_EQ(m_canvas->Lambda(), dragged);
    EXPECT_EQ(seg_test_kept_graph(m_canvas->Session()).lambda, dragged);
    EXPECT_TRUE(PaneShowsTheResult());
}

TEST_F(ResultPaneTest, ColourModelAndRefinementActAtOnce)
{
    OpenHalves();
    // Without a result a choice runs nothing.
    EXPECT_EQ(Runs(Printed([&] { SendCommand(ID_COLOUR_LIKELIHOOD); })), 0);
    SendCommand(ID_COLOUR_SPECIFIED);
    Printed([&] {
        Drag(kLeft, {{5, 5}, {20, 30}});
        Drag(kRight, {{40, 5}, {55, 30}});
    });
    LeaveCanvas();
    m_frame->LambdaSlider()->SetValue(20);
    m_canvas->SetLambda(20);
    EXPECT_EQ(Runs(Printed([&] { SendCommand(ID_APPLY); })), 1);

    struct Case {
        const char* name;
        int command;
        int runs;
        SegColourModel model;
        int32_t refine;
    };
    // The refinement only acts with the likelihood model: under the
    // specified one a new choice has nothing to redo.
    const Case cases[] = {
        {"likelihood", ID_COLOUR_LIKELIHOOD, 1, SEG_COLOUR_LIKELIHOOD, 0},
        {"the same choice again", ID_COLOUR_LIKELIHOOD, 0, SEG_COLOUR_LIKELIHOOD, 0},
        {"refine", ID_REFINE_FIRST + 2, 1, SEG_COLOUR_LIKELIHOOD, kRefineChoices[2]},
        {"specified", ID_COLOUR_SPECIFIED, 1, SEG_COLOUR_SPECIFIED, 0},
        {"refine under specified", ID_REFINE_FIRST + 3, 0, SEG_COLOUR_SPECIFIED, 0},
        {"likelihood with that refinement", ID_COLOUR_LIKELIHOOD, 1, SEG_COLOUR_LIKELIHOOD,
         kRefineChoices[3]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string printed = Printed([&] { SendCommand(c.command); });
        EXPECT_EQ(Runs(printed), c.runs) << printed;
        EXPECT_EQ(seg_test_kept_graph(m_canvas->Session()).colour_model,
                  static_cast<int32_t>(c.model));
        EXPECT_EQ(seg_test_kept_graph(m_canvas->Session()).refine, c.refine);
        EXPECT_TRUE(PaneShowsTheResult());

        // The result is the session's for the strokes under this choice.
        SegSession* fresh = seg_session_new();
        seg_session_set_image(fresh, m_canvas->Pixels(), W, H);
        session_set_colour_model(fresh, c.model, seg_session_settings(m_canvas->Session()).refine);
        SegRequestKind kind;
        Printed([&] {
            ASSERT_EQ(session_request(fresh, m_canvas->SeedMap(), 20, 15, &kind), 0);
        });
        EXPECT_EQ(BufferBytes(seg_session_result(fresh), W, H),
                  BufferBytes(m_canvas->Result(), W, H));
        seg_session_free(fresh);
    }
}

namespace {

// Three flat stripes of 20 x 40 pixels (one region each): Background and
// Foreground squares in the first, so one of them cannot keep its class.
wxColour Stripes(int x, int)
{
    static const wxColour colours[3] = {wxColour(20, 40, 160), wxColour(200, 30, 30),
                                        wxColour(230, 220, 40)};
    return colours[x / 20];
}

wxImage StripeSeeds()
{
    return MakeImage(W, H, [](int x, int y) {
        if (x >= 2 && x < 5 && y >= 8 && y < 11)
            return kBlue;  // 9 pixels
        if (x >= 12 && x < 15 && y >= 20 && y < 23)
            return kRed;   // 9 pixels in the same stripe
        if (x >= 45 && x < 49 && y >= 8 && y < 12)
            return kRed;
        return kBlack;
    });
}

}  // namespace

TEST_F(ResultPaneTest, IgnoredStrokesAreToldOncePerImage)
{
    LoadTestImage(W, H, Stripes, "stripes.png");
    const wxString hint = wxString::FromUTF8(
        "9 seeded pixels ended in another class; Segmentation \u2192 Keep every stroke keeps them");
    auto release = [&] { Printed([&] { Send(wxEVT_MIDDLE_UP, wxPoint(1, 1), kNone); }); };

    // The notice is told in the bar above the canvas, never in the status bar.
    wxInfoBarGeneric* bar = m_frame->NoticeBar();
    auto closeNotice = [&] { ClickNoticeButton(wxID_CLOSE); };

    // Strokes that every class keeps: nothing to tell.
    PutSeedLayer(MakeImage(W, H, [](int x, int y) {
        return y == 5 && x < 10 ? kBlue : y == 5 && x > 50 ? kRed : kBlack;
    }));
    release();
    ASSERT_TRUE(m_canvas->ResultShown());
    EXPECT_FALSE(bar->IsShown());

    struct Step {
        const char* what;
        std::function<void()> action;
        bool told;
    };
    const Step steps[] = {
        {"two classes in one region", [&] { PutSeedLayer(StripeSeeds()); release(); }, true},
        {"the next request says it no more", release, false},
        {"keep every stroke on: none ignored", [&] { Printed([&] { SendCommand(ID_KEEP_STROKES); }); }, false},
        {"and off again: already told", [&] { Printed([&] { SendCommand(ID_KEEP_STROKES); }); }, false},
        {"the same image opened again is told again",
         [&] {
             m_canvas->LoadImage(m_dir.Path("stripes.png"));
             PutSeedLayer(StripeSeeds());
             release();
         },
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        closeNotice();  // what the step tells shows anew
        ASSERT_FALSE(bar->IsShown());
        step.action();
        ASSERT_TRUE(m_canvas->ResultShown());
        const wxString status = Status(1);
        EXPECT_TRUE(status.StartsWith("Full process ")) << status;
        EXPECT_FALSE(status.Contains("seeded pixel")) << status;
        EXPECT_EQ(bar->IsShown(), step.told);
        EXPECT_EQ(m_frame->NoticeText(), step.told ? hint : wxString());
    }

    // With the option on from the start nothing is ever told.
    closeNotice();
    m_canvas->LoadImage(m_dir.Path("stripes.png"));
    Printed([&] { SendCommand(ID_KEEP_STROKES); });
    PutSeedLayer(StripeSeeds());
    release();
    EXPECT_FALSE(bar->IsShown());
}

// The notice's button does what the menu item does: Keep every stroke goes
// on, the strokes are segmented again and keep their classes, and the bar
// goes. The bar shows above the canvas, which keeps its size while it shows
// and goes back to the top after.
TEST_F(ResultPaneTest, NoticeButtonTurnsKeepEveryStrokeOn)
{
    LoadTestImage(W, H, Stripes, "stripes.png");
    const wxSize canvas = m_canvas->GetSize();
    EXPECT_EQ(m_canvas->GetPosition().y, 0);
    PutSeedLayer(StripeSeeds());
    Printed([&] { Send(wxEVT_MIDDLE_UP, wxPoint(1, 1), kNone); });
    ASSERT_TRUE(m_canvas->ResultShown());
    wxInfoBarGeneric* bar = m_frame->NoticeBar();
    ASSERT_TRUE(bar->IsShown());
    ASSERT_FALSE(m_canvas->KeepsStrokes());
    EXPECT_EQ(m_canvas->GetSize(), canvas);
    EXPECT_EQ(bar->GetPosition().y, 0);
    EXPECT_GT(bar->GetSize().y, 0);
    EXPECT_GE(m_canvas->GetPosition().y, bar->GetSize().y);
    // One of the two squares in the first stripe lost its class.
    const auto at = [&](int x, int y) { return m_canvas->Result()[3 * (y * W + x)]; };
    ASSERT_NE(at(3, 9) == 100, at(13, 21) == 255);

    ClickNoticeButton(ID_NOTICE_KEEP_STROKES);
    EXPECT_TRUE(m_canvas->KeepsStrokes());
    wxMenuItem* item = m_frame->GetMenuBar()->FindItem(ID_KEEP_STROKES);
    MenuItemEnabled(m_frame, ID_KEEP_STROKES);  // the menu opens: its check is updated
    EXPECT_TRUE(item->IsChecked());
    EXPECT_FALSE(m_frame->NoticeBar()->IsShown());
    EXPECT_EQ(m_frame->NoticeText(), "");
    ASSERT_TRUE(m_canvas->ResultShown());
    EXPECT_EQ(at(3, 9), 100);
    EXPECT_EQ(at(13, 21), 255);
    EXPECT_EQ(m_canvas->GetSize(), canvas);
    EXPECT_EQ(m_canvas->GetPosition().y, 0);
}
