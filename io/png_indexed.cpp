// Indexed PNG encoding over zlib; see png_indexed.h.
#include "io/png_indexed.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "io/atomic_file.h"

namespace {

// Builds a whole palette PNG in one byte vector, then hands that vector to the atomic writer.
// io_encode_indexed_png appends the signature and then IHDR, PLTE, IDAT and IEND in that order,
// each through chunk, which frames a body with its length and CRC. Both of those numbers go
// through put32, most significant byte first as PNG requires, whatever the machine's own byte
// order. Since encoding finishes before the file is opened for writing, a failed encode never
// reaches the path.
void put32(std::vector<uint8_t>* out, uint32_t v)
{
    out->push_back(static_cast<uint8_t>(v >> 24));
    out->push_back(static_cast<uint8_t>(v >> 16));
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

// Appends one chunk. The length written counts the body alone, while the CRC runs over type and
// body, so `start` is noted after the length and before the type. An empty body (IEND, with data
// null) skips the insert and gets a CRC over the 4 type bytes.
void chunk(std::vector<uint8_t>* out, const char type[4], const uint8_t* data, size_t size)
{
    put32(out, static_cast<uint32_t>(size));
    const size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    if (size)
        out->insert(out->end(), data, data + size);
    const uLong crc = crc32(0L, out->data() + start, static_cast<uInt>(size + 4));
    put32(out, static_cast<uint32_t>(crc));
}

}  // namespace

bool io_encode_indexed_png(const uint8_t* index, int32_t width, int32_t height,
                           const uint8_t* palette, int32_t palette_size, std::vector<uint8_t>* png)
{
    try {
        png->clear();
        static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        png->insert(png->end(), kSignature, kSignature + 8);
        uint8_t header[13];
        const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
        // Width and height are split by hand into big-endian bytes: a width of 300 becomes 0, 0,
        // 1, 44.
        const uint8_t fields[13] = {static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16),
                                    static_cast<uint8_t>(w >> 8),  static_cast<uint8_t>(w),
                                    static_cast<uint8_t>(h >> 24), static_cast<uint8_t>(h >> 16),
                                    static_cast<uint8_t>(h >> 8),  static_cast<uint8_t>(h),
                                    8,  // bit depth
                                    3,  // colour type: palette
                                    0,  0, 0};
        std::memcpy(header, fields, sizeof header);
        chunk(png, "IHDR", header, sizeof header);
        chunk(png, "PLTE", palette, static_cast<size_t>(palette_size) * 3);

        // Each row: filter byte 0, then the values; deflated as one stream.
        const size_t row = static_cast<size_t>(width) + 1;
        // One extra byte a row for the filter type. A 3 x 2 image has row = 4 and 8 raw bytes,
        // with pixels starting at offsets 1 and 5.
        std::vector<uint8_t> raw(row * static_cast<size_t>(height));
        for (int32_t y = 0; y < height; ++y) {
            raw[row * y] = 0;
            std::memcpy(&raw[row * y + 1], index + static_cast<size_t>(y) * width,
                        static_cast<size_t>(width));
        }
        // packed_size goes in as the buffer's capacity, large enough for the worst case, and comes
        // back from compress2 as the length really used. IDAT must therefore be given packed_size,
        // not packed.size().
        uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
        std::vector<uint8_t> packed(packed_size);
        if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 6) !=
            Z_OK)
            return false;
        chunk(png, "IDAT", packed.data(), packed_size);
        chunk(png, "IEND", nullptr, 0);
        return true;
    } catch (const std::bad_alloc&) {
        // Drops the partly built stream, so the caller is not left with half a PNG after an
        // allocation failure.
        png->clear();
        return false;
    }
}

bool io_write_indexed_png(const std::string& path, const uint8_t* index, int32_t width,
                          int32_t height, const uint8_t* palette, int32_t palette_size,
                          std::string* error)
{
    std::vector<uint8_t> png;
    if (!io_encode_indexed_png(index, width, height, palette, palette_size, &png)) {
        *error = "not enough memory to encode the PNG";
        return false;
    }
    // The lambda reads the local png by reference, and a short fwrite makes it return false, so a
    // partial write counts as a failure.
    return io_write_atomically(
        path, [&](FILE* f) { return std::fwrite(png.data(), 1, png.size(), f) == png.size(); },
        error);
}
