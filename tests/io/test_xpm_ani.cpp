// XPM (through libXpm) and ANI (a RIFF walk, then the first frame through the
// toolkit's icon handler) in the checked loader: small literal files load to
// their exact pixels; files declaring a huge size are refused from their
// values line; damaged ones are refused with a reason that names the damage,
// leaving the picture passed in as it was; no prefix or mutation of a valid
// file crashes or loads as another picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/mstream.h>

#include "io_fixtures.h"
#include "mutants.h"
#include "io/image_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The usual limit, 16777216 pixels, is far above the small literal pictures here and below both
// 100000 x 100000 and 30000 x 30000, so those two are refused as too large unless a test raises
// it.
constexpr int64_t kLimit = 1 << 24;
// At 2^40, about 1.1 * 10^12, this lets even 100000 x 100000 (10^10) through the size check. Tests
// pass it to reach the checks that come after the limit.
constexpr int64_t kNoLimit = int64_t{1} << 40;

// Copies the characters without a terminating NUL, so the result ends where the text ends and can
// be cut or joined at byte level.
Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The left operand is taken by value and extended, so a caller's named vector stays as it was and
// can be used in several cases, as the tests do with their shared icon chunk.
Bytes Join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

ImageLoadResult Decode(const Bytes& file, wxImage* image, int64_t limit = kLimit)
{
    return io_decode_image(file.data(), file.size(), limit, image);
}

// Needs a valid image, because it reads width * height * 3 bytes from GetData(). The size_t factor
// comes first so that the whole product is computed in size_t rather than int. Alpha and mask are
// not part of the result, so a test that cares about them has to ask separately.
Bytes Pixels(const wxImage& image)
{
    return Bytes(image.GetData(), image.GetData() + size_t{3} * image.GetWidth() * image.GetHeight());
}

// An XPM 3 file of the given strings, one a line.
Bytes Xpm(const std::vector<std::string>& strings)
{
    std::string text = "/* XPM */\nstatic char *x[] = {\n";
    // The strings go in unescaped, so one holding a quote or a backslash would change the file's
    // structure. The comma is left out after the last string, and the closing brace follows on its
    // own line; the truncation and damage cases depend on this plain layout.
    for (size_t i = 0; i < strings.size(); ++i)
        text += "\"" + strings[i] + "\"" + (i + 1 < strings.size() ? ",\n" : "\n");
    return Text(text + "};\n");
}

// Appends the low byte first, the order that ICO and RIFF both use: 22 becomes 22, 0, 0, 0.
void Put32(Bytes* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An icon (or cursor) of one uncompressed 24-bit bitmap of `w` x `h`
// pixels, pixel i of colour (i * r, i * g, i * b), fully opaque.
Bytes Icon(int w, int h, int r, int g, int b, bool cursor = false)
{
    // Bitmap rows are padded to a multiple of four bytes. For w = 3 the 9 colour bytes become (9 +
    // 3) / 4 * 4 = 12, and the one-bit mask row becomes (3 + 31) / 32 * 4 = 4.
    const int row = (w * 3 + 3) / 4 * 4, mask_row = (w + 31) / 32 * 4;
    // The first 6 bytes are the file header with its type and an image count of 1; the directory
    // entry starts after them. Width and height are one byte each there, so both must stay below
    // 256. In a cursor the 1 and the 24 sit where the hot spot is stored, not the planes and the
    // bit depth.
    Bytes out = {0, 0, static_cast<uint8_t>(cursor ? 2 : 1), 0, 1, 0,
                 static_cast<uint8_t>(w), static_cast<uint8_t>(h), 0, 0, 1, 0, 24, 0};
    // The image's byte count covers the 40-byte bitmap header, the colour rows and the mask rows.
    // For 3 x 2 it is 40 + (12 + 4) * 2 = 72, which makes the whole icon 94 bytes.
    Put32(&out, 40 + (row + mask_row) * h);
    // The image starts right after the 6-byte header and the 16-byte directory entry. This offset
    // is itself stored at byte 18, which the damaged-frame case overwrites.
    Put32(&out, 22);
    // The bitmap header gives twice the picture's height because the mask rows are counted along
    // with the colour rows. Leaving out the factor would describe a picture half as high.
    for (uint32_t v : {40u, static_cast<uint32_t>(w), static_cast<uint32_t>(2 * h)})
        Put32(&out, v);
    out.insert(out.end(), {1, 0, 24, 0});
    // Six zero words complete the header: 12 bytes of sizes, 4 of planes and depth, and these 24
    // make 40. The first zero means uncompressed.
    for (int i = 0; i < 6; ++i)
        Put32(&out, 0);
    // Rows are stored bottom first, while i still counts pixels from the top left, so that
    // IconPixels() can list the same colours in plain order.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            // Bytes go out as blue, green, red. The casts keep the low 8 bits, and IconPixels()
            // casts the same products, so the two agree even where i * r passes 255.
            out.insert(out.end(), {static_cast<uint8_t>(i * b), static_cast<uint8_t>(i * g),
                                   static_cast<uint8_t>(i * r)});
        }
        // Fills the row up to its padded length: 3 zero bytes for w = 3, none for w = 4.
        out.insert(out.end(), row - 3 * w, 0);
    }
    // A zero bit in the mask means opaque, so an all-zero mask leaves every pixel visible.
    out.insert(out.end(), static_cast<size_t>(mask_row) * h, 0);
    return out;
}

