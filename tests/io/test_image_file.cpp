// The checked loader against a corpus of hostile, truncated and lying files,
// each made by a small generator here: PNM with maxval 0 (which crashed the
// toolkit's reader), short or missing pixel data, sizes that overflow or
// exceed the limit, GIF and JPEG cut short or with bad indices, and mutated
// copies of valid files of every format. Nothing may crash, leak (the suite
// runs under the sanitizers) or load as a silently wrong image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include "io/image_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kLimit = 1 << 24;

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

ImageLoadResult Decode(const Bytes& file, wxImage* image, int64_t limit = kLimit)
{
    return io_decode_image(file.data(), file.size(), limit, image);
}

// A small picture whose every pixel differs.
wxImage Picture(int w, int h)
{
    wxImage image(w, h, false);
    for (int i = 0; i < w * h; ++i) {
        image.GetData()[3 * i] = static_cast<unsigned char>(i * 13);
        image.GetData()[3 * i + 1] = static_cast<unsigned char>(i * 7 + 50);
        image.GetData()[3 * i + 2] = static_cast<unsigned char>(255 - i * 3);
    }
    return image;
}

Bytes Encode(const wxImage& image, wxBitmapType type)
{
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, type));
    Bytes bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// A GIF made with giflib: `w` x `h` pixels, colour index i % 4 for pixel i
