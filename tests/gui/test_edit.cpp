// Correcting strokes in a real window: undo and redo, erasing, Clear strokes,
// the brush keys, the question before strokes would be lost, the busy cursor
// and the status bar. Results are compared with sessions run afresh on the
// same seed maps through the engine's session layer.
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dnd.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "app/ids.h"
#include "app/stroke_history.h"
#include "canvas_events.h"
#include "engine/session.h"
#include "bench/session_calls.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A picture with regions to cut along: a ramp, a dark disc and a light bar.
wxColour Scene(int x, int y)
{
    if ((x - 25) * (x - 25) + (y - 30) * (y - 30) < 150)
        return wxColour(30, 40, 50);
    if (y > 45 && x > 40)
        return wxColour(220, 210, 190);
    return wxColour(100 + x, 120 + y / 2, 140);
}

class EditTest : public CanvasTest {
protected:
    static constexpr int kWidth = 80;
    static constexpr int kHeight = 60;

    void OpenScene()
    {
        LoadTestImage(kWidth, kHeight, Scene);
        SpendFirstPress();
    }

    // A drag with Ctrl held, as the toolkit reports one.
    void ControlDrag(const std::vector<wxPoint>& path)
    {
        auto send = [&](wxEventType type, wxPoint p, bool held) {
            wxMouseEvent event(type);
            event.SetEventObject(m_canvas);
            event.SetPosition(p);
            event.SetLeftDown(held);
            event.SetControlDown(true);
            m_canvas->ProcessWindowEvent(event);
        };
        send(wxEVT_MOTION, path.front(), false);
        send(wxEVT_LEFT_DOWN, path.front(), true);
        for (size_t i = 1; i < path.size(); ++i)
            send(wxEVT_MOTION, path[i], true);
        send(wxEVT_LEFT_UP, path.back(), false);
    }

    Bytes Layer() const { return BufferBytes(m_canvas->SeedLayer(), kWidth, kHeight); }
    Bytes SeedMap() const
    {
        return Bytes(m_canvas->SeedMap(), m_canvas->SeedMap() + kWidth * kHeight);
    }
    Bytes Result() const { return BufferBytes(m_canvas->Result(), kWidth, kHeight); }

    // What a session started afresh shows for `map` (its first request is a
    // full process).
    Bytes FreshResult(const Bytes& map) const
    {
        SegSession* session = seg_session_new();
        seg_session_set_image(session, m_canvas->Pixels(), kWidth, kHeight);
        SegRequestKind kind;
        testing::internal::CaptureStdout();
        const int32_t status =
            session_request(session, map.data(), m_canvas->Lambda(), m_canvas->Sigma(), &kind);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(kind, SEG_REQUEST_FULL);
        Bytes result;
        if (const unsigned char* shown = seg_session_result(session))
            result.assign(shown, shown + kWidth * kHeight * 3);
        else
            ADD_FAILURE() << "the fresh session segmented nothing";
        seg_session_free(session);
        return result;
    }

    // Which process `action` ran: "full", "half" or "none".
    template <typename Action>
    std::string Ran(Action action)
    {
        const std::string out = Printed(action);
        return out.find("===Full Process===") != std::string::npos   ? "full"
               : out.find("===Half Process===") != std::string::npos ? "half"
                                                                     : "none";
    }
};

