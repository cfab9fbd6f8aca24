// Basin colour image: every pixel takes the mean colour of its basin
// (integer means, rounded down). Colour input (3+ channels) averages the
// first three bytes and copies a fourth byte per pixel; grey input (1
// channel) averages the single byte.
// The engine must equal this reference bit for bit.
#pragma once

#include <cstdint>

// `out` holds channels * pixel_count bytes, allocated by the caller; every
// label is 1..basin_count. Returns 0, or -1 when the per-basin accumulators
// cannot be allocated (out untouched).
int32_t seg_basin_image(const uint8_t* image, const int32_t* labels, uint8_t* out,
                        int32_t pixel_count, int32_t channels, int32_t basin_count);
