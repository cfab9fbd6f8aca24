// The window's saves (image, seed layer, result, mask, cutout): written under
// a temporary name and renamed into place, so that a symbolic link at the
// target is replaced rather than written through and a failed write leaves
// the old file whole; and every save asks before replacing a file, whatever
// path reaches it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filedlg.h>

#include "app/file_dialogs.h"
#include "app/ids.h"
#include "canvas_events.h"

namespace {

// Opens a 60 x 40 image (dark left half, light right half) through the File
// menu and segments a Background and a Foreground stroke.
class SaveTest : public CanvasTest {
protected:
    void OpenAndSegment()
    {
        ASSERT_TRUE(WritePng(MakeImage(60, 40,
                                       [](int x, int y) {
                                           const int v = x < 30 ? 40 : 210;
                                           return wxColour(v + (x * 3 + y) % 9, v, v);
                                       }),
                             m_dir.Path("halves.png")));
        Dialogs().fileAnswers.push_back(m_dir.Path("halves.png"));
        SendCommand(ID_OPEN_IMAGE);
        ASSERT_EQ(m_canvas->ImageWidth(), 60);
        SpendFirstPress();
        Printed([&] {
            Drag(kLeft, {{5, 5}, {20, 30}});
            Drag(kRight, {{40, 5}, {55, 30}});
        });
        ASSERT_TRUE(m_canvas->ResultShown());
        Dialogs().fileRequests.clear();
        Dialogs().messages.clear();
    }

    // Runs a save command that is answered with `name` (and, for the mask,
    // the class offered first).
    void Save(int command, const wxString& name)
    {
        Dialogs().fileAnswers.push_back(m_dir.Path(name));
        SendCommand(command);
    }

    // Files in the test's directory, hidden ones included.
    size_t FileCount() const
    {
        wxArrayString files;
        wxDir::GetAllFiles(m_dir.Path("."), &files, "", wxDIR_FILES | wxDIR_HIDDEN);
        return files.size();
    }
};

bool IsRegularFile(const wxString& path)
{
    struct stat info;
    return lstat(path.fn_str(), &info) == 0 && S_ISREG(info.st_mode);
}

struct SaveCase {
    const char* name;
    int command;
    const char* file;
    wxBitmapType type;
    // The bytes the saved file must decode to.
    std::function<std::vector<unsigned char>(MyCanvas*)> expected;
};

const SaveCase kSaves[] = {
    {"save image", ID_SAVE_IMAGE, "out.png", wxBITMAP_TYPE_PNG,
     [](MyCanvas* c) { return BufferBytes(c->Pixels(), 60, 40); }},
    {"save seed layer", ID_SAVE_SEEDS, "out.bmp", wxBITMAP_TYPE_BMP,
     [](MyCanvas* c) { return BufferBytes(c->SeedLayer(), 60, 40); }},
    {"save result", ID_SAVE_RESULT, "out.tif", wxBITMAP_TYPE_TIFF,
     [](MyCanvas* c) { return BufferBytes(c->Result(), 60, 40); }},
    {"export mask", ID_EXPORT_MASK, "mask.png", wxBITMAP_TYPE_PNG,
     [](MyCanvas* c) {
         std::vector<unsigned char> mask = BufferBytes(c->Result(), 60, 40);
         for (unsigned char& v : mask)
             v = v == 255 ? 255 : 0;  // Foreground is offered first
         return mask;
     }},
    {"export cutout", ID_EXPORT_CUTOUT, "cutout.png", wxBITMAP_TYPE_PNG,
     [](MyCanvas* c) { return BufferBytes(c->Pixels(), 60, 40); }},
};

}  // namespace

TEST_F(SaveTest, EverySaveReplacesASymbolicLinkAndLeavesItsTargetAlone)
{
    OpenAndSegment();
    for (const SaveCase& c : kSaves) {
        SCOPED_TRACE(c.name);
        const wxString victim = m_dir.Path(wxString(c.file) + ".victim");
        WriteBytes(victim, "precious");
        std::remove(m_dir.Path(c.file).fn_str());
        ASSERT_EQ(symlink(victim.fn_str(), m_dir.Path(c.file).fn_str()), 0);

        Save(c.command, c.file);
        EXPECT_TRUE(Dialogs().messages.empty()) << Dialogs().messages[0].text;
        EXPECT_EQ(FileText(victim), "precious");
        ASSERT_TRUE(IsRegularFile(m_dir.Path(c.file)));
        wxImage saved;
        ASSERT_TRUE(saved.LoadFile(m_dir.Path(c.file), c.type));
        EXPECT_EQ(ImageBytes(saved), c.expected(m_canvas));
    }
}

