// The main window: its parts as built, and its commands.
#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "app/ids.h"
#include "app/message.h"
#include "frame_fixture.h"

namespace {

// One expected menu item. The id decides how much is compared: a separator's label and kind are
// ignored, a submenu is matched by its label alone, and other items by id, label and kind.
struct MenuEntry {
    int id;             // wxID_SEPARATOR for a separator, wxID_ANY for a submenu
    const char* label;  // with its mnemonic
    // Defaulted, so only check and radio items have to spell out their kind.
    wxItemKind kind = wxITEM_NORMAL;
};

}  // namespace

// Compares the menu bar with literal tables by position, so a command that is added, moved or
// renamed must be changed here too.
TEST_F(FrameTest, HasFileEditViewSegmentationAndLabelsMenusWithTheirCommandsInOrder)
{
    EXPECT_EQ(m_frame->GetTitle(), "Korvalis 1.1");
    wxMenuBar* bar = m_frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 5u);

    // The part of a label after the tab is the item's shortcut. GetItemLabel() returns it along
    // with the & mnemonic, so a changed key fails the comparison as a changed word does.
    const MenuEntry file[] = {
        {ID_OPEN_IMAGE, "&Open image...\tCtrl+O"},
        {ID_OPEN_FOLDER, "Open &folder...\tCtrl+Shift+O"},
        {wxID_ANY, "Open &Recent"},
        {ID_NEXT_IMAGE, "&Next image\tPgDn"},
        {ID_PREVIOUS_IMAGE, "&Previous image\tPgUp"},
        {ID_CLOSE_FOLDER, "Close fol&der"},
        {wxID_ANY, "E&xport"},
        {wxID_SEPARATOR, ""},
        {ID_BEST_SIZE, "&Best size"},
        {wxID_SEPARATOR, ""},
        {ID_ABOUT, "&About..."},
        {wxID_SEPARATOR, ""},
        {ID_EXIT, "&Exit\tCtrl+Q"},
    };
    const MenuEntry edit[] = {
        {ID_UNDO, "&Undo\tCtrl+Z"},
        {ID_REDO, "&Redo\tCtrl+Shift+Z"},
        {wxID_SEPARATOR, ""},
        {ID_ERASER, "&Eraser\tE", wxITEM_CHECK},
        {ID_BRUSH_SMALLER, "S&maller brush\t["},
        {ID_BRUSH_LARGER, "&Larger brush\t]"},
        {wxID_SEPARATOR, ""},
        {ID_CLEAR_STROKES, "&Clear strokes\tCtrl+Shift+Delete"},
    };
    // The last two entries are submenus. Their place and label are checked, but not the items
    // inside them.
    const MenuEntry segmentation[] = {
        {ID_APPLY, "&Apply\tCtrl+Enter"},
        {ID_KEEP_STROKES, "Keep every stroke", wxITEM_CHECK},
        {ID_BEST_QUALITY, "Best quality", wxITEM_CHECK},
        {wxID_SEPARATOR, ""},
        {ID_LOAD_SEEDS, "&Load seed map..."},
        {ID_SAVE_SEEDS, "&Save seed layer..."},
        {wxID_SEPARATOR, ""},
        {ID_SAVE_IMAGE, "Save &image..."},
        {ID_SAVE_RESULT, "Save &result...\tCtrl+S"},
        {wxID_SEPARATOR, ""},
        {ID_EXPORT_MASK, "Export &mask..."},
        {ID_EXPORT_CUTOUT, "Export &cutout..."},
        {wxID_SEPARATOR, ""},
        {wxID_ANY, "Colour model"},
        {wxID_ANY, "Refine colours"},
    };
    // wxWidgets groups adjacent radio items, and the separator after Cutout ends the group. The
    // digits 1 to 3 belong to the views while no label set is loaded; a loaded set takes them for
    // its labels.
    const MenuEntry view[] = {
        {ID_VIEW_CLASSES, "&Classes\t1", wxITEM_RADIO},
        {ID_VIEW_OVERLAY, "&Overlay\t2", wxITEM_RADIO},
        {ID_VIEW_CUTOUT, "C&utout\t3", wxITEM_RADIO},
        {wxID_SEPARATOR, ""},
        {ID_FIT_TO_SCREEN, "&Fit to screen\tCtrl+0"},
        {ID_ACTUAL_SIZE, "&Actual size\tCtrl+1"},
        {ID_ZOOM_IN, "Zoom &in"},
        {ID_ZOOM_OUT, "Zoom &out"},
        {wxID_SEPARATOR, ""},
        {ID_RESULT_OVER_PHOTO, "&Result over the photo\tO", wxITEM_CHECK},
        {wxID_ANY, "Result o&pacity"},
        {ID_HIDE_STROKES, "&Hide strokes\tH", wxITEM_CHECK},
    };
    // Without a label set the Labels menu holds only its two commands.
    const MenuEntry labels[] = {
        {ID_LOAD_LABELS, "&Load labels..."},
        {ID_THREE_CLASSES, "Use the &three classes"},
    };
    // Lists the menus in the order they stand on the bar, which is not the order of the arrays
    // above. Each array has its own length, so the count travels with the pointer.
    const struct {
        const char* title;
        const MenuEntry* entries;
        size_t count;
    } menus[] = {{"&File", file, std::size(file)},
                 {"&Edit", edit, std::size(edit)},
                 {"&View", view, std::size(view)},
                 {"&Segmentation", segmentation, std::size(segmentation)},
                 {"&Labels", labels, std::size(labels)}};

    // The same index reads the bar and the table. The earlier assertion of five menus keeps it
    // within both.
    for (size_t m = 0; m < std::size(menus); ++m) {
        SCOPED_TRACE(menus[m].title);
        EXPECT_EQ(bar->GetMenuLabel(m), menus[m].title);
        const wxMenuItemList& items = bar->GetMenu(m)->GetMenuItems();
        // This must stop the test rather than just record a failure: the loop below steps through
        // the entries by the menu's own items, and a longer menu would run past the end of the
        // table.
        ASSERT_EQ(items.size(), menus[m].count);
        size_t i = 0;
        for (const wxMenuItem* item : items) {
            SCOPED_TRACE(i);
            const MenuEntry& expected = menus[m].entries[i];
            if (expected.id == wxID_SEPARATOR) {
                EXPECT_TRUE(item->IsSeparator());
            } else if (expected.id == wxID_ANY) {
                // A submenu has no id of its own in the table, as wxID_ANY merely marks it, so the
                // id is not compared.
                EXPECT_TRUE(item->IsSubMenu());
                EXPECT_EQ(item->GetItemLabel(), expected.label);
            } else {
                EXPECT_EQ(item->GetId(), expected.id);
                EXPECT_EQ(item->GetItemLabel(), expected.label);
                EXPECT_EQ(item->GetKind(), expected.kind);
                // A frame shows an item's help string in its status bar while the item is
                // highlighted, so an empty string is part of what is expected.
                EXPECT_EQ(item->GetHelp(), "");
            }
            ++i;
        }
    }

    // Ctrl+R runs the segmentation too, without being shown.
    wxMenuItem* apply = bar->FindItem(ID_APPLY);
    ASSERT_NE(apply, nullptr);
    // Exactly one extra key is expected, and the checks below index it, so an empty list has to
    // end the test here.
    ASSERT_EQ(apply->GetExtraAccels().size(), 1u);
    EXPECT_EQ(apply->GetExtraAccels()[0].GetFlags(), wxACCEL_CTRL);
    EXPECT_EQ(apply->GetExtraAccels()[0].GetKeyCode(), 'R');

    // No crayon command is offered: the mouse button chooses the class.
    for (int id = ID_CRAYON_BACKGROUND; id <= ID_CRAYON_ERASE; ++id)
        EXPECT_EQ(bar->FindItem(id), nullptr) << id;
}

