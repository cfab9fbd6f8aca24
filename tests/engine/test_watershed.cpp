// IntStack, steepest descent, flooding, arrow resolution and the watershed driver.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/seg_alloc.h"
#include "engine/seg_context.h"
#include "reference/int_stack.h"
#include "reference/watershed.h"
#include "image_fixtures.h"

using fixtures::Bytes;
using fixtures::grid;
using fixtures::Labels;

namespace {

// Floods a literal relief and resolves the arrows.
struct Flooded {
    int32_t basins;
    Labels arrows;  // the label map after seg_flood
    Labels labels;  // the label map after seg_resolve_arrows
};

Flooded flood(const Bytes& relief, int32_t width, int32_t height)
{
    Flooded f;
    Labels labels(relief.size(), SEG_UNVISITED);
    f.basins = seg_flood(relief.data(), labels.data(), width, height, 25.0f);
    f.arrows = labels;
    EXPECT_EQ(seg_resolve_arrows(relief.data(), labels.data(), width, height, 25.0f), 0);
    f.labels = labels;
    return f;
}

// A context over `image` with a label map of the right size.
struct Watershed {
    SegContext ctx{};
    Labels labels;

    Watershed(const Bytes& image, int32_t width, int32_t height, int32_t channels)
        : labels(static_cast<size_t>(width) * height, 12345)
    {
        ctx.image = image.data();
        ctx.channels = channels;
        ctx.width = width;
        ctx.height = height;
        ctx.pixel_count = width * height;
        ctx.labels = labels.data();
    }
    ~Watershed() { seg_free(ctx.basin_image); }
    Watershed(const Watershed&) = delete;
    Watershed& operator=(const Watershed&) = delete;

    Bytes basin_image() const
    {
        return Bytes(ctx.basin_image,
                     ctx.basin_image + static_cast<size_t>(ctx.pixel_count) * ctx.channels);
    }
};

// Every label is a basin 1..n, every basin is used, and the basin image holds
// each basin's mean colour.
void expect_valid_basins(const Watershed& ws, const Bytes& image, int32_t n)
{
    const SegContext& c = ws.ctx;
    ASSERT_GE(n, 1);
    EXPECT_EQ(c.basin_count, n);
    std::set<int32_t> used;
    for (int32_t v : ws.labels) {
        ASSERT_GE(v, 1);
        ASSERT_LE(v, n);
        used.insert(v);
    }
    EXPECT_EQ(static_cast<int32_t>(used.size()), n);

    const int32_t k = c.channels >= 3 ? 3 : 1;
    std::vector<uint32_t> sum(static_cast<size_t>(n) * k, 0), count(n, 0);
    for (int32_t i = 0; i < c.pixel_count; ++i) {
        for (int32_t j = 0; j < k; ++j)
            sum[(ws.labels[i] - 1) * k + j] += image[i * c.channels + j];
        ++count[ws.labels[i] - 1];
    }
    for (int32_t i = 0; i < c.pixel_count; ++i)
        for (int32_t j = 0; j < k; ++j)
            ASSERT_EQ(c.basin_image[i * c.channels + j],
                      sum[(ws.labels[i] - 1) * k + j] / count[ws.labels[i] - 1])
                << "pixel " << i << " byte " << j;
}

IntStack make_stack(int32_t c)
{
    IntStack s{};
    s.items = static_cast<int32_t*>(seg_malloc(static_cast<size_t>(c), sizeof(int32_t)));
    s.size = 0;
    s.limit = c - 1;
    return s;
}

}  // namespace

// ---- IntStack --------------------------------------------------------------

