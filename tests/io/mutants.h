// Mutated copies of valid files through the checked loader, a fixed-seed
// generator flipping a few bytes of each: every mutant must be refused with
// a reason, or loaded as a whole picture within the limit whose size the
// header query gives too. The counts let a test check that both happened.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>

#include "io/image_file.h"

struct MutantRun {
    int per_file = 200;       // mutants of each file
    int max_flips = 3;        // bytes changed in each, 1..max_flips
    uint32_t state = 7;       // the generator's seed
    bool printable = false;   // mostly printable bytes (text formats)
    bool check_size = true;   // the header query must agree with what loaded
    int64_t limit = 4096;     // pixel limit
};

struct MutantCounts {
    int accepted = 0;
    int refused = 0;
};

inline MutantCounts RunMutants(const std::vector<std::vector<uint8_t>>& files, MutantRun run)
{
    auto next = [&] { return run.state = run.state * 1664525u + 1013904223u; };
    MutantCounts counts;
    for (const std::vector<uint8_t>& original : files) {
        for (int m = 0; m < run.per_file; ++m) {
            std::vector<uint8_t> file = original;
            const int flips = 1 + static_cast<int>(next() % run.max_flips);
            for (int f = 0; f < flips; ++f) {
                if (run.printable) {
                    const uint32_t r = next();
                    file[(r >> 8) % file.size()] =
                        static_cast<uint8_t>(r % 4 ? 0x20 + (r >> 24) % 95 : r >> 24);
                } else {
                    file[next() % file.size()] = static_cast<uint8_t>(next() >> 24);
                }
            }
            wxImage image;
            const ImageLoadResult result =
                io_decode_image(file.data(), file.size(), run.limit, &image);
            if (result.error != ImageLoadError::None) {
                ++counts.refused;
                EXPECT_FALSE(result.reason.empty());
                continue;
            }
            ++counts.accepted;
            EXPECT_TRUE(image.IsOk());
            if (!image.IsOk())
                continue;
            EXPECT_LE(int64_t{image.GetWidth()} * image.GetHeight(), run.limit);
            if (!run.check_size)
                continue;
            const ImageLoadResult declared = io_declared_size(file.data(), file.size(), run.limit);
            EXPECT_EQ(declared.error, ImageLoadError::None) << declared.reason;
            if (declared.width != 0) {
                EXPECT_EQ(declared.width, image.GetWidth());
                EXPECT_EQ(declared.height, image.GetHeight());
            }
        }
    }
    return counts;
}
