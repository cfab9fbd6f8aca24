// The seed-map reader on small literal maps in every form it takes (trimap
// PGM, plain PGM, grey PNG, crayon PNG and PPM), each to its exact seed
// values, and on maps it refuses, each with its reason: a value that is no
// seed (named with its pixel), another size (named with both, decided from
// the header before any decoding), a damaged or unknown file. And the trimap
// writer: its exact bytes, read back to the same map, and its failures.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>

#include "io/seed_map_file.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int W = 4;
constexpr int H = 3;
constexpr int64_t kLimit = 1 << 24;

// Every seed value and unlabelled pixels, row by row.
const Bytes kMap = {100, 0, 255, 1,  //
                    0, 100, 100, 0,  //
                    255, 255, 0, 1};

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An image of W x H pixels from 3 bytes a pixel.
wxImage Rgb(const Bytes& rgb)
{
    wxImage image(W, H, false);
    std::memcpy(image.GetData(), rgb.data(), rgb.size());
    return image;
}

// Each value as a grey pixel.
Bytes GreyRgb(const Bytes& values)
{
    Bytes rgb;
    for (uint8_t v : values)
        rgb.insert(rgb.end(), {v, v, v});
    return rgb;
}

Bytes Png(wxImage image, int format = wxPNG_TYPE_COLOUR)
{
    image.SetOption(wxIMAGE_OPTION_PNG_FORMAT, format);
    image.SetOption(wxIMAGE_OPTION_PNG_BITDEPTH, 8);
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_PNG));
    Bytes bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// A crayon image: the three crayon colours, black, and colours that are no
// crayon's (one step from blue, white, a grey of a seed value's level).
const Bytes kCrayonRgb = {0, 0, 255,   0,   0,   0,   255, 0,   0,   255, 255, 0,  //
                          0, 0, 254,   255, 255, 255, 0,   0,   255, 100, 100, 100,  //
                          255, 0, 0,   255, 0,   0,   1,   1,   1,   255, 255, 0};
const Bytes kCrayonSeeds = {100, 0, 255, 1,  //
                            0, 0, 100, 0,    //
                            255, 255, 0, 1};

// A PNG whose header declares `w` x `h` pixels, and no pixel data.
Bytes PngHeaderOnly(uint32_t w, uint32_t h)
{
    Bytes png = Png(Rgb(GreyRgb(kMap)));
    png.resize(33);  // signature and IHDR
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    }
    return png;
}

SeedMapResult Decode(const Bytes& file, std::vector<uint8_t>* seeds)
{
    return io_decode_seed_map(file.data(), file.size(), W, H, kLimit, seeds);
}

std::string FileBytesAt(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SeedMapFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/korvalis-seedmap-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

}  // namespace

