// Generated test images of the benchmarks: a fixed-seed generator, a
// photo-like picture and a dot grid, so that every benchmark measures the same
// pictures.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace bench {

struct Lcg {
    uint64_t state;
    uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

// A colour ramp, 400 flat discs and noise: basins of many sizes, as in photos.
inline std::vector<uint8_t> photo_like(int w, int h)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    Lcg rng{12345};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(40 + 150 * x / w);
            p[1] = static_cast<uint8_t>(60 + 120 * y / h);
            p[2] = static_cast<uint8_t>(180 - 100 * (x + y) / (w + h));
        }
    const double scale = w / 4000.0;
    for (int d = 0; d < 400; ++d) {
        const int cx = rng.below(w), cy = rng.below(h);
        const int r = static_cast<int>((20 + rng.below(200)) * scale) + 1;
        const uint8_t c[3] = {static_cast<uint8_t>(rng.below(256)),
                              static_cast<uint8_t>(rng.below(256)),
                              static_cast<uint8_t>(rng.below(256))};
        for (int y = std::max(0, cy - r); y < std::min(h, cy + r); ++y)
            for (int x = std::max(0, cx - r); x < std::min(w, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    for (int k = 0; k < 3; ++k)
                        rgb[(static_cast<size_t>(y) * w + x) * 3 + k] = c[k];
    }
    for (uint8_t& v : rgb) {
        const int n = static_cast<int>(v) + rng.below(17) - 8;
        v = static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n);
    }
    return rgb;
}

// A flat background with a 5 x 5 dot every 10 pixels: one basin touching all.
inline std::vector<uint8_t> dot_grid(int w, int h)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 40);
    for (int y = 2; y + 5 < h; y += 10)
        for (int x = 2; x + 5 < w; x += 10)
            for (int dy = 0; dy < 5; ++dy)
                for (int dx = 0; dx < 5; ++dx)
                    for (int k = 0; k < 3; ++k)
                        rgb[(static_cast<size_t>(y + dy) * w + x + dx) * 3 + k] = 200;
    return rgb;
}

}  // namespace bench
