// A folder of photos in the window: moving between its images keeps each
// one's strokes and result (in the folder's sidecar files), closing and
// reopening the folder or quitting brings them back and marks them done,
// damaged sidecar files are reported and left alone, refused images are
// skipped, and a save that fails keeps the image open.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "app/folder_panel.h"
#include "app/folder_project.h"
#include "app/ids.h"
#include "app/result_legend.h"
#include "app/result_view.h"
#include "app/window_export.h"
#include "io/export_coco.h"
#include "io/export_labelmap.h"
#include "io/export_voc.h"
#include "io/export_yolo.h"
#include "io/label_mask.h"
#include "canvas_events.h"

namespace {

constexpr int kWidth = 60;
constexpr int kHeight = 40;

// Photo k: a dark left part and a bright right part, their border a little
// further right from one photo to the next, with a faint texture.
wxColour Photo(int k, int x, int y)
{
    const int noise = (x * 13 + y * 7 + k * 5) % 5;
    if (x < 24 + k % 6)
        return wxColour(30 + noise, 50 + k, 90);
    return wxColour(210 - noise, 190, 40 + k);
}

}  // namespace

class FolderTest : public CanvasTest {
protected:
    // Writes photo1.png ... photoN.png into a folder of the test's directory.
    wxString MakeFolder(int count)
    {
        const wxString dir = m_dir.Path("photos");
        EXPECT_TRUE(wxMkdir(dir));
        for (int k = 1; k <= count; ++k) {
            const wxImage image = MakeImage(kWidth, kHeight, [k](int x, int y) {
                return Photo(k, x, y);
            });
            EXPECT_TRUE(WritePng(image, wxString::Format("%s/photo%d.png", dir, k)));
        }
        return dir;
    }

    // Two classes on the photo open now; its release segments.
    void PaintTwoClasses(int shift)
    {
        SpendFirstPress();
        Drag(kLeft, {{4, 4 + shift}, {12, 20 + shift}});
        Drag(kRight, {{50, 6 + shift}, {56, 22 + shift}});
        ASSERT_TRUE(m_canvas->ResultShown());
    }

    std::vector<unsigned char> Seeds() const
    {
        return BufferBytes(m_canvas->SeedLayer(), m_canvas->ImageWidth(), m_canvas->ImageHeight());
    }
    std::vector<unsigned char> ResultBytes() const
    {
        return m_canvas->ResultShown() ? BufferBytes(m_canvas->Result(), m_canvas->ImageWidth(),
                                                     m_canvas->ImageHeight())
                                       : std::vector<unsigned char>();
    }

    // What the right pane shows, read back from the screen, equals `result`
    // over its middle (the canvas border, with its rounded corners, covers
    // the pane's last rows and columns while the pair fills the canvas).
    ::testing::AssertionResult ScreenShowsResult(const std::vector<unsigned char>& result)
    {
        LeaveCanvas();
        const wxRect middle(2, 2, kWidth - 10, kHeight - 10);
        if (result.size() != static_cast<size_t>(kWidth) * kHeight * 3 ||
            m_canvas->GetClientSize().x < 2 * kWidth - 8 ||
            m_canvas->GetClientSize().y < kHeight - 8)
            return ::testing::AssertionFailure() << "no room or no result";
        std::vector<unsigned char> shown;
        for (int y = middle.y; y < middle.GetBottom() + 1; ++y) {
            const auto row = result.begin() + 3 * (y * kWidth + middle.x);
            shown.insert(shown.end(), row, row + 3 * middle.width);
        }
        const wxRect pane(kWidth + middle.x, middle.y, middle.width, middle.height);
        const bool ok = WaitFor([&] {
            m_canvas->Refresh(false);
            m_canvas->Update();
            return ImageBytes(GrabClientArea(m_canvas, pane)) == shown;
        });
        return ok ? ::testing::AssertionSuccess()
                  : ::testing::AssertionFailure() << "the right pane does not show the result";
    }

