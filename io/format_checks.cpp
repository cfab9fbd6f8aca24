// Structural checks of TGA, PCX and icon files before the toolkit decodes them.
#include "io/format_checks.h"

#include <cstring>

#include "io/byte_order.h"
#include "io/png_chunks.h"

namespace {

// Takes unsigned values only: a negative number would be printed as a huge one, which is why sizes
// that may be negative go through std::to_string directly.
std::string Num(uint64_t v)
{
    return std::to_string(v);
}

}  // namespace

// ---------------------------------------------------------------------------
// TGA

FormatCheck io_check_tga(const uint8_t* b, size_t size, bool header_only)
{
    // All fixed fields read below lie within these 18 bytes. No size is passed with this refusal
    // because none has been read yet.
    if (size < 18)
        return io_format_refused("the TGA header is truncated: " + Num(size) +
                                 " of 18 bytes present");
    const uint32_t id_length = b[0], map_type = b[1], type = b[2];
    const uint32_t map_start = io_le16(b + 3), map_length = io_le16(b + 5), map_bits = b[7];
    const uint32_t x_origin = io_le16(b + 8), y_origin = io_le16(b + 10);
    const int64_t w = io_le16(b + 12), h = io_le16(b + 14);
    const uint32_t bpp = b[16];
    if (w == 0 || h == 0)
        return io_format_refused("the TGA header declares an empty size " + Num(w) + " x " + Num(h),
                                 w, h);
    if (x_origin != 0 || y_origin != 0)
        return io_format_refused("TGA files with an image origin other than 0,0 are not supported",
                                 w, h);

    // The low three bits give the kind and bit 3 the run-length form, so type 10 is run-length
    // true colour (8 + 2).
    const uint32_t kind = type & 7;  // 1 mapped, 2 true colour, 3 grey
    const bool rle = (type & 8) != 0;
    const bool bpp_ok = (kind == 1 && bpp == 8) ||
                        (kind == 2 && (bpp == 16 || bpp == 24 || bpp == 32)) ||
                        (kind == 3 && (bpp == 8 || bpp == 16));
    // The whole type byte is tested apart from bit 3, because kind has already lost the higher
    // bits: type 33 would otherwise pass as kind 1.
    if ((type & ~8u) > 3 || kind == 0 || !bpp_ok)
        return io_format_refused("TGA image type " + Num(type) + " with " + Num(bpp) +
                                     " bits per pixel is not supported",
                                 w, h);
    if (kind == 1) {
        if (map_type != 1 || map_length == 0)
            return io_format_refused("the colour-mapped TGA file has no colour map", w, h);
        // Entries of 24 bits make the map exactly 3 bytes per entry, and a start of 0 lets a
        // pixel's index be compared with map_length directly. Both the offset and the index test
        // below rely on this.
        if (map_bits != 24 || map_start != 0)
            return io_format_refused(
                "TGA colour maps other than 24-bit entries from index 0 are not supported", w, h);
    } else if (map_type != 0) {
        return io_format_refused("a TGA file that is not colour-mapped declares a colour map", w,
                                 h);
    }
    if (header_only)
        return io_format_accepted(w, h);

    // The colour map, then the pixels, follow the header and the image ID.
    const uint64_t map_bytes = kind == 1 ? uint64_t{map_length} * 3 : 0;
    // With no image ID and a map of 256 entries the pixels start at 18 + 768 = 786.
    uint64_t pos = 18 + uint64_t{id_length} + map_bytes;
    // This must precede the data checks, which compute size - pos in unsigned arithmetic and would
    // wrap if pos were larger.
    if (pos > size)
        return io_format_refused("the TGA colour map is truncated", w, h);
    const uint32_t pixel_bytes = bpp / 8;
    const uint64_t pixels = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    // Colour-map indices beyond the map would read past it.
    auto index_ok = [&](uint64_t at) { return kind != 1 || b[at] < map_length; };
    if (!rle) {
        // Computed in 64 bits: 65535 x 65535 pixels of 4 bytes go far beyond 32 bits.
        const uint64_t needed = pixels * pixel_bytes;
        if (size - pos < needed)
            return io_format_refused("the TGA pixel data is truncated: " + Num(size - pos) +
                                         " of " + Num(needed) + " bytes present",
                                     w, h);
        // Only colour-mapped files need this pass. Their pixels are one byte each, so pos + i is
        // the index of pixel i.
        for (uint64_t i = 0; kind == 1 && i < pixels; ++i) {
            if (!index_ok(pos + i))
                return io_format_refused("a TGA pixel refers to colour " + Num(b[pos + i]) +
                                             " beyond the colour map of " + Num(map_length),
                                         w, h);
        }
        return io_format_accepted(w, h);
    }
    // Run-length packets: a header byte, then one pixel repeated (high bit
    // set) or that many literal pixels; together exactly the image's pixels.
    uint64_t covered = 0;
    // Since no packet may overshoot, the loop ends with covered equal to pixels. A packet may
    // continue from one row into the next, and bytes after the last packet are not examined.
    while (covered < pixels) {
        if (pos >= size)
            return io_format_refused("the TGA run-length data is truncated: " + Num(covered) +
                                         " of " + Num(pixels) + " pixels present",
                                     w, h);
        const uint8_t header = b[pos++];
        // The low seven bits hold the count less one, giving 1 to 128 pixels. Header 0x83 means 4
        // pixels from one stored pixel, header 0x03 means 4 pixels stored one by one.
        const uint64_t count = (header & 0x7F) + 1u;
        const uint64_t stored = (header & 0x80) ? 1 : count;
        if (covered + count > pixels)
            return io_format_refused("a TGA run-length packet runs past the end of the image", w,
                                     h);
        // The packet's bytes must be present before the index test below reads them.
        if (size - pos < stored * pixel_bytes)
            return io_format_refused("the TGA run-length data is truncated: " + Num(covered) +
                                         " of " + Num(pixels) + " pixels present",
                                     w, h);
        // A repeated pixel is stored once, so one test covers its whole run.
        for (uint64_t i = 0; i < stored; ++i) {
            if (!index_ok(pos + i))
                return io_format_refused("a TGA pixel refers to colour " + Num(b[pos + i]) +
                                             " beyond the colour map of " + Num(map_length),
                                         w, h);
        }
        pos += stored * pixel_bytes;
        covered += count;
    }
    return io_format_accepted(w, h);
}

