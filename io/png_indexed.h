// Indexed (palette) PNG files: 8 bits per pixel, each value an entry of a
// palette of up to 256 colours, for label maps whose values must survive
// exactly (a grey or colour PNG writer may not keep them).
//
// The file is encoded in memory (zlib, rows unfiltered) and written
// atomically (io_write_atomically); a failure leaves nothing behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The PNG of `index` (width x height values, row-major) with `palette`
// (3 * palette_size bytes, red green blue; 1..256 entries, each value of
// `index` below palette_size). False when memory runs out.
bool io_encode_indexed_png(const uint8_t* index, int32_t width, int32_t height,
                           const uint8_t* palette, int32_t palette_size,
                           std::vector<uint8_t>* png);

// Encodes and writes it to `path`; false with *error set (without the name).
bool io_write_indexed_png(const std::string& path, const uint8_t* index, int32_t width,
                          int32_t height, const uint8_t* palette, int32_t palette_size,
                          std::string* error);