TEST_F(SaveTest, AFailedWriteKeepsTheOldFileAndShowsTheMessage)
{
    OpenAndSegment();
    for (const SaveCase& c : kSaves) {
        SCOPED_TRACE(c.name);
        WriteBytes(m_dir.Path(c.file), "the old file");
        const size_t files = FileCount();
        Dialogs().messages.clear();
        {
            // As on a full disk: no PNG, BMP or TIFF fits in 40 bytes.
            FileSizeLimit full(40);
            Save(c.command, c.file);
        }
        EXPECT_EQ(FileText(m_dir.Path(c.file)), "the old file");
        EXPECT_EQ(FileCount(), files);  // no temporary file left behind
        ASSERT_EQ(Dialogs().messages.size(), 1u);
        // The image saves say what their message always said; the exports name
        // the file and the reason.
        const wxString& text = Dialogs().messages[0].text;
        if (c.command == ID_EXPORT_MASK || c.command == ID_EXPORT_CUTOUT)
            EXPECT_TRUE(text.StartsWith("The file \"" + m_dir.Path(c.file) + "\" could not be written"))
                << text;
        else
            EXPECT_EQ(text, "A problem occured during saving");
        EXPECT_EQ(Dialogs().messages[0].caption, "Message");
    }
}

TEST_F(SaveTest, SavesIntoAMissingFolderOrOverADirectoryFailWithTheMessage)
{
    OpenAndSegment();
    ASSERT_TRUE(wxMkdir(m_dir.Path("taken.png")));
    const char* const targets[] = {"missing/out.png", "taken.png"};
    for (const char* target : targets) {
        for (int command : {ID_SAVE_IMAGE, ID_SAVE_SEEDS, ID_SAVE_RESULT}) {
            SCOPED_TRACE(std::string(target) + " command " + std::to_string(command));
            Dialogs().messages.clear();
            Save(command, target);
            ASSERT_EQ(Dialogs().messages.size(), 1u);
            EXPECT_EQ(Dialogs().messages[0].text, "A problem occured during saving");
        }
    }
    EXPECT_TRUE(wxDirExists(m_dir.Path("taken.png")));
    EXPECT_FALSE(wxDirExists(m_dir.Path("missing")));
}

