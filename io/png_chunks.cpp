// PNG chunk walk: lengths, types and CRCs checked; ancillary chunks dropped.
#include "io/png_chunks.h"

#include <cstring>
#include <string>

#include <zlib.h>

#include "io/byte_order.h"

namespace {

// Makes two passes over the same bytes. io_check_png steps from chunk to chunk, testing each
// length against the bytes left before it reads the body, and picks up the picture size from IHDR
// on the way. io_png_picture_chunks walks again and copies the chunks that Wanted selects; it
// rechecks no length, so it may run only on a stream the first pass accepted. Both stop at IEND,
// so bytes after it are neither checked nor copied.
const size_t kSignature = 8;
const uint32_t kMaxChunk = 0x7FFFFFFF;  // the format's own bound on a length

bool Letter(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string TypeName(const uint8_t* type)
{
    std::string name;
    for (int i = 0; i < 4; ++i)
        name += Letter(type[i]) ? static_cast<char>(type[i]) : '?';
    return name;
}

// The chunks the picture is made of; lower-case first letter = ancillary.
bool Wanted(const uint8_t* type)
{
    const bool critical = type[0] >= 'A' && type[0] <= 'Z';
    // tRNS is ancillary by its lower-case t but holds the transparency, so it is kept by name.
    return critical || std::memcmp(type, "tRNS", 4) == 0;
}

}  // namespace

FormatCheck io_check_png(const uint8_t* bytes, size_t size)
{
    // 33 bytes: the signature, 12 of chunk framing and the 13-byte IHDR body. It also keeps size -
    // pos from wrapping on the first turn.
    if (size < kSignature + 12 + 13)
        return io_format_refused("the PNG header is truncated");
    int64_t w = 0, h = 0;
    size_t pos = kSignature;
    for (bool first = true;; first = false) {
        if (size - pos < 8)
            return io_format_refused("the PNG file is truncated: it ends before its IEND chunk", w,
                                     h);
        const uint32_t length = io_be32(bytes + pos);
        const uint8_t* type = bytes + pos + 4;
        const std::string name = TypeName(type);
        if (!Letter(type[0]) || !Letter(type[1]) || !Letter(type[2]) || !Letter(type[3]))
            return io_format_refused("the PNG file holds a chunk of an invalid type", w, h);
        // The body and its 4-byte CRC after the 8-byte chunk header.
        const size_t left = size - pos - 8;
        // Testing kMaxChunk first keeps the sum from wrapping where size_t has 32 bits. With left
        // = 10, a length of 6 passes (6 + 4) and 7 is refused with 6 reported as left.
        if (length > kMaxChunk || size_t{length} + 4 > left) {
            return io_format_refused("the PNG file is truncated: its " + name + " chunk declares " +
                                         std::to_string(length) + " bytes, " +
                                         std::to_string(left < 4 ? 0 : left - 4) + " are left",
                                     w, h);
        }
        const uint8_t* data = type + 4;
        // The CRC covers type and body but not the length field. The bound above keeps 4 + length
        // within 32 bits.
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, 4 + length);
        if (crc != io_be32(data + length))
            return io_format_refused("a CRC error in the PNG file's " + name + " chunk", w, h);
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13)
                return io_format_refused("the PNG file does not start with its IHDR chunk");
            w = io_be32(data);
            h = io_be32(data + 4);
        }
        // After IHDR pos is 8 + 12 + 13 = 33. The length test keeps pos <= size, so size - pos
        // cannot wrap on the next turn.
        pos += 12 + size_t{length};
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
    }
    return io_format_accepted(w, h);
}

size_t io_png_picture_chunks(const uint8_t* bytes, size_t size, uint8_t* out)
{
    std::memcpy(out, bytes, kSignature);
    size_t written = kSignature;
    for (size_t pos = kSignature; pos + 12 <= size;) {
        const size_t whole = 12 + size_t{io_be32(bytes + pos)};
        const uint8_t* type = bytes + pos + 4;
        if (Wanted(type)) {
            // Length and CRC travel with the body, so nothing is recomputed. written never passes
            // pos, hence `size` bytes of output are enough.
            std::memcpy(out + written, bytes + pos, whole);
            written += whole;
        }
        pos += whole;
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
    }
    return written;
}