    // Types `keys` with the pointer over the canvas, as a user would, and
    // waits until `done` holds before the pointer leaves.
    void TypeKeys(const std::vector<int>& keys, const std::function<bool()>& done)
    {
        wxUIActionSimulator sim;
        const wxPoint inside = m_canvas->ClientToScreen(wxPoint(30, 20));
        sim.MouseMove(inside);
        ASSERT_TRUE(WaitFor([&] { return wxGetMousePosition() == inside; }));
        // The keyboard is the canvas's, as after a click into it.
        m_canvas->SetFocus();
        ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == m_canvas; }));
        for (int key : keys)
            sim.Char(key);
        EXPECT_TRUE(WaitFor(done));
        sim.MouseMove(0, 0);
        ASSERT_TRUE(WaitFor([] { return wxGetMousePosition() == wxPoint(0, 0); }));
    }

    FolderProject& Folder() const { return *m_frame->Folder(); }
    wxString ListLine(int index) const
    {
        return m_frame->FolderSide()->List()->GetString(static_cast<unsigned>(index));
    }
    wxString Sidecar(const wxString& dir, const wxString& file) const
    {
        return dir + "/.korvalis/" + file;
    }
};

TEST(FolderNames, ImagesAreListedInNaturalOrderByExtension)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    } const cases[] = {
        {"photo2.png", "photo10.png", true},   {"photo10.png", "photo2.png", false},
        {"photo2.png", "photo2.png", false},   {"a.png", "b.png", true},
        {"img007.png", "img7.png", false},     {"img7.png", "img007.png", true},
        {"img9.png", "img10a.png", true},      {"x1y2", "x1y10", true},
        {"photo", "photo1", true},             {"10", "9", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
    for (const char* name : {"a.png", "B.JPG", "c.tiff", "d.pgm", "e.Jpeg"})
        EXPECT_TRUE(IsImageFileName(name)) << name;
    for (const char* name : {"labels.txt", "notes", "a.png.seeds", "archive.zip"})
        EXPECT_FALSE(IsImageFileName(name)) << name;
}

// The session of the folder: paint two classes on photo 1, Page Down, paint
// on photo 2, Page Up: photo 1's strokes and result come back. Closing and
// reopening the folder, and quitting and starting again, bring both back,
// marked done.
TEST_F(FolderTest, StrokesAndResultsComeBackAcrossImagesReopeningAndQuitting)
{
    const wxString dir = MakeFolder(20);
    Dialogs().fileAnswers.push_back(dir);
    SendCommand(ID_OPEN_FOLDER);
    ASSERT_NE(m_frame->Folder(), nullptr);
    ASSERT_EQ(Folder().Count(), 20u);
    EXPECT_EQ(Folder().Entry(1).name, "photo2.png");
    EXPECT_EQ(Folder().Entry(9).name, "photo10.png");
    EXPECT_EQ(Folder().Current(), 0);
    EXPECT_TRUE(m_canvas->ImagePath().EndsWith("/photo1.png"));
    EXPECT_TRUE(m_frame->FolderSide()->IsShown());
    EXPECT_EQ(m_frame->FolderSide()->CountText()->GetLabel(), "0 of 20 done");
    EXPECT_EQ(m_frame->FolderSide()->List()->GetCount(), 20u);
    EXPECT_EQ(m_frame->FolderSide()->List()->GetSelection(), 0);
    EXPECT_FALSE(MenuItemEnabled(m_frame, ID_PREVIOUS_IMAGE));
    EXPECT_TRUE(MenuItemEnabled(m_frame, ID_NEXT_IMAGE));

    PaintTwoClasses(0);
    const std::vector<unsigned char> seeds1 = Seeds();
    const std::vector<unsigned char> result1 = ResultBytes();
    EXPECT_NE(std::count(result1.begin(), result1.end(), 100), 0);
    EXPECT_NE(std::count(result1.begin(), result1.end(), 255), 0);

    TypeKeys({WXK_PAGEDOWN}, [&] { return Folder().Current() == 1; });
    ASSERT_EQ(Folder().Current(), 1);
    EXPECT_TRUE(m_canvas->ImagePath().EndsWith("/photo2.png"));
    EXPECT_FALSE(m_canvas->ResultShown());
    EXPECT_EQ(Seeds(), std::vector<unsigned char>(seeds1.size(), 0));
    EXPECT_TRUE(wxFileExists(Sidecar(dir, "photo1.png.seeds.pgm")));
    EXPECT_TRUE(wxFileExists(Sidecar(dir, "photo1.png.result.pgm")));
    EXPECT_EQ(m_frame->FolderSide()->CountText()->GetLabel(), "1 of 20 done");
    EXPECT_EQ(ListLine(0), wxString::FromUTF8("\xe2\x9c\x93 photo1.png"));
    EXPECT_EQ(ListLine(1), "   photo2.png");
    // Moving on asked nothing: the strokes were saved without a question.
    EXPECT_TRUE(Dialogs().messages.empty());

    PaintTwoClasses(10);
    const std::vector<unsigned char> seeds2 = Seeds();
    const std::vector<unsigned char> result2 = ResultBytes();
    ASSERT_NE(seeds2, seeds1);

    TypeKeys({WXK_PAGEUP}, [&] { return Folder().Current() == 0; });
    ASSERT_EQ(Folder().Current(), 0);
    EXPECT_EQ(Seeds(), seeds1);
    ASSERT_TRUE(m_canvas->ResultShown());
    EXPECT_EQ(ResultBytes(), result1);
    EXPECT_TRUE(ScreenShowsResult(result1));
    EXPECT_EQ(m_frame->FolderSide()->CountText()->GetLabel(), "2 of 20 done");

    // Closed and opened again: both back, both done; work resumes at photo 3.
    SendCommand(ID_CLOSE_FOLDER);
    EXPECT_EQ(m_frame->Folder(), nullptr);
    EXPECT_FALSE(m_frame->FolderSide()->IsShown());
    EXPECT_FALSE(m_canvas->HasUnsavedStrokes());
    m_frame->OpenFolder(dir);
    ASSERT_NE(m_frame->Folder(), nullptr);
    EXPECT_EQ(Folder().Current(), 2);
    EXPECT_TRUE(Folder().Entry(0).done);
    EXPECT_TRUE(Folder().Entry(1).done);
    EXPECT_FALSE(Folder().Entry(2).done);
    EXPECT_EQ(m_frame->FolderSide()->CountText()->GetLabel(), "2 of 20 done");
    EXPECT_EQ(ListLine(0), wxString::FromUTF8("\xe2\x9c\x93 photo1.png"));
    EXPECT_EQ(ListLine(1), wxString::FromUTF8("\xe2\x9c\x93 photo2.png"));
    SendCommand(ID_PREVIOUS_IMAGE);
    ASSERT_EQ(Folder().Current(), 1);
    EXPECT_EQ(Seeds(), seeds2);
    EXPECT_EQ(ResultBytes(), result2);
    // A click in the list goes there too.
    m_frame->FolderSide()->List()->SetSelection(0);
    wxCommandEvent click(wxEVT_LISTBOX, m_frame->FolderSide()->List()->GetId());
    click.SetInt(0);
    click.SetEventObject(m_frame->FolderSide()->List());
    m_frame->FolderSide()->List()->ProcessWindowEvent(click);
    ASSERT_TRUE(WaitFor([&] { return Folder().Current() == 0; }));
    EXPECT_EQ(Seeds(), seeds1);
    EXPECT_EQ(ResultBytes(), result1);

    // One more stroke on photo 1, then quit: the window saves it on its way out.
    SpendFirstPress();
    Drag(kRight, {{40, 30}, {44, 34}});
    const std::vector<unsigned char> seeds1b = Seeds();
    const std::vector<unsigned char> result1b = ResultBytes();
    ASSERT_NE(seeds1b, seeds1);
    wxWeakRef<MyFrame> alive(m_frame);
    m_frame->Close();
    ASSERT_TRUE(WaitFor([&] { return !alive; }));
    EXPECT_TRUE(Dialogs().messages.empty());

    m_frame = new MyFrame("Korvalis 1.1", wxDefaultPosition, wxSize(640, 480));
    m_frame->Show(true);
    m_canvas = m_frame->Canvas();
    m_canvas->SetRequestsWait(true);
    ASSERT_TRUE(WaitFor([&] { return m_frame->IsShownOnScreen(); }));
    m_frame->OpenImage(dir);  // as `korvalis DIR` does
    ASSERT_NE(m_frame->Folder(), nullptr);
    m_frame->GoToImage(0, 0);
    ASSERT_EQ(Folder().Current(), 0);
    EXPECT_EQ(Seeds(), seeds1b);
    EXPECT_EQ(ResultBytes(), result1b);
    EXPECT_TRUE(ScreenShowsResult(result1b));
    EXPECT_EQ(m_frame->FolderSide()->CountText()->GetLabel(), "2 of 20 done");
    EXPECT_TRUE(Dialogs().messages.empty());
}

// Damaged sidecar strokes: each is reported naming its file, the image
// opens without strokes, and moving on without painting leaves the file
// byte for byte; painting keeps it as .damaged and saves the new strokes.
TEST_F(FolderTest, DamagedSidecarStrokesAreReportedAndLeftAlone)
{
    const wxString dir = MakeFolder(3);
    ASSERT_TRUE(wxMkdir(dir + "/.korvalis"));
    std::string wrongSize = "P5\n30 20\n255\n" + std::string(30 * 20, '\0');
    std::string noSeedValue = "P5\n60 40\n255\n" + std::string(60 * 40, '\0');
    noSeedValue[noSeedValue.size() - 1] = 7;
    struct Case {
        const char* image;
        std::string bytes;
    } const cases[] = {
        {"photo1.png", "P5\n60 40\n255\n" + std::string(100, 'd')},  // cut short
        {"photo2.png", wrongSize},
        {"photo3.png", noSeedValue},
    };
    for (const Case& c : cases)
        WriteBytes(Sidecar(dir, wxString(c.image) + ".seeds.pgm"), c.bytes);

    m_frame->OpenFolder(dir);
    ASSERT_NE(m_frame->Folder(), nullptr);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].image);
        if (i > 0)
            SendCommand(ID_NEXT_IMAGE);
        ASSERT_EQ(Folder().Current(), static_cast<int>(i));
        ASSERT_EQ(Dialogs().messages.size(), i + 1);
        const wxString path = Sidecar(dir, wxString(cases[i].image) + ".seeds.pgm");
        EXPECT_NE(Dialogs().messages.back().text.find("\"" + path + "\""), wxString::npos)
            << Dialogs().messages.back().text;
        EXPECT_EQ(Seeds(), std::vector<unsigned char>(kWidth * kHeight * 3, 0));
        EXPECT_FALSE(m_canvas->ResultShown());
    }
    // Back to photo 1 and forward to photo 3 without painting: nothing written.
    SendCommand(ID_PREVIOUS_IMAGE);
    SendCommand(ID_PREVIOUS_IMAGE);
    SendCommand(ID_NEXT_IMAGE);
    SendCommand(ID_NEXT_IMAGE);
    ASSERT_EQ(Folder().Current(), 2);
    for (const Case& c : cases) {
        EXPECT_EQ(FileText(Sidecar(dir, wxString(c.image) + ".seeds.pgm")), c.bytes) << c.image;
        EXPECT_FALSE(wxFileExists(Sidecar(dir, wxString(c.image) + ".seeds.pgm.damaged")));
        EXPECT_FALSE(wxFileExists(Sidecar(dir, wxString(c.image) + ".result.pgm")));
    }
    EXPECT_EQ(Folder().DoneCount(), 0u);

    // Painting on photo 3 keeps the damaged file aside and saves the strokes.
    PaintTwoClasses(0);
    const std::vector<unsigned char> painted = Seeds();
    SendCommand(ID_PREVIOUS_IMAGE);
    ASSERT_EQ(Folder().Current(), 1);
    EXPECT_EQ(FileText(Sidecar(dir, "photo3.png.seeds.pgm.damaged")), cases[2].bytes);
    EXPECT_TRUE(wxFileExists(Sidecar(dir, "photo3.png.result.pgm")));
    const size_t before = Dialogs().messages.size();
    SendCommand(ID_NEXT_IMAGE);
    ASSERT_EQ(Folder().Current(), 2);
    EXPECT_EQ(Dialogs().messages.size(), before);  // read back without complaint
    EXPECT_EQ(Seeds(), painted);
    EXPECT_TRUE(m_canvas->ResultShown());
}