// The pixels Icon() holds, top row first.
Bytes IconPixels(int w, int h, int r, int g, int b)
{
    Bytes rgb;
    for (int i = 0; i < w * h; ++i)
        rgb.insert(rgb.end(), {static_cast<uint8_t>(i * r), static_cast<uint8_t>(i * g),
                               static_cast<uint8_t>(i * b)});
    return rgb;
}

// RIFF pieces: a chunk (padded to an even length), a LIST, the 36-byte
// header, the whole ACON file.
Bytes Chunk(const char* id, const Bytes& data)
{
    // The id must have at least four characters, as exactly four are copied.
    Bytes out(id, id + 4);
    Put32(&out, static_cast<uint32_t>(data.size()));
    out = Join(out, data);
    // The length field written above holds the true data size, and the pad byte is not counted in
    // it. The INAM text "odd" is therefore stored with length 3 followed by 4 bytes.
    if (data.size() % 2)
        out.push_back(0);
    return out;
}

Bytes List(const char* type, const Bytes& chunks)
{
    // The list type belongs to the chunk's data and is counted in its length, so a list without
    // any chunks still has length 4.
    return Chunk("LIST", Join(Bytes(type, type + 4), chunks));
}

Bytes Anih(uint32_t frames, uint32_t steps, uint32_t flags = 1)
{
    // Nine words make 36 bytes, and the first word repeats that size. With the 8-byte chunk header
    // the result is 44 bytes, which the offsets in the damage tests build on. Bit 0 of the flags
    // marks frames stored as icons, so the default of 1 suits Icon() and 0 gives the raw bitmap
    // case.
    Bytes data;
    for (uint32_t v : {36u, frames, steps, 0u, 0u, 0u, 0u, 10u, flags})
        Put32(&data, v);
    return Chunk("anih", data);
}

Bytes Words(const std::vector<uint32_t>& values)
{
    Bytes data;
    for (uint32_t v : values)
        Put32(&data, v);
    return data;
}

Bytes Riff(const Bytes& chunks)
{
    // The RIFF length counts the form type and the chunks but not the 8 bytes before them. It is
    // computed from whatever is passed in, so a case can hold a broken chunk while the outer
    // length stays right.
    Bytes out = Text("RIFF");
    Put32(&out, static_cast<uint32_t>(4 + chunks.size()));
    return Join(Join(out, Text("ACON")), chunks);
}

// Two frames of 3 x 2 pixels, different colours.
Bytes TwoFrameAni()
{
    // Each 94-byte icon gives a 102-byte chunk, so the list's length is 4 + 204 = 208 and the file
    // has 12 + 44 + 8 + 208 = 272 bytes. Both frames have the same size, so only the colours show
    // which one was decoded.
    return Riff(Join(Anih(2, 2), List("fram", Join(Chunk("icon", Icon(3, 2, 40, 3, 1)),
                                                     Chunk("icon", Icon(3, 2, 1, 50, 7))))));
}

// Overwrites four existing bytes, low byte first, and leaves the file's length alone. The caller
// must keep at + 4 within the vector, as nothing is checked here.
void Set32(Bytes* file, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        (*file)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The reason is matched as a substring, so a case can name just the telling part. An empty string
// would match any reason and check nothing.
struct RefusedCase {
    const char* what;
    Bytes file;
    ImageLoadError error;
    const char* reason;  // a part of the reason given
};

void ExpectRefused(const std::vector<RefusedCase>& cases, int64_t limit = kLimit)
{
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        wxImage image(2, 2, false);
        // The marked pixel gives the picture content of its own before the snapshot is taken. A
        // loader that replaced or cleared the image on failure would then differ from the 12 bytes
        // saved here.
        image.SetRGB(0, 0, 9, 8, 7);
        const Bytes before = Pixels(image);
        const ImageLoadResult result = Decode(c.file, &image, limit);
        EXPECT_EQ(result.error, c.error) << result.reason;
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
        // Pixels() needs a valid image, so a loader that had destroyed the picture must stop the
        // helper here. The two checks above only record a failure, which lets the remaining cases
        // still run.
        ASSERT_TRUE(image.IsOk());
        EXPECT_EQ(Pixels(image), before);  // nothing half-loaded
    }
}