// ---------------------------------------------------------------------------
// PCX

FormatCheck io_check_pcx(const uint8_t* b, size_t size, bool header_only)
{
    // The header takes 128 bytes, so every field read below is inside the file.
    if (size < 128)
        return io_format_refused("the PCX header is truncated: " + Num(size) +
                                 " of 128 bytes present");
    const uint32_t version = b[1], encoding = b[2], bits = b[3];
    // Both corners are inclusive, hence the 1: columns 0 to 639 make a width of 640. The
    // subtraction is signed and 64 bits wide, so a right edge left of the left edge gives zero or
    // less and is refused below instead of wrapping.
    const int64_t w = static_cast<int64_t>(io_le16(b + 8)) - io_le16(b + 4) + 1;
    const int64_t h = static_cast<int64_t>(io_le16(b + 10)) - io_le16(b + 6) + 1;
    const uint32_t planes = b[65], bytes_per_line = io_le16(b + 66);
    if (w <= 0 || h <= 0)
        return io_format_refused("the PCX header declares an empty size " + std::to_string(w) +
                                     " x " + std::to_string(h),
                                 w > 0 ? w : 0, h > 0 ? h : 0);
    if (version != 5)
        return io_format_refused(
            "PCX version " + Num(version) + " is not supported (only version 5)", w, h);
    if (encoding > 1)
        return io_format_refused("PCX encoding " + Num(encoding) + " is not supported", w, h);
    // With 8 bits per plane, one byte in a row stands for one pixel, which lets the next test
    // compare bytes_per_line with the width directly.
    if (bits != 8 || (planes != 1 && planes != 3))
        return io_format_refused("PCX files with " + Num(planes) + " planes of " + Num(bits) +
                                     " bits are not supported (only 8-bit, one or three planes)",
                                 w, h);
    // Each row is decoded into bytes_per_line bytes per plane, of which the
    // first `w` are pixels.
    if (bytes_per_line < w)
        return io_format_refused("the PCX rows hold " + Num(bytes_per_line) +
                                     " bytes per plane, fewer than the " + std::to_string(w) +
                                     " pixels of the width",
                                 w, h);
    if (header_only)
        return io_format_accepted(w, h);

    // A row counts its padding and all its planes: 640 bytes per line in three planes make 1920
    // bytes.
    const uint64_t row = uint64_t{bytes_per_line} * planes;
    uint64_t pos = 128;
    if (encoding == 0) {
        const uint64_t needed = row * static_cast<uint64_t>(h);
        if (size - pos < needed)
            return io_format_refused("the PCX pixel data is truncated: " + Num(size - pos) +
                                         " of " + Num(needed) + " bytes present",
                                     w, h);
        // Moves to the end of the pixels, where the palette test expects to start; the run-length
        // branch leaves pos at the same place.
        pos += needed;
    } else {
        // Every row decodes to exactly its bytes: a run may not cross a row's end.
        for (int64_t y = 0; y < h; ++y) {
            uint64_t filled = 0;
            // The count covers the row's planes together, so a run may pass from one plane to the
            // next but not into the next row.
            while (filled < row) {
                if (pos >= size)
                    return io_format_refused("the PCX run-length data is truncated in row " +
                                                 std::to_string(y) + " of " + std::to_string(h),
                                             w, h);
                const uint8_t c = b[pos++];
                // A byte below 0xC0 is a pixel value itself. Higher values can appear only as the
                // second byte of a run, so a single 0xC8 is stored as 0xC1 0xC8.
                if (c < 0xC0) {
                    ++filled;
                    continue;
                }
                if (pos >= size)
                    return io_format_refused("the PCX run-length data is truncated in row " +
                                                 std::to_string(y) + " of " + std::to_string(h),
                                             w, h);
                ++pos;
                // The low six bits are the run's length: 0xC5 adds 5 bytes. 0xC0 adds none but
                // still uses up two bytes of the file, so the loop cannot go on without end.
                filled += c & 0x3F;
                if (filled > row)
                    return io_format_refused(
                        "a PCX run crosses the end of row " + std::to_string(y), w, h);
            }
        }
    }
    // An 8-bit image's palette follows the pixel data directly: a 12, then
    // 256 RGB entries.
    if (planes == 1 && (size - pos < 769 || b[pos] != 12))
        return io_format_refused("the 256-colour palette after the PCX pixel data is missing", w,
                                 h);
    return io_format_accepted(w, h);
}

