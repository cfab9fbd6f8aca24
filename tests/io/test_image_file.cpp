// The checked loader against a corpus of hostile, truncated and lying files,
// each made by a small generator here: PNM with maxval 0 (which crashed the
// toolkit's reader), short or missing pixel data, sizes that overflow or
// exceed the limit, GIF and JPEG cut short or with bad indices, and mutated
// copies of valid files of every format. Nothing may crash, leak (the suite
// runs under the sanitizers) or load as a silently wrong image.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include "io_fixtures.h"
#include "mutants.h"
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

Bytes EncodeWith(wxImage image, wxBitmapType type, const char* option, int value)
{
    image.SetOption(option, value);
    return Encode(image, type);
}

// A TGA header: image type, size, bits per pixel, colour-map length (24-bit
// entries from index 0), origin at the top left.
Bytes TgaHeader(int type, int w, int h, int bpp, int map_length = 0)
{
    return {0, static_cast<uint8_t>(map_length ? 1 : 0), static_cast<uint8_t>(type), 0, 0,
            static_cast<uint8_t>(map_length & 255), static_cast<uint8_t>(map_length >> 8),
            static_cast<uint8_t>(map_length ? 24 : 0), 0, 0, 0, 0, static_cast<uint8_t>(w), 0,
            static_cast<uint8_t>(h), 0, static_cast<uint8_t>(bpp), 0x20};
}

Bytes Join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void Put32(Bytes* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An icon (or cursor) of one uncompressed 24-bit bitmap of `image`, fully
// opaque: rows bottom-up in blue, green, red, padded to 4 bytes, then the
// 1-bit mask of zeros.
Bytes MakeIcon(const wxImage& image, bool cursor)
{
    const int w = image.GetWidth(), h = image.GetHeight();
    const int row = (w * 3 + 3) / 4 * 4, mask_row = (w + 31) / 32 * 4;
    const uint32_t dib_size = 40 + (row + mask_row) * h;
    Bytes out = {0, 0, static_cast<uint8_t>(cursor ? 2 : 1), 0, 1, 0,
                 static_cast<uint8_t>(w), static_cast<uint8_t>(h), 0, 0, 1, 0, 24, 0};
    Put32(&out, dib_size);
    Put32(&out, 22);
    for (uint32_t v : {40u, static_cast<uint32_t>(w), static_cast<uint32_t>(2 * h)})
        Put32(&out, v);
    out.insert(out.end(), {1, 0, 24, 0});
    for (int i = 0; i < 6; ++i)
        Put32(&out, 0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x)
            out.insert(out.end(), {image.GetBlue(x, y), image.GetGreen(x, y), image.GetRed(x, y)});
        out.insert(out.end(), row - 3 * w, 0);
    }
    out.insert(out.end(), static_cast<size_t>(mask_row) * h, 0);
    return out;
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

// The 33 bytes of `png`'s signature and IHDR, then a chunk header of
// `type` declaring `length` bytes and nothing after it.
Bytes PngWithChunk(const Bytes& png, const char* type, uint32_t length)
{
    Bytes out(png.begin(), png.begin() + 33);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(length >> shift));
    out.insert(out.end(), type, type + 4);
    return out;
}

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
        {"P5 sample above maxval", Text("P5\n2 1\n10\n\x03\x0b"), ImageLoadError::Damaged,
         "sample 11 exceeds the maximum value 10"},
        {"P6 sample above maxval", Text("P6\n1 1\n100\n\x01\x02\xff"), ImageLoadError::Damaged,
         "sample 255 exceeds the maximum value 100"},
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
        {"PNG text chunk declaring 2 GB, 41 bytes", PngWithChunk(png, "tEXt", 0x7FFFFFF0),
         ImageLoadError::Damaged, "tEXt chunk declares 2147483632 bytes"},
        {"PNG compressed text declaring 2 GB", PngWithChunk(png, "zTXt", 0x7FFFFFF0),
         ImageLoadError::Damaged, "zTXt chunk declares"},
        {"PNG international text declaring 2 GB", PngWithChunk(png, "iTXt", 0x7FFFFFF0),
         ImageLoadError::Damaged, "iTXt chunk declares"},
        {"PNG suggested palette declaring 2 GB", PngWithChunk(png, "sPLT", 0x7FFFFFF0),
         ImageLoadError::Damaged, "sPLT chunk declares"},
        {"PNG chunk length above 2^31", PngWithChunk(png, "tEXt", 0x80000010),
         ImageLoadError::Damaged, "declares 2147483664 bytes"},
        {"PNG chunk of a type that is not letters", PngWithChunk(png, "t#Xt", 0),
         ImageLoadError::Damaged, "invalid type"},
        {"PNG without IEND", Bytes(png.begin(), png.end() - 12), ImageLoadError::Damaged,
         "ends before its IEND"},
        {"PNG cut in half", Bytes(png.begin(), png.begin() + png.size() / 2),
         ImageLoadError::Damaged, "truncated"},
        {"BMP cut in half", Bytes(bmp.begin(), bmp.begin() + bmp.size() / 2),
         ImageLoadError::Damaged, "pixel data is truncated"},
        {"BMP declaring a width of 2^30", bmp_header, ImageLoadError::Damaged, "more than"},
        {"TIFF cut in half", Bytes(tiff.begin(), tiff.begin() + tiff.size() / 2),
         ImageLoadError::Damaged, "TIFF"},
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
    MutantRun run;
    run.per_file = 250;
    run.max_flips = 4;
    run.state = 99;
    run.check_size = false;
    const MutantCounts counts = RunMutants(seeds, run);
    EXPECT_GT(counts.accepted, 0);
    EXPECT_GT(counts.refused, 0);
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