// A named pipe under the name stays a pipe through every save; the exports
// used to replace it with the file. The image saves show their message, the
// exports name the file and say what stands there.
TEST_F(SaveTest, EverySaveLeavesANamedPipeUnderItsNameAlone)
{
    OpenAndSegment();
    for (const SaveCase& c : kSaves) {
        SCOPED_TRACE(c.name);
        const wxString target = m_dir.Path(c.file);
        std::remove(target.fn_str());
        ASSERT_EQ(mkfifo(target.fn_str(), 0600), 0);
        Dialogs().messages.clear();
        Save(c.command, c.file);
        struct stat info;
        ASSERT_EQ(lstat(target.fn_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        ASSERT_EQ(Dialogs().messages.size(), 1u);
        const wxString& text = Dialogs().messages[0].text;
        if (c.command == ID_EXPORT_MASK || c.command == ID_EXPORT_CUTOUT)
            EXPECT_TRUE(text.StartsWith("The file \"" + target +
                                        "\" could not be written: a named pipe (FIFO) stands "
                                        "under this name"))
                << text;
        else
            EXPECT_EQ(text, "A problem occured during saving");
        std::remove(target.fn_str());
    }
}

// The file dialog itself asks before replacing a file when it is told to;
// every path to a save tells it to.
TEST_F(SaveTest, EverySaveDialogAsksBeforeReplacingAFile)
{
    OpenAndSegment();
    const int commands[] = {ID_SAVE_IMAGE, ID_SAVE_SEEDS, ID_SAVE_RESULT, ID_EXPORT_MASK,
                            ID_EXPORT_CUTOUT};
    for (int command : commands) {
        SCOPED_TRACE(command);
        Dialogs().fileRequests.clear();
        SendCommand(command);  // cancelled
        ASSERT_EQ(Dialogs().fileRequests.size(), 1u);
        EXPECT_EQ(Dialogs().fileRequests[0].flags, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    }

    // The unsaved-strokes prompt's Yes leads to the seed layer's save dialog.
    ASSERT_TRUE(m_canvas->HasUnsavedStrokes());
    Dialogs().fileRequests.clear();
    Dialogs().messageAnswers.push_back(wxYES);
    m_frame->OpenImage(m_dir.Path("halves.png"));  // the dialog is cancelled: nothing happens
    ASSERT_EQ(Dialogs().fileRequests.size(), 1u);
    EXPECT_EQ(Dialogs().fileRequests[0].title, "Save seed layer as");
    EXPECT_EQ(Dialogs().fileRequests[0].flags, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    EXPECT_TRUE(m_canvas->ResultShown());

    // A name typed without an extension gets one the dialog never saw: the
    // window asks itself, and No keeps the file.
    for (int command : {ID_SAVE_IMAGE, ID_SAVE_SEEDS}) {
        SCOPED_TRACE(command);
        WriteBytes(m_dir.Path("typed.png"), "keep me");
        Dialogs().messages.clear();
        Dialogs().messageAnswers.push_back(wxNO);
        Save(command, "typed");
        ASSERT_EQ(Dialogs().messages.size(), 1u);
        EXPECT_TRUE(Dialogs().messages[0].text.Contains("already exists")) << Dialogs().messages[0].text;
        EXPECT_EQ(FileText(m_dir.Path("typed.png")), "keep me");
    }
    // Through the prompt's Yes too; then Yes replaces it and the strokes may go.
    const std::vector<unsigned char> layer = BufferBytes(m_canvas->SeedLayer(), 60, 40);
    Dialogs().messages.clear();
    Dialogs().messageAnswers = {wxYES, wxYES};
    Dialogs().fileAnswers.push_back(m_dir.Path("typed"));
    m_frame->OpenImage(m_dir.Path("halves.png"));
    ASSERT_EQ(Dialogs().messages.size(), 2u);
    EXPECT_TRUE(Dialogs().messages[1].text.Contains("already exists"));
    wxImage saved;
    ASSERT_TRUE(saved.LoadFile(m_dir.Path("typed.png"), wxBITMAP_TYPE_PNG));
    EXPECT_EQ(ImageBytes(saved), layer);
    EXPECT_FALSE(m_canvas->ResultShown());  // the image was opened afresh
}

// The save dialogs suggest the image's name with what the file holds; the
// image's own save suggests none (the name given would be the image's file).
TEST_F(SaveTest, SaveDialogsSuggestTheImagesNameWithWhatTheFileHolds)
{
    OpenAndSegment();
    const struct {
        int command;
        const char* suggested;
    } cases[] = {
        {ID_SAVE_SEEDS, "halves-seeds.png"},    {ID_SAVE_RESULT, "halves-result.png"},
        {ID_EXPORT_MASK, "halves-mask.png"},    {ID_EXPORT_CUTOUT, "halves-cutout.png"},
        {ID_SAVE_IMAGE, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suggested);
        Dialogs().fileRequests.clear();
        SendCommand(c.command);  // cancelled
        ASSERT_EQ(Dialogs().fileRequests.size(), 1u);
        EXPECT_EQ(Dialogs().fileRequests[0].defaultFile, c.suggested);
    }
    // The unsaved-strokes prompt's Yes suggests the seed layer's name too.
    Dialogs().fileRequests.clear();
    Dialogs().messageAnswers.push_back(wxYES);
    m_frame->OpenImage(m_dir.Path("halves.png"));
    ASSERT_EQ(Dialogs().fileRequests.size(), 1u);
    EXPECT_EQ(Dialogs().fileRequests[0].defaultFile, "halves-seeds.png");
}

TEST(SuggestedName, TheImagesNameWithoutItsExtensionThenTheSuffix)
{
    const struct {
        const char* image;
        const char* name;
    } cases[] = {
        {"/photos/coffee.jpg", "coffee-mask.png"},
        {"/photos/archive.tar.gz", "archive.tar-mask.png"},  // the last extension only
        {"/photos/no extension", "no extension-mask.png"},
        {"relative/photo.PNG", "photo-mask.png"},
        {"", ""},  // no image, no suggestion
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        EXPECT_EQ(SuggestedName(wxString::FromUTF8(c.image), "-mask.png"), c.name);
    }
}