TEST_F(FrameTest, ToolbarHoldsLabelAndThreeSlidersAndStatusBarEmptyFields)
{
    wxToolBar* toolbar = m_frame->GetToolBar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar, m_frame->ToolBar());
    // The toolbar from left to right, with nullptr standing for a separator. Controls are compared
    // by address, so each position must hold the very window that the frame's accessor returns.
    const wxWindow* expected[] = {nullptr, m_frame->ParameterLabel(), m_frame->PenSlider(),
                                  nullptr, m_frame->LambdaValue(), m_frame->LambdaSlider(),
                                  nullptr, m_frame->SigmaValue(), m_frame->SigmaSlider()};
    // Keeps GetToolByPos() below within the toolbar, since the loop runs over the length of the
    // table.
    ASSERT_EQ(toolbar->GetToolsCount(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const wxToolBarToolBase* tool = toolbar->GetToolByPos(int(i));
        if (!expected[i]) {
            EXPECT_TRUE(tool->IsSeparator());
        } else {
            EXPECT_EQ(tool->GetControl(), expected[i]);
            // This holds only if the control and its parents are all shown, so it also requires
            // the frame itself to be on screen.
            EXPECT_TRUE(expected[i]->IsShownOnScreen());
        }
    }

    // The starting text is three pieces run together without separators. Its pen size of 8 has to
    // agree with the slider's value below.
    EXPECT_EQ(m_frame->ParameterLabel()->GetLabel(), " lambda : 0sigma : 15pen size : 8");
    EXPECT_EQ(m_frame->PenSlider()->GetId(), ID_PEN_SIZE);
    EXPECT_EQ(m_frame->PenSlider()->GetValue(), 8);
    EXPECT_EQ(m_frame->PenSlider()->GetMin(), 1);
    EXPECT_EQ(m_frame->PenSlider()->GetMax(), 50);

    wxStatusBar* status = m_frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(status->GetFieldsCount(), 4);  // file, request, legend, zoom
    for (int field = 0; field < 4; ++field)
        EXPECT_EQ(status->GetStatusText(field), "");

    EXPECT_FALSE(m_frame->ImageLoaded());
    EXPECT_EQ(m_canvas->GetParent(), m_frame);
}