// ---------------------------------------------------------------------------
// XPM

TEST(XpmFile, ValidFilesLoadToTheirLiteralPixels)
{
    struct Case {
        const char* what;
        Bytes file;
        int w, h;
        Bytes rgb;
    } const cases[] = {
        {"#RRGGBB colours, one character per pixel",
         Xpm({"3 2 3 1", "r c #FF0000", "g c #00ff00", "b c #0000FF", "rgb", "bgr"}), 3, 2,
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0}},
        {"#RGB (digits repeated), #RRRGGGBBB, #RRRRGGGGBBBB: the top 8 bits",
         Xpm({"4 1 4 1", "a c #F80", "b c #123456789", "c c #FFFF00008000", "d c #abcdef", "abcd"}),
         4, 1, {0xFF, 0x88, 0x00, 0x12, 0x45, 0x78, 0xFF, 0x00, 0x80, 0xAB, 0xCD, 0xEF}},
        {"names of the toolkit's colour database, also in two words or capitals",
         Xpm({"4 1 4 1", "a c red", "b c light grey", "c c LightGrey", "d c Black", "abcd"}), 4, 1,
         {255, 0, 0, 192, 192, 192, 192, 192, 192, 0, 0, 0}},
        {"None takes the first colour from black up that no entry uses",
         Xpm({"3 1 3 1", "  c None", ". c #000000", "X c #000001", " .X"}), 3, 1,
         {0, 0, 2, 0, 0, 0, 0, 0, 1}},
        {"None without black in the table is black",
         Xpm({"2 1 2 1", "a c none", "b c white", "ab"}), 2, 1, {0, 0, 0, 255, 255, 255}},
        {"two characters per pixel, '/*' and '*/' among them inside strings",
         Xpm({"2 2 2 2", "/* c #010203", "*/ c #040506", "/**/", "*//*"}), 2, 2,
         {1, 2, 3, 4, 5, 6, 4, 5, 6, 1, 2, 3}},
        {"the colour visual first, then grey, four-grey and mono",
         Xpm({"5 1 5 1", "a m white c red", "b g #202020 m white", "c g4 #404040 m white",
              "d m #606060", "e s border c #0000FF", "abcde"}),
         5, 1, {255, 0, 0, 0x20, 0x20, 0x20, 0x40, 0x40, 0x40, 0x60, 0x60, 0x60, 0, 0, 255}},
        // A word after a key is its value even when it names a visual.
        {"a symbolic name spelt like a key",
         Xpm({"2 1 2 1", "a s c c #FF0000", "b s m m #00FF00", "ab"}), 2, 1, {255, 0, 0, 0, 255, 0}},
        {"comments between strings, quotes inside them, a hot spot and extensions",
         Text("/* XPM */\nstatic char *x[] = {\n/* columns rows colours cpp */\n"
              "\"2 1 1 1 0 0 XPMEXT\",\n/* \"9 9 9 9\" */ \"a c #0A0B0C\",/**/\n/* pixels */\n"
              "\"aa\",\n\"XPMEXT ext data\",\n\"XPMENDEXT\"\n};\n"),
         2, 1, {10, 11, 12, 10, 11, 12}},
        // libXpm looks for the first string from just after "/* XPM", so
        // the signature's '/' and a '*' after it open a comment.
        {"a comment opened by the signature's last '/'",
         Text("/* XPM */* \"9 9 9 9\" */\nstatic char *x[] = {\n\"1 1 1 1\",\n\"a c #010101\",\n"
              "\"a\"};\n"),
         1, 1, {1, 1, 1}},
        // As in C, a comment's closing '/' opens no other one.
        {"a '*' right after a comment",
         Text("/* XPM */\nstatic char *x[] = {\n/* one */* \"1 1 1 1\",\n\"a c #010101\",\n"
              "\"a\"};\n"),
         1, 1, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wxImage image;
        const ImageLoadResult result = Decode(c.file, &image);
        // The size checks are fatal as well, because pixel bytes alone cannot tell a 3 x 2 picture
        // from a 2 x 3 one.
        ASSERT_EQ(result.error, ImageLoadError::None) << result.reason;
        ASSERT_EQ(image.GetWidth(), c.w);
        ASSERT_EQ(image.GetHeight(), c.h);
        EXPECT_EQ(Pixels(image), c.rgb);
        // A None entry has to come out as an ordinary colour, so no file in the table may leave a
        // mask or an alpha channel behind.
        EXPECT_FALSE(image.HasMask());
        EXPECT_FALSE(image.HasAlpha());
        // The size read without decoding must agree with the decoded one, including for the files
        // whose comments hold a decoy such as "9 9 9 9".
        const ImageLoadResult declared = io_declared_size(c.file.data(), c.file.size(), kLimit);
        EXPECT_EQ(declared.error, ImageLoadError::None) << declared.reason;
        EXPECT_EQ(declared.width, c.w);
        EXPECT_EQ(declared.height, c.h);
    }
}