// A stack made with 4 entries and step 4 grows when it holds 3 (to 7 entries),
// then each time its block is full: before pushes 4, 8, 12, ...
TEST(IntStack, GrowsAtLimitThenWhenFull)
{
    IntStack s = make_stack(4);
    const int32_t expected_limit[] = {3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15};
    for (int32_t v = 0; v < 12; ++v) {
        const long before = seg_alloc_calls();
        ASSERT_EQ(seg_stack_push(&s, 4, 100 + v), 0);
        const bool grew = seg_alloc_calls() != before;
        EXPECT_EQ(grew, v == 3 || v == 7 || v == 11) << "push " << v + 1;
        EXPECT_EQ(s.limit, expected_limit[v]) << "push " << v + 1;
        EXPECT_EQ(s.size, static_cast<uint32_t>(v + 1));
    }
    EXPECT_EQ(seg_stack_find(&s, 100), 0);
    EXPECT_EQ(seg_stack_find(&s, 111), 11);
    EXPECT_EQ(seg_stack_find(&s, 99), -1);
    for (int32_t v = 11; v >= 0; --v)
        EXPECT_EQ(seg_stack_pop(&s), 100 + v);
    EXPECT_EQ(s.size, 0u);
    seg_free(s.items);
}

TEST(IntStack, FindReturnsFirstOccurrence)
{
    IntStack s = make_stack(8);
    for (int32_t v : {5, 7, 5, 9})
        ASSERT_EQ(seg_stack_push(&s, 8, v), 0);
    EXPECT_EQ(seg_stack_find(&s, 5), 0);
    EXPECT_EQ(seg_stack_find(&s, 9), 3);
    seg_stack_pop(&s);
    EXPECT_EQ(seg_stack_find(&s, 9), -1);  // popped entries are not found
    seg_free(s.items);
}

TEST(IntStack, FailedGrowthLeavesStackIntact)
{
    IntStack s = make_stack(2);
    ASSERT_EQ(seg_stack_push(&s, 2, 1), 0);
    seg_alloc_fail_at(0);
    EXPECT_EQ(seg_stack_push(&s, 2, 2), -1);
    seg_alloc_fail_at(-1);
    EXPECT_EQ(s.size, 1u);
    EXPECT_EQ(s.limit, 1);
    EXPECT_EQ(s.items[0], 1);
    ASSERT_EQ(seg_stack_push(&s, 2, 2), 0);  // a later push grows normally
    EXPECT_EQ(s.limit, 3);
    seg_free(s.items);
}

// ---- Geometry --------------------------------------------------------------

TEST(Direction, CodesAndStepsAreInverse)
{
    struct Case {
        int32_t dx, dy, code;
    };
    const Case cases[] = {{-1, 0, 0},  {-1, -1, -1}, {0, -1, -2}, {1, -1, -3},
                          {1, 0, -4},  {1, 1, -5},   {0, 1, -6},  {-1, 1, -7}};
    for (const Case& c : cases) {
        EXPECT_EQ(seg_direction_code(10, 20, 10 + c.dx, 20 + c.dy), c.code);
        int32_t x = 0, y = 0;
        seg_step(10, 20, c.code, &x, &y);
        EXPECT_EQ(x, 10 + c.dx) << "code " << c.code;
        EXPECT_EQ(y, 20 + c.dy) << "code " << c.code;
    }
    EXPECT_EQ(seg_direction_code(3, 3, 3, 5), -8);
    EXPECT_EQ(seg_direction_code(3, 3, 4, 1), -8);
}

// The centre of a 3 x 3 relief of 9s with value 5, and a few lowered
// neighbours: the lowest wins, and among equals the last in the order left,
// up-left, up, up-right, right, down-right, down, down-left.
TEST(LowestNeighbour, LowestThenLastOnTies)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, uint8_t>> lowered;  // pixel index, value
        int32_t expected;
    };
    const Case cases[] = {
        {"all higher", {}, SEG_NO_NEIGHBOUR},
        {"single lower", {{1, 2}}, 1},
        {"lowest of several", {{0, 3}, {8, 1}, {5, 2}}, 8},
        {"left and down-left tie", {{3, 2}, {6, 2}}, 6},
        {"up and right tie", {{1, 2}, {5, 2}}, 5},
        {"down-right and down-left tie", {{8, 2}, {6, 2}}, 6},
        {"equal to the centre counts", {{2, 5}}, 2},
        {"lower beats equal", {{0, 4}, {2, 5}}, 0},
    };
    for (const Case& c : cases) {
        Bytes relief(9, 9);
        relief[4] = 5;
        for (const auto& p : c.lowered)
            relief[p.first] = p.second;
        EXPECT_EQ(seg_lowest_neighbour(relief.data(), 3, 3, 1, 1), c.expected) << c.what;
    }
}

