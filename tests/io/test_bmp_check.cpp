// The BMP check in front of the toolkit's BMP handler, through the loader:
// damaged BMPs (the corpus files of tests/io/make_corpus.py and small literal
// ones) refused with the reason that names the fault, valid BMPs of every
// header version, depth and compression loading to their exact pixels,
// whatever the toolkit's writer produces loading back unchanged, and
// truncated or mutated BMPs never loading as another picture.
//
// The toolkit is initialised by the main() of test_image_file.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/palette.h>

#include "io_fixtures.h"
#include "mutants.h"
#include "io/image_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kLimit = 1 << 24;

void Put16(Bytes* out, uint32_t v)
{
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Set32(Bytes* out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 14-byte file header: the pixel data right after `before_pixels` bytes.
Bytes FileHeader(uint32_t before_pixels, uint32_t pixel_bytes)
{
    Bytes out = {'B', 'M'};
    Put32(&out, 14 + before_pixels + pixel_bytes);
    Put32(&out, 0);
    Put32(&out, 14 + before_pixels);
    return out;
}

// A BMP with a Windows header of `header` bytes (40, 52, 56, 64, 108, 124),
// the masks (red, green, blue) in it from byte 40 when given, then the
// palette (4 bytes an entry: blue, green, red, 0) and the pixel data.
Bytes Windows(uint32_t header, int32_t w, int32_t h, int bits, uint32_t compression,
              uint32_t colours, const Bytes& palette, const Bytes& data,
              const std::vector<uint32_t>& masks = {})
{
    Bytes out = FileHeader(header + static_cast<uint32_t>(palette.size()),
                           static_cast<uint32_t>(data.size()));
    Put32(&out, header);
    Put32(&out, static_cast<uint32_t>(w));
    Put32(&out, static_cast<uint32_t>(h));
    Put16(&out, 1);
    Put16(&out, static_cast<uint32_t>(bits));
    Put32(&out, compression);
    Put32(&out, static_cast<uint32_t>(data.size()));
    Put32(&out, 2835);
    Put32(&out, 2835);
    Put32(&out, colours);
    Put32(&out, 0);
    for (uint32_t mask : masks)
        Put32(&out, mask);
    out.resize(14 + header, 0);
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// An OS/2 1.x BMP: a 12-byte header with 16-bit sizes, palette entries of
// 3 bytes (blue, green, red).
Bytes Os2(uint32_t w, uint32_t h, int bits, const Bytes& palette, const Bytes& data)
{
    Bytes out = FileHeader(12 + static_cast<uint32_t>(palette.size()),
                           static_cast<uint32_t>(data.size()));
    Put32(&out, 12);
    Put16(&out, w);
    Put16(&out, h);
    Put16(&out, 1);
    Put16(&out, static_cast<uint32_t>(bits));
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}


ImageLoadResult Decode(const Bytes& file, wxImage* image, int64_t limit = kLimit)
{
    return io_decode_image(file.data(), file.size(), limit, image);
}

Bytes Rgb(const wxImage& image)
{
    return Bytes(image.GetData(),
                 image.GetData() + size_t{3} * image.GetWidth() * image.GetHeight());
}

// The toolkit's own reading of a file, without the check.
wxImage ToolkitReading(const Bytes& file)
{
    wxImage image;
    wxMemoryInputStream in(file.data(), file.size());
    EXPECT_TRUE(image.LoadFile(in, wxBITMAP_TYPE_BMP));
    return image;
}

// The 3 x 2 picture of the literal files, top row first: red, green, blue;
// white, black, grey. Its palette: those six in that order.
const Bytes kPicture = {255, 0, 0,      0, 255, 0,  0, 0, 255,
                        255, 255, 255,  0, 0, 0,    128, 128, 128};
const Bytes kPalette = {0, 0, 255, 0,      0, 255, 0, 0,  255, 0, 0, 0,
                        255, 255, 255, 0,  0, 0, 0, 0,    128, 128, 128, 0};
const Bytes kPalette3 = {0, 0, 255,      0, 255, 0,  255, 0, 0,
                         255, 255, 255,  0, 0, 0,    128, 128, 128};
// Its rows at 24 bits, blue, green, red, padded to 12 bytes.
const Bytes kTop24 = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
const Bytes kBottom24 = {255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0};

Bytes Join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A valid RLE8 file of the picture: the bottom row as an absolute run (3
// indices and a pad byte), an end of line, the top row as runs, an end of
// bitmap.
Bytes Rle8()
{
    return Windows(40, 3, 2, 8, 1, 6, kPalette,
                   {0, 3, 3, 4, 5, 0, 0, 0, 1, 0, 1, 1, 1, 2, 0, 1});
}

// The same at 4 bits: an absolute run of 3 nibbles in 2 bytes, runs of the
// two nibbles of a byte in turn.
Bytes Rle4()
{
    return Windows(40, 3, 2, 4, 2, 6, kPalette, {0, 3, 0x34, 0x50, 0, 0, 2, 0x01, 1, 0x20, 0, 1});
}

// ---------------------------------------------------------------------------

struct Damaged {
    const char* what;
    Bytes file;
    const char* reason;  // a part of the reason given
    bool in_header;      // the header alone shows it: io_declared_size refuses it too
};

// Files the toolkit's handler decoded silently into a made-up picture, read
// with the wrong header, or refused only after allocating the picture; and
// headers it cannot decode: each refused, as damaged, with the fault named.
TEST(BmpCheck, DamagedFilesAreRefusedWithTheFault)
{
    const Bytes rgb24 = Join(kBottom24, kTop24);
    const Bytes whole24 = Windows(40, 3, 2, 24, 0, 0, {}, rgb24);
    Bytes offset_inside = Windows(40, 3, 2, 8, 0, 6, kPalette, {3, 4, 5, 0, 0, 1, 2, 0});
    Set32(&offset_inside, 10, 60);
    Bytes offset_past_end = Windows(40, 3, 2, 24, 0, 0, {}, rgb24);
    Set32(&offset_past_end, 10, 5000);
    Bytes width_zero = Windows(40, 3, 2, 24, 0, 0, {}, rgb24);
    Set32(&width_zero, 18, 0);
    Bytes two_planes = Windows(40, 3, 2, 24, 0, 0, {}, rgb24);
    two_planes[26] = 2;
    Bytes rle_pad_missing = Rle8();
    rle_pad_missing.resize(rle_pad_missing.size() - 11);  // ends inside the absolute run
    Bytes huffman = Windows(64, 3, 2, 1, 3, 2, {0, 0, 0, 0, 255, 255, 255, 0}, Bytes(8, 0));

    const std::vector<Damaged> cases = {
        // tests/io/corpus
        {"bmp-header-only-26000x27000.bmp", ReadCorpus("bmp-header-only-26000x27000.bmp"),
         "pixel data is truncated: 0 of 2106000000 bytes present", false},
        {"bmp-rle8-run-past-row.bmp", ReadCorpus("bmp-rle8-run-past-row.bmp"),
         "a BMP run passes the end of row 0", false},
        {"bmp-rle8-delta-out-of-picture.bmp", ReadCorpus("bmp-rle8-delta-out-of-picture.bmp"),
         "delta escape in row 1 moves out of the picture", false},
        {"bmp-header-size-0.bmp", ReadCorpus("bmp-header-size-0.bmp"), "header size 0 is not one",
         true},
        {"bmp-rle8-12000x12000-ends-at-once.bmp",
         ReadCorpus("bmp-rle8-12000x12000-ends-at-once.bmp"),
         "run-length data ends in row 0 of 12000, leaving pixels unset", false},
        {"bmp-truncated-pixels.bmp", ReadCorpus("bmp-truncated-pixels.bmp"),
         "truncated: 100 of 192 bytes present", false},
        {"bmp-index-beyond-palette.bmp", ReadCorpus("bmp-index-beyond-palette.bmp"),
         "colour 7 beyond the palette of 2", false},
        {"bmp-bitfield-masks-zero.bmp", ReadCorpus("bmp-bitfield-masks-zero.bmp"),
         "red mask 0x00000000 is zero", true},
        // Headers
        {"header of 16 bytes", Windows(16, 3, 2, 24, 0, 0, {}, rgb24), "header size 16", true},
        {"header cut short", Bytes(whole24.begin(), whole24.begin() + 30),
         "header is truncated: 30 of 54 bytes", true},
        {"OS/2 height of 40000", Os2(3, 40000, 24, {}, rgb24), "more than the 32767", true},
        {"width 40000", Windows(40, 40000, 2, 24, 0, 0, {}, rgb24), "more than the 32767", true},
        {"top-down height beyond -32767", Windows(40, 3, -40000, 24, 0, 0, {}, rgb24),
         "3 x 40000 pixels, more than the 32767", true},
        {"width 0", width_zero, "empty size 0 x 2", true},
        {"height 0", Windows(40, 3, 0, 24, 0, 0, {}, rgb24), "empty size 3 x 0", true},
        {"two planes", two_planes, "2 planes", true},
        {"2 bits per pixel", Windows(40, 3, 2, 2, 0, 0, {}, rgb24), "2 bits per pixel", true},
        {"JPEG inside", Windows(40, 3, 2, 24, 4, 0, {}, rgb24), "compression 4 (JPEG)", true},
        {"PNG inside", Windows(40, 3, 2, 24, 5, 0, {}, rgb24), "compression 5 (PNG)", true},
        {"OS/2 2.x Huffman", huffman, "compression 3 (OS/2 Huffman)", true},
        {"RLE8 at 4 bits", Windows(40, 3, 2, 4, 1, 6, kPalette, {0, 1}), "does not go with 4",
         true},
        {"bit fields at 24 bits",
         Windows(56, 3, 2, 24, 3, 0, {}, rgb24, {0xFF0000, 0xFF00, 0xFF}), "does not go with 24",
         true},
        {"RLE stored top row first", Windows(40, 3, -2, 8, 1, 6, kPalette, {0, 1}),
         "top first is not supported", true},
        {"bit fields after a 40-byte header",
         Windows(40, 3, 2, 16, 3, 0, {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}, Bytes(16)),
         "after a 40-byte header", true},
        {"mask with a hole", Windows(56, 3, 2, 16, 3, 0, {}, Bytes(16), {0xF800, 0x07E0, 0x0015}),
         "blue mask 0x00000015 is not contiguous", true},
        {"16-bit mask beyond the pixel",
         Windows(56, 3, 2, 16, 3, 0, {}, Bytes(16), {0x1F0000, 0x07E0, 0x001F}),
         "red mask 0x001F0000 lies outside", true},
        {"16-bit mask of 10 bits",
         Windows(56, 3, 2, 16, 3, 0, {}, Bytes(16), {0xFFC0, 0x0030, 0x000F}),
         "red mask 0x0000FFC0 has more than 8 bits", true},
        {"32-bit mask of 10 bits",
         Windows(108, 3, 2, 32, 3, 0, {}, Bytes(24), {0x3FF00000, 0xFF00, 0xFF}),
         "red mask 0x3FF00000 does not have 8 bits", true},
        {"300 colours", Windows(40, 3, 2, 8, 0, 300, {}, Bytes(8)), "300 palette colours", true},
        {"20 colours at 4 bits", Windows(40, 3, 2, 4, 0, 20, {}, Bytes(8)),
         "20 palette colours for 4 bits", true},
        // Palette and pixel data
        {"palette cut short", Windows(40, 3, 2, 8, 0, 200, kPalette, {}), "palette is truncated",
         false},
        {"pixel data inside the palette", offset_inside, "offset 60 lies inside", false},
        {"pixel data past the end", offset_past_end, "offset 5000 lies past the end", false},
        {"last row cut short", Windows(40, 3, 2, 24, 0, 0, {}, Bytes(20)),
         "truncated: 20 of 24 bytes", false},
        {"1 bit with a palette of 1",
         Windows(40, 3, 2, 1, 0, 1, {0, 0, 0, 0}, {0, 0, 0, 0, 0x20, 0, 0, 0}),
         "colour 1 beyond the palette of 1", false},
        {"4 bits beyond the palette",
         Windows(40, 3, 2, 4, 0, 6, kPalette, {0x34, 0x50, 0, 0, 0x01, 0x60, 0, 0}),
         "colour 6 beyond the palette of 6", false},
        // Run-length data
        {"RLE8 end of line inside a row",
         Windows(40, 3, 2, 8, 1, 6, kPalette, {1, 3, 0, 0, 3, 0, 0, 1}),
         "ends row 0 at column 1 of 3, leaving pixels unset", false},
        {"RLE8 end of bitmap inside the last row",
         Windows(40, 3, 2, 8, 1, 6, kPalette, {3, 3, 2, 0, 0, 1}),
         "ends in row 1 of 2, leaving pixels unset", false},
        {"RLE8 delta inside the picture",
         Windows(40, 3, 2, 8, 1, 6, kPalette, {1, 3, 0, 2, 1, 1, 1, 0, 0, 1}),
         "delta escape in row 0 skips pixels", false},
        {"RLE8 delta past the row's end",
         Windows(40, 3, 2, 8, 1, 6, kPalette, {1, 3, 0, 2, 2, 0, 0, 1}),
         "delta escape in row 0 moves out of the picture", false},
        {"RLE8 absolute run past the row's end",
         Windows(40, 3, 2, 8, 1, 6, kPalette, {0, 5, 3, 4, 5, 3, 4, 0, 0, 1}),
         "an absolute BMP run passes the end of row 0", false},
        {"RLE8 run of a colour beyond the palette",
         Windows(40, 3, 2, 8, 1, 6, kPalette, {3, 6, 3, 0, 0, 1}), "colour 6 beyond the palette",
         false},
        {"RLE8 cut inside an absolute run", rle_pad_missing, "truncated in row 0 of 2", false},
        {"RLE8 with no end", Windows(40, 3, 2, 8, 1, 6, kPalette, {3, 3}),
         "truncated in row 1 of 2", false},
        {"RLE4 run past the row's end",
         Windows(40, 3, 2, 4, 2, 6, kPalette, {4, 0x34, 3, 0x01, 0, 1}),
         "a BMP run passes the end of row 0", false},
        {"RLE4 second nibble beyond the palette",
         Windows(40, 3, 2, 4, 2, 6, kPalette, {3, 0x3F, 3, 0x01, 0, 1}),
         "colour 15 beyond the palette of 6", false},
        {"RLE4 absolute nibble beyond the palette",
         Windows(40, 3, 2, 4, 2, 6, kPalette, {0, 3, 0x34, 0x70, 3, 0x01, 0, 1}),
         "colour 7 beyond the palette of 6", false},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.what);
        wxImage image(2, 2, true);
        const ImageLoadResult result = Decode(c.file, &image);
        EXPECT_EQ(result.error, ImageLoadError::Damaged) << result.reason;
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
        // Nothing half-loaded: the image passed in is as it was.
        ASSERT_TRUE(image.IsOk());
        EXPECT_EQ(image.GetWidth(), 2);
        EXPECT_EQ(Rgb(image), Bytes(12, 0));
        const ImageLoadResult declared = io_declared_size(c.file.data(), c.file.size(), kLimit);
        if (c.in_header) {
            EXPECT_EQ(declared.error, ImageLoadError::Damaged) << declared.reason;
            EXPECT_NE(declared.reason.find(c.reason), std::string::npos) << declared.reason;
        }
    }
}

// 54 bytes declaring 26000 x 27000 pixels: the toolkit allocated 2.1 GB
// before finding no pixels. Its size is read from the header alone, compared
// with the limit there, and decoding refuses it without allocating.
TEST(BmpCheck, HugeDeclaredHeaderIsMeasuredNotDecoded)
{
    const Bytes huge = ReadCorpus("bmp-header-only-26000x27000.bmp");
    ASSERT_EQ(huge.size(), 54u);
    const ImageLoadResult declared = io_declared_size(huge.data(), huge.size(), int64_t{1} << 40);
    ASSERT_EQ(declared.error, ImageLoadError::None) << declared.reason;
    EXPECT_EQ(declared.width, 26000);
    EXPECT_EQ(declared.height, 27000);

    const ImageLoadResult over = io_declared_size(huge.data(), huge.size(), kLimit);
    EXPECT_EQ(over.error, ImageLoadError::TooLarge) << over.reason;
    EXPECT_NE(over.reason.find("26000 x 27000"), std::string::npos) << over.reason;

    wxImage image(2, 2, true);
    const ImageLoadResult decoded = Decode(huge, &image, int64_t{1} << 40);
    EXPECT_EQ(decoded.error, ImageLoadError::Damaged) << decoded.reason;
    EXPECT_EQ(decoded.width, 26000);
    EXPECT_EQ(image.GetWidth(), 2);

    // A whole file over the limit: refused as too large, at its true size.
    const Bytes os2 = ReadCorpus("bmp-os2-1x-48x32.bmp");
    const ImageLoadResult small_limit = Decode(os2, &image, 1000);
    EXPECT_EQ(small_limit.error, ImageLoadError::TooLarge) << small_limit.reason;
    EXPECT_NE(small_limit.reason.find("48 x 32 pixels"), std::string::npos) << small_limit.reason;
}

// An OS/2 1.x file (12-byte header, 16-bit sizes) was read as if its header
// were the Windows one, and refused as "2097200 x 1572865 pixels".
TEST(BmpCheck, Os2HeaderIsReadWithItsOwnFields)
{
    const Bytes file = ReadCorpus("bmp-os2-1x-48x32.bmp");
    const ImageLoadResult declared = io_declared_size(file.data(), file.size(), kLimit);
    ASSERT_EQ(declared.error, ImageLoadError::None) << declared.reason;
    EXPECT_EQ(declared.width, 48);
    EXPECT_EQ(declared.height, 32);
    wxImage image;
    const ImageLoadResult result = Decode(file, &image);
    ASSERT_EQ(result.error, ImageLoadError::None) << result.reason;
    ASSERT_EQ(image.GetWidth(), 48);
    ASSERT_EQ(image.GetHeight(), 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            const unsigned char* p = image.GetData() + 3 * (y * 48 + x);
            const Bytes expected = {static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 8),
                                    static_cast<uint8_t>((x + y) * 2)};
            ASSERT_EQ(Bytes(p, p + 3), expected) << x << ", " << y;
        }
}

// The valid variants of the corpus (the colours make_corpus.py documents).
TEST(BmpCheck, CorpusRunLengthAndBitFieldFilesLoadTheirPixels)
{
    struct Case {
        const char* file;
        int w, h;
        Bytes (*pixel)(int x, int y);
    } const cases[] = {
        {"bmp-rle8-16x8.bmp", 16, 8,
         [](int x, int y) {
             const int r = 7 - y;  // stored bottom row first
             const int index = x < 5 ? r % 4 : x < 11 ? (r + x - 5) % 4 : x < 14 ? (x - 10) % 3 : 3;
             const Bytes colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
             return colours[index];
         }},
        {"bmp-rle4-16x8.bmp", 16, 8,
         [](int x, int y) {
             const int r = 7 - y;
             const int i = x < 5 ? (r + x % 2) % 16 : x < 10 ? (r + x - 5) % 16
                           : x < 14 ? 25 - x : 9;
             return Bytes{static_cast<uint8_t>(i * 17), static_cast<uint8_t>(255 - i * 17),
                          static_cast<uint8_t>(i * 8)};
         }},
        {"bmp-v5-bitfields-8x4.bmp", 8, 4,
         [](int x, int y) {
             return Bytes{static_cast<uint8_t>(x * 4 << 3), static_cast<uint8_t>(y * 16 << 2),
                          static_cast<uint8_t>((31 - x - y) << 3)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        wxImage image;
        const ImageLoadResult result = Decode(ReadCorpus(c.file), &image);
        ASSERT_EQ(result.error, ImageLoadError::None) << result.reason;
        ASSERT_EQ(image.GetWidth(), c.w);
        ASSERT_EQ(image.GetHeight(), c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const unsigned char* p = image.GetData() + 3 * (y * c.w + x);
                ASSERT_EQ(Bytes(p, p + 3), c.pixel(x, y)) << x << ", " << y;
            }
    }
}

// Every header version, depth and compression the handler decodes: small
// literal files of the 3 x 2 picture (or, at 1 bit and 16 bits, of the
// colours those can hold), each loading to exactly the pixels written.
TEST(BmpCheck, ValidVariantsLoadTheirLiteralPixels)
{
    const Bytes rgb24 = Join(kBottom24, kTop24);
    const Bytes opaque32 = {255, 255, 255, 255,  0, 0, 0, 255,    128, 128, 128, 255,
                            0, 0, 255, 255,      0, 255, 0, 255,  255, 0, 0, 255};
    // At 16 bits, 5-bit channels come out as value << 3, 6-bit ones as << 2.
    const Bytes picture555 = {248, 0, 0,      0, 248, 0,  0, 0, 248,
                              248, 248, 248,  0, 0, 0,    128, 128, 128};
    const Bytes picture565 = {248, 0, 0,      0, 252, 0,  0, 0, 248,
                              248, 252, 248,  0, 0, 0,    128, 128, 128};
    const Bytes black_white = {255, 255, 255,  0, 0, 0,        255, 255, 255,
                               0, 0, 0,        255, 255, 255,  0, 0, 0};
    const Bytes two = {0, 0, 0, 0, 255, 255, 255, 0};
    // The OS/2 palette at 4 bits: 16 entries of 3 bytes, the six first.
    Bytes os2_palette16 = kPalette3;
    os2_palette16.resize(48, 0);
    Bytes palette16 = kPalette;
    palette16.resize(64, 0);
    struct Case {
        const char* what;
        Bytes file;
        const Bytes& rgb;
    } const cases[] = {
        {"24 bits, bottom row first", Windows(40, 3, 2, 24, 0, 0, {}, rgb24), kPicture},
        {"24 bits, top row first", Windows(40, 3, -2, 24, 0, 0, {}, Join(kTop24, kBottom24)),
         kPicture},
        {"8 bits, 6 colours", Windows(40, 3, 2, 8, 0, 6, kPalette, {3, 4, 5, 0, 0, 1, 2, 0}),
         kPicture},
        {"8 bits, top row first", Windows(40, 3, -2, 8, 0, 6, kPalette, {0, 1, 2, 0, 3, 4, 5, 0}),
         kPicture},
        {"4 bits, 6 colours",
         Windows(40, 3, 2, 4, 0, 6, kPalette, {0x34, 0x50, 0, 0, 0x01, 0x20, 0, 0}), kPicture},
        {"4 bits, 16 colours",
         Windows(40, 3, 2, 4, 0, 0, palette16, {0x34, 0x50, 0, 0, 0x01, 0x20, 0, 0}), kPicture},
        {"1 bit", Windows(40, 3, 2, 1, 0, 2, two, {0x40, 0, 0, 0, 0xA0, 0, 0, 0}), black_white},
        {"16 bits, 5-5-5",
         Windows(40, 3, 2, 16, 0, 0, {},
                 {0xFF, 0x7F, 0, 0, 0x10, 0x42, 0, 0, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0}),
         picture555},
        {"16 bits, 5-5-5 bit fields, 56-byte header",
         Windows(56, 3, 2, 16, 3, 0, {},
                 {0xFF, 0x7F, 0, 0, 0x10, 0x42, 0, 0, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0},
                 {0x7C00, 0x03E0, 0x001F}),
         picture555},
        {"16 bits, 5-6-5 bit fields, version-5 header",
         Windows(124, 3, 2, 16, 3, 0, {},
                 {0xFF, 0xFF, 0, 0, 0x10, 0x84, 0, 0, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0},
                 {0xF800, 0x07E0, 0x001F}),
         picture565},
        {"32 bits", Windows(40, 3, 2, 32, 0, 0, {}, opaque32), kPicture},
        {"32 bits, bit fields, version-4 header",
         Windows(108, 3, 2, 32, 3, 0, {}, opaque32, {0xFF0000, 0xFF00, 0xFF}), kPicture},
        {"32 bits, bit fields in red, green, blue byte order",
         Windows(124, 3, 2, 32, 3, 0, {},
                 {255, 255, 255, 0,  0, 0, 0, 0,    128, 128, 128, 0,
                  255, 0, 0, 0,      0, 255, 0, 0,  0, 0, 255, 0},
                 {0xFF, 0xFF00, 0xFF0000}),
         kPicture},
        {"52-byte header", Windows(52, 3, 2, 24, 0, 0, {}, rgb24), kPicture},
        {"version-5 header, uncompressed", Windows(124, 3, 2, 24, 0, 0, {}, rgb24), kPicture},
        {"OS/2 2.x header", Windows(64, 3, 2, 8, 0, 6, kPalette, {3, 4, 5, 0, 0, 1, 2, 0}),
         kPicture},
        {"OS/2 1.x, 24 bits", Os2(3, 2, 24, {}, rgb24), kPicture},
        {"OS/2 1.x, 4 bits", Os2(3, 2, 4, os2_palette16, {0x34, 0x50, 0, 0, 0x01, 0x20, 0, 0}),
         kPicture},
        {"OS/2 1.x, 1 bit", Os2(3, 2, 1, {0, 0, 0, 255, 255, 255}, {0x40, 0, 0, 0, 0xA0, 0, 0, 0}),
         black_white},
        {"RLE8", Rle8(), kPicture},
        {"RLE8, an end of line after a full row and an empty delta",
         Windows(40, 3, 2, 8, 1, 6, kPalette, {3, 4, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 2, 1, 0, 1}),
         Bytes{255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"RLE4", Rle4(), kPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wxImage image;
        const ImageLoadResult result = Decode(c.file, &image);
        ASSERT_EQ(result.error, ImageLoadError::None) << result.reason;
        ASSERT_EQ(image.GetWidth(), 3);
        ASSERT_EQ(image.GetHeight(), 2);
        EXPECT_EQ(Rgb(image), c.rgb);
        const ImageLoadResult declared = io_declared_size(c.file.data(), c.file.size(), kLimit);
        EXPECT_EQ(declared.error, ImageLoadError::None) << declared.reason;
        EXPECT_EQ(declared.width, 3);
        EXPECT_EQ(declared.height, 2);
    }
}

// What the window saves as BMP goes through the toolkit's writer: at 24
// bits (its default) the picture comes back exactly; its palette formats
// come back as the toolkit itself reads them.
TEST(BmpCheck, FilesTheToolkitWritesLoadBack)
{
    for (const wxImage& picture : {Picture(5, 3), Picture(7, 2), Picture(1, 1), Picture(33, 4)}) {
        SCOPED_TRACE(picture.GetWidth());
        wxImage image;
        const ImageLoadResult result = Decode(Encode(picture, wxBITMAP_TYPE_BMP), &image);
        ASSERT_EQ(result.error, ImageLoadError::None) << result.reason;
        ASSERT_EQ(image.GetWidth(), picture.GetWidth());
        ASSERT_EQ(image.GetHeight(), picture.GetHeight());
        EXPECT_EQ(Rgb(image), Rgb(picture));
    }

    wxImage with_palette = Picture(6, 5);
    const unsigned char red[3] = {10, 200, 30}, green[3] = {20, 100, 40}, blue[3] = {30, 0, 50};
    with_palette.SetPalette(wxPalette(3, red, green, blue));
    for (int format : {wxBMP_8BPP, wxBMP_8BPP_GREY, wxBMP_8BPP_RED, wxBMP_8BPP_PALETTE,
                       wxBMP_4BPP, wxBMP_1BPP, wxBMP_1BPP_BW}) {
        SCOPED_TRACE(format);
        wxImage source = with_palette;
        source.SetOption(wxIMAGE_OPTION_BMP_FORMAT, format);
        const Bytes file = Encode(source, wxBITMAP_TYPE_BMP);
        wxImage image;
        const ImageLoadResult result = Decode(file, &image);
        ASSERT_EQ(result.error, ImageLoadError::None) << result.reason;
        EXPECT_EQ(Rgb(image), Rgb(ToolkitReading(file)));
    }
}

// Every prefix of valid BMPs: refused, or (a run-length file missing only
// its final escape, which the handler never reads) the whole picture.
TEST(BmpCheck, EveryTruncationIsRefusedOrComplete)
{
    wxImage grey = Picture(9, 7);
    grey.SetOption(wxIMAGE_OPTION_BMP_FORMAT, wxBMP_8BPP_GREY);
    wxImage one_bit = Picture(9, 7);
    one_bit.SetOption(wxIMAGE_OPTION_BMP_FORMAT, wxBMP_1BPP_BW);
    const std::vector<std::pair<const char*, Bytes>> files = {
        {"24 bits, from the toolkit", Encode(Picture(9, 7), wxBITMAP_TYPE_BMP)},
        {"8-bit grey, from the toolkit", Encode(grey, wxBITMAP_TYPE_BMP)},
        {"1 bit, from the toolkit", Encode(one_bit, wxBITMAP_TYPE_BMP)},
        {"RLE8", Rle8()},
        {"RLE4", Rle4()},
        {"RLE8 16 x 8", ReadCorpus("bmp-rle8-16x8.bmp")},
        {"RLE4 16 x 8", ReadCorpus("bmp-rle4-16x8.bmp")},
        {"OS/2 1.x", ReadCorpus("bmp-os2-1x-48x32.bmp")},
        {"version 5, bit fields", ReadCorpus("bmp-v5-bitfields-8x4.bmp")},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        wxImage whole;
        ASSERT_EQ(Decode(file, &whole).error, ImageLoadError::None);
        int accepted = 0;
        for (size_t length = 1; length < file.size(); ++length) {
            wxImage image;
            const ImageLoadResult result =
                Decode(Bytes(file.begin(), file.begin() + length), &image);
            if (result.error != ImageLoadError::None) {
                EXPECT_FALSE(result.reason.empty());
                continue;
            }
            ++accepted;
            ASSERT_EQ(image.GetWidth(), whole.GetWidth()) << length;
            ASSERT_EQ(image.GetHeight(), whole.GetHeight()) << length;
            EXPECT_EQ(Rgb(image), Rgb(whole))
                << "a prefix of " << length << " bytes loaded as another picture";
        }
        EXPECT_LE(accepted, 2);
    }
}

// Mutated copies of valid BMPs of every compression: under the sanitizers
// nothing crashes or leaks; an accepted picture has the declared size.
TEST(BmpCheck, MutatedFilesNeverCrash)
{
    const std::vector<Bytes> seeds = {
        ReadCorpus("bmp-rle8-16x8.bmp"),       ReadCorpus("bmp-rle4-16x8.bmp"),
        ReadCorpus("bmp-v5-bitfields-8x4.bmp"), Rle8(),
        Rle4(),
        Windows(40, 3, 2, 8, 0, 6, kPalette, {3, 4, 5, 0, 0, 1, 2, 0}),
        Windows(40, 3, 2, 1, 0, 2, {0, 0, 0, 0, 255, 255, 255, 0}, {0x40, 0, 0, 0, 0xA0, 0, 0, 0}),
        Os2(3, 2, 24, {}, Join(kBottom24, kTop24)),
    };
    MutantRun run;
    run.per_file = 300;
    run.state = 11;
    const MutantCounts counts = RunMutants(seeds, run);
    EXPECT_GT(counts.accepted, 0);
    EXPECT_GT(counts.refused, 0);
}

}  // namespace