TEST_F(FrameTest, PenSliderRewritesLabelAndPenSizeAndStaysWithinRange)
{
    wxSlider* slider = m_frame->PenSlider();
    // SetValue() moves the slider without sending an event, so the event a user's drag would cause
    // is built by hand below.
    slider->SetValue(20);
    wxCommandEvent moved(wxEVT_SLIDER, ID_PEN_SIZE);
    moved.SetEventObject(slider);
    moved.SetInt(20);
    // Handled before the call returns, starting at the slider and passing up to its parents if not
    // handled there. The label and pen size can therefore be checked at once.
    slider->HandleWindowEvent(moved);

    // The pen text replaces the whole label: the lambda and sigma pieces shown at the start are
    // gone.
    EXPECT_EQ(m_frame->ParameterLabel()->GetLabel(), "pen size : 20");
    EXPECT_EQ(m_canvas->PenSize(), 20);
    // The keyboard focus has to move from the slider to the canvas. A focus change may take effect
    // later, hence the wait.
    EXPECT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == m_canvas; }));

    // Values outside 1 to 50 are clamped to the nearer end: 0 becomes 1, and 51 becomes 50.
    slider->SetValue(0);
    EXPECT_EQ(slider->GetValue(), 1);
    slider->SetValue(51);
    EXPECT_EQ(slider->GetValue(), 50);
}

TEST_F(FrameTest, OpenImageAsksForAFileAndLoadsIt)
{
    const wxImage image = MakeImage(180, 90, Pattern);
    ASSERT_TRUE(WritePng(image, m_dir.Path("picked.png")));
    // Queued before the command is sent, because a request that finds no answer counts as
    // cancelled.
    Dialogs().fileAnswers.push_back(m_dir.Path("picked.png"));

    SendCommand(ID_OPEN_IMAGE);

    ASSERT_EQ(Dialogs().fileRequests.size(), 1u);
    EXPECT_EQ(Dialogs().fileRequests[0].title, "Select file");
    // Readable image types first, then everything.
    EXPECT_TRUE(Dialogs().fileRequests[0].wildcard.StartsWith("Images ("));
    EXPECT_TRUE(Dialogs().fileRequests[0].wildcard.EndsWith("|All files (*.*)|*.*"));
    EXPECT_EQ(Dialogs().fileRequests[0].flags, 0);
    EXPECT_TRUE(m_frame->ImageLoaded());
    EXPECT_EQ(m_canvas->ImageWidth(), 180);
    // Compares the whole picture byte by byte. PNG is lossless, so the canvas must hold exactly
    // the pixels that were written.
    EXPECT_EQ(BufferBytes(m_canvas->Pixels(), 180, 90), ImageBytes(image));
    EXPECT_TRUE(Dialogs().messages.empty());
}

TEST_F(FrameTest, CancelledOpenChangesNothing)
{
    SendCommand(ID_OPEN_IMAGE);  // no answer queued: the user cancels
    EXPECT_EQ(Dialogs().fileRequests.size(), 1u);
    EXPECT_FALSE(m_frame->ImageLoaded());
    EXPECT_EQ(m_canvas->Pixels(), nullptr);
    // Still the text the window starts with, so a cancelled request leaves the parameters' display
    // alone too.
    EXPECT_EQ(m_frame->ParameterLabel()->GetLabel(), " lambda : 0sigma : 15pen size : 8");
}

