// The PNG chunk walk: ancillary chunks dropped without changing a pixel,
// damaged chunk structure refused, a PNG stream inside an icon walked too.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <zlib.h>

#include "io/image_file.h"
#include "io/png_chunks.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lays out one PNG chunk: a four-byte length, the type, the data and a four-byte CRC. The length
// counts the data alone, while the CRC covers type and data. With damaged set, the lowest CRC bit
// is flipped and everything else stays valid, so the CRC is the only thing to refuse.
Bytes Chunk(const char* type, const std::string& data, bool damaged = false)
{
    const std::string body = std::string(type, 4) + data;
    const uint32_t length = static_cast<uint32_t>(data.size());
    const uint32_t crc = static_cast<uint32_t>(crc32(
                             0, reinterpret_cast<const Bytef*>(body.data()),
                             static_cast<uInt>(body.size()))) ^
                         (damaged ? 1 : 0);
    // Filled by index: GCC 12 warns falsely about a byte vector that grows.
    Bytes out(8 + body.size());
    // PNG numbers are big-endian, so i = 0 takes the top byte: a length of 9 becomes 0, 0, 0, 9.
    // The CRC goes right behind the body, which starts at offset 4.
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
        out[4 + body.size() + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

// A 5 x 3 PNG the toolkit writes, with `extra` inserted after IHDR.
Bytes Png(const Bytes& extra = Bytes())
{
    wxImage picture(5, 3);
    // The largest values are 14 * 17 = 238, 255 and 14 * 14 = 196, so no cast wraps.
    for (int i = 0; i < 15; ++i) {
        picture.GetData()[3 * i] = static_cast<unsigned char>(i * 17);
        picture.GetData()[3 * i + 1] = static_cast<unsigned char>(255 - i * 9);
        picture.GetData()[3 * i + 2] = static_cast<unsigned char>(i * i);
    }
    wxMemoryOutputStream out;
    picture.SaveFile(out, wxBITMAP_TYPE_PNG);
    Bytes bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    // Offset 33 is the end of IHDR: 8 signature bytes, then 4 for the length, 4 for the type, 13
    // of data and 4 for the CRC.
    bytes.insert(bytes.begin() + 33, extra.begin(), extra.end());
    return bytes;
}

// Decodes the file and returns its RGB bytes, or an empty vector when no image came out; the error
// and reason go to the caller through result.
Bytes Pixels(const Bytes& file, ImageLoadResult* result)
{
    wxImage image;
    *result = io_decode_image(file.data(), file.size(), 1 << 20, &image);
    if (!image.IsOk())
        return Bytes();
    return Bytes(image.GetData(), image.GetData() + image.GetWidth() * image.GetHeight() * 3);
}

TEST(PngChunks, AncillaryChunksAreDroppedWithoutChangingAPixel)
{
    ImageLoadResult result;
    const Bytes plain = Pixels(Png(), &result);
    ASSERT_EQ(result.error, ImageLoadError::None) << result.reason;
    // 5 * 3 pixels of 3 bytes. Without this check, two failed decodes would compare equal as empty
    // vectors below.
    ASSERT_EQ(plain.size(), 45u);
    Bytes extra;
    for (const Bytes& c : {Chunk("gAMA", std::string("\0\0\xb1\x8f", 4)),
                           Chunk("tEXt", std::string("Comment\0hello", 13)),
                           Chunk("zTXt", std::string("Comment\0\0", 9) + "x\x9c\x03\0\0\0\0\x01"),
                           Chunk("pHYs", std::string(9, '\1')), Chunk("prVt", "private data")}) {
        extra.insert(extra.end(), c.begin(), c.end());
    }
    EXPECT_EQ(Pixels(Png(extra), &result), plain) << result.reason;
    EXPECT_EQ(result.error, ImageLoadError::None);
}

TEST(PngChunks, DamagedChunkStructureIsRefusedWithItsReason)
{
    const Bytes good = Png();
    Bytes bad_ihdr = good;
    // IHDR's data starts at offset 16 with four bytes of width, then four of height, so 23 is the
    // height's lowest byte.
    bad_ihdr[23] ^= 1;  // the height 3 becomes 2, under IHDR's CRC
    Bytes trailing = good;
    trailing.resize(good.size() - 4);  // IEND without its CRC
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
    } const cases[] = {
        {"CRC error in an ancillary chunk", Png(Chunk("tEXt", "a", true)), "CRC error in the PNG file's tEXt"},
        {"CRC error in IHDR", bad_ihdr, "CRC error in the PNG file's IHDR"},
        {"IEND cut short", trailing, "IEND chunk declares 0 bytes, 0 are left"},
        {"IHDR not first", Bytes(good.begin(), good.begin() + 8), "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageLoadResult result;
        EXPECT_TRUE(Pixels(c.file, &result).empty());
        EXPECT_EQ(result.error, ImageLoadError::Damaged);
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
    }
}

// An icon whose PNG stream holds a text chunk declaring more than the
// stream: the icon reader would hand the stream to the PNG reader whole.
TEST(PngChunks, APngStreamInsideAnIconIsWalkedToo)
{
    Bytes png = Png();
    // Keeps the signature and IHDR only, so the walk meets the text chunk next.
    png.resize(33);
    for (uint8_t b : {0x7F, 0xFF, 0xFF, 0xF0})
        png.push_back(b);
    png.insert(png.end(), {'t', 'E', 'X', 't'});
    // Sixteen zero bytes follow the type, far fewer than the 0x7FFFFFF0 declared.
    png.resize(png.size() + 16);
    Bytes ico = {0, 0, 1, 0, 1, 0, 5, 3, 0, 0, 1, 0, 32, 0};
    // The stream is 33 + 4 + 4 + 16 = 57 bytes long. Icon numbers are little-endian, unlike PNG's,
    // so the loop writes the low byte first: 57, 0, 0, 0.
    const uint32_t length = static_cast<uint32_t>(png.size());
    for (int shift = 0; shift < 32; shift += 8)
        ico.push_back(static_cast<uint8_t>(length >> shift));
    // The stream's offset in the file: 14 bytes above, 4 of length and these 4 make 22.
    ico.insert(ico.end(), {22, 0, 0, 0});
    ico.insert(ico.end(), png.begin(), png.end());
    ImageLoadResult result;
    EXPECT_TRUE(Pixels(ico, &result).empty());
    EXPECT_EQ(result.error, ImageLoadError::Damaged);
    // The reason has to name the inner chunk, which shows that the refusal came from walking the
    // stream and not from the icon's own header.
    EXPECT_NE(result.reason.find("tEXt chunk declares"), std::string::npos) << result.reason;
}

}  // namespace
