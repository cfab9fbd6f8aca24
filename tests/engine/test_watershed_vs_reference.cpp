// The engine's watershed stages (engine/watershed/watershed.h) against the reference's
// (tests/reference): relief, flooding with
// resolution and basin colours, and the whole watershed, on random images of
// many shapes (one pixel, one row, one column, odd widths) and with the work
// split into several bands.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/parallel.h"
#include "engine/watershed/preprocess.h"
#include "engine/seg_alloc.h"
#include "engine/seg_context.h"
#include "engine/watershed/watershed.h"
#include "reference/basin_image.h"
#include "reference/watershed.h"
#include "image_fixtures.h"

using fixtures::Bytes;
using fixtures::Labels;

namespace {

using fixtures::Rng;

// Widths and heights covering the borders' special cases.
const std::vector<std::pair<int32_t, int32_t>> kShapes = {
    {1, 1}, {1, 7}, {9, 1}, {2, 2}, {3, 3}, {2, 5}, {5, 2}, {4, 4},
    {17, 9}, {31, 3}, {3, 31}, {64, 33}, {101, 57},
};

// The thread splits to try: one band, the machine's, and more bands than
// rows on the small images.
const std::vector<int32_t> kParts = {1, 2, 3, 5, 8};

// Restores the default split whatever a test does.
struct SplitGuard {
    explicit SplitGuard(int32_t parts)
    {
        seg_set_parallel_threshold(1);
        seg_set_parallel_parts(parts);
    }
    ~SplitGuard()
    {
        seg_set_parallel_threshold(int64_t{1} << 20);
        seg_set_parallel_parts(0);
    }
};

// A relief with plateaus: values drawn from 0..levels-1, in blocks of random
// size so that plateaus of every size and shape occur.
Bytes blocky_relief(int32_t w, int32_t h, int levels, Rng& rng)
{
    Bytes relief(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            relief[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(rng.below(levels));
    // Blocks of one value over the noise.
    const int blocks = 1 + rng.below(6);
    for (int b = 0; b < blocks; ++b) {
        const int32_t x0 = rng.below(w), y0 = rng.below(h);
        const int32_t x1 = x0 + 1 + rng.below(w), y1 = y0 + 1 + rng.below(h);
        const uint8_t v = static_cast<uint8_t>(rng.below(levels));
        for (int32_t y = y0; y < y1 && y < h; ++y)
            for (int32_t x = x0; x < x1 && x < w; ++x)
                relief[static_cast<size_t>(y) * w + x] = v;
    }
    return relief;
}

// Reference flooding, resolution and basin colours of `relief` over `image`.
struct Basins {
    int32_t count;
    Labels labels;
    Bytes colours;
};

Basins reference_basins(const Bytes& relief, const Bytes& image, int32_t channels, int32_t w,
                        int32_t h)
{
    Basins b;
    b.labels.assign(relief.size(), SEG_UNVISITED);
    b.count = seg_flood(relief.data(), b.labels.data(), w, h, 25.0f);
    EXPECT_EQ(seg_resolve_arrows(relief.data(), b.labels.data(), w, h, 25.0f), 0);
    b.colours.assign(image.size(), 0);
    EXPECT_EQ(seg_basin_image(image.data(), b.labels.data(), b.colours.data(),
                              static_cast<int32_t>(relief.size()), channels, b.count),
              0);
    return b;
}

Basins engine_basins(const Bytes& relief, const Bytes& image, int32_t channels, int32_t w,
                     int32_t h)
{
    Basins b;
    b.labels.assign(relief.size(), 12345);  // no initial value is needed
    b.count = seg_flooding(relief.data(), b.labels.data(), w, h);
    b.colours.assign(image.size(), 0);
    EXPECT_EQ(seg_resolve_and_colour(image.data(), channels, b.labels.data(), b.colours.data(),
                                     nullptr, w, h, b.count),
              0);
    return b;
}

}  // namespace

TEST(EngineRelief, MatchesTheReferenceLuminanceGradientAndSmoothing)
{
    Rng rng{7};
    for (int32_t channels : {1, 3, 4}) {
        for (const auto& [w, h] : kShapes) {
            for (int32_t parts : {1, 3}) {
                SCOPED_TRACE(testing::Message() << w << " x " << h << ", " << channels
                                                << " channels, " << parts << " parts");
                SplitGuard split(parts);
                const size_t n = static_cast<size_t>(w) * h;
                const Bytes image = fixtures::noise(n * channels, rng.next());
                Bytes luma(n), gradient(n), expected(n), relief(n, 7);
                const uint8_t* source = image.data();
                if (channels >= 3) {
                    seg_luma(image.data(), luma.data(), static_cast<int32_t>(n), channels);
                    source = luma.data();
                }
                seg_sobel(source, gradient.data(), w, h, 1);
                ASSERT_EQ(seg_gauss_smooth(gradient.data(), expected.data(), w, h, 1, 2), 0);
                ASSERT_EQ(seg_relief(image.data(), channels, w, h, relief.data()), 0);
                EXPECT_EQ(relief, expected);
            }
        }
    }
}

TEST(EngineFlood, SameBasinsAsTheReferenceFlooding)
{
    // Few levels make large plateaus, minima and plateaus with both exits and
    // pixels that drain through other plateau pixels; 256 levels make few.
    Rng rng{11};
    int compared = 0;
    for (int levels : {2, 3, 6, 256}) {
        for (const auto& [w, h] : kShapes) {
            for (int32_t parts : kParts) {
                for (int round = 0; round < 3; ++round) {
                    SCOPED_TRACE(testing::Message() << w << " x " << h << ", " << levels
                                                    << " levels, " << parts << " parts");
                    SplitGuard split(parts);
                    const Bytes relief = blocky_relief(w, h, levels, rng);
                    const Bytes image =
                        fixtures::noise(static_cast<size_t>(w) * h * 3, rng.next());
                    const Basins reference = reference_basins(relief, image, 3, w, h);
                    const Basins engine = engine_basins(relief, image, 3, w, h);
                    ASSERT_EQ(engine.count, reference.count);
                    ASSERT_EQ(engine.labels, reference.labels);
                    ASSERT_EQ(engine.colours, reference.colours);
                    ++compared;
                }
            }
        }
    }
    EXPECT_EQ(compared, 4 * 13 * 5 * 3);
}

TEST(EngineFlood, GreyImageColoursAsTheReference)
{
    Rng rng{3};
    SplitGuard split(2);
    const int32_t w = 23, h = 19;
    const Bytes relief = blocky_relief(w, h, 3, rng);
    const Bytes image = fixtures::noise(static_cast<size_t>(w) * h, rng.next());
    const Basins reference = reference_basins(relief, image, 1, w, h);
    const Basins engine = engine_basins(relief, image, 1, w, h);
    EXPECT_EQ(engine.count, reference.count);
    EXPECT_EQ(engine.labels, reference.labels);
    EXPECT_EQ(engine.colours, reference.colours);
}

// Plateaus that cross every band, one of each kind: minima whose pieces in
// the upper bands meet only further down (a U), a plateau whose pixels all
// have a way down (a thin ridge), and one with exits on one edge only, whose
// drainage depends on the order of the whole exploration.
TEST(EngineFlood, PlateausAcrossEveryBandAsTheReference)
{
    const int32_t w = 12, h = 40;
    auto at = [&](Bytes& r, int32_t x, int32_t y) -> uint8_t& {
        return r[static_cast<size_t>(y) * w + x];
    };
    struct Case {
        const char* what;
        Bytes relief;
    };
    std::vector<Case> cases;
    for (uint8_t floor : {0, 1}) {
        // A U: two arms joined at the bottom. At 0 a minimum is filled span by
        // span, at 1 it is explored as any plateau.
        Bytes r(static_cast<size_t>(w) * h, 9);
        for (int32_t y = 0; y < h; ++y)
            at(r, 2, y) = at(r, 9, y) = floor;
        for (int32_t x = 2; x <= 9; ++x)
            at(r, x, h - 2) = floor;
        cases.push_back({floor == 0 ? "minimum at 0 in pieces" : "minimum at 1 in pieces", r});
    }
    {
        Bytes r(static_cast<size_t>(w) * h, 0);  // a ridge of 5s, every pixel next to a 0
        for (int32_t y = 0; y < h; ++y)
            at(r, 6, y) = 5;
        cases.push_back({"exits only", r});
    }
    {
        Bytes r(static_cast<size_t>(w) * h, 5);  // the way out on the left edge only
        for (int32_t y = 0; y < h; ++y)
            at(r, 0, y) = static_cast<uint8_t>(y % 3);
        at(r, w / 2, h / 2) = 9;  // a bump inside
        cases.push_back({"exits and inner pixels", r});
    }
    for (const Case& c : cases) {
        const Bytes image(c.relief.size() * 3, 50);
        for (int32_t parts : kParts) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << parts << " parts");
            SplitGuard split(parts);
            const Basins reference = reference_basins(c.relief, image, 3, w, h);
            const Basins engine = engine_basins(c.relief, image, 3, w, h);
            EXPECT_EQ(engine.count, reference.count);
            EXPECT_EQ(engine.labels, reference.labels);
        }
    }
}

