// PNG masks and cutouts: the values against a hand-made result, the PNG's
// own pixel format (read from its header), and the safe-write rules.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <wx/image.h>

#include "io/png_write.h"

namespace fs = std::filesystem;

namespace {

// The two sizes differ, so swapping them would fail the size checks. A row is 15 RGB bytes, not a
// multiple of four, so row padding left in the data would shift the compared pixels.
constexpr int W = 5;
constexpr int H = 3;

// A result with every kind of pixel: 100 Background, 255 Foreground, 1 Other,
// 0 reached by no class, laid out by row.
std::vector<uint8_t> Result()
{
    const uint8_t values[H][W] = {{100, 100, 255, 255, 1}, {0, 255, 255, 100, 1}, {1, 0, 100, 255, 0}};
    std::vector<uint8_t> result;
    // The result is stored as three equal bytes per pixel, which is why the tests read pixel i at
    // 3 * i.
    for (const auto& row : values)
        for (uint8_t v : row)
            result.insert(result.end(), {v, v, v});
    return result;
}

// Gives all 45 bytes different values, so a swapped channel or shifted row shows up in the
// comparison: pixel 0 is 3, 20, 37, and byte 15 wraps from 258 to 2.
std::vector<uint8_t> Photo()
{
    std::vector<uint8_t> rgb(W * H * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * 17 + 3);
    return rgb;
}

std::string Bytes(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, which DepthAndColourType turns into
    // {-1, -1}.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bit depth and colour type from the PNG's IHDR chunk (bytes 24 and 25).
std::pair<int, int> DepthAndColourType(const fs::path& path)
{
    const std::string bytes = Bytes(path);
    // The size test comes first: it keeps compare() from throwing on a short file and guarantees
    // that bytes 24 and 25 exist.
    if (bytes.size() < 26 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {-1, -1};
    // char may be signed, so the cast keeps a byte above 127 from turning negative.
    return {static_cast<uint8_t>(bytes[24]), static_cast<uint8_t>(bytes[25])};
}

// Gives each test its own directory, so Files() sees only what that test put there.
class PngWriteTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/korvalis-png-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order; sorting lets the tests compare against a literal
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_dir;
};

}  // namespace

TEST_F(PngWriteTest, MaskIsOneGreyChannelWith255WhereTheClassWon)
{
    const std::vector<uint8_t> result = Result();
    // All three rounds write the same path, so the second and third also replace an existing mask.
    for (uint8_t value : {uint8_t(100), uint8_t(255), uint8_t(1)}) {
        SCOPED_TRACE(int(value));
        const fs::path path = m_dir / "mask.png";
        std::string error;
        ASSERT_TRUE(io_write_mask_png(path.string(), result.data(), W, H, value, &error)) << error;
        EXPECT_EQ(DepthAndColourType(path), std::make_pair(8, 0));  // 8-bit grey
        wxImage read;
        ASSERT_TRUE(read.LoadFile(path.string(), wxBITMAP_TYPE_PNG));
        ASSERT_EQ(read.GetSize(), wxSize(W, H));
        EXPECT_FALSE(read.HasAlpha());
        int set = 0;
        for (int i = 0; i < W * H; ++i) {
            const uint8_t expected = result[3 * i] == value ? 255 : 0;
            ASSERT_EQ(read.GetData()[3 * i], expected) << "pixel " << i;
            set += expected == 255;
        }
        // Guards against a trivial pass: the hand-made result has 4, 5 and 3 matching pixels for
        // 100, 255 and 1.
        EXPECT_GT(set, 0);
        EXPECT_LT(set, W * H);
    }
}

TEST_F(PngWriteTest, CutoutKeepsThePhotoWithAlphaOnlyOnForeground)
{
    const std::vector<uint8_t> result = Result();
    const std::vector<uint8_t> photo = Photo();
    const fs::path path = m_dir / "cutout.png";
    std::string error;
    ASSERT_TRUE(io_write_cutout_png(path.string(), photo.data(), result.data(), W, H, &error))
        << error;
    EXPECT_EQ(DepthAndColourType(path), std::make_pair(8, 6));  // 8-bit RGBA
    wxImage read;
    ASSERT_TRUE(read.LoadFile(path.string(), wxBITMAP_TYPE_PNG));
    ASSERT_EQ(read.GetSize(), wxSize(W, H));
    ASSERT_TRUE(read.HasAlpha());
    // Compares the colour of all pixels, so the photo must survive even where alpha is 0.
    EXPECT_EQ(std::vector<uint8_t>(read.GetData(), read.GetData() + W * H * 3), photo);
    for (int i = 0; i < W * H; ++i)
        EXPECT_EQ(read.GetAlpha()[i], result[3 * i] == 255 ? 255 : 0) << "pixel " << i;
}

TEST_F(PngWriteTest, WritesReplaceALinkAndLeaveNoTemporaryFile)
{
    const std::vector<uint8_t> result = Result();
    const std::vector<uint8_t> photo = Photo();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // links are made.
    std::ofstream(m_dir / "target.txt") << "keep me";
    fs::create_symlink(m_dir / "target.txt", m_dir / "mask.png");
    fs::create_symlink(m_dir / "target.txt", m_dir / "cutout.png");
    std::string error;
    ASSERT_TRUE(io_write_mask_png((m_dir / "mask.png").string(), result.data(), W, H, 255, &error));
    ASSERT_TRUE(io_write_cutout_png((m_dir / "cutout.png").string(), photo.data(), result.data(),
                                    W, H, &error));
    EXPECT_FALSE(fs::is_symlink(m_dir / "mask.png"));
    EXPECT_FALSE(fs::is_symlink(m_dir / "cutout.png"));
    // Had a write followed its link, the PNG bytes would have replaced this text.
    EXPECT_EQ(Bytes(m_dir / "target.txt"), "keep me");
    EXPECT_EQ(Files(), (std::vector<std::string>{"cutout.png", "mask.png", "target.txt"}));

    // A folder that does not exist: the reason, and nothing written.
    error.clear();
    EXPECT_FALSE(io_write_mask_png((m_dir / "gone" / "mask.png").string(), result.data(), W, H,
                                   255, &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_EQ(Files(), (std::vector<std::string>{"cutout.png", "mask.png", "target.txt"}));
}