TEST_F(FrameTest, OpeningAnUnreadableFileStillCountsAsLoaded)
{
    // Nothing has written this file, so the choice succeeds and the reading fails.
    Dialogs().fileAnswers.push_back(m_dir.Path("missing.png"));
    SendCommand(ID_OPEN_IMAGE);
    // ImageLoaded() records that a file was chosen, not that it could be decoded. It can be true
    // while Pixels() is null, so code that needs the pixels must test the pointer.
    EXPECT_TRUE(m_frame->ImageLoaded());
    EXPECT_EQ(m_canvas->Pixels(), nullptr);
    EXPECT_EQ(Dialogs().messages.size(), 1u);
}

TEST_F(FrameTest, AboutBoxNamesTheProgram)
{
    SendCommand(ID_ABOUT);
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    const RecordedMessage& about = Dialogs().messages[0];
    EXPECT_EQ(about.caption, "Korvalis 1.1");
    EXPECT_EQ(about.style, wxOK | wxICON_INFORMATION);
    EXPECT_TRUE(about.text.StartsWith("Watershed GraphCut segmentation\n\n")) << about.text;
    // A block of three lines follows the empty line.
    EXPECT_EQ(about.text.Freq('\n'), 4) << about.text;
}

TEST_F(FrameTest, BestSizeFitsCanvasAndFrameToTheZoomedImage)
{
    LoadTestImage(200, 120, Pattern);
    m_canvas->TestSetZoom(1.5f);
    SendCommand(ID_BEST_SIZE);
    // At zoom 1.5 the 200 x 120 image measures 300 x 180. The canvas takes that height and twice
    // that width, 600 x 180.
    EXPECT_EQ(m_canvas->GetSize(), wxSize(600, 180));
    // The window manager may apply a new frame size later, so this is waited for, whereas the
    // canvas size is read directly.
    EXPECT_TRUE(WaitFor([&] { return m_frame->GetClientSize() == wxSize(600, 180); }))
        << m_frame->GetClientSize().x << " x " << m_frame->GetClientSize().y;
}