// The toolkit writes XPM with two characters per pixel for many colours,
// "Black" by name and '/' and '*' among its pixel characters.
TEST(XpmFile, ToolkitWrittenFileLoadsItsPixels)
{
    const wxImage gradient = Gradient(20, 15);
    const Bytes file = Encode(gradient, wxBITMAP_TYPE_XPM);
    // Checks that the file really covers the intended case: 300 colours for 20 * 15 = 300 pixels,
    // so every pixel has its own colour and one character per pixel is not enough. If the writer
    // changed its format, the test would stop here instead of passing without testing it.
    ASSERT_NE(std::string(file.begin(), file.end()).find("\"20 15 300 2\""), std::string::npos);
    wxImage image;
    const ImageLoadResult result = Decode(file, &image);
    ASSERT_EQ(result.error, ImageLoadError::None) << result.reason;
    ASSERT_EQ(image.GetWidth(), 20);
    ASSERT_EQ(image.GetHeight(), 15);
    EXPECT_EQ(Pixels(image), Pixels(gradient));
}

// The row longer than the text before it, which made the toolkit's reader
// copy between overlapping ranges: 60 x 2 pixels of red.
TEST(XpmFile, OverlappingCopyFileLoadsCorrectly)
{
    wxImage image;
    // Goes through the loader that takes a path, unlike Decode(), which hands over bytes already
    // in memory.
    const ImageLoadResult result =
        io_load_image(std::string(KORVALIS_IO_CORPUS) + "/xpm-overlapping-copy.xpm", kLimit, &image);
    ASSERT_EQ(result.error, ImageLoadError::None) << result.reason;
    ASSERT_EQ(image.GetWidth(), 60);
    ASSERT_EQ(image.GetHeight(), 2);
    Bytes red;
    for (int i = 0; i < 120; ++i)
        red.insert(red.end(), {255, 0, 0});
    EXPECT_EQ(Pixels(image), red);
}

// A few bytes declaring a huge picture: refused from the values line alone,
// with the size; the declared size is read without decoding.
TEST(XpmFile, HugeDeclaredSizeIsRefusedFromTheValuesLine)
{
    // The single row "a" is far too short for the declared width, so getting TooLarge rather than
    // Damaged shows that the limit is applied before the rows are checked.
    const Bytes huge = Xpm({"100000 100000 1 1", "a c red", "a"});
    ExpectRefused({{"100000 x 100000 in 60 bytes", huge, ImageLoadError::TooLarge,
                    "100000 x 100000 pixels, more than"}});
    // With the raised limit the size is reported without an error although the rows are missing,
    // so this call does not depend on them. The same call with the usual limit still refuses.
    const ImageLoadResult declared = io_declared_size(huge.data(), huge.size(), kNoLimit);
    ASSERT_EQ(declared.error, ImageLoadError::None) << declared.reason;
    EXPECT_EQ(declared.width, 100000);
    EXPECT_EQ(declared.height, 100000);
    EXPECT_EQ(io_declared_size(huge.data(), huge.size(), kLimit).error, ImageLoadError::TooLarge);
    // Within the limit, the missing rows refuse it before libXpm allocates
    // its 30000 x 30000 indices.
    ExpectRefused({{"30000 x 30000 within the limit", Xpm({"30000 30000 1 1", "a c red", "aaa"}),
                    ImageLoadError::Damaged, "row 1 of 30000 holds 3 characters, not the 30000"}},
                  kNoLimit);
}

