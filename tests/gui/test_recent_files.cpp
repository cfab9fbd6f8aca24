// File > Open Recent: an image opened goes first in the menu and in the list
// kept under $XDG_CONFIG_HOME/korvalis (the test run points XDG_CONFIG_HOME
// at a fresh folder, tests/gui/main.cpp), a new window lists it again, and
// its item opens it; a refused file is not listed.
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/menu.h>

#include "app/ids.h"
#include "app/recent_files.h"
#include "frame_fixture.h"

namespace {

wxString Absolute(const wxString& path)
{
    wxFileName name(path);
    name.MakeAbsolute();
    return name.GetFullPath();
}

}  // namespace

TEST_F(FrameTest, OpenRecentListsAFileOpenedAndReopensIt)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(RecentFilesPath(), wxString::FromUTF8(config) + "/korvalis/recent-files");

    const wxImage first = MakeImage(70, 50, Pattern);
    const wxImage second = MakeImage(30, 20, [](int, int) { return wxColour(9, 9, 9); });
    ASSERT_TRUE(WritePng(first, m_dir.Path("first.png")));
    ASSERT_TRUE(WritePng(second, m_dir.Path("second.png")));
    WriteBytes(m_dir.Path("broken.png"), "not an image");
    m_frame->OpenImage(m_dir.Path("first.png"));
    m_frame->OpenImage(m_dir.Path("second.png"));
    m_frame->OpenImage(m_dir.Path("broken.png"));  // refused: not listed
    ASSERT_EQ(m_canvas->ImageWidth(), 30);

    wxFileHistory* recent = m_frame->RecentFiles();
    ASSERT_GE(recent->GetCount(), 2u);
    EXPECT_EQ(recent->GetHistoryFile(0), Absolute(m_dir.Path("second.png")));
    EXPECT_EQ(recent->GetHistoryFile(1), Absolute(m_dir.Path("first.png")));
    // The menu lists them, most recent first.
    wxMenuItem* item = m_frame->GetMenuBar()->FindItem(ID_RECENT_FIRST + 1);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->GetItemLabelText().Contains("first.png")) << item->GetItemLabelText();

    // The list is kept: it is read back, and a new window lists the same.
    const std::vector<wxString> kept = ReadRecentFiles();
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(kept[0], Absolute(m_dir.Path("second.png")));
    EXPECT_EQ(kept[1], Absolute(m_dir.Path("first.png")));
    {
        MyFrame* other = new MyFrame("Korvalis 1.1", wxDefaultPosition, wxSize(640, 480));
        ASSERT_GE(other->RecentFiles()->GetCount(), 2u);
        EXPECT_EQ(other->RecentFiles()->GetHistoryFile(0), kept[0]);
        EXPECT_EQ(other->RecentFiles()->GetHistoryFile(1), kept[1]);
        other->Destroy();
    }

    // Its item opens it again, and it goes first.
    SendCommand(ID_RECENT_FIRST + 1);
    ASSERT_EQ(m_canvas->ImageWidth(), 70);
    EXPECT_EQ(BufferBytes(m_canvas->Pixels(), 70, 50), ImageBytes(first));
    EXPECT_EQ(recent->GetHistoryFile(0), Absolute(m_dir.Path("first.png")));
    EXPECT_EQ(ReadRecentFiles().front(), Absolute(m_dir.Path("first.png")));
}

TEST(RecentFiles, KeptWholeAndAtMostNine)
{
    std::vector<wxString> paths;
    for (int i = 0; i < kRecentFiles + 3; ++i)
        paths.push_back(wxString::Format("/photos/p%d ", i) + wxString::FromUTF8("\xc3\xa9.jpg"));
    ASSERT_TRUE(WriteRecentFiles(paths));
    const std::vector<wxString> kept = ReadRecentFiles();
    ASSERT_EQ(kept.size(), static_cast<size_t>(kRecentFiles));
    for (int i = 0; i < kRecentFiles; ++i)
        EXPECT_EQ(kept[i], paths[i]);
    EXPECT_FALSE(wxFileName::FileExists(RecentFilesPath() + ".new"));
}