// Plateaus of two pixels, the second right, down-left, down or down-right of
// the first, with each, both or neither having a way down of its own (a 1 on
// the side away from the other pixel), in one band and split between bands.
TEST(EngineFlood, TwoPixelPlateausOfEveryKindAsTheReference)
{
    const int32_t w = 5, h = 5;
    const int32_t sides[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    int compared = 0;
    for (const auto& d : sides) {
        for (int exits = 0; exits < 4; ++exits) {  // bit 0: first pixel, bit 1: second
            Bytes relief(static_cast<size_t>(w) * h, 9);
            auto at = [&](int32_t x, int32_t y) -> uint8_t& {
                return relief[static_cast<size_t>(y) * w + x];
            };
            at(2, 2) = at(2 + d[0], 2 + d[1]) = 5;
            if (exits & 1)
                at(2 - d[0], 2 - d[1]) = 1;
            if (exits & 2)
                at(2 + 2 * d[0], 2 + 2 * d[1]) = 1;
            const Bytes image(relief.size() * 3, 80);
            for (int32_t parts : {1, 2, 5}) {
                SCOPED_TRACE(testing::Message() << "second pixel at (" << d[0] << ", " << d[1]
                                                << "), exits " << exits << ", " << parts
                                                << " parts");
                SplitGuard split(parts);
                const Basins reference = reference_basins(relief, image, 3, w, h);
                const Basins engine = engine_basins(relief, image, 3, w, h);
                EXPECT_EQ(engine.count, reference.count);
                EXPECT_EQ(engine.labels, reference.labels);
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 4 * 4 * 3);
}

// Images of several blocks of the resolution's work (16,384 pixels each):
// ramps whose paths all run down to the last pixel (every first step still
// unlabelled, paths crossing blocks and bands forwards) or to the first one
// (every first step already labelled), and textured relief.
TEST(EngineFlood, PathsAcrossResolutionBlocksAsTheReference)
{
    Rng rng{5};
    for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{300, 200}, {97, 611}}) {
        std::vector<std::pair<const char*, Bytes>> reliefs;
        Bytes down(static_cast<size_t>(w) * h), up(down.size());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t v = 255 - (x + 2 * y) * 255 / (w + 2 * h);
                down[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v);
                up[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(255 - v);
            }
        reliefs.push_back({"down to the last pixel", down});
        reliefs.push_back({"down to the first pixel", up});
        reliefs.push_back({"6 levels", blocky_relief(w, h, 6, rng)});
        reliefs.push_back({"256 levels", blocky_relief(w, h, 256, rng)});
        for (const auto& [what, relief] : reliefs) {
            const Bytes image = fixtures::noise(relief.size() * 3, rng.next());
            for (int32_t parts : {1, 3}) {
                SCOPED_TRACE(testing::Message() << w << " x " << h << ", " << what << ", "
                                                << parts << " parts");
                SplitGuard split(parts);
                const Basins reference = reference_basins(relief, image, 3, w, h);
                const Basins engine = engine_basins(relief, image, 3, w, h);
                ASSERT_EQ(engine.count, reference.count);
                EXPECT_EQ(engine.labels, reference.labels);
                EXPECT_EQ(engine.colours, reference.colours);
            }
        }
    }
}

TEST(EngineWatershed, SameContextAsTheReferenceWatershed)
{
    Rng rng{21};
    for (const auto& [w, h] : kShapes) {
        for (int32_t channels : {1, 3}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << ", " << channels << " channels");
            SplitGuard split(2);
            // Smooth colour blobs over noise: realistic gradients with flat parts.
            Bytes image(static_cast<size_t>(w) * h * channels);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    for (int32_t c = 0; c < channels; ++c)
                        image[(static_cast<size_t>(y) * w + x) * channels + c] = static_cast<uint8_t>(
                            (x * 255 / w + y * 97 / h + c * 40) % 256 / 32 * 32 + rng.below(3));
            SegContext reference = fixtures::context_over(
                image, w, h, channels, static_cast<int32_t*>(seg_malloc(w * h, sizeof(int32_t))));
            SegContext engine = fixtures::context_over(
                image, w, h, channels, static_cast<int32_t*>(seg_malloc(w * h, sizeof(int32_t))));
            SegWatershedTimes times{};
            // Grey input asked for basin colours makes the basin colour image instead.
            uint8_t* colours = nullptr;
            ASSERT_EQ(seg_watershed(&reference), reference.basin_count);
            ASSERT_EQ(seg_make_basins(&engine, &times, channels == 1 ? &colours : nullptr),
                      reference.basin_count);
            EXPECT_EQ(colours, nullptr);
            const size_t n = static_cast<size_t>(w) * h;
            EXPECT_EQ(Labels(engine.labels, engine.labels + n),
                      Labels(reference.labels, reference.labels + n));
            EXPECT_EQ(Bytes(engine.basin_image, engine.basin_image + n * channels),
                      Bytes(reference.basin_image, reference.basin_image + n * channels));
            seg_release(&reference);
            seg_release(&engine);
        }
    }
}