TEST(XpmFile, DamagedFilesAreRefusedWithAReason)
{
    const Bytes good = Xpm({"3 2 2 1", "a c red", "b c blue", "aba", "bab"});
    const std::string text(good.begin(), good.end());
    // The NUL replaces the first character of the first row and keeps the length, so the row still
    // has 3 bytes and only the byte's value is wrong.
    Bytes with_nul = good;
    with_nul[text.find("aba")] = 0;
    // Most cases change one thing in the 3 x 2 file or in a smaller one, so that the expected
    // reason belongs to that change. The cut row keeps "ba" and loses its closing quote. 300
    // colours exceed the 256 values of one byte, while 9000 colours would fit in two characters
    // and are refused for the file's length instead. With a colour line missing, "aaa" is taken as
    // the entry for 'a', and the "aa" left over stands where a key should be.
    const std::vector<RefusedCase> cases = {
        {"a pixel whose character is not in the colour table",
         Xpm({"3 2 2 1", "a c red", "b c blue", "abx", "bab"}), ImageLoadError::Damaged,
         "libXpm refuses the file as invalid"},
        {"a short row", Xpm({"3 2 2 1", "a c red", "b c blue", "aba", "ba"}),
         ImageLoadError::Damaged, "row 2 of 2 holds 2 characters, not the 3"},
        {"a long row", Xpm({"3 2 2 1", "a c red", "b c blue", "abab", "bab"}),
         ImageLoadError::Damaged, "row 1 of 2 holds 4 characters"},
        {"cut inside a row", Text(text.substr(0, text.find("bab") + 2)), ImageLoadError::Damaged,
         "truncated inside row 2 of 2"},
        {"a row missing", Xpm({"3 2 2 1", "a c red", "b c blue", "aba"}), ImageLoadError::Damaged,
         "ends before row 2 of 2"},
        {"a row more than the height", Xpm({"3 2 2 1", "a c red", "b c blue", "aba", "bab", "aaa"}),
         ImageLoadError::Damaged, "more strings than the rows"},
        {"a colour line missing (the row is read as one)", Xpm({"3 1 2 1", "a c red", "aaa"}),
         ImageLoadError::Damaged, "colour line 2 of 2 has a value before any key"},
        {"values line of three numbers", Xpm({"3 2 2", "a c red", "b c blue", "aba", "bab"}),
         ImageLoadError::Damaged, "values line '3 2 2' is not"},
        {"values line with a word", Xpm({"3 x 2 1", "a c red", "b c blue", "aba", "bab"}),
         ImageLoadError::Damaged, "values line"},
        {"values line with text after", Xpm({"3 2 2 1 junk", "a c red", "b c blue", "aba", "bab"}),
         ImageLoadError::Damaged, "values line"},
        {"values line with a negative width", Xpm({"-3 2 2 1", "a c red", "b c blue", "aba", "bab"}),
         ImageLoadError::Damaged, "values line"},
        {"no values line", Text("/* XPM */\nstatic char *x[] = {};\n"), ImageLoadError::Damaged,
         "ends before the values line"},
        {"no characters per pixel", Xpm({"3 2 2 0", "a c red", "b c blue", "aba", "bab"}),
         ImageLoadError::Damaged, "0 characters per pixel"},
        {"no colours", Xpm({"3 2 0 1", "aba", "bab"}), ImageLoadError::Damaged, "no colours"},
        {"more colours than one character tells apart",
         Xpm({"3 2 300 1", "a c red", "b c blue", "aba", "bab"}), ImageLoadError::Damaged,
         "300 colours, more than 1 characters per pixel tell apart"},
        {"more colours than the file holds", Xpm({"1 1 9000 2", "aa c red", "aa"}),
         ImageLoadError::Damaged, "9000 colours of 2 characters, more than the file holds"},
        {"an empty size", Xpm({"0 2 2 1", "a c red", "b c blue", "", ""}), ImageLoadError::Damaged,
         "empty size 0 x 2"},
        {"a colour name not in the database", Xpm({"2 1 2 1", "a c red", "b c gray50", "ab"}),
         ImageLoadError::Damaged, "the XPM colour 'b' is 'gray50', a colour name not known here"},
        {"five hex digits", Xpm({"2 1 2 1", "a c red", "b c #12345", "ab"}), ImageLoadError::Damaged,
         "'#12345', which is not a hex colour"},
        {"a hex colour with a letter beyond F", Xpm({"1 1 1 1", "a c #GG0000", "a"}),
         ImageLoadError::Damaged, "not a hex colour"},
        {"a colour line shorter than its characters", Xpm({"1 1 2 2", "aa c red", "b", "aa"}),
         ImageLoadError::Damaged, "colour line 2 of 2 is shorter than its 2 characters"},
        {"the same characters twice", Xpm({"2 1 2 1", "a c red", "a c blue", "aa"}),
         ImageLoadError::Damaged, "lists the characters 'a' twice"},
        {"only a symbolic name", Xpm({"1 1 1 1", "a s border", "a"}), ImageLoadError::Damaged,
         "the XPM colour 'a' has no colour value"},
        {"a key without a value", Xpm({"1 1 1 1", "a c", "a"}), ImageLoadError::Damaged,
         "the XPM colour 'a' has an empty colour value"},
        {"a value without a key", Xpm({"1 1 1 1", "a red", "a"}), ImageLoadError::Damaged,
         "the XPM colour line 1 of 1 has a value before any key"},
        {"a colour line of characters alone", Xpm({"1 1 1 2", "ab", "ab"}), ImageLoadError::Damaged,
         "the XPM colour line 1 of 1 has no key"},
        // libXpm kept the second value and leaked the first (the fuzzer found it).
        {"a key given twice, whose first value libXpm leaked",
         Xpm({"1 1 1 1", "a c #7CC c #A0AF90", "a"}), ImageLoadError::Damaged,
         "the XPM colour line 1 of 1 gives its 'c' key twice"},
        {"a colour line longer than libXpm reads",
         Xpm({"1 1 1 1", "a c " + std::string(9000, 'x'), "a"}), ImageLoadError::Damaged,
         "is longer than the 8191 characters libXpm reads"},
        {"a NUL byte", with_nul, ImageLoadError::Damaged, "NUL byte"},
        {"a comment never closed", Text(text.substr(0, text.find("\"aba")) + "/* open"),
         ImageLoadError::Damaged, "truncated inside a comment"},
    };
    ExpectRefused(cases);
}