// ---------------------------------------------------------------------------
// ICO and CUR

FormatCheck io_check_ico(const uint8_t* b, size_t size, bool cursor)
{
    const char* const name = cursor ? "CUR" : "ICO";
    if (size < 6)
        return io_format_refused(std::string("the ") + name + " header is truncated");
    const uint32_t count = io_le16(b + 4);
    // The two formats share one layout and differ in the type word, 1 for ICO and 2 for CUR. At
    // least one entry is required.
    if (io_le16(b) != 0 || io_le16(b + 2) != (cursor ? 2u : 1u) || count == 0)
        return io_format_refused(std::string("the ") + name + " directory is damaged or empty");
    // Three entries end at 6 + 48 = 54. Once this end is known to lie in the file, every entry can
    // be read without a further test.
    const uint64_t directory_end = 6 + 16 * uint64_t{count};
    if (directory_end > size)
        return io_format_refused(std::string("the ") + name +
                                 " directory is truncated: " + Num(count) + " entries declared");
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    int64_t largest_w = 0, largest_h = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = b + 6 + 16 * i;
        const std::string which = std::string(name) + " image " + Num(i + 1) + " of " + Num(count);
        const uint64_t length = io_le32(entry + 8), offset = io_le32(entry + 12);
        // The order matters: offset is compared with size first, so size - offset cannot wrap.
        // Comparing the length with what remains also avoids adding two values from the file.
        if (offset < directory_end || offset > size || length > size - offset)
            return io_format_refused("the " + which + " lies outside the file");
        const uint8_t* dib = b + offset;
        int64_t w = 0, h = 0;
        // The length test guards the comparison of the signature. A PNG signature in a shorter
        // block falls to the bitmap branch, which refuses it for being under 40 bytes.
        if (length >= 24 && std::memcmp(dib, kPng, 8) == 0) {
            // A PNG stream, decoded by the PNG reader; its chunks must lie
            // within the stream, or the reader allocates what they declare.
            const FormatCheck png = io_check_png(dib, length);
            if (!png.ok)
                return io_format_refused("the " + which + " is damaged: " + png.reason, png.width,
                                         png.height);
            w = png.width;
            h = png.height;
        } else {
            // Requiring 40 bytes also covers the header fields read next, the last of which ends
            // at byte 36.
            if (length < 40 || io_le32(dib) != 40)
                return io_format_refused("the " + which + " has no bitmap header of 40 bytes");
            const int64_t dw = static_cast<int32_t>(io_le32(dib + 4));
            // Read as signed, so a negative height, which marks rows stored top first, is refused
            // by the size test below.
            const int64_t dh = static_cast<int32_t>(io_le32(dib + 8));
            const uint32_t planes = io_le16(dib + 12), bits = io_le16(dib + 14);
            const uint32_t compression = io_le32(dib + 16), colours = io_le32(dib + 32);
            // The height counts both the colour image and the mask below it.
            if (dw <= 0 || dh <= 0 || dh % 2 != 0 || dw > 65536 || dh > 131072)
                return io_format_refused("the " + which + " declares an impossible size " +
                                         std::to_string(dw) + " x " + std::to_string(dh));
            w = dw;
            // An icon of 32 x 32 declares a height of 64, of which half is the picture.
            h = dh / 2;
            // One byte cannot hold 256, so 0 in the directory stands for it. Sides of 256 or more
            // are not compared with the directory.
            const uint32_t entry_w = entry[0] ? entry[0] : 256, entry_h = entry[1] ? entry[1] : 256;
            if ((w < 256 && entry_w != w) || (h < 256 && entry_h != h))
                return io_format_refused("the " + which + " is " + std::to_string(w) + " x " +
                                         std::to_string(h) + " but the directory says " +
                                         Num(entry_w) + " x " + Num(entry_h));
            if (planes != 1 || compression != 0 ||
                (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
                return io_format_refused("the " + which + " is a bitmap of " + Num(bits) +
                                         " bits per pixel, compression " + Num(compression) +
                                         ", which is not supported");
            uint64_t palette = 0;
            if (bits <= 8) {
                const uint32_t max_colours = 1u << bits;
                if (colours > max_colours)
                    return io_format_refused("the " + which + " declares " + Num(colours) +
                                             " colours for " + Num(bits) + " bits per pixel");
                // A colour count of 0 means the full table for the depth. At 4 bits that is 16
                // entries of 4 bytes, 64 bytes in all.
                palette = 4 * uint64_t{colours ? colours : max_colours};
            } else if (colours != 0) {
                return io_format_refused("the " + which + " declares a palette for " + Num(bits) +
                                         " bits per pixel");
            }
            // Rows are padded to 4 bytes. For 16 x 16 at 4 bits a colour row takes 8 bytes and a
            // mask row 4, so the image needs 40 + 64 + 12 * 16 = 296 bytes. The mask is required
            // at every depth, 32 bits included.
            const uint64_t colour_row = (static_cast<uint64_t>(w) * bits + 31) / 32 * 4;
            const uint64_t mask_row = (static_cast<uint64_t>(w) + 31) / 32 * 4;
            const uint64_t needed =
                40 + palette + (colour_row + mask_row) * static_cast<uint64_t>(h);
            if (length < needed)
                return io_format_refused("the " + which + " is truncated: " + Num(length) + " of " +
                                         Num(needed) + " bytes present");
        }
        // Keeps the size of the image with the most pixels, the first one among equals. Every
        // image must pass before that size is returned, so one damaged image refuses the whole
        // file.
        if (w * h > largest_w * largest_h) {
            largest_w = w;
            largest_h = h;
        }
    }
    return io_format_accepted(largest_w, largest_h);
}
