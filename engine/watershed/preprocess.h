// Luminance, Sobel gradient and separable Gaussian smoothing: the three
// operations that turn a colour image into the 8-bit relief the watershed
// floods. Images are row-major byte arrays with no row padding. Single
// precision is used exactly where the results must be reproducible.
#pragma once

#include <cstdint>

#include "engine/neighbours.h"  // seg_mirror_tap

// Y = 0.257 R + 0.504 G + 0.098 B + 16 per pixel (double precision, truncated);
// `step` bytes per source pixel, RGB first. Writes nothing when pixel_count*step <= 0.
void seg_luma(const uint8_t* src, uint8_t* dst, int32_t pixel_count, int32_t step);

// Sobel magnitude (|gx| + |gy|) / (divisor_offset + 8), clamped to 0..255;
// border pixels are 255 so the border walls off the flooding.
void seg_sobel(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
               int32_t divisor_offset);

// Separable Gaussian smoothing of `channels` interleaved channels with radius
// `radius` (0 copies): 3 taps below radius 4, 9 below 8, else 17; a vertical
// pass into a byte image, then a horizontal one. Taps before the first row or
// column mirror about the edge, taps past the last mirror through the output
// pixel; where the image is too small for either (width or height 1, or
// shorter than the kernel) the nearest row or column inside is read.
// Allocates the kernel and a temporary image for the call.
// Returns 0, or -1 when those cannot be allocated (dst untouched).
int32_t seg_gauss_smooth(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t channels, int32_t radius);