// An image the loader refuses is marked in the list, reported once and
// skipped both ways.
TEST_F(FolderTest, RefusedImagesAreMarkedAndSkipped)
{
    const wxString dir = MakeFolder(3);
    WriteBytes(dir + "/photo2.png", "\x89PNG\r\n\x1a\nnot really");
    m_frame->OpenFolder(dir);
    ASSERT_NE(m_frame->Folder(), nullptr);
    ASSERT_EQ(Folder().Current(), 0);
    SendCommand(ID_NEXT_IMAGE);
    EXPECT_EQ(Folder().Current(), 2);
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    EXPECT_NE(Dialogs().messages[0].text.find(dir + "/photo2.png"), wxString::npos);
    EXPECT_TRUE(Folder().Entry(1).refused);
    EXPECT_EQ(ListLine(1), wxString::FromUTF8("\xe2\x9c\x97 photo2.png (refused)"));
    SendCommand(ID_PREVIOUS_IMAGE);
    EXPECT_EQ(Folder().Current(), 0);
    EXPECT_EQ(Dialogs().messages.size(), 1u);

    // A folder of refused images opens no project: nothing to save strokes into.
    const wxString broken = m_dir.Path("broken");
    ASSERT_TRUE(wxMkdir(broken));
    WriteBytes(broken + "/a.png", "not a png");
    WriteBytes(broken + "/b.jpg", "not a jpeg");
    m_frame->OpenFolder(broken);
    EXPECT_EQ(m_frame->Folder(), nullptr);
    EXPECT_FALSE(m_frame->FolderSide()->IsShown());
    ASSERT_EQ(Dialogs().messages.size(), 4u);  // two refusals, then the folder
    EXPECT_NE(Dialogs().messages[3].text.find(broken), wxString::npos);
}

