// Structural check of BMP files before the toolkit decodes them.
#include "io/bmp_check.h"

#include <cstdio>
#include <string>

#include "io/byte_order.h"

namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

// The handler takes at most this many pixels a side.
constexpr int64_t kMaxSide = 32767;

std::string Num(int64_t v)
{
    return std::to_string(v);
}

std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// What a compression the handler does not decode is, for the reason.
std::string CompressionName(uint32_t compression, bool os2)
{
    if (os2 && compression == 3)
        return "3 (OS/2 Huffman)";
    if (os2 && compression == 4)
        return "4 (OS/2 RLE24)";
    switch (compression) {
    case 4: return "4 (JPEG)";
    case 5: return "5 (PNG)";
    case 6: return "6 (bit fields with alpha)";
    case 11:
    case 12:
    case 13: return Num(compression) + " (CMYK)";
    default: return Num(compression);
    }
}

// Why a bit-field mask cannot be read as the handler reads it, or nullptr.
// The handler shifts a channel down to its lowest bit and, at 16 bits per
// pixel, up by 8 less its width; at 32 bits it does not scale.
const char* MaskFault(uint32_t mask, uint32_t bits)
{
    if (mask == 0)
        return "is zero";
    if (bits < 32 && (mask >> bits) != 0)
        return "lies outside the pixel's bits";
    const uint32_t lowest = mask & (~mask + 1);
    if (((mask + lowest) & mask) != 0)
        return "is not contiguous";
    int width = 0;
    for (uint32_t m = mask; m; m >>= 1)
        width += static_cast<int>(m & 1);
    if (bits == 16 && width > 8)
        return "has more than 8 bits";
    if (bits == 32 && width != 8)
        return "does not have 8 bits";
    return nullptr;
}

FormatCheck IndexBeyond(uint32_t index, uint32_t colours, int64_t w, int64_t h)
{
    return io_format_refused("a BMP pixel refers to colour " + Num(index) +
                                 " beyond the palette of " + Num(colours),
                             w, h);
}

// Run-length data from `pos`, as the handler reads it: per row, pairs of
// bytes (a count and an index, or 0 and an escape) until the row is full;
// rows in stored order, the bottom one first.
FormatCheck CheckRunLength(const uint8_t* b, size_t size, uint64_t pos, int64_t w, int64_t h,
                           uint32_t bits, uint32_t colours)
{
    const bool rle4 = bits == 4;
    auto truncated = [&](int64_t row) {
        return io_format_refused(
            "the BMP run-length data is truncated in row " + Num(row) + " of " + Num(h), w, h);
    };
    for (int64_t row = 0; row < h; ++row) {
        int64_t column = 0;
        while (column < w) {
            if (size - pos < 2)
                return truncated(row);
            const uint32_t first = b[pos], second = b[pos + 1];
            pos += 2;
            if (first > 0) {
                // `first` pixels of one index (RLE4: the two nibbles in turn).
                if (column + first > w)
                    return io_format_refused("a BMP run passes the end of row " + Num(row), w, h);
                const uint32_t high = rle4 ? second >> 4 : second, low = second & 15;
                if (high >= colours)
                    return IndexBeyond(high, colours, w, h);
                if (rle4 && first >= 2 && low >= colours)
                    return IndexBeyond(low, colours, w, h);
                column += first;
            } else if (second == 0) {
                // End of line: at a row's start it follows a row that ended
                // at its last pixel, and the handler ignores it.
                if (column != 0)
                    return io_format_refused("the BMP run-length data ends row " + Num(row) +
                                                 " at column " + Num(column) + " of " + Num(w) +
                                                 ", leaving pixels unset",
                                             w, h);
            } else if (second == 1) {
                return io_format_refused("the BMP run-length data ends in row " + Num(row) +
                                             " of " + Num(h) + ", leaving pixels unset",
                                         w, h);
            } else if (second == 2) {
                if (size - pos < 2)
                    return truncated(row);
                const int64_t dx = b[pos], dy = b[pos + 1];
                pos += 2;
                if (column + dx >= w || row + dy >= h)
                    return io_format_refused("a BMP delta escape in row " + Num(row) +
                                                 " moves out of the picture",
                                             w, h);
                if (dx != 0 || dy != 0)
                    return io_format_refused("a BMP delta escape in row " + Num(row) +
                                                 " skips pixels, leaving them unset",
                                             w, h);
            } else {
                // Absolute run: `second` indices, in bytes padded to an even count.
                const uint32_t count = second;
                const uint64_t data = rle4 ? (count + 1) / 2 : count;
                const uint64_t stored = data + (data & 1);
                if (column + count > w)
                    return io_format_refused(
                        "an absolute BMP run passes the end of row " + Num(row), w, h);
                if (size - pos < stored)
                    return truncated(row);
                for (uint32_t k = 0; k < count; ++k) {
                    const uint32_t index =
                        rle4 ? (k % 2 == 0 ? b[pos + k / 2] >> 4 : b[pos + k / 2] & 15)
                             : b[pos + k];
                    if (index >= colours)
                        return IndexBeyond(index, colours, w, h);
                }
                pos += stored;
                column += count;
            }
        }
    }
    return io_format_accepted(w, h);
}

// Every pixel's index of uncompressed rows of `stride` bytes from `pos`
// below `colours` (only needed when the palette is shorter than the depth
// can index).
FormatCheck CheckIndices(const uint8_t* b, uint64_t pos, uint64_t stride, int64_t w, int64_t h,
                         uint32_t bits, uint32_t colours)
{
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* row = b + pos + static_cast<uint64_t>(y) * stride;
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t index = bits == 8   ? row[x]
                                   : bits == 4 ? (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15
                                               : (row[x / 8] >> (7 - x % 8)) & 1;
            if (index >= colours)
                return IndexBeyond(index, colours, w, h);
        }
    }
    return io_format_accepted(w, h);
}

}  // namespace