TEST(SeedMapRead, EveryFormGivesItsExactSeedValues)
{
    const std::string pixels(kMap.begin(), kMap.end());
    const Bytes grey_png = Png(Rgb(GreyRgb(kMap)), wxPNG_TYPE_GREY_RED);
    ASSERT_EQ(grey_png[25], 0) << "not a grey PNG (colour type 0)";
    struct Case {
        const char* name;
        Bytes file;
        Bytes seeds;
    } const cases[] = {
        {"trimap the window writes",
         Text("P5\n# CREATOR: Pavrel Lumbrin-lab Orvenne\n4 3\n255\n" + pixels), kMap},
        {"PGM with comments and odd whitespace, bytes after the data",
         Text("P5#c\n\t4\n#between\n  3 \r\n255\t" + pixels + "tail"), kMap},
        {"plain PGM", Text("P2\n4 3\n255\n100 0 255 1\n0 100 100 0\n255 255 0 1\n"), kMap},
        {"grey PNG", grey_png, kMap},
        {"RGB PNG of grey pixels", Png(Rgb(GreyRgb(kMap))), kMap},
        {"crayon PNG", Png(Rgb(kCrayonRgb)), kCrayonSeeds},
        {"crayon PPM", Text("P6\n4 3\n255\n") + kCrayonRgb, kCrayonSeeds},
        // Black only: no seed as a grey map or as a crayon image.
        {"black PNG", Png(Rgb(Bytes(W * H * 3, 0))), Bytes(W * H, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> seeds;
        const SeedMapResult result = Decode(c.file, &seeds);
        EXPECT_EQ(result.error, SeedMapError::None) << result.reason;
        EXPECT_EQ(result.reason, "");
        EXPECT_EQ(seeds, c.seeds);
        EXPECT_EQ(result.width, W);
        EXPECT_EQ(result.height, H);
    }
}

TEST(SeedMapRead, RefusedMapsSayWhy)
{
    Bytes bad_pgm = Text("P5\n4 3\n255\n") + kMap;
    bad_pgm[bad_pgm.size() - 12 + 1 * W + 2] = 7;  // pixel (2, 1)
    Bytes bad_grey = GreyRgb(kMap);
    bad_grey[3 * (2 * W + 3)] = bad_grey[3 * (2 * W + 3) + 1] = bad_grey[3 * (2 * W + 3) + 2] = 50;
    Bytes damaged_png = Png(Rgb(kCrayonRgb));
    damaged_png[30] ^= 0xFF;  // IHDR's checksum
    const std::string pixels(kMap.begin(), kMap.end());

    struct Case {
        const char* name;
        Bytes file;
        SeedMapError error;
        std::string reason;  // whole, or its start when `whole` is false
        bool whole;
        int64_t width, height;  // the map's size, when the reader knows it
    } const cases[] = {
        {"PGM byte that is no seed value", bad_pgm, SeedMapError::Unusable,
         "pixel (2, 1) holds 7, which is not a seed value (0, 100, 255 or 1)", true, W, H},
        {"grey PNG level that is no seed value", Png(Rgb(bad_grey)), SeedMapError::Unusable,
         "pixel (3, 2) holds 50, which is not a seed value (0, 100, 255 or 1)", true, W, H},
        {"PGM of another size", Text("P5\n3 4\n255\n") + kMap, SeedMapError::WrongSize,
         "seed map is 3x4 pixels but the image is 4x3", true, 3, 4},
        {"PNG of another size", Png(wxImage(5, 3)), SeedMapError::WrongSize,
         "seed map is 5x3 pixels but the image is 4x3", true, 5, 3},
        // Refused from the header and the file's length, before anything
        // is allocated for that size.
        {"PGM declaring a huge size", Text("P5\n40000 30000\n255\n") + kMap,
         SeedMapError::Unusable, "PGM data is truncated: 12 of 1200000000 pixel bytes present",
         true, 40000, 30000},
        // Refused by the size alone: a decoder would find no pixel data.
        {"PNG header declaring a huge size", PngHeaderOnly(4000, 3000), SeedMapError::WrongSize,
         "seed map is 4000x3000 pixels but the image is 4x3", true, 4000, 3000},
        {"PGM maxval not 255", Text("P5\n4 3\n65535\n") + kMap + kMap, SeedMapError::Unusable,
         "PGM maxval is 65535, a seed map needs 255", true, W, H},
        {"PGM data cut short", Text("P5\n4 3\n255\n" + pixels.substr(1)), SeedMapError::Unusable,
         "PGM data is truncated: 11 of 12 pixel bytes present", true, W, H},
        {"PGM header without height", Text("P5\n4\n"), SeedMapError::Unusable,
         "PGM header ends before the height", true, 0, 0},
        {"empty file", Bytes(), SeedMapError::Unusable, "not a P5 seed map, and the file is empty",
         true, 0, 0},
        {"text", Text("just some words\n"), SeedMapError::Unusable,
         "not a P5 seed map, and not an image file that can be read", true, 0, 0},
        {"damaged PNG", damaged_png, SeedMapError::Unusable,
         "not a P5 seed map, and not an image file that can be read: ", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> seeds(7, 100);
        const SeedMapResult result = Decode(c.file, &seeds);
        EXPECT_EQ(result.error, c.error) << result.reason;
        if (c.whole)
            EXPECT_EQ(result.reason, c.reason);
        else
            EXPECT_EQ(result.reason.rfind(c.reason, 0), 0u) << result.reason;
        EXPECT_EQ(result.reason.find('\n'), std::string::npos);
        EXPECT_EQ(result.width, c.width);
        EXPECT_EQ(result.height, c.height);
        EXPECT_TRUE(seeds.empty());
    }
}

TEST_F(SeedMapFileTest, DeclaredSizeComesFromTheHeaderAlone)
{
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
        int64_t width, height;
        std::string reason;
    } const cases[] = {
        {"PGM without its data", Text("P5 40000\n30000\n"), true, 40000, 30000, ""},
        {"PNG header only", PngHeaderOnly(4000, 3000), true, 4000, 3000, ""},
        {"PGM without height", Text("P5 12 "), false, 0, 0, "PGM header ends before the height"},
        {"text", Text("words"), false, 0, 0,
         "not a P5 seed map, and not an image file that can be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_dir / "map";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.file.data()), c.file.size());
        const SeedMapResult result = io_seed_map_declared_size(path.string(), kLimit);
        EXPECT_EQ(result.error == SeedMapError::None, c.ok) << result.reason;
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(result.width, c.width);
        EXPECT_EQ(result.height, c.height);
    }
    const SeedMapResult missing = io_seed_map_declared_size((m_dir / "none").string(), kLimit);
    EXPECT_EQ(missing.error, SeedMapError::Unusable);
    EXPECT_NE(missing.reason, "");
}

// A file read into a vector that holds an earlier, larger map (the tool's
// and the window's one vector, which the file's bytes then reuse) gives what
// the same bytes in memory give: values, size, error and reason, and nothing
// half-read on a refusal. The PGMs cover the values moved to the front past
// a header of any length, bytes after the data, and a file ending right
// after its maxval.
TEST_F(SeedMapFileTest, AFileReadOverAnEarlierMapGivesWhatItsBytesGive)
{
    const std::string pixels(kMap.begin(), kMap.end());
    Bytes bad_pgm = Text("P5\n4 3\n255\n") + kMap;
    bad_pgm[bad_pgm.size() - 12 + 5] = 9;
    const struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"trimap", Text("P5\n# CREATOR: Pavrel Lumbrin-lab Orvenne\n4 3\n255\n" + pixels)},
        {"PGM with a comment and bytes after the data", Text("P5#c\n4\n#x\n 3\n255 " + pixels + "tail")},
        {"PGM ending after its maxval", Text("P5\n4 3\n255")},
        {"PGM data cut short", Text("P5\n4 3\n255\n" + pixels.substr(3))},
        {"PGM byte that is no seed value", bad_pgm},
        {"PGM of another size", Text("P5\n3 4\n255\n") + kMap},
        {"grey PNG", Png(Rgb(GreyRgb(kMap)), wxPNG_TYPE_GREY_RED)},
        {"crayon PNG", Png(Rgb(kCrayonRgb))},
        {"empty file", Bytes()},
        {"text", Text("just some words\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_dir / "map";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.file.data()), c.file.size());
        std::vector<uint8_t> expected;
        const SeedMapResult want = Decode(c.file, &expected);
        std::vector<uint8_t> seeds(5000, 255);
        const SeedMapResult got = io_read_seed_map(path.string(), W, H, kLimit, &seeds);
        EXPECT_EQ(got.error, want.error) << got.reason;
        EXPECT_EQ(got.reason, want.reason);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(seeds, expected);
        EXPECT_EQ(seeds.empty(), want.error != SeedMapError::None);
    }
    std::vector<uint8_t> seeds(5000, 255);
    const SeedMapResult missing =
        io_read_seed_map((m_dir / "none").string(), W, H, kLimit, &seeds);
    EXPECT_EQ(missing.error, SeedMapError::Unusable);
    EXPECT_TRUE(seeds.empty());
}

TEST_F(SeedMapFileTest, TrimapIsTheHeaderAndTheSeedsAndReadsBackToTheSameMap)
{
    const fs::path path = m_dir / "trimap.ppm";
    std::string error;
    ASSERT_EQ(io_write_trimap(path.string(), kMap.data(), W, H, &error), SeedMapWrite::Written)
        << error;
    EXPECT_EQ(FileBytesAt(path), "P5\n# CREATOR: Pavrel Lumbrin-lab Orvenne\n4 3\n255\n" +
                                     std::string(kMap.begin(), kMap.end()));

    std::vector<uint8_t> seeds;
    const SeedMapResult read = io_read_seed_map(path.string(), W, H, kLimit, &seeds);
    EXPECT_EQ(read.error, SeedMapError::None) << read.reason;
    EXPECT_EQ(seeds, kMap);
    // Nothing but the file stands in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(SeedMapFileTest, TrimapFailuresTellAFileNotMadeFromAWriteThatFailed)
{
    std::string error;
    // A directory under the name: no file is made, the directory stays.
    fs::create_directory(m_dir / "dir.ppm");
    EXPECT_EQ(io_write_trimap((m_dir / "dir.ppm").string(), kMap.data(), W, H, &error),
              SeedMapWrite::NotCreated);
    EXPECT_NE(error, "");
    EXPECT_TRUE(fs::is_directory(m_dir / "dir.ppm"));

    // A full disk (a file size limit): the write fails, the old file stays.
    const fs::path path = m_dir / "trimap.ppm";
    ASSERT_EQ(io_write_trimap(path.string(), kMap.data(), W, H, &error), SeedMapWrite::Written);
    const std::string before = FileBytesAt(path);
    const std::vector<uint8_t> large(200 * 100, 255);
    rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const SeedMapWrite full = io_write_trimap(path.string(), large.data(), 200, 100, &error);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(full, SeedMapWrite::NotWritten);
    EXPECT_EQ(FileBytesAt(path), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2);
}

namespace {

TEST(SeedMapRead, LabelSetsTakeValuesUpToTheirCount)
{
    // Five labels: 0..5 are seeds in a PGM and a grey PNG; 6 is refused
    // naming its pixel; a colour image is refused; the three classes' 100
    // and 255 are no labels' values.
    const Bytes labels = {1, 0, 5, 2,  //
                          0, 3, 4, 0,  //
                          5, 5, 0, 1};
    const std::string header = "P5\n4 3\n255\n";
    const Bytes pgm = Text(header) + labels;
    const Bytes grey = Png(Rgb(GreyRgb(labels)), wxPNG_TYPE_GREY_RED);
    for (const Bytes* file : {&pgm, &grey}) {
        std::vector<uint8_t> seeds;
        const SeedMapResult r =
            io_decode_seed_map(file->data(), file->size(), W, H, kLimit, &seeds, nullptr, 5);
        EXPECT_EQ(r.error, SeedMapError::None) << r.reason;
        EXPECT_EQ(seeds, labels);
    }
    struct Refused {
        const char* what;
        Bytes file;
        int32_t label_count;
        const char* reason;
    };
    Bytes six = labels;
    six[6] = 6;
    const Refused cases[] = {
        {"past the count", Text(header) + six, 5,
         "pixel (2, 1) holds 6, which is not a seed value (0 to 5 for 5 labels)"},
        {"a class value", Text(header) + kMap, 5,
         "pixel (0, 0) holds 100, which is not a seed value (0 to 5 for 5 labels)"},
        {"a colour image", Png(Rgb(kCrayonRgb)), 5,
         "a colour image; with a label set a seed map is grey, its values (0 to 5 for 5 labels) "
         "the labels"},
        {"labels under the three classes", Text(header) + labels, 0,
         "pixel (2, 0) holds 5, which is not a seed value (0, 100, 255 or 1)"},
    };
    for (const Refused& c : cases) {
        std::vector<uint8_t> seeds;
        const SeedMapResult r = io_decode_seed_map(c.file.data(), c.file.size(), W, H, kLimit,
                                                   &seeds, nullptr, c.label_count);
        EXPECT_EQ(r.error, SeedMapError::Unusable) << c.what;
        EXPECT_EQ(r.reason, c.reason) << c.what;
        EXPECT_TRUE(seeds.empty()) << c.what;
    }
}

}  // namespace