// libXpm reads the values with 32-bit arithmetic that wraps (4294967297 is
// 1 to it): the width is refused as too large instead of read as 1.
TEST(XpmFile, WidthThatWrapsLibXpmsReaderIsRefused)
{
    // The row holds one character, just what a width wrapped to 1 would need, so a wrapped width
    // would make this look like a valid 1 x 1 file.
    ExpectRefused({{"width 2^32 + 1", Xpm({"4294967297 1 1 1", "a c red", "a"}),
                    ImageLoadError::TooLarge, "4294967297 x 1"}});
    // 4294967297 is below 2^40, so the limit no longer refuses the file. The row check has to do
    // it, by comparing the one character present with the full, unwrapped width.
    ExpectRefused({{"width 2^32 + 1 within a limit of 2^40",
                    Xpm({"4294967297 1 1 1", "a c red", "a"}), ImageLoadError::Damaged,
                    "not the 4294967297 its width needs"}},
                  kNoLimit);
}

// ---------------------------------------------------------------------------
// ANI

TEST(AniFile, FirstFrameIsDecodedAsAnIcon)
{
    // The frame expected is the first one stored, not the first one shown. In the second case the
    // sequence 1, 0, 1 begins with the 2 x 2 icon, yet the 4 x 3 cursor is the result. That case
    // declares 3 steps to match its 3 rates and 3 sequence entries, and its 3-byte INAM text makes
    // the walk step over a pad byte.
    struct Case {
        const char* what;
        Bytes file;
        int w, h;
        Bytes rgb;
    } const cases[] = {
        {"two icon frames", TwoFrameAni(), 3, 2, IconPixels(3, 2, 40, 3, 1)},
        {"a cursor frame first, rate, seq and an INFO list",
         Riff(Join(Join(Join(Anih(2, 3, 3), Chunk("rate", Words({10, 20, 30}))),
                        Join(Chunk("seq ", Words({1, 0, 1})),
                             List("INFO", Chunk("INAM", Text("odd"))))),
                   List("fram", Join(Chunk("icon", Icon(4, 3, 9, 2, 5, true)),
                                     Chunk("icon", Icon(2, 2, 1, 1, 1)))))),
         4, 3, IconPixels(4, 3, 9, 2, 5)},
        {"the corpus file of one 4 x 4 frame", ReadCorpus("ani-one-frame.ani"), 4, 4,
         Bytes(48, 0x40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wxImage image;
        const ImageLoadResult result = Decode(c.file, &image);
        ASSERT_EQ(result.error, ImageLoadError::None) << result.reason;
        ASSERT_EQ(image.GetWidth(), c.w);
        ASSERT_EQ(image.GetHeight(), c.h);
        EXPECT_EQ(Pixels(image), c.rgb);
        // As for icons: the toolkit picks the picture, the size is known
        // only once decoded.
        const ImageLoadResult declared = io_declared_size(c.file.data(), c.file.size(), kLimit);
        EXPECT_EQ(declared.error, ImageLoadError::None) << declared.reason;
        EXPECT_EQ(declared.width, 0);
    }
}

TEST(AniFile, DamagedFilesAreRefusedWithAReason)
{
    const Bytes icon = Chunk("icon", Icon(3, 2, 40, 3, 1));
    const Bytes good = TwoFrameAni();
    Bytes riff_too_long = good;
    // The file has 272 bytes, of which 264 follow the length field, so writing 272 there claims 8
    // bytes too many.
    Set32(&riff_too_long, 4, static_cast<uint32_t>(good.size()));
    // The LIST follows the 12-byte RIFF header and the 44-byte anih chunk.
    Bytes list_too_long = good;
    // Confirms the offset before patching. If a helper's layout changed, the length would
    // otherwise land in some other field and the case would test different damage.
    ASSERT_EQ(std::string(good.begin() + 56, good.begin() + 60), "LIST");
    // Only 208 bytes follow this length field, so 272 runs past the RIFF data, whose own length
    // stays correct.
    Set32(&list_too_long, 60, static_cast<uint32_t>(good.size()));
    // Its first icon chunk's length, made longer than the LIST.
    Bytes icon_too_long = good;
    ASSERT_EQ(std::string(good.begin() + 68, good.begin() + 72), "icon");
    // Writes 272 - 60 = 212, while only 196 bytes lie between the icon's data at byte 76 and the
    // end of the list at byte 272.
    Set32(&icon_too_long, 72, static_cast<uint32_t>(good.size() - 60));
    // The junk chunk claims 1000 bytes and gets 4. Riff() then computes a correct outer length, so
    // the chunk's own length is the only damage, and its header falls at 12 + 44 = 56, the
    // position the reason must name.
    Bytes chunk_past_end = Join(Anih(1, 1), Text("junk"));
    Put32(&chunk_past_end, 1000);
    chunk_past_end = Riff(Join(chunk_past_end, Text("abcd")));
    const Bytes cursor = Icon(3, 2, 1, 1, 1, true);
    Bytes frame_outside = Icon(3, 2, 1, 2, 3);
    // The icon is only 94 bytes long, so the image it points to lies wholly outside it. Used as
    // the second frame, it shows that later frames are checked even though only the first is
    // decoded.
    Set32(&frame_outside, 18, 100000);  // the directory entry's image offset
    // The overrunning INFO chunk claims 64 bytes and has 2. The frame list after it is long enough
    // that those 64 bytes still fit in the RIFF data, so only a check against the enclosing list
    // catches it. The cursor cut by 9 bytes keeps 85, and its image needs 22 + 72 = 94. For 2
    // steps the rate chunk should hold 8 bytes, and three rates make 12.
    const std::vector<RefusedCase> cases = {
        {"a chunk length past the end of the file", chunk_past_end, ImageLoadError::Damaged,
         "the 'junk' chunk at byte 56 (1000 bytes) runs past the end of the RIFF data"},
        {"the RIFF length past the end of the file", riff_too_long, ImageLoadError::Damaged,
         "the RIFF length"},
        {"a LIST overrunning the RIFF data", list_too_long, ImageLoadError::Damaged,
         "the 'LIST' chunk at byte 56"},
        {"an icon overrunning its LIST", icon_too_long, ImageLoadError::Damaged,
         "runs past the end of its 'fram' list"},
        {"an INFO chunk overrunning its LIST",
         Riff(Join(Join(Anih(1, 1), List("INFO", Join(Join(Text("INAM"), Words({0x40})), Text("ab")))), List("fram", icon))),
         ImageLoadError::Damaged, "runs past the end of its 'INFO' list"},
        {"a truncated chunk header", Riff(Join(Join(Anih(1, 1), List("fram", icon)), Text("rate"))),
         ImageLoadError::Damaged, "truncated inside a chunk header"},
        {"a second frame that is no valid icon",
         Riff(Join(Anih(2, 2), List("fram", Join(icon, Chunk("icon", frame_outside))))),
         ImageLoadError::Damaged, "ANI frame 2: the ICO image 1 of 1 lies outside the file"},
        {"a cursor frame cut short",
         Riff(Join(Anih(1, 1), List("fram", Chunk("icon", Bytes(cursor.begin(), cursor.end() - 9))))),
         ImageLoadError::Damaged, "ANI frame 1: the CUR image 1 of 1 lies outside the file"},
        {"an empty frame list", Riff(Join(Anih(1, 1), List("fram", Bytes()))),
         ImageLoadError::Damaged, "holds no frames"},
        {"no frame list", Riff(Anih(1, 1)), ImageLoadError::Damaged, "holds no frames"},
        {"fewer frames than the header declares", Riff(Join(Anih(3, 3), List("fram", Join(icon, icon)))),
         ImageLoadError::Damaged, "declares 3 frames but the file holds 2"},
        {"more frames than the header declares", Riff(Join(Anih(1, 1), List("fram", Join(icon, icon)))),
         ImageLoadError::Damaged, "declares 1 frames but the file holds 2"},
        {"a header declaring no frames", Riff(Join(Anih(0, 1), List("fram", icon))),
         ImageLoadError::Damaged, "declares 0 frames"},
        {"no header", Riff(List("fram", icon)), ImageLoadError::Damaged, "no 'anih' header"},
        {"two headers", Riff(Join(Join(Anih(1, 1), Anih(1, 1)), List("fram", icon))),
         ImageLoadError::Damaged, "two 'anih' headers"},
        {"a header of 32 bytes", Riff(Join(Chunk("anih", Words({32, 1, 1, 0, 0, 0, 0, 1})), List("fram", icon))),
         ImageLoadError::Damaged, "'anih' header is 32 bytes"},
        {"frames stored as raw bitmaps", Riff(Join(Anih(1, 1, 0), List("fram", icon))),
         ImageLoadError::Damaged, "raw bitmaps"},
        {"a sequence showing a frame that is not there",
         Riff(Join(Join(Anih(1, 2), Chunk("seq ", Words({0, 5}))), List("fram", icon))),
         ImageLoadError::Damaged, "shows frame 5 of the 1 frames"},
        {"rates for more steps than declared",
         Riff(Join(Join(Anih(1, 2), Chunk("rate", Words({1, 2, 3}))), List("fram", icon))),
         ImageLoadError::Damaged, "'rate' chunk holds 12 bytes, not 4 for each of the 2 steps"},
        {"a foreign chunk among the frames",
         Riff(Join(Anih(1, 1), List("fram", Join(icon, Chunk("junk", Text("ab")))))),
         ImageLoadError::Damaged, "holds a 'junk' chunk"},
        {"a RIFF of 12 bytes", Riff(Bytes()), ImageLoadError::Damaged, "no 'anih' header"},
    };
    ExpectRefused(cases);
}

// ---------------------------------------------------------------------------
// Both

// Every prefix of valid XPM and ANI files: refused, or the whole picture.
TEST(XpmAniFile, EveryTruncationIsRefusedOrComplete)
{
    const std::vector<std::pair<const char*, Bytes>> files = {
        {"XPM written by the toolkit", Encode(Gradient(6, 5), wxBITMAP_TYPE_XPM)},
        {"XPM with comments and None",
         Text("/* XPM */\nstatic char *x[] = {\n/* v */ \"3 2 3 1\",\n\"  c None\", \". c #102030\",\n"
              "\"X c red\",\n/* p */ \" .X\",\n\"X. \"};\n")},
        {"ANI", TwoFrameAni()},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        // The full file is decoded first, as the reference that an accepted prefix has to equal in
        // size and pixels.
        wxImage whole;
        ASSERT_EQ(Decode(file, &whole).error, ImageLoadError::None);
        const Bytes reference = Pixels(whole);
        int accepted = 0;
        // Lengths stop one short of the full file, which has just been decoded, and start at 1, so
        // empty input is not covered here.
        for (size_t length = 1; length < file.size(); ++length) {
            wxImage image;
            // Each prefix gets a vector of its own, so a read past its end leaves that allocation,
            // where a sanitizer can notice it. Passing a shorter length into the full file would
            // hide such a read.
            const ImageLoadResult result = Decode(Bytes(file.begin(), file.begin() + length), &image);
            if (result.error != ImageLoadError::None) {
                EXPECT_FALSE(result.reason.empty());
                continue;
            }
            // In the XPM written out above, three characters follow the last row's closing quote,
            // so the prefixes ending at the quote, the brace and the semicolon are the ones that
            // can still hold the whole picture.
            ++accepted;
            ASSERT_EQ(image.GetWidth(), whole.GetWidth()) << length;
            ASSERT_EQ(image.GetHeight(), whole.GetHeight()) << length;
            EXPECT_EQ(Pixels(image), reference) << "a prefix of " << length << " bytes";
        }
        // Only what follows the last row of an XPM ("};") may be missing.
        EXPECT_LE(accepted, 4);
    }
}

// Mutated copies of valid XPM and ANI files: under the sanitizers nothing
// reads outside the file or leaks; an accepted picture is within the limit
// and has the size the values line declares.
TEST(XpmAniFile, MutatedFilesNeverCrash)
{
    // The seeds differ in what a mutation can hit: a file from the toolkit's writer, one with None
    // and a two-word colour name, one with three characters per pixel and a short hex colour, and
    // the nested chunk lengths of an ANI.
    const std::vector<Bytes> seeds = {
        Encode(Gradient(12, 9), wxBITMAP_TYPE_XPM),
        Xpm({"4 2 3 1", "  c None", ". c #102030", "X c light grey", " .X.", "X. X"}),
        Xpm({"2 2 2 3", "abc c #010203", "def c #FFF", "abcdef", "defabc"}),
        TwoFrameAni(),
    };
    MutantRun run;
    run.per_file = 300;
    run.state = 11;
    run.printable = true;
    const MutantCounts counts = RunMutants(seeds, run);
    // Both outcomes must occur. If every mutant were refused, the checks on accepted pictures
    // would have had nothing to look at, and if none were, the mutations would have been too weak
    // to reach the error paths.
    EXPECT_GT(counts.accepted, 0);
    EXPECT_GT(counts.refused, 0);
}

}  // namespace