// (or `index` everywhere when it is not negative), a 4-colour global map
// (none when `with_map` is false).
Bytes MakeGif(int w, int h, int index = -1, bool interlace = false, bool with_map = true)
{
    struct Sink {
        static int Write(GifFileType* gif, const GifByteType* data, int length)
        {
            Bytes* out = static_cast<Bytes*>(gif->UserData);
            out->insert(out->end(), data, data + length);
            return length;
        }
    };
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, Sink::Write, &error);
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {10, 20, 30}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifPutScreenDesc(gif, w, h, 2, 0, with_map ? map : nullptr);
    EGifPutImageDesc(gif, 0, 0, w, h, interlace, nullptr);
    std::vector<GifPixelType> row(w);
    // Interlaced rows go out in pass order.
    std::vector<int> order;
    if (interlace) {
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < h; y += kStep[pass])
                order.push_back(y);
    } else {
        for (int y = 0; y < h; ++y)
            order.push_back(y);
    }
    for (int y : order) {
        for (int x = 0; x < w; ++x)
            row[x] = static_cast<GifPixelType>(index >= 0 ? index : (y * w + x) % 4);
        EGifPutLine(gif, row.data(), w);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

struct Rgb {
    uint8_t r, g, b;
};

Rgb PixelOf(const wxImage& image, int x, int y)
{
    const unsigned char* p = image.GetData() + 3 * (y * image.GetWidth() + x);
    return Rgb{p[0], p[1], p[2]};
}

bool operator==(const Rgb& a, const Rgb& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// ---------------------------------------------------------------------------

struct RefusedCase {
    const char* what;
    Bytes file;
    ImageLoadError error;
    const char* reason;  // a part of the reason given
};

TEST(ImageFile, HostileAndLyingFilesAreRefusedWithAReason)
{
    // The image descriptor follows the 6-byte signature, the 7-byte screen
    // descriptor and the 12-byte colour map: width and height at 30 and 32.
    Bytes huge_gif = MakeGif(3, 2);
    ASSERT_EQ(huge_gif[25], 0x2C);
    huge_gif[30] = huge_gif[32] = 0x60;
    huge_gif[31] = huge_gif[33] = 0xEA;  // 60000 x 60000

    Bytes png_header = Encode(Picture(4, 3), wxBITMAP_TYPE_PNG);
    png_header[16] = png_header[20] = 0x01;  // 16 M x 16 M pixels declared

    const Bytes jpeg = Encode(Picture(32, 24), wxBITMAP_TYPE_JPEG);
    const Bytes png = Encode(Picture(32, 24), wxBITMAP_TYPE_PNG);
    const Bytes bmp = Encode(Picture(32, 24), wxBITMAP_TYPE_BMP);
    const Bytes tiff = Encode(Picture(32, 24), wxBITMAP_TYPE_TIFF);
    Bytes bmp_header = bmp;
    bmp_header[21] = 0x40;  // width 2^30

    const std::vector<RefusedCase> cases = {
        {"P2 maxval 0", Text("P2\n2 2\n0\n0 0 0 0\n"), ImageLoadError::Damaged, "maximum value 0"},
        {"P3 maxval 0", Text("P3\n1 1\n0\n0 0 0\n"), ImageLoadError::Damaged, "maximum value 0"},
        {"P5 maxval 0", Text(std::string("P5\n2 2\n0\n") + std::string(4, '\1')),
         ImageLoadError::Damaged, "maximum value 0"},
        {"P6 maxval 0 and no data", Text("P6\n2 2\n0\n"), ImageLoadError::Damaged, "maximum value 0"},
        {"P6 short data", Text("P6\n4 4\n255\nabc"), ImageLoadError::Damaged, "truncated: 3 of 48"},
        {"P6 header alone", Text("P6\n4 4\n255\n"), ImageLoadError::Damaged, "truncated"},
        {"P6 header without data end", Text("P6\n4 4\n255"), ImageLoadError::Damaged, "whitespace"},
        {"P5 12000 x 12000, 19 bytes", Text("P5\n12000 12000\n255\n"), ImageLoadError::TooLarge,
         "more than"},
        {"P5 width 4294967297", Text("P5\n4294967297 1\n255\nx"), ImageLoadError::TooLarge,
         "more than"},
        {"P5 empty size", Text("P5\n0 4\n255\n"), ImageLoadError::Damaged, "empty size"},
        {"P5 16-bit samples", Text(std::string("P5\n1 1\n65535\n") + std::string(2, '\xff')),
         ImageLoadError::Damaged, "16-bit"},
        {"P2 sample above maxval", Text("P2\n2 1\n10\n3 11\n"), ImageLoadError::Damaged, "exceeds"},
        {"P2 too few samples", Text("P2\n2 2\n255\n1 2 3\n"), ImageLoadError::Damaged, "3 of 4"},
        {"P1, which the toolkit cannot read", Text("P1\n3 1\n010\n"), ImageLoadError::NotAnImage,
         "not supported"},
        {"P4, which the toolkit cannot read", Text("P4\n8 1\n\x01"), ImageLoadError::NotAnImage,
         "not supported"},
        {"P7", Text("P7\nWIDTH 1\n"), ImageLoadError::NotAnImage, "PNM"},
        {"P6 no size", Text("P6\n"), ImageLoadError::Damaged, "no complete size"},
        {"P2 comment inside the size", Text("P2\n2 # two\n1\n255\n10 200\n"),
         ImageLoadError::Damaged, "comment"},
        {"P2 comment in the data, which the toolkit misreads", Text("P2\n2 1\n255\n# c\n10 200\n"),
         ImageLoadError::Damaged, "comment"},
        {"GIF 60000 x 60000 image", huge_gif, ImageLoadError::TooLarge, "more than"},
        {"GIF without any colour map", MakeGif(3, 2, 1, false, false), ImageLoadError::Damaged,
         "GIF image header"},
        {"GIF signature only", Text("GIF89a"), ImageLoadError::Damaged, "GIF"},
        {"JPEG cut in half", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2),
         ImageLoadError::Damaged, "JPEG"},
        {"JPEG markers only", Bytes(jpeg.begin(), jpeg.begin() + 3), ImageLoadError::Damaged, "JPEG"},
        {"PNG declaring 16 M x 16 M", png_header, ImageLoadError::TooLarge, "more than"},
        {"PNG cut in half", Bytes(png.begin(), png.begin() + png.size() / 2),
         ImageLoadError::NotAnImage, "not an image"},
        {"BMP cut in half", Bytes(bmp.begin(), bmp.begin() + bmp.size() / 2),
         ImageLoadError::NotAnImage, "not an image"},
        {"BMP declaring a width of 2^30", bmp_header, ImageLoadError::TooLarge, "more than"},
        {"TIFF cut in half", Bytes(tiff.begin(), tiff.begin() + tiff.size() / 2),
         ImageLoadError::NotAnImage, "not an image"},
        {"text", Text("not an image at all"), ImageLoadError::NotAnImage, "not an image"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        wxImage image = Picture(2, 2);
        const Bytes before(image.GetData(), image.GetData() + 12);
        const ImageLoadResult result = Decode(c.file, &image);
        EXPECT_EQ(result.error, c.error) << result.reason;
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
        // Nothing half-loaded: the image passed in is as it was.
        ASSERT_TRUE(image.IsOk());
        EXPECT_EQ(Bytes(image.GetData(), image.GetData() + 12), before);
    }
}

TEST(ImageFile, ValidFilesOfEveryFormatLoadTheirPixels)
{
    const wxImage picture = Picture(5, 3);
    const Bytes expected(picture.GetData(), picture.GetData() + 5 * 3 * 3);
    for (wxBitmapType type : {wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_TIFF,
                              wxBITMAP_TYPE_PNM}) {
        SCOPED_TRACE(type);
        wxImage image;
        const ImageLoadResult result = Decode(Encode(picture, type), &image);
        ASSERT_EQ(result.error, ImageLoadError::None) << result.reason;
        EXPECT_EQ(Bytes(image.GetData(), image.GetData() + expected.size()), expected);
    }

    // Plain PNM, maxval scaled to 255; comment lines after the magic number,
    // as editors write them (the trimap file has one).
    struct Plain {
        const char* text;
        Rgb first, last;
    } const plain[] = {
        {"P3\n2 1\n15\n15 0 0  0 15 15\n", {255, 0, 0}, {0, 255, 255}},
        {"P2\n# CREATOR: an editor\n2 1\n255\n10 200\n", {10, 10, 10}, {200, 200, 200}},
        {"P5\n# one\n# two\n2 1\n255\n\x0a\xc8", {10, 10, 10}, {200, 200, 200}},
    };
    for (const Plain& p : plain) {
        SCOPED_TRACE(p.text);
        wxImage image;
        const ImageLoadResult result = Decode(Text(p.text), &image);
        ASSERT_EQ(result.error, ImageLoadError::None) << result.reason;
        ASSERT_EQ(image.GetWidth(), 2);
        EXPECT_TRUE(PixelOf(image, 0, 0) == p.first);
        EXPECT_TRUE(PixelOf(image, 1, 0) == p.last);
    }

    // GIF through giflib, plain and interlaced: pixel i has colour i % 4.
    const Rgb colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {10, 20, 30}};
    for (bool interlace : {false, true}) {
        SCOPED_TRACE(interlace);
        wxImage image;
        const ImageLoadResult result = Decode(MakeGif(7, 11, -1, interlace), &image);
        ASSERT_EQ(result.error, ImageLoadError::None) << result.reason;
        ASSERT_EQ(image.GetWidth(), 7);
        ASSERT_EQ(image.GetHeight(), 11);
        for (int i = 0; i < 77; ++i)
            ASSERT_TRUE(PixelOf(image, i % 7, i / 7) == colours[i % 4]) << i;
    }

    // JPEG through libjpeg: the same picture as the toolkit's own reader gives.
    const Bytes jpeg = Encode(Picture(32, 24), wxBITMAP_TYPE_JPEG);
    wxImage mine, toolkit;
    ASSERT_EQ(Decode(jpeg, &mine).error, ImageLoadError::None);
    wxMemoryInputStream in(jpeg.data(), jpeg.size());
    ASSERT_TRUE(toolkit.LoadFile(in, wxBITMAP_TYPE_JPEG));
    EXPECT_EQ(Bytes(mine.GetData(), mine.GetData() + 32 * 24 * 3),
              Bytes(toolkit.GetData(), toolkit.GetData() + 32 * 24 * 3));
}

// Every prefix of valid GIF, JPEG and binary PNM files: refused, or (when
// only the trailer is missing) the whole picture; never a crash or a picture
// with made-up rows.
TEST(ImageFile, EveryTruncationIsRefusedOrComplete)
{
    const wxImage picture = Picture(9, 7);
    const Bytes full(picture.GetData(), picture.GetData() + 9 * 7 * 3);
    const std::vector<std::pair<const char*, Bytes>> files = {
        {"GIF", MakeGif(9, 7)},
        {"JPEG", Encode(picture, wxBITMAP_TYPE_JPEG)},
        {"PNM", Encode(picture, wxBITMAP_TYPE_PNM)},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        wxImage whole;
        ASSERT_EQ(Decode(file, &whole).error, ImageLoadError::None);
        const Bytes reference(whole.GetData(), whole.GetData() + 9 * 7 * 3);
        for (size_t length = 1; length < file.size(); ++length) {
            wxImage image;
            const ImageLoadResult result = Decode(Bytes(file.begin(), file.begin() + length), &image);
            if (result.error == ImageLoadError::None) {
                ASSERT_TRUE(image.IsOk()) << length;
                EXPECT_EQ(Bytes(image.GetData(), image.GetData() + 9 * 7 * 3), reference)
                    << "a prefix of " << length << " bytes loaded as another picture";
            }
        }
    }
}

// Mutated copies of valid files of every format (fixed seed): whatever the
// decoders make of them, nothing crashes or leaks, and an accepted picture is
// within the limit.
TEST(ImageFile, MutatedFilesNeverCrash)
{
    const wxImage picture = Picture(12, 9);
    std::vector<Bytes> seeds = {MakeGif(12, 9), MakeGif(12, 9, -1, true)};
    for (wxBitmapType type : {wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_JPEG, wxBITMAP_TYPE_BMP,
                              wxBITMAP_TYPE_TIFF, wxBITMAP_TYPE_PNM})
        seeds.push_back(Encode(picture, type));
    seeds.push_back(Text("P3\n2 2\n255\n1 2 3 4 5 6 7 8 9 10 11 12\n"));
    uint32_t state = 99;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    int accepted = 0, refused = 0;
    for (const Bytes& seed : seeds) {
        for (int m = 0; m < 250; ++m) {
            Bytes file = seed;
            const int flips = 1 + static_cast<int>(next() % 4);
            for (int f = 0; f < flips; ++f)
                file[next() % file.size()] = static_cast<uint8_t>(next() >> 24);
            wxImage image;
            const ImageLoadResult result = Decode(file, &image, 4096);
            if (result.error == ImageLoadError::None) {
                ++accepted;
                ASSERT_TRUE(image.IsOk());
                EXPECT_LE(int64_t{image.GetWidth()} * image.GetHeight(), 4096);
            } else {
                ++refused;
                EXPECT_FALSE(result.reason.empty());
            }
        }
    }
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}

// Files the fuzzer found (tests/io/corpus): a PNM header on one line or with
// vertical tabs, or behind a comment, crashed the toolkit's reader (division
// by a maxval it misread as 0); a JPEG failing after its buffer was allocated
// leaked it; TGA headers made the toolkit allocate hundreds of megabytes.
TEST(ImageFile, FuzzerFindingsAreRefused)
{
    const char* const files[] = {
        "pnm-header-on-one-line.pgm", "pnm-vertical-tabs.pgm", "pnm-behind-a-comment.pgm",
        "jpeg-error-after-allocation.jpg", "tga-huge-declared.tga", "tga-short-header.tga",
    };
    for (const char* name : files) {
        SCOPED_TRACE(name);
        wxImage image;
        const ImageLoadResult result =
            io_load_image(std::string(KORVALIS_IO_CORPUS) + "/" + name, kLimit, &image);
        EXPECT_NE(result.error, ImageLoadError::Unreadable) << result.reason;
        if (result.error == ImageLoadError::None) {
            ASSERT_TRUE(image.IsOk());
            EXPECT_LE(int64_t{image.GetWidth()} * image.GetHeight(), kLimit);
        } else {
            EXPECT_FALSE(result.reason.empty());
        }
    }
}

// The file itself: missing, empty, read through io_load_image.
TEST(ImageFile, LoadsFromDisk)
{
    wxImage image;
    EXPECT_EQ(io_load_image("/nonexistent/korvalis.png", kLimit, &image).error,
              ImageLoadError::Unreadable);
    const std::string empty = testing::TempDir() + "korvalis-empty.pgm";
    std::fclose(std::fopen(empty.c_str(), "wb"));
    EXPECT_EQ(io_load_image(empty, kLimit, &image).error, ImageLoadError::NotAnImage);
    const std::string good = testing::TempDir() + "korvalis-good.pgm";
    FILE* f = std::fopen(good.c_str(), "wb");
    std::fputs("P5\n2 1\n255\n\x10\x20", f);
    std::fclose(f);
    ASSERT_EQ(io_load_image(good, kLimit, &image).error, ImageLoadError::None);
    EXPECT_EQ(image.GetWidth(), 2);
    std::remove(empty.c_str());
    std::remove(good.c_str());
    EXPECT_GT(io_pixel_limit(40), 1000000);
    EXPECT_LE(io_pixel_limit(1), INT32_MAX / 3);
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxInitializer toolkit;
    wxInitAllImageHandlers();
    wxLog::EnableLogging(false);
    return RUN_ALL_TESTS();
}
