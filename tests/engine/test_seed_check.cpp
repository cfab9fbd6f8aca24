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

TEST(SeedCheck, CountsWhereverTheSeedsLieInALongerMap)
{
    // 37 pixels (words of eight and a tail): seeds at the first and last
    // pixel, at both ends of a word and in the tail; every other seed kept.
    std::vector<uint8_t> seeds(37, 0);
    std::vector<uint8_t> result(37, 100);
    const struct {
        int at;
        uint8_t seed;
        uint8_t won;
    } pixels[] = {{0, 255, 100}, {7, 1, 1}, {8, 255, 255}, {15, 100, 255},
                  {20, 1, 100},  {32, 255, 255}, {35, 100, 100}, {36, 1, 0}};
    int64_t lost = 0;
    for (const auto& p : pixels) {
        seeds[p.at] = p.seed;
        result[p.at] = p.won;
        lost += p.seed != p.won;
    }
    ASSERT_EQ(lost, 4);
    const std::vector<uint8_t> rgb = Rendered(result);
    for (int64_t n : {37, 36, 32, 16, 8, 1}) {
        SCOPED_TRACE(n);
        int64_t expected = 0;
        for (const auto& p : pixels)
            expected += p.at < n && p.seed != p.won;
        EXPECT_EQ(seg_count_seeds_elsewhere(seeds.data(), rgb.data(), n), expected);
    }
}

}  // namespace