// When the sidecar folder cannot be made, moving on fails with a message
// naming it, and the image stays open with its strokes and result.
TEST_F(FolderTest, AFailedSaveKeepsTheImageAndItsStrokes)
{
    const wxString dir = MakeFolder(2);
    WriteBytes(dir + "/.korvalis", "a file, not a folder");
    m_frame->OpenFolder(dir);
    ASSERT_NE(m_frame->Folder(), nullptr);
    PaintTwoClasses(0);
    const std::vector<unsigned char> seeds = Seeds();
    SendCommand(ID_NEXT_IMAGE);
    EXPECT_EQ(Folder().Current(), 0);
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    EXPECT_NE(Dialogs().messages[0].text.find(dir + "/.korvalis"), wxString::npos);
    EXPECT_EQ(Seeds(), seeds);
    EXPECT_TRUE(m_canvas->ResultShown());
    // Closing the folder fails the same way and keeps it open.
    EXPECT_FALSE(m_frame->CloseFolder());
    EXPECT_NE(m_frame->Folder(), nullptr);
    // Once the folder can be made, moving on saves.
    ASSERT_TRUE(wxRemoveFile(dir + "/.korvalis"));
    SendCommand(ID_NEXT_IMAGE);
    EXPECT_EQ(Folder().Current(), 1);
    EXPECT_TRUE(wxFileExists(Sidecar(dir, "photo1.png.seeds.pgm")));
}

