// Reading the fixed-size integers of file headers, whatever the machine's
// own byte order: little-endian (BMP, ICO, TGA, PCX, RIFF) and big-endian
// (PNG). The caller has checked that the bytes lie inside the file.
#pragma once

#include <cstdint>

inline uint32_t io_le16(const uint8_t* p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8);
}

inline uint32_t io_le32(const uint8_t* p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

inline uint32_t io_be32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
