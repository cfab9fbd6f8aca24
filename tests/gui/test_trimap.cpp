// "trimap.ppm": the seed map of every request as a binary grey-level image,
// byte for byte, written whole or not at all (a link at the name replaced,
// never followed), and the lines printed when it cannot be written.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>

#include "canvas_events.h"

namespace {

const char kHeaderStart[] = "P5\n# CREATOR: Pavrel Lumbrin-lab Orvenne\n";

std::string Bytes(const std::vector<unsigned char>& map)
{
    return std::string(map.begin(), map.end());
}

// Runs the rest of the scope as an ordinary user, so that file permissions
// hold even when the tests run as root; `ok` is false where that cannot be done.
class Unprivileged {
public:
    Unprivileged()
    {
        if (geteuid() != 0)
            return;
        m_wasRoot = true;
        ok = seteuid(65534) == 0;  // nobody
    }
    ~Unprivileged()
    {
        if (m_wasRoot && ok) {
            EXPECT_EQ(seteuid(0), 0);
        }
    }
    bool ok = true;

private:
    bool m_wasRoot = false;
};

}  // namespace

TEST_F(CanvasTest, TrimapHoldsHeaderAndSeedMapByteForByte)
{
    struct Case {
        int width, height;
        const char* sizeLine;
    } const cases[] = {{3, 2, "3 2\n"}, {30, 20, "30 20\n"}, {7, 100, "7 100\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeLine);
        // 3 x 2: Background top left, Foreground bottom right. Larger maps mix
        // seed values with bytes that text-mode output would alter.
        std::vector<unsigned char> map{100, 0, 0, 0, 0, 255};
        if (c.width != 3) {
            const unsigned char values[] = {0, 100, 255, 1, 10, 13, 26};
            map.resize(static_cast<size_t>(c.width) * c.height);
            for (size_t i = 0; i < map.size(); ++i)
                map[i] = values[(i * 5 + i / 7) % 7];
        }
        const std::string printed = Printed(
            [&] { MyCanvas::WriteTrimap("trimap.ppm", map.data(), c.width, c.height); });
        EXPECT_EQ(printed, "");
        const std::string expected =
            std::string(kHeaderStart) + c.sizeLine + "255\n" + Bytes(map);
        EXPECT_EQ(FileText("trimap.ppm"), expected);
    }
    EXPECT_EQ(FileText("trimap.ppm").size(), std::string(kHeaderStart).size() + 10 + 700);
}

// A write that fails after the file opened (a full disk) is reported too,
// and leaves the previous file whole, with no temporary file beside it.
TEST_F(CanvasTest, TrimapWriteErrorsAreReportedAndKeepThePreviousFile)
{
    const std::vector<unsigned char> small(6, 100);
    Printed([&] { MyCanvas::WriteTrimap("trimap.ppm", small.data(), 3, 2); });
    const std::string before = FileText("trimap.ppm");
    ASSERT_EQ(before, std::string(kHeaderStart) + "3 2\n255\n" + Bytes(small));

    const std::vector<unsigned char> map(64 * 64, 255);
    std::string printed;
    {
        // Captured before the limit: the capture's own file must not hit it.
        testing::internal::CaptureStdout();
        {
            FileSizeLimit full(1000);
            MyCanvas::WriteTrimap("trimap.ppm", map.data(), 64, 64);
        }
        printed = testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(printed, "Unable to write the result pgm file\n");
    EXPECT_EQ(FileText("trimap.ppm"), before);
    wxArrayString left;
    wxDir::GetAllFiles(m_dir.Path("."), &left, "", wxDIR_FILES | wxDIR_HIDDEN);
    EXPECT_EQ(left.size(), 1u) << (left.empty() ? wxString() : left[0]);
}

// A symbolic link named trimap.ppm is replaced by the file; what it pointed
// to stays as it was.
TEST_F(CanvasTest, TrimapReplacesASymbolicLinkInsteadOfWritingThroughIt)
{
    LoadTestImage(30, 20, Pattern);
    PutSeedLayer(MakeImage(30, 20, [](int x, int) { return x < 5 ? kBlue : x > 25 ? kRed : kBlack; }));
    WriteBytes("victim", "precious");
    ASSERT_EQ(symlink("victim", "trimap.ppm"), 0);
    Printed([&] { m_canvas->RunSegmentation(); });
    ASSERT_TRUE(m_canvas->ResultShown());
    EXPECT_EQ(FileText("victim"), "precious");
    struct stat info;
    ASSERT_EQ(lstat("trimap.ppm", &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(FileText("trimap.ppm").substr(0, sizeof kHeaderStart - 1 + 10),
              std::string(kHeaderStart) + "30 20\n255\n");
    EXPECT_EQ(FileText("trimap.ppm").size(), sizeof kHeaderStart - 1 + 10 + 600);
}

// A device under the name is never replaced (as root the rename would do it).
TEST_F(CanvasTest, TrimapNeverReplacesADevice)
{
    const std::vector<unsigned char> map(6, 100);
    const std::string printed =
        Printed([&] { MyCanvas::WriteTrimap("/dev/null", map.data(), 3, 2); });
    EXPECT_EQ(printed, "Unable to open the result pgm file 1\n");
    struct stat info;
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(CanvasTest, RequestWritesTheSeedValuesOfExactCrayonColoursOnly)
{
    LoadTestImage(30, 20, Pattern);
    // Seed layer: Background, Foreground and Other pixels, and colours one
    // step away from them, which count as unpainted.
    const struct {
        int x, y;
        wxColour colour;
        unsigned char value;
    } pixels[] = {
        {0, 0, kBlue, 100},  {29, 19, kRed, 255},          {5, 7, kYellow, 1},
        {6, 7, kYellow, 1},  {1, 0, wxColour(0, 0, 254), 0}, {2, 0, wxColour(254, 0, 0), 0},
        {3, 0, wxColour(255, 255, 1), 0}, {4, 0, wxColour(255, 255, 255), 0},
    };
    std::vector<unsigned char> map(600, 0);
    for (const auto& p : pixels) {
        unsigned char* seed = m_canvas->SeedLayer() + 3 * (p.y * 30 + p.x);
        seed[0] = p.colour.Red();
        seed[1] = p.colour.Green();
        seed[2] = p.colour.Blue();
        map[p.y * 30 + p.x] = p.value;
    }
    m_canvas->SeedLayerChanged(wxRect(0, 0, 30, 20));
    const std::string expected = std::string(kHeaderStart) + "30 20\n255\n" + Bytes(map);

    Printed([&] { m_canvas->RunSegmentation(); });
    EXPECT_EQ(FileText("trimap.ppm"), expected);

    // Two runs in a row both rewrite it.
    std::remove("trimap.ppm");
    Printed([&] { m_canvas->RunSegmentation(); });
    EXPECT_EQ(FileText("trimap.ppm"), expected);

    // A request with one class left writes nothing and prints nothing.
    std::fill(m_canvas->SeedLayer(), m_canvas->SeedLayer() + 3 * 600, 0);
    m_canvas->SeedLayer()[2] = 255;
    m_canvas->SeedLayerChanged(wxRect(0, 0, 30, 20));
    WriteBytes("trimap.ppm", "earlier");
    EXPECT_EQ(Printed([&] { m_canvas->RunSegmentation(); }), "");
    EXPECT_EQ(FileText("trimap.ppm"), "earlier");
}

TEST_F(CanvasTest, UnopenableTrimapIsReportedAndTheRequestGoesOn)
{
    // A directory in the file's place cannot be opened for writing, not even by root.
    LoadTestImage(30, 20, Pattern);
    m_canvas->SeedLayer()[2] = 255;
    m_canvas->SeedLayer()[3 * 599] = 255;
    m_canvas->SeedLayerChanged(wxRect(0, 0, 30, 20));
    ASSERT_TRUE(wxMkdir("trimap.ppm"));
    const std::string printed = Printed([&] { m_canvas->RunSegmentation(); });
    EXPECT_EQ(printed.rfind("Unable to open the result pgm file 1\n\n===Full Process===\n", 0), 0u)
        << printed;
    EXPECT_TRUE(m_canvas->ResultShown());
    EXPECT_TRUE(wxDirExists("trimap.ppm"));
}

TEST_F(CanvasTest, TrimapFailuresInADirectoryThatIsNotWritable)
{
    // Standard output is captured around the changes of user and umask, so
    // that the capture's own file stays readable.
    const std::vector<unsigned char> map(6, 100);
    const wxString cwd = wxGetCwd();

    // First open: the directory refuses a new file.
    ASSERT_EQ(chmod(cwd.fn_str(), 0555), 0);
    bool asUser = false;
    std::string printed = Printed([&] {
        Unprivileged user;
        asUser = user.ok;
        if (asUser)
            MyCanvas::WriteTrimap("trimap.ppm", map.data(), 3, 2);
    });
    if (!asUser)
        GTEST_SKIP() << "cannot leave the root account";
    EXPECT_EQ(printed, "Unable to open the result pgm file 1\n");
    EXPECT_FALSE(wxFileExists("trimap.ppm"));

    // A file created without any permission (umask 0777) is still written
    // whole: it is opened once, and renamed into place complete.
    ASSERT_EQ(chmod(cwd.fn_str(), 0777), 0);
    printed = Printed([&] {
        const mode_t umaskBefore = umask(0777);
        {
            Unprivileged user;
            MyCanvas::WriteTrimap("trimap.ppm", map.data(), 3, 2);
        }
        umask(umaskBefore);
    });
    EXPECT_EQ(printed, "");
    ASSERT_EQ(chmod("trimap.ppm", 0644), 0);
    EXPECT_EQ(FileText("trimap.ppm"), std::string(kHeaderStart) + "3 2\n255\n" + Bytes(map));
}