TEST(LowestNeighbour, OnlyNeighboursInsideTheImage)
{
    const Bytes relief = {
        4, 1, 7,
        2, 9, 0,
    };
    EXPECT_EQ(seg_lowest_neighbour(relief.data(), 3, 2, 0, 0), 1);  // right 1 beats down 2
    EXPECT_EQ(seg_lowest_neighbour(relief.data(), 3, 2, 2, 0), 5);
    EXPECT_EQ(seg_lowest_neighbour(relief.data(), 3, 2, 2, 1), SEG_NO_NEIGHBOUR);
    const Bytes one = {3};
    EXPECT_EQ(seg_lowest_neighbour(one.data(), 1, 1, 0, 0), SEG_NO_NEIGHBOUR);
}

// ---- Flooding on literal reliefs ---------------------------------------------

// Two strict minima (the 3s) and ties on the centre column: the 5 goes right
// (left, right tie), the 8 above goes down-left, the 8 below goes up-right, and
// the walls take the last of their equally low neighbours.
TEST(Flood, StrictMinimaAndTieRule)
{
    const Bytes relief = {
        9, 9, 9, 9, 9,
        6, 7, 8, 7, 6,
        3, 4, 5, 4, 3,
        6, 7, 8, 7, 6,
        9, 9, 9, 9, 9,
    };
    const Labels expected = {
        1, 1, 1, 2, 2,
        1, 1, 1, 2, 2,
        1, 1, 2, 2, 2,
        1, 1, 2, 2, 2,
        1, 1, 2, 2, 2,
    };
    const Flooded f = flood(relief, 5, 5);
    EXPECT_EQ(f.basins, 2);
    EXPECT_EQ(grid(f.labels, 5), grid(expected, 5));
    EXPECT_EQ(f.arrows[2 * 5 + 0], 1);   // the minima carry their labels directly
    EXPECT_EQ(f.arrows[2 * 5 + 4], 2);
    EXPECT_EQ(f.arrows[2 * 5 + 2], -4);  // right
    EXPECT_EQ(f.arrows[1 * 5 + 2], -7);  // down-left
    EXPECT_EQ(f.arrows[3 * 5 + 2], -3);  // up-right
}

// A plateau of 5s with exits on three sides: to the 1 on the left, the 2 on
// the right and the 3 below. Its inner pixels take their arrows from a
// last-in first-out propagation, not from the nearest exit: (5, 3) sits
// beside exits to basins 2 and 3 and still drains into basin 1, and the two
// 9s below it follow it there.
TEST(Flood, PlateauWithExitsOnSeveralSides)
{
    const Bytes relief = {
        9, 9, 9, 9, 9, 9, 9,
        1, 5, 5, 5, 5, 5, 2,
        9, 5, 5, 5, 5, 5, 9,
        9, 5, 5, 5, 5, 5, 9,
        9, 9, 9, 3, 9, 9, 9,
    };
    const Labels expected_arrows = {
        -6, -7, -7, -7, -7, -5, -6,
         1,  0,  0, -7, -7, -4,  2,
        -2, -1, -1,  0,  0, -3, -2,
        -4, -3, -5, -6, -7, -1, -1,
        -3, -3, -4,  3,  0, -2, -1,
    };
    const Labels expected = {
        1, 1, 1, 1, 1, 2, 2,
        1, 1, 1, 1, 1, 2, 2,
        1, 1, 1, 1, 1, 2, 2,
        1, 1, 3, 3, 3, 1, 2,
        1, 3, 3, 3, 3, 1, 1,
    };
    const Flooded f = flood(relief, 7, 5);
    EXPECT_EQ(f.basins, 3);
    EXPECT_EQ(grid(f.arrows, 7), grid(expected_arrows, 7));
    EXPECT_EQ(grid(f.labels, 7), grid(expected, 7));
}

