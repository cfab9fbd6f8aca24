// Seeded pixels whose result holds another class, over small literal maps.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/seed_check.h"

namespace {

// A rendered result: each value repeated over the pixel's three bytes.
std::vector<uint8_t> Rendered(const std::vector<uint8_t>& values)
{
    std::vector<uint8_t> rgb;
    for (uint8_t v : values)
        rgb.insert(rgb.end(), {v, v, v});
    return rgb;
}

TEST(SeedCheck, CountsSeededPixelsWhoseResultHoldsAnotherValue)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> seeds;
        std::vector<uint8_t> result;
        int64_t expected;
    };
    const Case cases[] = {
        {"no seeds", {0, 0, 0, 0}, {100, 255, 1, 0}, 0},
        {"every seed kept", {100, 0, 255, 1}, {100, 100, 255, 1}, 0},
        {"foreground taken by background", {100, 255, 255, 0}, {100, 100, 100, 255}, 2},
        {"unreached pixel counts", {1, 0}, {0, 0}, 1},
        {"unseeded pixels never count", {0, 0, 0}, {255, 1, 100}, 0},
        {"three classes, each lost once", {100, 255, 1, 100, 255, 1},
         {255, 1, 100, 100, 255, 1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.seeds.size(), c.result.size());
        const std::vector<uint8_t> rgb = Rendered(c.result);
        EXPECT_EQ(seg_count_seeds_elsewhere(c.seeds.data(), rgb.data(),
                                            static_cast<int64_t>(c.seeds.size())),
                  c.expected);
    }
}

TEST(SeedCheck, ReadsOnlyTheFirstByteOfEachResultPixelAndOnlyTheCountGiven)
{
    // 2 x 2 map; a result whose second and third bytes disagree with the
    // first must be judged by the first, and pixels past the count not at all.
    const uint8_t seeds[5] = {255, 100, 0, 1, 255};
    const uint8_t result[15] = {255, 0, 0, 100, 255, 255, 0, 0, 0, 100, 1, 1, 0, 0, 0};
    EXPECT_EQ(seg_count_seeds_elsewhere(seeds, result, 4), 1);
    EXPECT_EQ(seg_count_seeds_elsewhere(seeds, result, 5), 2);
    EXPECT_EQ(seg_count_seeds_elsewhere(seeds, result, 0), 0);
}

}  // namespace
