// Luminance, Sobel gradient and separable Gaussian smoothing.
#include "engine/watershed/preprocess.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/seg_alloc.h"

// Three independent steps over caller-owned, unpadded byte images: a weighted sum per pixel, a 3x3
// gradient and a two-pass blur. Each reads its source and writes a separate destination, so one
// step's output can feed the next. Only the blur allocates, and it alone can report failure.
// Relief.cpp repeats this arithmetic in fused form, so a change to rounding, truncation or summing
// order here must be made there too.
void seg_luma(const uint8_t* src, uint8_t* dst, int32_t pixel_count, int32_t step)
{
    // The product is taken in 64 bits, so a large count times step cannot wrap to a wrong sign.
    if (static_cast<int64_t>(pixel_count) * step <= 0)
        return;
    for (int32_t i = 0; i < pixel_count; ++i) {
        const uint8_t* p = src + static_cast<size_t>(i) * static_cast<size_t>(step);
        // The weights sum to 0.859, so results run from 16 (black) to 235 (white: 219.045 + 16,
        // truncated) and the cast needs no clamp.
        double y = 0.257 * p[0] + 0.504 * p[1] + 0.098 * p[2] + 16.0;
        dst[i] = static_cast<uint8_t>(y);
    }
}

void seg_sobel(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
               int32_t divisor_offset)
{
    if (width <= 0)
        return;
    const int32_t divisor = divisor_offset + 8;
    for (int32_t y = 0; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
        uint8_t* out = dst + row;
        // This must come before the row pointers below: the first row has nothing above it and the
        // last nothing below.
        if (y == 0 || y == height - 1) {
            std::memset(out, 255, static_cast<size_t>(width));
            continue;
        }
        const uint8_t* up = src + row - width;
        const uint8_t* mid = src + row;
        const uint8_t* down = src + row + width;
        out[0] = 255;
        for (int32_t x = 1; x < width - 1; ++x) {
            int32_t tl = up[x - 1], t = up[x], tr = up[x + 1];
            int32_t l = mid[x - 1], r = mid[x + 1];
            int32_t bl = down[x - 1], b = down[x], br = down[x + 1];
            int32_t gx = 2 * (l - r) + tl + bl - tr - br;
            int32_t gy = 2 * (t - b) + tl + tr - bl - br;
            // The two magnitudes add up to at most 1530, so an offset of 1 (divisor 9) gives at
            // most 170; the upper clamp matters only for divisors below 6.
            int32_t v = (std::abs(gx) + std::abs(gy)) / divisor;
            out[x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
        if (width > 1)
            out[width - 1] = 255;
    }
}

namespace {

// sum / total in double, limited to 255 and truncated.
inline uint8_t normalised(float sum, float total)
{
    // Float rounding can lift the quotient just above 255, which would not fit the cast; the
    // weights are positive, so no lower limit is needed.
    double v = static_cast<double>(sum) / static_cast<double>(total);
    if (v > 255.0)
        v = 255.0;
    return static_cast<uint8_t>(v);
}

}  // namespace

int32_t seg_gauss_smooth(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t channels, int32_t radius)
{
    const size_t bytes =
        static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
    // Radius 0 has to leave here, since sigma would be 0 and the centre weight 0/0.
    if (radius == 0) {
        std::memcpy(dst, src, bytes);
        return 0;
    }
    // The radius sets the tap count in steps but sigma continuously: radii 1 to 3 share three taps
    // with different weights.
    const int32_t taps = radius < 4 ? 3 : (radius < 8 ? 9 : 17);
    const int32_t half = taps / 2;

    float* kernel = static_cast<float*>(seg_malloc(static_cast<size_t>(taps), sizeof(float)));
    uint8_t* tmp = static_cast<uint8_t*>(seg_malloc(bytes, 1));
    if (!kernel || !tmp) {
        seg_free(kernel);
        seg_free(tmp);
        return -1;
    }

    // sigma puts the weight at distance `radius` at 1/255.
    const double a2 = static_cast<double>(radius) * static_cast<double>(radius);
    // For radius 2 this is about 0.601, giving weights of about 0.25, 1, 0.25 and a total near
    // 1.5.
    const float sigma = static_cast<float>(std::sqrt(-a2 / (2.0 * std::log(1.0 / 255.0))));
    const float d = 2.0f * sigma * sigma;
    float total = 0.0f;
    for (int32_t i = -half; i <= half; ++i) {
        const float q = -static_cast<float>(i * i) / d;
        const float w = static_cast<float>(std::exp(static_cast<double>(q)));
        kernel[i + half] = w;
        total += w;
    }
    const float* w = kernel + half;  // w[i] for i in -half..half

    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
    for (int32_t ch = 0; ch < channels; ++ch) {
        // Vertical pass: src -> tmp.
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* out = tmp + static_cast<size_t>(y) * stride + ch;
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* col = src + static_cast<size_t>(x) * channels + ch;
                float sum = 0.0f;
                for (int32_t i = -half; i <= half; ++i) {
                    const int32_t r = seg_mirror_tap(y, i, height);
                    // Taps are added in single precision from -half upwards; another order could
                    // round differently and change output bytes.
                    sum += col[static_cast<size_t>(r) * stride] * w[i];
                }
                // Truncating to a byte between the passes is part of the result; keeping floats in
                // tmp would change it.
                out[static_cast<size_t>(x) * channels] = normalised(sum, total);
            }
        }
        // Horizontal pass: tmp -> dst.
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* in = tmp + static_cast<size_t>(y) * stride + ch;
            uint8_t* out = dst + static_cast<size_t>(y) * stride + ch;
            for (int32_t x = 0; x < width; ++x) {
                float sum = 0.0f;
                for (int32_t i = -half; i <= half; ++i) {
                    const int32_t c = seg_mirror_tap(x, i, width);
                    // Neighbours of the same channel lie `channels` bytes apart, so channels never
                    // mix.
                    sum += in[static_cast<size_t>(c) * channels] * w[i];
                }
                out[static_cast<size_t>(x) * channels] = normalised(sum, total);
            }
        }
    }

    seg_free(kernel);
    seg_free(tmp);
    return 0;
}