TEST_F(FrameTest, SaveImageAsksOnlyOnceAnImageWasOpened)
{
    // Without an opened image the command ends before any dialog is asked for, unlike saving the
    // seed layer, which asks regardless.
    SendCommand(ID_SAVE_IMAGE);
    EXPECT_TRUE(Dialogs().fileRequests.empty());

    const wxImage image = MakeImage(160, 80, Pattern);
    ASSERT_TRUE(WritePng(image, m_dir.Path("in.png")));
    Dialogs().fileAnswers.push_back(m_dir.Path("in.png"));
    SendCommand(ID_OPEN_IMAGE);
    Dialogs().fileAnswers.push_back(m_dir.Path("out.png"));
    SendCommand(ID_SAVE_IMAGE);

    ASSERT_EQ(Dialogs().fileRequests.size(), 2u);
    // Request 0 was the one for opening the image, so the save request is number 1.
    const RecordedFileRequest& save = Dialogs().fileRequests[1];
    EXPECT_EQ(save.title, "Save image as");
    EXPECT_EQ(save.defaultExt, "png");
    EXPECT_EQ(save.flags, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    EXPECT_TRUE(save.wildcard.StartsWith("PNG files (*.png)|*.png|"));
    EXPECT_TRUE(save.wildcard.EndsWith("|All files (*.*)|*.*"));
    wxImage saved(m_dir.Path("out.png"));
    // Guards the comparison below, which needs a decoded image.
    ASSERT_TRUE(saved.IsOk());
    EXPECT_EQ(ImageBytes(saved), ImageBytes(image));
}

TEST_F(FrameTest, SaveSeedsAsksEvenWithoutImageAndReportsTheFailure)
{
    Dialogs().fileAnswers.push_back(m_dir.Path("seeds.png"));
    // No image has been opened. The path is still asked for, and the failure is reported after the
    // choice, in a single message.
    SendCommand(ID_SAVE_SEEDS);
    EXPECT_EQ(Dialogs().fileRequests.size(), 1u);
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    EXPECT_EQ(Dialogs().messages[0].text, "A problem occured during saving");
}

TEST_F(FrameTest, LoadSeedsCommandReadsTheChosenSeedMap)
{
    LoadTestImage(150, 70, Pattern);
    // The left half, x from 0 to 74, is blue, the colour of background strokes, and the rest is
    // black, meaning unmarked.
    const wxImage seeds = MakeImage(150, 70, [](int x, int) {
        return x < 75 ? wxColour(0, 0, 255) : wxColour(0, 0, 0);
    });
    ASSERT_TRUE(WritePng(seeds, m_dir.Path("seeds.png")));
    Dialogs().fileAnswers.push_back(m_dir.Path("seeds.png"));
    SendCommand(ID_LOAD_SEEDS);
    // The layer must take over the file's colours unchanged, unmarked black pixels included.
    EXPECT_EQ(BufferBytes(m_canvas->SeedLayer(), 150, 70), ImageBytes(seeds));
}

TEST_F(FrameTest, CrayonCommandsRecordTheirNumber)
{
    // The crayon numbers run from 1 to 5 and are separate from the command ids. The commands work
    // when sent directly, although the menu bar does not offer them.
    const std::pair<int, int> cases[] = {{ID_CRAYON_BACKGROUND, 1}, {ID_CRAYON_FOREGROUND, 2},
                                         {ID_CRAYON_OTHER, 3},      {ID_CRAYON_NONE, 4},
                                         {ID_CRAYON_ERASE, 5}};
    for (const auto& [id, number] : cases) {
        SendCommand(id);
        EXPECT_EQ(m_canvas->Crayon(), number) << "command " << id;
    }
}

// How the window is closed: the File menu's "&Exit", or the close box, which
// raises a close request that could be vetoed.
class FrameCloseTest : public FrameTest, public testing::WithParamInterface<bool> {};

TEST_P(FrameCloseTest, DestroysTheCanvasOnceBeforeTheFrame)
{
    LoadTestImage(120, 60, Pattern);
    std::vector<wxString> destroyed;
    m_canvas->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        // Destroy events travel up to parent windows, so a handler also hears of its children.
        // Without this test, and the same one on the frame, a child's end could be recorded as the
        // window's own.
        if (event.GetEventObject() == m_canvas)
            destroyed.push_back("canvas");
        // Skipping lets the other handlers of the event run as they would without the test.
        event.Skip();
    });
    m_frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == m_frame)
            destroyed.push_back("frame");
        event.Skip();
    });

    // Becomes null when the frame is deleted. Top-level windows are deleted some time after they
    // are closed, so the end has to be waited for.
    wxWeakRef<MyFrame> alive(m_frame);
    if (GetParam())
        SendCommand(ID_EXIT);
    else
        m_frame->Close(false);
    // Read while the frame still exists: the canvas must already be gone when the command or
    // Close() returns. After the wait below, m_frame may no longer be dereferenced.
    EXPECT_EQ(m_frame->Canvas(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return !alive; }));
    // The frame has been deleted, so the fixture must not keep a pointer to it.
    m_frame = nullptr;
    // Comparing the whole list checks the order and also that each window was destroyed once.
    EXPECT_EQ(destroyed, (std::vector<wxString>{"canvas", "frame"}));
}

// Runs the test twice: false closes the window by its close box, true by the Exit command.
INSTANTIATE_TEST_SUITE_P(ExitOrCloseBox, FrameCloseTest, testing::Bool());

// Every dialog has a title: the fixed captions stay, and one asked for
// without a caption gets the program's name.
TEST(DialogTitles, AnUntitledDialogGetsTheProgramsName)
{
    // The recorded dialogs are shared between tests and this one has no fixture, so it clears them
    // both before and after.
    ResetDialogs();
    ShowMessage("text", "Message", wxOK);
    ShowMessage("text", "", wxOK);
    ASSERT_EQ(Dialogs().messages.size(), 2u);
    EXPECT_EQ(Dialogs().messages[0].caption, "Message");
    // The fallback is the bare name, without the version number that the main window's title and
    // the About box carry.
    EXPECT_EQ(Dialogs().messages[1].caption, "Korvalis");
    SelectFile("Select file", "", "", "", "*.*", 0);
    SelectFile("", "", "", "", "*.*", 0);
    ASSERT_EQ(Dialogs().fileRequests.size(), 2u);
    EXPECT_EQ(Dialogs().fileRequests[0].title, "Select file");
    EXPECT_EQ(Dialogs().fileRequests[1].title, "Korvalis");
    wxArrayString choices;
    choices.Add("one");
    SelectChoice("text", "", choices, 0);
    ASSERT_EQ(Dialogs().choices.size(), 1u);
    EXPECT_EQ(Dialogs().choices[0].caption, "Korvalis");
    ResetDialogs();
}
