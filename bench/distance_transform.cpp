// Exact Euclidean distance transform: see distance_transform.h.
#include "bench/distance_transform.h"

#include <algorithm>

namespace bench {

namespace {

constexpr double kFar = 1e20;

// One dimension: d[q] = min over p of (q - p)^2 + f[p], for n samples of f
// spaced `stride` apart in `data` (in place). `v`, `z` are scratch of n and
// n + 1 entries: the parabolas of the lower envelope and their boundaries.
void envelope_1d(double* data, int64_t stride, int32_t n, std::vector<double>& f,
                 std::vector<int32_t>& v, std::vector<double>& z)
{
    for (int32_t q = 0; q < n; ++q)
        f[q] = data[q * stride];
    int32_t k = -1;
    for (int32_t q = 0; q < n; ++q) {
        if (f[q] >= kFar)
            continue;  // no parabola: never the minimum while a finite one exists
        double s = 0;
        while (k >= 0) {
            const int32_t p = v[k];
            s = ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * (q - p));
            if (s > z[k])
                break;
            --k;
        }
        ++k;
        v[k] = q;
        z[k] = k == 0 ? -kFar : s;
        z[k + 1] = kFar;
    }
    if (k < 0)
        return;  // the whole line is far: leave it so
    int32_t j = 0;
    for (int32_t q = 0; q < n; ++q) {
        while (z[j + 1] < q)
            ++j;
        const double d = double(q - v[j]);
        data[q * stride] = d * d + f[v[j]];
    }
}

}  // namespace

double edt_unreachable()
{
    return kFar;
}

std::vector<double> squared_distance_to_edge(const uint8_t* mask, int32_t width, int32_t height,
                                             bool border_is_edge)
{
    // With the border as an edge the grid gets a one-pixel frame of outside
    // pixels, so the transform needs no special case at the image's sides.
    const int32_t pad = border_is_edge ? 1 : 0;
    const int32_t gw = width + 2 * pad, gh = height + 2 * pad;
    std::vector<double> grid(static_cast<size_t>(gw) * gh, 0.0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            grid[static_cast<size_t>(y + pad) * gw + x + pad] =
                mask[static_cast<size_t>(y) * width + x] ? kFar : 0.0;

    const int32_t longest = std::max(gw, gh);
    std::vector<double> f(longest), z(longest + 1);
    std::vector<int32_t> v(longest);
    for (int32_t x = 0; x < gw; ++x)
        envelope_1d(grid.data() + x, gw, gh, f, v, z);
    for (int32_t y = 0; y < gh; ++y)
        envelope_1d(grid.data() + static_cast<size_t>(y) * gw, 1, gw, f, v, z);

    std::vector<double> out(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            out[static_cast<size_t>(y) * width + x] =
                std::min(grid[static_cast<size_t>(y + pad) * gw + x + pad], kFar);
    return out;
}

}  // namespace bench