FormatCheck io_check_bmp(const uint8_t* b, size_t size, bool header_only)
{
    // The file header (signature, file size, reserved, pixel-data offset),
    // then the bitmap header, which starts with its own size.
    if (size < 18)
        return io_format_refused("the BMP header is truncated: " + Num(size) +
                                 " of 18 bytes present");
    const uint64_t offset = io_le32(b + 10);
    const uint32_t header = io_le32(b + 14);
    const bool core = header == 12;  // OS/2 1.x
    const bool os2 = header == 64;   // OS/2 2.x
    if (!core && header != 40 && header != 52 && header != 56 && !os2 && header != 108 &&
        header != 124)
        return io_format_refused(
            "the BMP header size " + Num(header) +
            " is not one of the known headers (12, 40, 52, 56, 64, 108, 124 bytes)");
    if (size < 14 + uint64_t{header})
        return io_format_refused("the BMP header is truncated: " + Num(size) + " of " +
                                 Num(14 + header) + " bytes present");

    int64_t w, h;
    uint32_t planes, bits, compression = kRgb, colours = 0;
    if (core) {
        // 16-bit fields, read as signed by the handler: from 32768 on they
        // would be taken as negative.
        w = io_le16(b + 18);
        h = io_le16(b + 20);
        planes = io_le16(b + 22);
        bits = io_le16(b + 24);
    } else {
        w = static_cast<int32_t>(io_le32(b + 18));
        h = static_cast<int32_t>(io_le32(b + 22));
        planes = io_le16(b + 26);
        bits = io_le16(b + 28);
        compression = io_le32(b + 30);
        colours = io_le32(b + 46);
    }
    const bool top_down = h < 0;
    if (top_down)
        h = -h;
    if (w <= 0 || h == 0)
        return io_format_refused("the BMP header declares an empty size " + Num(w) + " x " + Num(h),
                                 w, h);
    if (w > kMaxSide || h > kMaxSide)
        return io_format_refused("the BMP header declares " + Num(w) + " x " + Num(h) +
                                     " pixels, more than the 32767 a side the reader takes",
                                 w, h);
    if (planes != 1)
        return io_format_refused("the BMP header declares " + Num(planes) + " planes instead of 1",
                                 w, h);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return io_format_refused("BMP files of " + Num(bits) + " bits per pixel are not supported",
                                 w, h);

    const bool rle = compression == kRle8 || compression == kRle4;
    if (compression > kBitFields || (os2 && compression == kBitFields))
        return io_format_refused(
            "BMP compression " + CompressionName(compression, os2) + " is not supported", w, h);
    if ((compression == kRle8 && bits != 8) || (compression == kRle4 && bits != 4) ||
        (compression == kBitFields && bits != 16 && bits != 32))
        return io_format_refused("BMP compression " + Num(compression) + " does not go with " +
                                     Num(bits) + " bits per pixel",
                                 w, h);
    if (rle && top_down)
        return io_format_refused("run-length BMP data with rows stored top first is not supported",
                                 w, h);
    if (compression == kBitFields) {
        if (header < 56)
            return io_format_refused(
                "BMP bit fields after a " + Num(header) +
                    "-byte header are not supported (the reader misplaces the pixels)",
                w, h);
        static const char* const kChannel[3] = {"red", "green", "blue"};
        for (int c = 0; c < 3; ++c) {
            const uint32_t mask = io_le32(b + 54 + 4 * c);
            if (const char* fault = MaskFault(mask, bits))
                return io_format_refused("the BMP " + std::string(kChannel[c]) + " mask " +
                                             Hex(mask) + " " + fault,
                                         w, h);
        }
    }
    // Pixels of up to 8 bits index a palette of `colours` entries (0: as
    // many as the depth can index); deeper ones may carry a palette too,
    // which the handler reads and leaves unused.
    if (colours > 256 || (bits <= 8 && colours > (1u << bits)))
        return io_format_refused("the BMP header declares " + Num(colours) +
                                     " palette colours for " + Num(bits) + " bits per pixel",
                                 w, h);
    if (colours == 0 && bits <= 8)
        colours = 1u << bits;
    if (header_only)
        return io_format_accepted(w, h);

    const uint64_t palette_end = 14 + uint64_t{header} + uint64_t{colours} * (core ? 3 : 4);
    if (palette_end > size)
        return io_format_refused(
            "the BMP palette is truncated: " + Num(colours) + " colours declared", w, h);
    if (offset < palette_end)
        return io_format_refused("the BMP pixel data offset " + Num(offset) +
                                     " lies inside the header or palette, which end at " +
                                     Num(palette_end),
                                 w, h);
    if (offset > size)
        return io_format_refused(
            "the BMP pixel data offset " + Num(offset) + " lies past the end of the file", w, h);
    if (rle)
        return CheckRunLength(b, size, offset, w, h, bits, colours);

    const uint64_t stride = (static_cast<uint64_t>(w) * bits + 31) / 32 * 4;
    const uint64_t needed = stride * static_cast<uint64_t>(h);
    if (size - offset < needed)
        return io_format_refused("the BMP pixel data is truncated: " + Num(size - offset) + " of " +
                                     Num(needed) + " bytes present",
                                 w, h);
    if (bits <= 8 && colours < (1u << bits))
        return CheckIndices(b, offset, stride, w, h, bits, colours);
    return io_format_accepted(w, h);
}
