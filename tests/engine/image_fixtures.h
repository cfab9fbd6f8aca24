// Small generated images and grid helpers shared by the engine tests.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "engine/seg_context.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;
using Labels = std::vector<int32_t>;

// Linear congruential generator: the same numbers on every machine.
struct Rng {
    uint64_t state;
    uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

// A context over `image` (`channels` bytes per pixel, the caller's) whose
// label map is `labels` (the caller's, or null for one the test allocates).
inline SegContext context_over(const std::vector<uint8_t>& image, int32_t width, int32_t height,
                               int32_t channels, int32_t* labels)
{
    SegContext ctx{};
    ctx.image = image.data();
    ctx.channels = channels;
    ctx.width = width;
    ctx.height = height;
    ctx.pixel_count = width * height;
    ctx.labels = labels;
    return ctx;
}

// Every pixel the same `channels`-byte colour.
inline Bytes uniform(int32_t width, int32_t height, std::vector<uint8_t> colour)
{
    Bytes img;
    img.reserve(static_cast<size_t>(width) * height * colour.size());
    for (int32_t i = 0; i < width * height; ++i)
        img.insert(img.end(), colour.begin(), colour.end());
    return img;
}

// Left half (columns < split) one colour, the rest another.
inline Bytes split(int32_t width, int32_t height, int32_t split_x, std::vector<uint8_t> left,
                   std::vector<uint8_t> right)
{
    Bytes img;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const auto& c = x < split_x ? left : right;
            img.insert(img.end(), c.begin(), c.end());
        }
    return img;
}

// Fixed-seed pseudo-random bytes (a 32-bit linear congruential generator).
inline Bytes noise(size_t count, uint32_t seed, uint8_t max_value = 255)
{
    Bytes out(count);
    uint32_t s = seed;
    for (auto& b : out) {
        s = s * 1664525u + 1013904223u;
        b = static_cast<uint8_t>((s >> 24) % (static_cast<uint32_t>(max_value) + 1));
    }
    return out;
}

// A grid printed as rows, so that a failed comparison shows both grids.
template <typename T>
std::string grid(const std::vector<T>& values, int32_t width)
{
    std::ostringstream out;
    for (size_t i = 0; i < values.size(); ++i) {
        out << static_cast<int64_t>(values[i]);
        out << ((static_cast<int32_t>(i % width) == width - 1) ? "\n" : " ");
    }
    return out.str();
}

}  // namespace fixtures