// Only grey and colour input are flooded; other channel counts are refused
// with nothing allocated.
TEST(EngineWatershed, RefusesOtherChannelCounts)
{
    const Bytes image(2 * 4 * 3, 7);
    for (int32_t channels : {0, 2, -1}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        SegContext ctx = fixtures::context_over(
            image, 4, 3, channels, static_cast<int32_t*>(seg_malloc(12, sizeof(int32_t))));
        EXPECT_EQ(seg_make_basins(&ctx, nullptr), -1);
        EXPECT_EQ(ctx.basin_image, nullptr);
        EXPECT_EQ(ctx.basin_count, 0);
        seg_release(&ctx);
    }
}

TEST(EngineWatershed, EveryAllocationFailureIsReported)
{
    // Each allocation of the call fails in turn: the call reports it, frees
    // what it holds (the leak checker watches) and leaves no basin colours.
    const int32_t w = 40, h = 30;
    const Bytes image = fixtures::noise(static_cast<size_t>(w) * h * 3, 99, 8);
    SplitGuard split(2);
    bool succeeded = false;
    for (long fail = 0; fail < 200 && !succeeded; ++fail) {
        SegContext ctx = fixtures::context_over(
            image, w, h, 3, static_cast<int32_t*>(seg_malloc(w * h, sizeof(int32_t))));
        seg_alloc_fail_at(fail);
        const int32_t basins = seg_make_basins(&ctx, nullptr);
        seg_alloc_fail_at(-1);
        if (basins < 0) {
            EXPECT_EQ(ctx.basin_image, nullptr) << "failure " << fail;
            EXPECT_EQ(ctx.basin_count, 0);
        } else {
            succeeded = true;
            EXPECT_GT(fail, 3);  // the call makes several allocations before it can succeed
        }
        seg_release(&ctx);
    }
    EXPECT_TRUE(succeeded);
}