// A 4 x 3 plateau with exits up (to the 3, basin 1), right (to the 2, basin
// 2) and down (to the 1, basin 3). The exploration order of the neighbours
// decides which exit is taken up last and so propagates first: here the
// up-right exit (3, 1) claims all six inner pixels, including (3, 3) between
// the exits to basins 2 and 3. Any other visiting order of the neighbours, or
// a first-in first-out propagation, gives different basins.
TEST(Flood, PlateauInnerPixelsFollowTheExplorationOrder)
{
    const Bytes relief = {
        9, 9, 9, 9, 3, 9,
        9, 5, 5, 5, 5, 9,
        9, 5, 5, 5, 5, 2,
        9, 5, 5, 5, 5, 9,
        9, 1, 9, 9, 9, 9,
    };
    const Labels expected_arrows = {
        -5, -6, -7, -4,  1,  0,
        -5, -5, -4, -3, -5, -6,
        -5, -4, -3, -2, -4,  2,
        -5, -6, -7, -2, -3, -2,
        -4,  3,  0, -3, -2, -1,
    };
    const Labels expected = {
        1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 2, 2,
        3, 1, 1, 1, 2, 2,
        3, 3, 3, 1, 2, 2,
        3, 3, 3, 2, 2, 2,
    };
    const Flooded f = flood(relief, 6, 5);
    EXPECT_EQ(f.basins, 3);
    EXPECT_EQ(grid(f.arrows, 6), grid(expected_arrows, 6));
    EXPECT_EQ(grid(f.labels, 6), grid(expected, 6));
}

// A flat 2 x 2 bottom is one basin (label 1, from its first pixel in row
// order); the single 1 is basin 2; the 7 plateau between them has only exits.
TEST(Flood, PlateauMinimumIsOneBasin)
{
    const Bytes relief = {
        9, 9, 9, 9, 9, 9,
        9, 2, 2, 7, 6, 9,
        9, 2, 2, 7, 1, 9,
        9, 7, 7, 7, 6, 9,
        9, 9, 9, 9, 9, 9,
    };
    const Labels expected = {
        1, 1, 1, 1, 2, 2,
        1, 1, 1, 2, 2, 2,
        1, 1, 1, 2, 2, 2,
        1, 1, 1, 2, 2, 2,
        1, 1, 2, 2, 2, 2,
    };
    const Flooded f = flood(relief, 6, 5);
    EXPECT_EQ(f.basins, 2);
    EXPECT_EQ(grid(f.labels, 6), grid(expected, 6));
    for (int32_t i : {7, 8, 13, 14})
        EXPECT_EQ(f.arrows[i], 1) << "pixel " << i;  // labelled directly, no arrows
}