// Strokes, undone and redone. Every request that follows an undo takes away
// seeds, so it is a full process whose result is what a fresh session shows
// for the same strokes; a redo adds them back, a quick update like the stroke
// it repeats. Replaying the same maps through a session gives the same
// results request for request.
TEST_F(EditTest, UndoAndRedoShowWhatTheSameStrokesShowAfresh)
{
    OpenScene();
    m_canvas->SetLambda(10);
    struct Step {
        const char* what;
        std::function<void()> action;
        const char* process;
    };
    const Step steps[] = {
        {"background", [&] { Drag(kLeft, {{5, 5}, {70, 8}}); }, "none"},
        {"foreground", [&] { Drag(kRight, {{20, 28}, {30, 32}}); }, "full"},
        {"more background", [&] { Drag(kLeft, {{60, 50}, {75, 55}}); }, "half"},
        {"more foreground", [&] { Drag(kRight, {{22, 25}, {28, 25}}); }, "half"},
        {"undo", [&] { m_canvas->Undo(); }, "full"},
        {"undo again", [&] { m_canvas->Undo(); }, "full"},
        {"redo", [&] { m_canvas->Redo(); }, "half"},
        {"redo again", [&] { m_canvas->Redo(); }, "half"},
    };
    std::vector<Bytes> maps, results;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(Ran(step.action), step.process);
        if (std::string(step.process) == "none")
            continue;
        maps.push_back(SeedMap());
        results.push_back(Result());
        if (std::string(step.what).rfind("undo", 0) == 0) {
            EXPECT_EQ(results.back(), FreshResult(maps.back()));
        }
    }
    // Undo twice then redo twice came back through the same strokes.
    ASSERT_EQ(maps.size(), 7u);
    EXPECT_EQ(maps[3], maps[1]);
    EXPECT_EQ(maps[4], maps[0]);
    EXPECT_EQ(maps[5], maps[1]);
    EXPECT_EQ(maps[6], maps[2]);

    SegSession* replay = seg_session_new();
    seg_session_set_image(replay, m_canvas->Pixels(), kWidth, kHeight);
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < maps.size(); ++i) {
        SegRequestKind kind;
        ASSERT_EQ(session_request(replay, maps[i].data(), 10, m_canvas->Sigma(), &kind), 0);
        const unsigned char* result = seg_session_result(replay);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(Bytes(result, result + kWidth * kHeight * 3), results[i]) << "request " << i;
    }
    testing::internal::GetCapturedStdout();
    seg_session_free(replay);

    // Nothing left to redo; four changes to undo.
    EXPECT_FALSE(m_canvas->History().CanRedo());
    EXPECT_EQ(m_canvas->History().Count(), 4u);
}

// Undoing down to a single class leaves no segmentation to show.
TEST_F(EditTest, UndoToOneClassHidesTheResult)
{
    OpenScene();
    Drag(kLeft, {{5, 5}, {70, 8}});
    Printed([&] { Drag(kRight, {{20, 28}, {30, 32}}); });
    ASSERT_TRUE(m_canvas->ResultShown());
    EXPECT_EQ(Ran([&] { m_canvas->Undo(); }), "none");
    EXPECT_FALSE(m_canvas->ResultShown());
    EXPECT_EQ(Ran([&] { m_canvas->Redo(); }), "full");
    EXPECT_TRUE(m_canvas->ResultShown());
}

// Ctrl + left drag erases under the pen, as does a plain left drag in eraser
// mode; the layer goes back to black there only, and the request after it is
// a full process over the kept basins.
TEST_F(EditTest, ErasingPartOfAStrokeSegmentsTheStrokesLeft)
{
    OpenScene();
    m_canvas->SetLambda(10);
    Drag(kLeft, {{5, 10}, {75, 10}});
    Printed([&] { Drag(kRight, {{20, 28}, {30, 32}}); });
    const Bytes painted = Layer();

    EXPECT_EQ(Ran([&] { ControlDrag({{30, 4}, {30, 16}}); }), "full");
    const Bytes erased = Layer();
    int turnedBlack = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = 3 * (y * kWidth + x);
            const bool changed = std::memcmp(&painted[i], &erased[i], 3) != 0;
            if (!changed)
                continue;
            ++turnedBlack;
            EXPECT_EQ(wxColour(erased[i], erased[i + 1], erased[i + 2]), kBlack) << x << ", " << y;
            EXPECT_NEAR(x, 30, 4) << "only under the pen";
        }
    }
    EXPECT_GT(turnedBlack, 20);
    EXPECT_EQ(SeedAt(30, 10), kBlack);
    EXPECT_EQ(SeedAt(10, 10), kBlue);
    EXPECT_EQ(Result(), FreshResult(SeedMap()));

    // Eraser mode: a plain left drag erases; Shift would still paint Other.
    SendCommand(ID_ERASER);
    EXPECT_TRUE(m_canvas->Eraser());
    EXPECT_EQ(Ran([&] { Drag(kLeft, {{60, 4}, {60, 16}}); }), "full");
    EXPECT_EQ(SeedAt(60, 10), kBlack);
    EXPECT_EQ(Result(), FreshResult(SeedMap()));
    SendCommand(ID_ERASER);
    EXPECT_FALSE(m_canvas->Eraser());
    Printed([&] { Drag(kLeft, {{60, 4}, {60, 16}}); });
    EXPECT_EQ(SeedAt(60, 10), kBlue);

    // Undoing the erasures brings the stroke back.
    Printed([&] {
        m_canvas->Undo();
        m_canvas->Undo();
        m_canvas->Undo();
    });
    EXPECT_EQ(Layer(), painted);
}