// Files that crashed the toolkit's TGA and PCX readers, or that it (or the
// TIFF and PNG readers) accepted as a made-up picture, and damaged XPM and
// ANI files: each refused with the reason that names the fault
// (tests/io/make_corpus.py made them).
TEST(ImageFile, DamagedFilesOfTheToolkitFormatsAreRefused)
{
    struct Case {
        const char* file;
        ImageLoadError error;
        const char* reason;
    } const cases[] = {
        // Crashed the toolkit's readers.
        {"tga-colour-mapped-18-bytes.tga", ImageLoadError::Damaged, "16 bits per pixel is not supported"},
        {"pcx-xmax-65535.pcx", ImageLoadError::Damaged, "fewer than the 65536 pixels"},
        {"pcx-rgb-xmax-65535.pcx", ImageLoadError::Damaged, "fewer than the 65536 pixels"},
        // Loaded as a picture made up where data was missing.
        {"tga-colour-mapped-empty-map.tga", ImageLoadError::Damaged, "no colour map"},
        {"tga-index-beyond-map.tga", ImageLoadError::Damaged, "colour 7 beyond the colour map of 2"},
        {"tga-header-only-4000x3000.tga", ImageLoadError::Damaged, "truncated: 0 of 36000000"},
        {"tga-truncated-pixels.tga", ImageLoadError::Damaged, "truncated: 100 of 192"},
        {"tga-rle-short.tga", ImageLoadError::Damaged, "32 of 64 pixels"},
        {"tga-rle-overshoot.tga", ImageLoadError::Damaged, "past the end of the image"},
        {"tga-5k-declaring-20000x20000.tga", ImageLoadError::Damaged, "run-length data is truncated"},
        {"pcx-header-only.pcx", ImageLoadError::Damaged, "truncated in row 0 of 32"},
        {"pcx-truncated-data.pcx", ImageLoadError::Damaged, "truncated in row 20 of 32"},
        {"pcx-no-palette.pcx", ImageLoadError::Damaged, "palette"},
        {"pcx-run-across-rows.pcx", ImageLoadError::Damaged, "crosses the end of row 0"},
        {"tiff-damaged-deflate.tif", ImageLoadError::Damaged, "Decoding error at scanline 0"},
        {"tiff-5k-declaring-20000x20000.tif", ImageLoadError::TooLarge, "20000 x 20000"},
        {"png-text-crc-error.png", ImageLoadError::Damaged, "CRC error"},
        {"png-text-declaring-2gb.png", ImageLoadError::Damaged, "tEXt chunk declares 2147483632"},
        {"pnm-binary-sample-above-maxval.pgm", ImageLoadError::Damaged,
         "sample 200 exceeds the maximum value 100"},
        {"png-extra-compressed-data.png", ImageLoadError::Damaged, "Extra compressed data"},
        {"ico-truncated-masks.ico", ImageLoadError::Damaged, "truncated: 1344 of 1384 bytes"},
        {"ico-offset-past-end.ico", ImageLoadError::Damaged, "outside the file"},
        {"ico-entry-size-mismatch.ico", ImageLoadError::Damaged, "the directory says 32 x 16"},
        {"ico-png-declaring-60000x60000.ico", ImageLoadError::TooLarge, "60000 x 60000"},
        // XPM through libXpm; ANI checked whole before its first frame is
        // decoded (tests/io/test_xpm_ani.cpp loads the valid ones).
        {"xpm-declaring-100000x100000.xpm", ImageLoadError::TooLarge, "100000 x 100000"},
        {"xpm-short-row.xpm", ImageLoadError::Damaged, "row 2 of 3 holds 3 characters, not the 4"},
        {"xpm-pixel-not-in-table.xpm", ImageLoadError::Damaged, "libXpm refuses the file as invalid"},
        {"xpm-unknown-colour-name.xpm", ImageLoadError::Damaged, "'gray50', a colour name not known"},
        {"xpm-width-wrapping-32-bits.xpm", ImageLoadError::TooLarge, "4294967297 x 1"},
        {"ani-chunk-past-end.ani", ImageLoadError::Damaged, "runs past the end of the RIFF data"},
        {"ani-list-overrunning-riff.ani", ImageLoadError::Damaged, "runs past the end of the RIFF data"},
        {"ani-frame-outside-its-icon.ani", ImageLoadError::Damaged, "ANI frame 2: the ICO image 1 of 1"},
        {"ani-no-frames.ani", ImageLoadError::Damaged, "holds no frames"},
        {"ani-frame-count-mismatch.ani", ImageLoadError::Damaged, "declares 3 frames but the file holds 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        wxImage image = Picture(2, 2);
        const ImageLoadResult result =
            io_load_image(std::string(KORVALIS_IO_CORPUS) + "/" + c.file, kLimit, &image);
        EXPECT_EQ(result.error, c.error) << result.reason;
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
        ASSERT_TRUE(image.IsOk());
        EXPECT_EQ(image.GetWidth(), 2);  // left as it was
    }
}

// libpng's complaints about a colour profile say nothing of the pixels: such
// a PNG loads, to the pixels its data holds.
TEST(ImageFile, PngWithABrokenColourProfileLoads)
{
    wxImage image;
    const ImageLoadResult result =
        io_load_image(std::string(KORVALIS_IO_CORPUS) + "/png-broken-colour-profile.png", kLimit, &image);
    ASSERT_EQ(result.error, ImageLoadError::None) << result.reason;
    ASSERT_EQ(image.GetWidth(), 4);
    ASSERT_EQ(image.GetHeight(), 4);
    for (int y = 0; y < 4; ++y) {
        for (int b = 0; b < 12; ++b)
            EXPECT_EQ(image.GetData()[y * 12 + b], b) << "row " << y << " byte " << b;
    }
}

// Every format, through the toolkit's writers or as literal bytes, loads to
// exactly the pixels written.
TEST(ImageFile, EveryFormatRoundTripsALiteralImage)
{
    const wxImage picture = Picture(5, 3);
    const wxImage gradient = Gradient(20, 15);
    // The toolkit's icon writer reduces colours to a palette of its own
    // making; its file is compared with the toolkit's own reading of it.
    wxImage primaries(6, 5, false);
    for (int i = 0; i < 30; ++i) {
        const unsigned char c[5][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        primaries.SetRGB(i % 6, i / 6, c[i % 5][0], c[i % 5][1], c[i % 5][2]);
    }
    wxImage icon_reference;
    {
        const Bytes ico = Encode(primaries, wxBITMAP_TYPE_ICO);
        wxMemoryInputStream in(ico.data(), ico.size());
        ASSERT_TRUE(icon_reference.LoadFile(in, wxBITMAP_TYPE_ICO));
    }
    struct Written {
        const char* what;
        Bytes file;
        const wxImage* expected;
    } const written[] = {
        {"PNG", Encode(picture, wxBITMAP_TYPE_PNG), &picture},
        {"BMP", Encode(picture, wxBITMAP_TYPE_BMP), &picture},
        {"PNM", Encode(picture, wxBITMAP_TYPE_PNM), &picture},
        {"TIFF", Encode(picture, wxBITMAP_TYPE_TIFF), &picture},
        {"TIFF deflate", EncodeWith(gradient, wxBITMAP_TYPE_TIFF, wxIMAGE_OPTION_TIFF_COMPRESSION, 8),
         &gradient},
        {"TIFF PackBits",
         EncodeWith(gradient, wxBITMAP_TYPE_TIFF, wxIMAGE_OPTION_TIFF_COMPRESSION, 32773), &gradient},
        {"TIFF uncompressed",
         EncodeWith(gradient, wxBITMAP_TYPE_TIFF, wxIMAGE_OPTION_TIFF_COMPRESSION, 1), &gradient},
        {"PCX 8-bit", Encode(picture, wxBITMAP_TYPE_PCX), &picture},
        {"PCX RGB", Encode(gradient, wxBITMAP_TYPE_PCX), &gradient},
        {"TGA", Encode(gradient, wxBITMAP_TYPE_TGA), &gradient},
        {"ICO 24-bit", MakeIcon(picture, false), &picture},
        {"CUR 24-bit", MakeIcon(picture, true), &picture},
        {"ICO written by the toolkit", Encode(primaries, wxBITMAP_TYPE_ICO), &icon_reference},
    };
    for (const Written& w : written) {
        SCOPED_TRACE(w.what);
        wxImage image;
        const ImageLoadResult result = Decode(w.file, &image);
        ASSERT_EQ(result.error, ImageLoadError::None) << result.reason;
        ASSERT_EQ(image.GetWidth(), w.expected->GetWidth());
        ASSERT_EQ(image.GetHeight(), w.expected->GetHeight());
        const size_t n = size_t{3} * image.GetWidth() * image.GetHeight();
        EXPECT_EQ(Bytes(image.GetData(), image.GetData() + n),
                  Bytes(w.expected->GetData(), w.expected->GetData() + n));
    }

    // TGA variants the toolkit does not write: 2 x 2 pixels, listed top row
    // first. Map entries and true-colour pixels are stored blue, green, red.
    struct Literal {
        const char* what;
        Bytes file;
        Bytes rgb;
    } const literal[] = {
        {"colour-mapped", Join(TgaHeader(1, 2, 2, 8, 2), {0, 0, 255, 255, 0, 0, 0, 1, 1, 0}),
         {255, 0, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0}},
        {"colour-mapped run-length",
         Join(TgaHeader(9, 2, 2, 8, 2), {0, 0, 255, 255, 0, 0, 0x81, 1, 0x01, 0, 1}),
         {0, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0, 255}},
        {"grey", Join(TgaHeader(3, 2, 2, 8), {0, 80, 160, 240}),
         {0, 0, 0, 80, 80, 80, 160, 160, 160, 240, 240, 240}},
        {"grey run-length", Join(TgaHeader(11, 2, 2, 8), {0x83, 99}),
         {99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99}},
        {"true-colour run-length",
         Join(TgaHeader(10, 2, 2, 24), {0x81, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9}),
         {3, 2, 1, 3, 2, 1, 6, 5, 4, 9, 8, 7}},
    };
    for (const Literal& l : literal) {
        SCOPED_TRACE(l.what);
        wxImage image;
        const ImageLoadResult result = Decode(l.file, &image);
        ASSERT_EQ(result.error, ImageLoadError::None) << result.reason;
        ASSERT_EQ(image.GetWidth(), 2);
        ASSERT_EQ(image.GetHeight(), 2);
        EXPECT_EQ(Bytes(image.GetData(), image.GetData() + 12), l.rgb);
    }
}

// Every prefix of valid files of the formats checked before the toolkit
// decodes them: refused, or the whole picture.
TEST(ImageFile, EveryTruncationOfCheckedFormatsIsRefusedOrComplete)
{
    const wxImage picture = Picture(9, 7);
    const wxImage gradient = Gradient(9, 7);
    const std::vector<std::pair<const char*, Bytes>> files = {
        {"TGA", Encode(gradient, wxBITMAP_TYPE_TGA)},
        {"TGA run-length", Join(TgaHeader(10, 2, 2, 24), {0x81, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9})},
        {"PCX 8-bit", Encode(picture, wxBITMAP_TYPE_PCX)},
        {"PCX RGB", Encode(gradient, wxBITMAP_TYPE_PCX)},
        {"TIFF", Encode(gradient, wxBITMAP_TYPE_TIFF)},
        {"TIFF deflate", EncodeWith(gradient, wxBITMAP_TYPE_TIFF, wxIMAGE_OPTION_TIFF_COMPRESSION, 8)},
        {"ICO", Encode(picture, wxBITMAP_TYPE_ICO)},
        {"CUR", Encode(picture, wxBITMAP_TYPE_CUR)},
        {"ICO 24-bit", MakeIcon(picture, false)},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        wxImage whole;
        ASSERT_EQ(Decode(file, &whole).error, ImageLoadError::None);
        const size_t n = size_t{3} * whole.GetWidth() * whole.GetHeight();
        const Bytes reference(whole.GetData(), whole.GetData() + n);
        int accepted = 0;
        for (size_t length = 1; length < file.size(); ++length) {
            wxImage image;
            const ImageLoadResult result = Decode(Bytes(file.begin(), file.begin() + length), &image);
            if (result.error != ImageLoadError::None)
                continue;
            ++accepted;
            ASSERT_TRUE(image.IsOk()) << length;
            ASSERT_EQ(image.GetWidth(), whole.GetWidth()) << length;
            ASSERT_EQ(image.GetHeight(), whole.GetHeight()) << length;
            EXPECT_EQ(Bytes(image.GetData(), image.GetData() + n), reference)
                << "a prefix of " << length << " bytes loaded as another picture";
        }
        // Only a trailer (a TGA footer) may be missing from an accepted prefix.
        EXPECT_LE(accepted, 26);
    }
}

// Mutated copies of valid TGA, PCX, TIFF and icon files: under the
// sanitizers, nothing reads outside the file or leaks; an accepted picture
// is within the limit and has the size its header declares.
TEST(ImageFile, MutatedFilesOfCheckedFormatsNeverCrash)
{
    const wxImage picture = Picture(12, 9);
    const wxImage gradient = Gradient(20, 15);
    const std::vector<Bytes> seeds = {
        Encode(gradient, wxBITMAP_TYPE_TGA),
        Join(TgaHeader(9, 2, 2, 8, 2), {0, 0, 255, 255, 0, 0, 0x81, 1, 0x01, 0, 1}),
        Join(TgaHeader(10, 2, 2, 24), {0x81, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9}),
        Encode(picture, wxBITMAP_TYPE_PCX),
        Encode(gradient, wxBITMAP_TYPE_PCX),
        EncodeWith(gradient, wxBITMAP_TYPE_TIFF, wxIMAGE_OPTION_TIFF_COMPRESSION, 8),
        Encode(picture, wxBITMAP_TYPE_ICO),
        Encode(picture, wxBITMAP_TYPE_CUR),
    };
    MutantRun run;
    run.per_file = 200;
    run.max_flips = 3;
    run.state = 7;
    const MutantCounts counts = RunMutants(seeds, run);
    EXPECT_GT(counts.accepted, 0);
    EXPECT_GT(counts.refused, 0);
}

// The size a header declares, read without decoding: the same as the
// decoded size where the format tells it, 0 x 0 for icons; a small file
// declaring a huge size is measured, not decoded.
TEST(ImageFile, DeclaredSizeIsReadFromTheHeader)
{
    const wxImage picture = Picture(5, 3);
    struct Case {
        const char* what;
        Bytes file;
        int64_t w, h;
    } const cases[] = {
        {"PNG", Encode(picture, wxBITMAP_TYPE_PNG), 5, 3},
        {"BMP", Encode(picture, wxBITMAP_TYPE_BMP), 5, 3},
        {"JPEG", Encode(picture, wxBITMAP_TYPE_JPEG), 5, 3},
        {"GIF", MakeGif(7, 11), 7, 11},
        {"PNM", Encode(picture, wxBITMAP_TYPE_PNM), 5, 3},
        {"plain PNM", Text("P2\n# c\n2 1\n255\n10 200\n"), 2, 1},
        {"TIFF", Encode(picture, wxBITMAP_TYPE_TIFF), 5, 3},
        {"PCX", Encode(picture, wxBITMAP_TYPE_PCX), 5, 3},
        {"TGA", Encode(picture, wxBITMAP_TYPE_TGA), 5, 3},
        {"ICO (the toolkit picks among its images)", Encode(picture, wxBITMAP_TYPE_ICO), 0, 0},
        {"XPM", ReadCorpus("xpm-overlapping-copy.xpm"), 60, 2},
        {"ANI (its first frame is an icon)", ReadCorpus("ani-one-frame.ani"), 0, 0},
        {"XPM of 100000 x 100000 in a few bytes", ReadCorpus("xpm-declaring-100000x100000.xpm"),
         100000, 100000},
        {"TGA header alone", ReadCorpus("tga-header-only-4000x3000.tga"), 4000, 3000},
        {"5 KB TGA", ReadCorpus("tga-5k-declaring-20000x20000.tga"), 20000, 20000},
        {"5 KB TIFF", ReadCorpus("tiff-5k-declaring-20000x20000.tif"), 20000, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImageLoadResult declared = io_declared_size(c.file.data(), c.file.size(), int64_t{1} << 40);
        ASSERT_EQ(declared.error, ImageLoadError::None) << declared.reason;
        EXPECT_EQ(declared.width, c.w);
        EXPECT_EQ(declared.height, c.h);
    }
    // Above the limit: refused as decoding refuses it.
    const Bytes huge = ReadCorpus("tiff-5k-declaring-20000x20000.tif");
    const ImageLoadResult over = io_declared_size(huge.data(), huge.size(), kLimit);
    EXPECT_EQ(over.error, ImageLoadError::TooLarge) << over.reason;
    // A refused format is refused here too.
    const Bytes p1 = Text("P1\n3 1\n010\n");
    EXPECT_EQ(io_declared_size(p1.data(), p1.size(), kLimit).error, ImageLoadError::NotAnImage);
    // From the disk, as the tool reads it.
    const ImageLoadResult on_disk =
        io_load_declared_size(std::string(KORVALIS_IO_CORPUS) + "/tga-5k-declaring-20000x20000.tga",
                              int64_t{1} << 40);
    EXPECT_EQ(on_disk.error, ImageLoadError::None);
    EXPECT_EQ(on_disk.width, 20000);
}

// A directory, a named pipe and a device are refused at once, saying what
// they are (a pipe with no writer used to block the reader forever; the alarm
// turns such a regression into a failure).
TEST(ImageFile, InputsThatAreNotFilesAreRefusedAtOnce)
{
    const std::string fifo = testing::TempDir() + "korvalis-fifo-" + std::to_string(getpid());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* reason;
    } const cases[] = {
        {testing::TempDir(), "it is a directory"},
        {fifo, "it is a named pipe (FIFO)"},
        {"/dev/null", "it is a character device"},
    };
    alarm(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        wxImage image;
        const ImageLoadResult loaded = io_load_image(c.path, kLimit, &image);
        EXPECT_EQ(loaded.error, ImageLoadError::NotAFile);
        EXPECT_NE(loaded.reason.find(c.reason), std::string::npos) << loaded.reason;
        EXPECT_EQ(io_load_declared_size(c.path, kLimit).error, ImageLoadError::NotAFile);
    }
    alarm(0);
    std::remove(fifo.c_str());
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