// Three bands of flat colour, for three labels.
wxColour ThreeBands(int x, int y)
{
    const int noise = (x + y) % 2;
    if (x < 20)
        return wxColour(40 + noise, 60, 90);
    if (x < 40)
        return wxColour(90, 170 + noise, 70);
    return wxColour(210, 190, 30 + noise);
}

// A folder's labels.txt: the right button paints the first label, 1-9 pick
// what the left one paints; the result holds the labels' numbers, the
// Classes view shows their colours, and strokes come back as labels. Without
// the folder the three classes return.
TEST_F(FolderTest, AFoldersLabelsArePaintedWithNumberKeysAndComeBack)
{
    const wxString dir = m_dir.Path("labelled");
    ASSERT_TRUE(wxMkdir(dir));
    for (int k = 1; k <= 2; ++k)
        ASSERT_TRUE(WritePng(MakeImage(kWidth, kHeight, ThreeBands),
                             wxString::Format("%s/shot%d.png", dir, k)));
    WriteBytes(dir + "/labels.txt", "# the folder's labels\nground 0 0 0\ncat 255 0 0\n"
                                    "dog 0 128 255\nbird 0 200 0\n");
    m_frame->OpenFolder(dir);
    ASSERT_NE(m_frame->Folder(), nullptr);
    ASSERT_EQ(m_canvas->Document().LabelCount(), 4);
    EXPECT_TRUE(m_frame->FolderSide()->LabelChoice()->IsShown());
    EXPECT_EQ(m_frame->FolderSide()->LabelChoice()->GetCount(), 4u);
    EXPECT_EQ(m_frame->FolderSide()->LabelChoice()->GetSelection(), 1);  // "2 cat"
    EXPECT_EQ(m_frame->Legend()->View(), ResultView::Classes);

    SpendFirstPress();
    Drag(kRight, {{5, 5}, {10, 30}});  // ground
    Drag(kLeft, {{25, 5}, {30, 30}});  // cat, chosen at start
    // 9 (no ninth label) changes nothing; 3 picks the third label, not a view.
    // (The keys as the frame receives them before any window: the virtual
    // display delivers typed digits to the menu's shortcuts only.)
    for (const int key : {'9', '3'}) {
        wxKeyEvent press(wxEVT_CHAR_HOOK);
        press.m_keyCode = key;
        press.m_uniChar = key;
        press.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(press);
    }
    EXPECT_EQ(m_canvas->PaintLabel(), 3);
    EXPECT_EQ(m_frame->FolderSide()->LabelChoice()->GetSelection(), 2);
    EXPECT_EQ(m_canvas->View(), ResultView::Classes);
    Drag(kLeft, {{48, 5}, {54, 30}});  // dog
    ASSERT_TRUE(m_canvas->ResultShown());

    const auto seedAt = [&](int x, int y) { return m_canvas->SeedMap()[y * kWidth + x]; };
    const auto resultAt = [&](int x, int y) { return m_canvas->Result()[3 * (y * kWidth + x)]; };
    EXPECT_EQ(seedAt(7, 15), 1);
    EXPECT_EQ(seedAt(27, 15), 2);
    EXPECT_EQ(seedAt(51, 15), 3);
    // The black label paints in a grey no label has: black is the unpainted layer.
    EXPECT_EQ(SeedAt(7, 15), wxColour(1, 1, 1));
    EXPECT_EQ(SeedAt(27, 15), kRed);
    EXPECT_EQ(resultAt(15, 35), 1);
    EXPECT_EQ(resultAt(35, 35), 2);
    EXPECT_EQ(resultAt(45, 35), 3);
    // The right pane shows each label's colour.
    LeaveCanvas();
    EXPECT_TRUE(WaitFor([&] {
        m_canvas->Refresh(false);
        m_canvas->Update();
        const wxImage pane = GrabClientArea(m_canvas, wxRect(kWidth, 0, kWidth, 30));
        return PixelOf(pane, 35, 20) == kRed && PixelOf(pane, 45, 20) == wxColour(0, 128, 255) &&
               PixelOf(pane, 5, 20) == kBlack;
    }));
    const std::vector<unsigned char> seeds = Seeds();
    const std::vector<unsigned char> result = ResultBytes();

    SendCommand(ID_NEXT_IMAGE);
    SendCommand(ID_PREVIOUS_IMAGE);
    ASSERT_EQ(Folder().Current(), 0);
    EXPECT_EQ(Seeds(), seeds);
    EXPECT_EQ(ResultBytes(), result);
    EXPECT_TRUE(Dialogs().messages.empty());

    // Export mask offers the labels and writes the one chosen.
    Dialogs().choiceAnswers.push_back(2);
    Dialogs().fileAnswers.push_back(m_dir.Path("dog-mask.png"));
    SendCommand(ID_EXPORT_MASK);
    ASSERT_EQ(Dialogs().choices.size(), 1u);
    EXPECT_EQ(Dialogs().choices[0].choices.size(), 4u);
    EXPECT_EQ(Dialogs().choices[0].choices[2], "dog");
    wxImage mask;
    ASSERT_TRUE(mask.LoadFile(m_dir.Path("dog-mask.png")));
    EXPECT_EQ(mask.GetRed(45, 35), 255);
    EXPECT_EQ(mask.GetRed(35, 35), 0);
    EXPECT_EQ(mask.GetRed(15, 35), 0);

    // Without the folder: the three classes, and the chooser goes.
    SendCommand(ID_CLOSE_FOLDER);
    EXPECT_EQ(m_canvas->Document().LabelCount(), 0);
    EXPECT_TRUE(m_canvas->Document().Labels().specified);
    EXPECT_FALSE(m_canvas->ResultShown());
    EXPECT_EQ(m_frame->Legend()->View(), ResultView::Classes);
}