// Clear strokes removes every seed and hides the result; undo brings both back.
TEST_F(EditTest, ClearStrokesThenUndo)
{
    OpenScene();
    Drag(kLeft, {{5, 5}, {70, 8}});
    Printed([&] { Drag(kRight, {{20, 28}, {30, 32}}); });
    const Bytes layer = Layer();
    const Bytes result = Result();

    EXPECT_EQ(Ran([&] { SendCommand(ID_CLEAR_STROKES); }), "none");
    EXPECT_EQ(Layer(), Bytes(layer.size(), 0));
    EXPECT_EQ(SeedMap(), Bytes(kWidth * kHeight, 0));
    EXPECT_FALSE(m_canvas->ResultShown());
    EXPECT_TRUE(m_canvas->History().CanUndo());

    EXPECT_EQ(Ran([&] { SendCommand(ID_UNDO); }), "full");
    EXPECT_EQ(Layer(), layer);
    EXPECT_TRUE(m_canvas->ResultShown());
    EXPECT_EQ(Result(), result);

    // Redo clears again; a second Clear of nothing records nothing.
    Printed([&] { SendCommand(ID_REDO); });
    EXPECT_EQ(Layer(), Bytes(layer.size(), 0));
    const size_t changes = m_canvas->History().Count();
    SendCommand(ID_CLEAR_STROKES);
    EXPECT_EQ(m_canvas->History().Count(), changes);
}

// The history of one image ends with it; loading a seed map is a change.
TEST_F(EditTest, OpeningAnImageClearsTheHistoryAndALoadedMapIsUndoable)
{
    OpenScene();
    Drag(kLeft, {{5, 5}, {70, 8}});
    ASSERT_TRUE(m_canvas->History().CanUndo());
    const Bytes stroke = Layer();

    const wxImage seeds = MakeImage(kWidth, kHeight, [](int x, int) {
        return x < 40 ? kBlue : kRed;
    });
    ASSERT_TRUE(WritePng(seeds, m_dir.Path("seeds.png")));
    m_canvas->LoadSeedMap(m_dir.Path("seeds.png"));
    EXPECT_EQ(Layer(), ImageBytes(seeds));
    EXPECT_FALSE(m_canvas->HasUnsavedStrokes());
    Printed([&] { m_canvas->Undo(); });
    EXPECT_EQ(Layer(), stroke);

    LoadTestImage(kWidth, kHeight, Scene, "again.png");
    EXPECT_FALSE(m_canvas->History().CanUndo());
    EXPECT_FALSE(m_canvas->History().CanRedo());
}

// Menu items are greyed while there is nothing to undo or redo.
TEST_F(EditTest, UndoAndRedoAreGreyedWhenThereIsNothingToDo)
{
    OpenScene();
    EXPECT_FALSE(MenuItemEnabled(m_frame, ID_UNDO));
    EXPECT_FALSE(MenuItemEnabled(m_frame, ID_REDO));
    Drag(kLeft, {{5, 5}, {70, 8}});
    EXPECT_TRUE(MenuItemEnabled(m_frame, ID_UNDO));
    EXPECT_FALSE(MenuItemEnabled(m_frame, ID_REDO));
    m_canvas->Undo();
    EXPECT_FALSE(MenuItemEnabled(m_frame, ID_UNDO));
    EXPECT_TRUE(MenuItemEnabled(m_frame, ID_REDO));
}