TEST(Flood, SingleMinimumReliefs)
{
    struct Case {
        const char* what;
        int32_t width, height;
        Bytes relief;
    };
    const Case cases[] = {
        {"flat", 5, 5, Bytes(25, 4)},
        {"pit in the middle", 5, 5, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1, 9, 9,
                                     9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"pit in the last corner", 3, 3, {9, 9, 9, 9, 9, 9, 9, 9, 0}},
        {"ramp", 6, 1, {5, 4, 3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        const Flooded f = flood(c.relief, c.width, c.height);
        EXPECT_EQ(f.basins, 1) << c.what;
        EXPECT_EQ(f.labels, Labels(c.relief.size(), 1)) << c.what;
    }
}

// ---- The watershed driver ----------------------------------------------------

// Left six columns black, right six white: the ridge along the edge is one
// plateau whose every pixel is an exit, and each side is one basin.
TEST(Watershed, BlackWhiteHalvesGiveTwoBasins)
{
    for (int32_t channels : {3, 1}) {
        const Bytes image = channels == 3 ? fixtures::split(12, 8, 6, {0, 0, 0}, {255, 255, 255})
                                          : fixtures::split(12, 8, 6, {0}, {255});
        Watershed ws(image, 12, 8, channels);
        ASSERT_EQ(seg_watershed(&ws.ctx), 2) << channels << " channels";
        EXPECT_EQ(ws.ctx.basin_count, 2);
        Labels expected;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 12; ++x)
                expected.push_back(x < 6 ? 1 : 2);
        EXPECT_EQ(grid(ws.labels, 12), grid(expected, 12));
        EXPECT_EQ(ws.basin_image(), image);
    }
}

TEST(Watershed, UniformImageIsOneBasin)
{
    const Bytes image = fixtures::uniform(9, 7, {30, 140, 250, 77});
    Watershed ws(image, 9, 7, 4);
    ASSERT_EQ(seg_watershed(&ws.ctx), 1);
    EXPECT_EQ(ws.labels, Labels(9 * 7, 1));
    EXPECT_EQ(ws.basin_image(), image);
}

// Regression: images of fewer than 4 pixels gave the stacks a step of 0, so
// they had no room at all. Every size up to 4 x 4 (and a little beyond) must
// run cleanly under the sanitizers and give a valid basin map.
TEST(Watershed, EverySmallSize)
{
    for (int32_t channels : {1, 3, 4})
        for (int32_t w = 1; w <= 6; ++w)
            for (int32_t h = 1; h <= 6; ++h)
                for (uint32_t seed : {0u, 1u, 2u}) {
                    const size_t n = static_cast<size_t>(w) * h * channels;
                    const Bytes image = seed == 0 ? Bytes(n, 128)
                                                  : fixtures::noise(n, seed * 100 + w * 7 + h);
                    Watershed ws(image, w, h, channels);
                    const int32_t count = seg_watershed(&ws.ctx);
                    SCOPED_TRACE(testing::Message() << w << "x" << h << " channels "
                                                    << channels << " seed " << seed);
                    expect_valid_basins(ws, image, count);
                }
}

TEST(Watershed, NoisyImageGivesValidBasins)
{
    const Bytes image = fixtures::noise(40 * 30 * 3, 99);
    Watershed ws(image, 40, 30, 3);
    const int32_t count = seg_watershed(&ws.ctx);
    EXPECT_GT(count, 10);
    expect_valid_basins(ws, image, count);
}

TEST(Watershed, SecondRunReplacesBasinImage)
{
    const Bytes image = fixtures::split(12, 8, 6, {0, 0, 0}, {255, 255, 255});
    Watershed ws(image, 12, 8, 3);
    ASSERT_EQ(seg_watershed(&ws.ctx), 2);
    ASSERT_EQ(seg_watershed(&ws.ctx), 2);  // LeakSanitizer reports the first image if kept
    EXPECT_EQ(ws.basin_image(), image);
}

// Every allocation of a run fails in turn: the driver returns -1, releases
// its working buffers and the basin image, and keeps the old basin count.
TEST(Watershed, EachAllocationFailureIsReportedAndLeaksNothing)
{
    struct Case {
        const char* what;
        int32_t width, height, channels;
        Bytes image;
    };
    const Case cases[] = {
        // Large plateaus make the stacks grow, so their reallocations fail too.
        {"uniform colour", 7, 6, 3, fixtures::uniform(7, 6, {90, 90, 90})},
        {"noisy grey", 6, 5, 1, fixtures::noise(30, 7)},
        {"one pixel", 1, 1, 3, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        long calls = 0;
        {
            Watershed ws(c.image, c.width, c.height, c.channels);
            const long before = seg_alloc_calls();
            ASSERT_GT(seg_watershed(&ws.ctx), 0) << c.what;
            calls = seg_alloc_calls() - before;
        }
        for (long k = 0; k < calls; ++k) {
            Watershed ws(c.image, c.width, c.height, c.channels);
            ws.ctx.basin_count = 0;
            seg_alloc_fail_at(k);
            EXPECT_EQ(seg_watershed(&ws.ctx), -1) << c.what << ", allocation " << k;
            seg_alloc_fail_at(-1);
            EXPECT_EQ(ws.ctx.basin_image, nullptr) << c.what << ", allocation " << k;
            EXPECT_EQ(ws.ctx.basin_count, 0);
        }
        if (c.width * c.height > 40) {
            EXPECT_GT(calls, 11) << c.what << ": the stacks never grew";
        }
    }
}
