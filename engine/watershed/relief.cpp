// Relief of the watershed in bands of rows: luminance, gradient and both
// smoothing passes fused, the same bytes as seg_luma, seg_sobel and
// seg_gauss_smooth (radius 2) one after the other.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/parallel.h"
#include "engine/watershed/preprocess.h"
#include "engine/seg_alloc.h"
#include "engine/watershed/watershed.h"

namespace {

// The smoothing kernel of radius 2 (three taps) and its total, computed as
// the generic smoothing computes them.
struct Kernel3 {
    float w0, w1, w2;
    float total;
    Kernel3()
    {
        const double a2 = 2.0 * 2.0;
        const float sigma = static_cast<float>(std::sqrt(-a2 / (2.0 * std::log(1.0 / 255.0))));
        const float d = 2.0f * sigma * sigma;
        float w[3];
        total = 0.0f;
        for (int32_t i = -1; i <= 1; ++i) {
            const float q = -static_cast<float>(i * i) / d;
            w[i + 1] = static_cast<float>(std::exp(static_cast<double>(q)));
            total += w[i + 1];
        }
        w0 = w[0];
        w1 = w[1];
        w2 = w[2];
    }
};

inline uint8_t normalised(float sum, double total)
{
    double v = static_cast<double>(sum) / total;
    if (v > 255.0)
        v = 255.0;
    return static_cast<uint8_t>(v);
}

void luma_row(const uint8_t* src, uint8_t* dst, int32_t width, int32_t step)
{
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = src + static_cast<size_t>(x) * static_cast<size_t>(step);
        const double y = 0.257 * p[0] + 0.504 * p[1] + 0.098 * p[2] + 16.0;
        dst[x] = static_cast<uint8_t>(y);
    }
}

// Gradient of row g (interior rows only) from the source rows above, at and
// below it.
void sobel_row(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out,
               int32_t width)
{
    out[0] = 255;
    for (int32_t x = 1; x < width - 1; ++x) {
        const int32_t tl = up[x - 1], t = up[x], tr = up[x + 1];
        const int32_t l = mid[x - 1], r = mid[x + 1];
        const int32_t bl = down[x - 1], b = down[x], br = down[x + 1];
        const int32_t gx = 2 * (l - r) + tl + bl - tr - br;
        const int32_t gy = 2 * (t - b) + tl + tr - bl - br;
        const int32_t v = (std::abs(gx) + std::abs(gy)) / 9;
        out[x] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
    if (width > 1)
        out[width - 1] = 255;
}

// Rows [y0, y1) of the relief, in chunks of rows; the luminance and gradient
// rows a chunk needs are kept in `rows` ((kChunk + 4) * width luminance
// bytes, (kChunk + 2) * width gradient bytes and one smoothing row).
constexpr int32_t kChunk = 32;

void relief_band(const uint8_t* image, int32_t channels, int32_t width, int32_t height, int32_t y0,
                 int32_t y1, const Kernel3& k, uint8_t* rows, uint8_t* relief)
{
    const size_t w = static_cast<size_t>(width);
    uint8_t* luma = rows;
    uint8_t* grad = luma + (kChunk + 4) * w;
    uint8_t* tmp = grad + (kChunk + 2) * w;
    const double total = static_cast<double>(k.total);
    const bool colour = channels >= 3;

    for (int32_t c0 = y0; c0 < y1; c0 += kChunk) {
        const int32_t c1 = c0 + kChunk < y1 ? c0 + kChunk : y1;
        // Gradient rows the chunk's smoothing reads, and the source rows those read.
        const int32_t g0 = c0 > 0 ? c0 - 1 : 0;
        const int32_t g1 = c1 < height ? c1 : height - 1;  // inclusive
        const int32_t l0 = g0 > 0 ? g0 - 1 : 0;
        const int32_t l1 = g1 + 1 < height ? g1 + 1 : height - 1;  // inclusive

        auto source = [&](int32_t row) -> const uint8_t* {
            if (!colour)
                return image + static_cast<size_t>(row) * w;
            return luma + static_cast<size_t>(row - l0) * w;
        };
        if (colour) {
            for (int32_t row = l0; row <= l1; ++row)
                luma_row(image + static_cast<size_t>(row) * w * static_cast<size_t>(channels),
                         luma + static_cast<size_t>(row - l0) * w, width, channels);
        }
        for (int32_t g = g0; g <= g1; ++g) {
            uint8_t* out = grad + static_cast<size_t>(g - g0) * w;
            if (g == 0 || g == height - 1)
                std::memset(out, 255, w);
            else
                sobel_row(source(g - 1), source(g), source(g + 1), out, width);
        }
        for (int32_t y = c0; y < c1; ++y) {
            // Vertical pass into tmp.
            const uint8_t* a = grad + static_cast<size_t>(seg_mirror_tap(y, -1, height) - g0) * w;
            const uint8_t* b = grad + static_cast<size_t>(y - g0) * w;
            const uint8_t* c = grad + static_cast<size_t>(seg_mirror_tap(y, 1, height) - g0) * w;
            for (int32_t x = 0; x < width; ++x) {
                float sum = a[x] * k.w0;
                sum += b[x] * k.w1;
                sum += c[x] * k.w2;
                tmp[x] = normalised(sum, total);
            }
            // Horizontal pass into the relief.
            uint8_t* out = relief + static_cast<size_t>(y) * w;
            auto at = [&](int32_t x) {
                float sum = tmp[seg_mirror_tap(x, -1, width)] * k.w0;
                sum += tmp[x] * k.w1;
                sum += tmp[seg_mirror_tap(x, 1, width)] * k.w2;
                return normalised(sum, total);
            };
            out[0] = at(0);
            for (int32_t x = 1; x < width - 1; ++x) {
                float sum = tmp[x - 1] * k.w0;
                sum += tmp[x] * k.w1;
                sum += tmp[x + 1] * k.w2;
                out[x] = normalised(sum, total);
            }
            if (width > 1)
                out[width - 1] = at(width - 1);
        }
    }
}

}  // namespace

int32_t seg_relief(const uint8_t* image, int32_t channels, int32_t width, int32_t height,
                   uint8_t* relief)
{
    if (width <= 0 || height <= 0)
        return 0;
    const Kernel3 kernel;
    const int32_t parts = seg_parallel_parts(static_cast<int64_t>(width) * height);
    const size_t per_part = (2 * static_cast<size_t>(kChunk) + 7) * static_cast<size_t>(width);
    uint8_t* rows = static_cast<uint8_t*>(seg_malloc(per_part, static_cast<size_t>(parts)));
    if (!rows)
        return -1;
    seg_parallel(parts, [&](int32_t part) {
        int64_t y0, y1;
        seg_part_range(height, parts, part, &y0, &y1);
        relief_band(image, channels, width, height, static_cast<int32_t>(y0),
                    static_cast<int32_t>(y1), kernel, rows + per_part * static_cast<size_t>(part),
                    relief);
    });
    seg_free(rows);
    return 0;
}