// [ and ] move the pen size one step (a quarter of the size, at least one),
// within 1..50 on an image no longer than 2500 pixels, and the slider and
// label follow as when the slider moves; E toggles the eraser.
TEST_F(EditTest, BrushKeysStepThePenSizeWithinItsRange)
{
    struct Case {
        int start;
        int command;
        int expected;
    } const cases[] = {
        {8, ID_BRUSH_LARGER, 10}, {8, ID_BRUSH_SMALLER, 6}, {1, ID_BRUSH_SMALLER, 1},
        {1, ID_BRUSH_LARGER, 2},  {2, ID_BRUSH_SMALLER, 1}, {3, ID_BRUSH_LARGER, 4},
        {50, ID_BRUSH_LARGER, 50}, {45, ID_BRUSH_LARGER, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.command);
        m_frame->PenSlider()->SetValue(c.start);
        m_canvas->SetPenSize(c.start);
        SendCommand(c.command);
        EXPECT_EQ(m_frame->PenSlider()->GetValue(), c.expected);
        EXPECT_EQ(m_canvas->PenSize(), c.expected);
        EXPECT_EQ(m_frame->ParameterLabel()->GetLabel(), wxString::Format("pen size : %d", c.expected));
    }

    // The keys themselves, typed with the pointer over the window.
    OpenScene();
    wxUIActionSimulator sim;
    const wxPoint inside = m_canvas->ClientToScreen(wxPoint(10, 10));
    sim.MouseMove(inside);
    ASSERT_TRUE(WaitFor([&] { return wxGetMousePosition() == inside; }));
    m_frame->SetPenSize(20);
    sim.Char(']');
    EXPECT_TRUE(WaitFor([&] { return m_canvas->PenSize() == 25; }));
    sim.Char('[');
    sim.Char('[');
    EXPECT_TRUE(WaitFor([&] { return m_canvas->PenSize() == 16; }));
    EXPECT_EQ(m_frame->PenSlider()->GetValue(), 16);
    // E toggles the eraser, once per key.
    sim.Char('e');
    EXPECT_TRUE(WaitFor([&] { return m_canvas->Eraser(); }));
    sim.Char('e');
    EXPECT_TRUE(WaitFor([&] { return !m_canvas->Eraser(); }));
    sim.MouseMove(0, 0);
    ASSERT_TRUE(WaitFor([] { return wxGetMousePosition() == wxPoint(0, 0); }));
}

// Strokes not saved are not lost without asking: Cancel keeps everything,
// No discards them, Yes saves the seed layer first (and a cancelled save
// cancels the whole).
TEST_F(EditTest, UnsavedStrokesAreNotLostWithoutAsking)
{
    OpenScene();
    const wxImage other = MakeImage(50, 40, Pattern);
    ASSERT_TRUE(WritePng(other, m_dir.Path("other.png")));

    // No strokes yet: no question.
    m_frame->OpenImage(m_dir.Path("image.png"));
    EXPECT_TRUE(Dialogs().messages.empty());
    SpendFirstPress();

    Drag(kLeft, {{5, 5}, {70, 8}});
    const Bytes strokes = Layer();

    Dialogs().messageAnswers.push_back(wxCANCEL);
    m_frame->OpenImage(m_dir.Path("other.png"));
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    EXPECT_EQ(Dialogs().messages[0].style, wxYES_NO | wxCANCEL | wxICON_QUESTION);
    EXPECT_EQ(m_canvas->ImageWidth(), kWidth);
    EXPECT_EQ(Layer(), strokes);

    // Yes, but the save dialog is cancelled: nothing happens either.
    Dialogs().messageAnswers.push_back(wxYES);
    m_frame->OpenImage(m_dir.Path("other.png"));
    EXPECT_EQ(Dialogs().fileRequests.size(), 1u);
    EXPECT_EQ(m_canvas->ImageWidth(), kWidth);

    // Yes with a file: the seed layer is saved, then the image opens.
    Dialogs().messageAnswers.push_back(wxYES);
    Dialogs().fileAnswers.push_back(m_dir.Path("kept.png"));
    m_frame->OpenImage(m_dir.Path("other.png"));
    EXPECT_EQ(m_canvas->ImageWidth(), 50);
    wxImage kept(m_dir.Path("kept.png"));
    ASSERT_TRUE(kept.IsOk());
    EXPECT_EQ(ImageBytes(kept), strokes);

    // No: the strokes go.
    SpendFirstPress();
    Drag(kLeft, {{5, 5}, {40, 8}});
    const size_t asked = Dialogs().messages.size();
    Dialogs().messageAnswers.push_back(wxNO);
    m_frame->OpenImage(m_dir.Path("image.png"));
    EXPECT_EQ(Dialogs().messages.size(), asked + 1);
    EXPECT_EQ(m_canvas->ImageWidth(), kWidth);

    // Saved strokes need no question; neither does quitting with them.
    SpendFirstPress();
    Drag(kLeft, {{5, 5}, {40, 8}});
    ASSERT_TRUE(m_canvas->SaveSeedLayer(m_dir.Path("saved.png")));
    m_frame->OpenImage(m_dir.Path("other.png"));
    EXPECT_EQ(Dialogs().messages.size(), asked + 1);
    EXPECT_EQ(m_canvas->ImageWidth(), 50);

    // Quitting with unsaved strokes asks too; Cancel keeps the window.
    SpendFirstPress();
    Drag(kLeft, {{5, 5}, {40, 8}});
    Dialogs().messageAnswers.push_back(wxCANCEL);
    SendCommand(ID_EXIT);
    EXPECT_EQ(Dialogs().messages.size(), asked + 2);
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_NE(m_frame->Canvas(), nullptr);
}