// A labels.txt with an error keeps the folder shut, naming the line.
TEST_F(FolderTest, AFolderWithABadLabelFileIsRefusedNamingTheLine)
{
    const wxString dir = MakeFolder(2);
    WriteBytes(dir + "/labels.txt", "ground 0 0 0\ncat 255 0 0\ncat 0 0 255\n");
    m_frame->OpenFolder(dir);
    EXPECT_EQ(m_frame->Folder(), nullptr);
    EXPECT_FALSE(m_frame->FolderSide()->IsShown());
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    EXPECT_NE(Dialogs().messages[0].text.find("line 3"), wxString::npos)
        << Dialogs().messages[0].text;
    EXPECT_FALSE(wxDirExists(dir + "/.korvalis"));
}

// File > Export: every done image of the folder in each format, read back
// against the results the window showed; and the shown image alone.
TEST_F(FolderTest, ExportsWriteEveryDoneImageInEachFormat)
{
    const wxString dir = MakeFolder(3);
    m_frame->OpenFolder(dir);
    ASSERT_NE(m_frame->Folder(), nullptr);
    EXPECT_FALSE(MenuItemEnabled(m_frame, ID_EXPORT_COCO));  // nothing done, no result
    std::vector<std::vector<unsigned char>> results;
    for (int k = 0; k < 2; ++k) {
        PaintTwoClasses(4 * k);
        results.push_back(ResultBytes());
        SendCommand(ID_NEXT_IMAGE);
    }
    ASSERT_EQ(Folder().Current(), 2);
    EXPECT_TRUE(MenuItemEnabled(m_frame, ID_EXPORT_COCO));
    const LabelSet classes = io_specified_labels();
    std::vector<std::vector<uint8_t>> masks;
    for (const auto& result : results) {
        masks.emplace_back(kWidth * kHeight);
        io_label_mask_from_result(result.data(), kWidth * kHeight, 0, masks.back().data());
    }

    const wxString out = m_dir.Path("exported");
    for (const int id : {ID_EXPORT_LABELMAP, ID_EXPORT_COCO, ID_EXPORT_YOLO, ID_EXPORT_VOC}) {
        Dialogs().choiceAnswers.push_back(1);  // every image done
        Dialogs().fileAnswers.push_back(out);
        SendCommand(id);
        ASSERT_FALSE(Dialogs().messages.empty());
        EXPECT_TRUE(Dialogs().messages.back().text.StartsWith("Exported 2 images as "))
            << Dialogs().messages.back().text;
    }

    // Label maps: each pixel the palette colour of its label.
    uint8_t palette[256 * 3];
    io_labelmap_palette(classes, palette);
    for (int k = 0; k < 2; ++k) {
        wxImage map;
        ASSERT_TRUE(map.LoadFile(wxString::Format("%s/labelmap/photo%d.png", out, k + 1)));
        ASSERT_EQ(map.GetSize(), wxSize(kWidth, kHeight));
        int wrong = 0;
        for (int i = 0; i < kWidth * kHeight; ++i)
            wrong += std::memcmp(map.GetData() + 3 * i, palette + 3 * masks[k][i], 3) != 0;
        EXPECT_EQ(wrong, 0) << "photo " << k + 1;
        EXPECT_EQ(FileText(wxString::Format("%s/yolo/photo%d.txt", out, k + 1)),
                  io_yolo_text(masks[k].data(), kWidth, kHeight, kExportTolerance));
        EXPECT_TRUE(wxFileExists(wxString::Format("%s/voc/SegmentationClass/photo%d.png", out, k + 1)));
    }
    EXPECT_FALSE(wxFileExists(out + "/labelmap/photo3.png"));  // not done
    EXPECT_EQ(FileText(out + "/labelmap/labels.txt"), io_label_set_text(classes));
    EXPECT_EQ(FileText(out + "/yolo/classes.txt"), io_yolo_classes(classes));
    EXPECT_EQ(FileText(out + "/voc/ImageSets/Segmentation/default.txt"),
              io_voc_image_list({"photo1", "photo2"}));
    CocoExport coco(classes, false, kExportTolerance);
    coco.Add("photo1.png", masks[0].data(), kWidth, kHeight);
    coco.Add("photo2.png", masks[1].data(), kWidth, kHeight);
    EXPECT_EQ(FileText(out + "/coco.json"), coco.Text());

    // The shown image alone.
    SendCommand(ID_PREVIOUS_IMAGE);
    ASSERT_EQ(Folder().Current(), 1);
    const wxString single = m_dir.Path("single");
    Dialogs().choiceAnswers.push_back(0);
    Dialogs().fileAnswers.push_back(single);
    SendCommand(ID_EXPORT_YOLO);
    EXPECT_EQ(FileText(single + "/yolo/photo2.txt"),
              io_yolo_text(masks[1].data(), kWidth, kHeight, kExportTolerance));
    EXPECT_FALSE(wxFileExists(single + "/yolo/photo1.txt"));

    // An export folder that cannot be made is reported, naming it.
    WriteBytes(m_dir.Path("blocked"), "a file");
    Dialogs().choiceAnswers.push_back(1);
    Dialogs().fileAnswers.push_back(m_dir.Path("blocked"));
    SendCommand(ID_EXPORT_LABELMAP);
    EXPECT_NE(Dialogs().messages.back().text.find(m_dir.Path("blocked")), wxString::npos)
        << Dialogs().messages.back().text;
}