// A file that will be refused is checked before the unsaved strokes are
// asked about: the refusal is the only message, and image, strokes and
// result stay, whether the file comes from the menu or is dropped.
TEST_F(EditTest, RefusedFileLeavesTheStrokesAndAsksNothing)
{
    OpenScene();
    Printed([&] {
        Drag(kLeft, {{5, 5}, {70, 8}});
        Drag(kRight, {{20, 28}, {30, 32}});
    });
    ASSERT_TRUE(m_canvas->HasUnsavedStrokes());
    ASSERT_TRUE(m_canvas->ResultShown());
    const Bytes strokes = Layer();
    const Bytes result = Result();
    WriteBytes(m_dir.Path("broken.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    WriteBytes(m_dir.Path("notes.png"), "not an image at all\n");
    WriteBytes(m_dir.Path("huge.ppm"), "P6\n40000 40000\n255\n");

    wxFileDropTarget* target = dynamic_cast<wxFileDropTarget*>(m_frame->GetDropTarget());
    ASSERT_NE(target, nullptr);
    const struct {
        const char* file;
        bool dropped;
        const char* told;
    } cases[] = {
        {"broken.png", false, "could not be read as an image"},
        {"notes.png", true, "could not be read as an image"},
        {"missing.png", false, "could not be read as an image"},
        {"huge.ppm", true, "is too large: 40,000 x 40,000 pixels, more than the "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Dialogs().messages.clear();
        Dialogs().fileRequests.clear();
        Dialogs().messageAnswers.push_back(wxNO);  // would drop the strokes if asked
        const wxString path = m_dir.Path(c.file);
        if (c.dropped) {
            wxArrayString files;
            files.Add(path);
            target->OnDropFiles(10, 10, files);
        } else {
            Dialogs().fileAnswers.push_back(path);
            SendCommand(ID_OPEN_IMAGE);
        }
        Dialogs().messageAnswers.clear();
        ASSERT_EQ(Dialogs().messages.size(), 1u);
        const RecordedMessage& told = Dialogs().messages[0];
        EXPECT_EQ(told.style, wxOK | wxCENTRE);
        EXPECT_EQ(told.caption, "Message");
        EXPECT_TRUE(told.text.Contains(c.told)) << told.text;
        EXPECT_TRUE(Dialogs().fileRequests.size() == (c.dropped ? 0u : 1u));
        EXPECT_EQ(m_canvas->ImageWidth(), kWidth);
        EXPECT_EQ(Layer(), strokes);
        EXPECT_TRUE(m_canvas->HasUnsavedStrokes());
        EXPECT_TRUE(m_canvas->ResultShown());
        EXPECT_EQ(Result(), result);
    }
}

// The too-large message names the size once, its numbers in groups of three.
TEST_F(EditTest, TooLargeMessageStatesTheSizeOnceInGroupedDigits)
{
    WriteBytes(m_dir.Path("huge.ppm"), "P6\n40000 40000\n255\n");
    m_frame->OpenImage(m_dir.Path("huge.ppm"));
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    const std::string text(Dialogs().messages[0].text.utf8_str());
    const std::regex expected("The image \".*huge\\.ppm\" is too large: 40,000 x 40,000 pixels, "
                              "more than the [1-9][0-9]{0,2}(,[0-9]{3})* pixels that can be "
                              "segmented here\\.");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
    EXPECT_EQ(text.find("40000"), std::string::npos) << text;
}

// The cursor shows the program is busy while a request runs, and the status
// bar names the image, then each request's kind, time and region count.
TEST_F(EditTest, BusyCursorAndStatusBar)
{
    OpenScene();
    wxStatusBar* bar = m_frame->GetStatusBar();
    EXPECT_EQ(bar->GetStatusText(0), "image.png  80 x 60");
    EXPECT_EQ(bar->GetStatusText(1), "");

    bool busyDuring = false;
    m_canvas->SetRequestObserver([&] { busyDuring = wxIsBusy(); });
    m_canvas->SetLambda(5);
    Drag(kLeft, {{5, 5}, {70, 8}});
    EXPECT_FALSE(busyDuring);  // one class: no request
    Printed([&] { Drag(kRight, {{20, 28}, {30, 32}}); });
    EXPECT_TRUE(busyDuring);
    EXPECT_FALSE(wxIsBusy());
    const wxString full = bar->GetStatusText(1);
    EXPECT_TRUE(full.StartsWith("Full process ")) << full;
    EXPECT_TRUE(full.EndsWith(
        wxString::Format(" s, %d regions", seg_session_basin_count(m_canvas->Session()))))
        << full;
    Printed([&] { Drag(kRight, {{40, 28}, {45, 32}}); });
    EXPECT_TRUE(bar->GetStatusText(1).StartsWith("Quick update ")) << bar->GetStatusText(1);
    m_canvas->SetRequestObserver(nullptr);
}

}  // namespace

// The history itself, over a 4 x 3 layer: changes as rectangles, undo and
// redo in order, a new change dropping what was undone, the cap dropping the
// oldest.
TEST(StrokeHistory, KeepsRectanglesUndoesRedoesAndForgetsTheOldest)
{
    Bytes layer(4 * 3 * 3, 0);
    StrokeHistory history(2 * 3 * 4 * 2 + 1);  // room for two one-pixel-high changes of 4 pixels
    auto paint = [&](const wxRect& rect, unsigned char value) {
        const Bytes before = layer;
        for (int y = rect.y; y < rect.GetBottom() + 1; ++y)
            for (int x = rect.x; x < rect.GetRight() + 1; ++x)
                std::memset(&layer[3 * (y * 4 + x)], value, 3);
        history.Record(rect, before.data(), layer.data(), 4);
    };
    const Bytes empty = layer;
    paint(wxRect(0, 0, 4, 1), 1);
    const Bytes one = layer;
    paint(wxRect(0, 1, 4, 1), 2);
    const Bytes two = layer;

    EXPECT_EQ(history.Undo(layer.data(), 4), wxRect(0, 1, 4, 1));
    EXPECT_EQ(layer, one);
    EXPECT_EQ(history.Undo(layer.data(), 4), wxRect(0, 0, 4, 1));
    EXPECT_EQ(layer, empty);
    EXPECT_TRUE(history.Undo(layer.data(), 4).IsEmpty());
    EXPECT_EQ(history.Redo(layer.data(), 4), wxRect(0, 0, 4, 1));
    EXPECT_EQ(layer, one);

    // A new change drops the redo of the second.
    paint(wxRect(2, 2, 2, 1), 3);
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.Count(), 2u);

    // Over the cap: the oldest goes; the newest is always kept.
    paint(wxRect(0, 2, 4, 1), 4);
    EXPECT_EQ(history.Count(), 2u);
    EXPECT_LE(history.Bytes(), size_t{2 * 3 * 4 * 2 + 1});
    history.Undo(layer.data(), 4);
    history.Undo(layer.data(), 4);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(layer, one);  // the first change could no longer be undone

    // A change to all black is kept without its "after" copy.
    StrokeHistory cleared;
    const Bytes full = two;
    cleared.Record(wxRect(0, 0, 4, 3), full.data(), nullptr, 4);
    EXPECT_EQ(cleared.Bytes(), full.size());
    Bytes blank(full.size(), 0);
    cleared.Undo(blank.data(), 4);
    EXPECT_EQ(blank, full);
    cleared.Redo(blank.data(), 4);
    EXPECT_EQ(blank, Bytes(full.size(), 0));
}
