// Region graph build: arc lists and storage order, capacities with their
// single-precision rounding, seed classes, colour cells, the data-term search
// and the out-of-memory path. Scenes are literal label grids with literal
// basin colours; no watershed runs here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graph/basin_index.h"
#include "engine/graph/region_graph.h"
#include "engine/parallel.h"
#include "engine/seg_alloc.h"
#include "engine/seg_context.h"
#include "engine/solver/solver.h"
#include "hand_graph.h"
#include "reference/region_graph.h"
#include "scene_fixtures.h"

namespace {

using namespace fixtures;  // Scene, four_basins() and the seed values


std::vector<int32_t> arc_list(const RegionGraph& g, int32_t node)
{
    std::vector<int32_t> list;
    for (int32_t e = 0; e < g.nodes[node].arc_count; ++e)
        list.push_back(g.nodes[node].arcs[e].arc);
    return list;
}

// Exact float equality that also lets NaN match NaN.
::testing::AssertionResult same_float(float expected, float actual)
{
    if ((std::isnan(expected) && std::isnan(actual)) || expected == actual)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

// Cells of four_basins(): b0, b1, b2 in (3,0,0) = 3, b3 in (0,0,3) = 48. The
// Bg histogram holds 1/4 at cell 3, the Fg histogram 1/4 at cell 48, three
// steps away.
TEST(RegionGraphBuild, ArcListsFollowDiscoveryAndStorageOrder)
{
    const std::unique_ptr<Scene> scene = four_basins();
    const RegionGraph& g = scene->build();

    // Nodes 4 and 5 are the Bg and Fg terminals.
    EXPECT_EQ(g.node_count, 6);
    EXPECT_EQ(g.arc_count, 4 * 2 + 5);
    EXPECT_EQ(g.terminal_count, 2);
    EXPECT_EQ(g.first_terminal, 4);
    EXPECT_EQ(g.flow, 0.0f);

    // Storage: per basin, higher-index neighbours in list order, then terminals.
    const int32_t ends[13][2] = {{0, 2}, {0, 1}, {0, 4}, {0, 5},
                                 {1, 2}, {1, 3}, {1, 4}, {1, 5},
                                 {2, 3}, {2, 4}, {2, 5},
                                 {3, 4}, {3, 5}};
    for (int32_t a = 0; a < 13; ++a) {
        EXPECT_EQ(g.arcs[a].node_a, ends[a][0]) << "arc " << a;
        EXPECT_EQ(g.arcs[a].node_b, ends[a][1]) << "arc " << a;
    }

    // Lists: lower neighbours ascending (b3 found b2 before b1), higher
    // neighbours in discovery order (b0 found b2 before b1), terminals last.
    EXPECT_EQ(arc_list(g, 0), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(arc_list(g, 1), (std::vector<int32_t>{1, 4, 5, 6, 7}));
    EXPECT_EQ(arc_list(g, 2), (std::vector<int32_t>{0, 4, 8, 9, 10}));
    EXPECT_EQ(arc_list(g, 3), (std::vector<int32_t>{5, 8, 11, 12}));
    EXPECT_EQ(arc_list(g, 4), (std::vector<int32_t>{2, 6, 9, 11}));
    EXPECT_EQ(arc_list(g, 5), (std::vector<int32_t>{3, 7, 10, 12}));

    const int32_t seed_class[6] = {1, 0, 0, 2, 0, 0};
    const int32_t cell[4] = {3, 3, 3, 48};
    for (int32_t i = 0; i < 6; ++i) {
        const GraphNode& node = g.nodes[i];
        EXPECT_EQ(node.index, i);
        EXPECT_EQ(node.parent, nullptr);
        EXPECT_EQ(node.tree, i < 4 ? nullptr : &node) << "node " << i;
        EXPECT_EQ(node.seed_class, seed_class[i]) << "node " << i;
        if (i < 4) {
            EXPECT_EQ(seg_colour_cell(&scene->ctx, node.colour), cell[i]) << "node " << i;
        }
    }
    EXPECT_EQ(g.nodes[2].colour[0], 203);
    EXPECT_EQ(g.nodes[2].colour[1], 44);
    EXPECT_EQ(g.nodes[2].colour[2], 40);
}

// Capacities of the four-basin graph in storage order (see the drawing).
// t1 = -ln(1/4) * lambda from the own cell; t2 = t1 / 9 from the search at
// radius 3. The own-class arcs (2 and 12) hold infinity = 1 + the largest
// sum of a basin's other capacities, its lower-index arcs included.
TEST(RegionGraphBuild, CapacitiesOfFourBasins)
{
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        int32_t sigma;
        float lambda;
        float infinity;
        float caps[13];
    };
    const float w02 = 0.9987508058547974f;  // d^2 = 25
    const float w13 = 0.07730474323034286f;
    const float w23 = 0.07358969002962112f;
    const float t1 = 1.3862943649291992f;
    const float t2 = 0.15403270721435547f;
    const Case cases[] = {
        // Largest sum is b1's: w01 + w12 + w13 + t1 + t2 (b2's is
        // w02 + w12 + w23 + t1 + t2, a little less).
        {"lambda 1", 100, 1.0f, 4.616382598876953f,
         {w02, 1.0f, 4.616382598876953f, 0, w02, w13, t1, t2, w23, t1, t2, 0, 4.616382598876953f}},
        // Every data term is 0; largest sum is b1's: 1 + w12 + w13.
        {"lambda 0", 100, 0.0f, 3.0760555267333984f,
         {w02, 1.0f, 3.0760555267333984f, 0, w02, w13, 0, 0, w23, 0, 0, 0, 3.0760555267333984f}},
        // Weights 0 between different colours and NaN between b0 and b1;
        // the NaN is left out of both basins' sums.
        {"sigma 0", 0, 1.0f, 2.5403270721435547f,
         {0, nan, 2.5403270721435547f, 0, 0, 0, t1, t2, 0, t1, t2, 0, 2.5403270721435547f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Scene> scene = four_basins();
        scene->ctx.sigma = c.sigma;
        scene->ctx.lambda = c.lambda;
        const RegionGraph& g = scene->build();
        EXPECT_EQ(g.infinity, c.infinity);
        const std::vector<float> caps = capacities(g);
        ASSERT_EQ(caps.size(), 13u);
        for (int32_t a = 0; a < 13; ++a)
            EXPECT_TRUE(same_float(c.caps[a], caps[a])) << "arc " << a;
        }
}

TEST(RegionGraphBuild, SingleBasinHasOnlyTerminalArcs)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> classes;
        std::vector<Seed> seeds;
        std::vector<float> caps;
    };
    // No basin has a neighbour, so infinity is exactly 1; unseeded data
    // terms are 0 because every histogram is empty and the search finds nothing.
    const Case cases[] = {
        {"unseeded", {kBg, kFg}, {}, {0.0f, 0.0f}},
        {"seeded Fg", {kBg, kFg}, {{1, 1, kFg}}, {0.0f, 1.0f}},
        {"three classes, seeded Other", {kBg, kFg, kOther}, {{2, 2, kOther}}, {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(3, 3, std::vector<int32_t>(9, 1), {{10, 20, 30}}, c.classes);
        scene.ctx.lambda = 1.0f;
        scene.set_seeds(c.seeds);
        const RegionGraph& g = scene.build();
        const int32_t k = static_cast<int32_t>(c.classes.size());
        EXPECT_EQ(g.arc_count, k);
        EXPECT_EQ(g.node_count, 1 + k);
        EXPECT_EQ(g.infinity, 1.0f);
        EXPECT_EQ(capacities(g), c.caps);
        ASSERT_EQ(g.nodes[0].arc_count, k);
        for (int32_t j = 0; j < k; ++j) {
            EXPECT_EQ(g.nodes[0].arcs[j].arc, j);
            EXPECT_EQ(g.nodes[0].arcs[j].node, 1 + j);
            EXPECT_EQ(g.arcs[j].node_b, 1 + j);
            ASSERT_EQ(g.nodes[1 + j].arc_count, 1);
            EXPECT_EQ(g.nodes[1 + j].arcs[0].arc, j);
            EXPECT_EQ(g.nodes[1 + j].arcs[0].node, 0);
        }
    }
}

// Basin 0 holds a Fg seed at (1,0) and a Bg seed at (0,1), or the reverse.
//   1 1 2 2      b0 (10,10,200), b1 (20,20,220): both in cell (0,0,3)
//   1 1 2 2
// The first seeded pixel in row-major order sets the class, whatever the
// class order. The other class then has no basin: its histogram is empty
// and b1's data term for it is 0; for the winning class it is -ln(1/2).
TEST(RegionGraphBuild, BasinWithTwoClassesTakesItsFirstSeededPixel)
{
    struct Case {
        uint8_t first, second;
        int32_t seed_class;
    };
    const Case cases[] = {{kFg, kBg, 2}, {kBg, kFg, 1}};
    const float ln2 = 0.6931471824645996f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed_class);
        Scene scene(4, 2, {1, 1, 2, 2, 1, 1, 2, 2}, {{10, 10, 200}, {20, 20, 220}}, {kBg, kFg});
        scene.ctx.lambda = 1.0f;
        scene.set_seeds({{1, 0, c.first}, {0, 1, c.second}});
        const RegionGraph& g = scene.build();
        EXPECT_EQ(g.nodes[0].seed_class, c.seed_class);
        EXPECT_EQ(g.nodes[1].seed_class, 0);

        // Storage: (b0,b1), b0-Bg, b0-Fg, b1-Bg, b1-Fg.
        const float w = 0.26359713077545166f;  // d^2 = 600, sigma 15
        const float own = c.seed_class == 1 ? g.infinity : 0.0f;
        const float other = c.seed_class == 2 ? g.infinity : 0.0f;
        EXPECT_EQ(capacities(g), (std::vector<float>{w, own, other,
                                                     c.seed_class == 1 ? ln2 : 0.0f,
                                                     c.seed_class == 2 ? ln2 : 0.0f}));
        // b1's sum: w + ln2 (its arc to b0 counts too).
        EXPECT_EQ(g.infinity, 1.9567443132400513f);
    }
}

// Rounding to single precision after the sum of squares, the root, its
// square, the quotient and the exponential. The first two rows come out one
// ulp off when the whole formula is evaluated in double.
TEST(RegionGraphBuild, BoundaryWeightRoundsAtEachStep)
{
    struct Case {
        Rgb b;
        int32_t sigma;
        float weight;
    };
    const Case cases[] = {
        {{0, 7, 1}, 15, 0.8948392868041992f},
        {{0, 4, 2}, 7, 0.8153957724571228f},
        {{3, 4, 0}, 15, 0.9459594488143921f},
        {{0, 0, 0}, 15, 1.0f},                 // identical colours
        {{255, 255, 255}, 15, 0.0f},           // underflows
        {{0, 0, 1}, 0, 0.0f},                  // sigma 0: -inf exponent
        {{0, 0, 0}, 0, std::nanf("")},         // sigma 0, identical: 0/0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.b.r) << "," << int(c.b.g) << "," << int(c.b.b)
                                        << " sigma " << c.sigma);
        Scene scene(2, 1, {1, 2}, {{0, 0, 0}, c.b}, {kBg, kFg});
        scene.ctx.sigma = c.sigma;
        const RegionGraph& g = scene.build();
        ASSERT_EQ(g.arc_count, 5);
        EXPECT_TRUE(same_float(c.weight, g.arcs[0].capacity));
        // Lambda 0: each basin's sum is the weight alone (a NaN is left out).
        EXPECT_EQ(g.infinity, std::isnan(c.weight) ? 1.0f : 1.0f + c.weight);
    }
}

// -ln(v) is rounded before the product with lambda; in double the term
// would be 0.04394448921 instead of 0.04394449294.
//   1 2 3     b0 (100,20,20) Bg, b1 (110,30,30), b2 (20,20,230) Fg
TEST(RegionGraphBuild, DataTermRoundsLogarithmBeforeProduct)
{
    Scene scene(3, 1, {1, 2, 3}, {{100, 20, 20}, {110, 30, 30}, {20, 20, 230}}, {kBg, kFg});
    scene.ctx.lambda = 0.04f;  // lambda setting 20
    scene.set_seeds({{0, 0, kBg}, {2, 0, kFg}});
    const RegionGraph& g = scene.build();
    // b1's terminal arcs follow its arc to b2; v = 1/3 in both histograms.
    const int32_t j0 = g.nodes[1].arc_count - 2;
    EXPECT_EQ(g.arcs[g.nodes[1].arcs[j0].arc].capacity, 0.04394449293613434f);
    // Fg's only cell (0,0,3) is 3 steps from b1's (1,0,0).
    EXPECT_EQ(g.arcs[g.nodes[1].arcs[j0 + 1].arc].capacity, 0.004882721230387688f);
}

TEST(RegionGraphBuild, ColourCellsAtBinEdges)
{
    struct Case {
        Rgb colour;
        uint8_t bins_r, bins_g, bins_b;
        int32_t cell;
    };
    const Case cases[] = {
        {{63, 63, 63}, 4, 4, 4, 0},
        {{64, 64, 64}, 4, 4, 4, 1 + 4 * (1 + 4 * 1)},
        {{191, 191, 191}, 4, 4, 4, 2 + 4 * (2 + 4 * 2)},
        {{192, 192, 192}, 4, 4, 4, 63},
        {{63, 64, 191}, 4, 4, 4, 0 + 4 * (1 + 4 * 2)},
        {{255, 0, 192}, 4, 4, 4, 3 + 4 * (0 + 4 * 3)},
        // Widths 128, 32, 64.
        {{127, 32, 255}, 2, 8, 4, 0 + 2 * (1 + 8 * 3)},
        {{128, 31, 0}, 2, 8, 4, 1},
    };
    for (const Case& c : cases) {
        Scene scene(1, 1, {1}, {c.colour}, {kBg, kFg});
        scene.ctx.bins_r = c.bins_r;
        scene.ctx.bins_g = c.bins_g;
        scene.ctx.bins_b = c.bins_b;
        const RegionGraph& g = scene.build();
        EXPECT_EQ(seg_colour_cell(&scene.ctx, g.nodes[0].colour), c.cell)
            << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b);
    }
}

// The search on hand-made histograms. Cells are given as channel indices.
TEST(RegionGraphSearch, NearestShellOffTheGreyDiagonal)
{
    struct Cell {
        int32_t i, j, l;
        float v;
    };
    struct Case {
        const char* name;
        Rgb colour;
        uint8_t bins[3];
        std::vector<Cell> cells;
        float expected;
    };
    const float t_quarter = 0.05545177310705185f;  // -ln(1/4) * 0.04
    const float t_half = 0.027725886553525925f;    // -ln(1/2) * 0.04
    const Case cases[] = {
        {"empty histogram", {70, 10, 10}, {4, 4, 4}, {}, 0.0f},
        {"radius 3", {10, 10, 10}, {4, 4, 4}, {{3, 0, 0, 0.25f}}, 0.006161307916045189f},
        {"only the grey diagonal", {0, 0, 64}, {4, 4, 4},
         {{1, 1, 1, 0.5f}, {0, 0, 0, 0.25f}, {3, 3, 3, 0.25f}}, 0.0f},
        {"diagonal skipped, next shell counts", {0, 0, 64}, {4, 4, 4},
         {{1, 1, 1, 0.5f}, {2, 0, 1, 0.25f}}, 0.013862943276762962f},
        {"all of the nearest shell, nothing farther", {64, 64, 128}, {4, 4, 4},
         {{0, 1, 1, 0.5f}, {2, 1, 2, 0.25f}, {1, 1, 0, 0.75f}}, t_half + t_quarter},
        {"radius up to the largest bin count", {0, 0, 0}, {2, 2, 8},
         {{1, 1, 7, 0.25f}}, 0.001131668803282082f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegContext ctx{};
        ctx.lambda = 0.04f;
        ctx.bins_r = c.bins[0];
        ctx.bins_g = c.bins[1];
        ctx.bins_b = c.bins[2];
        std::vector<float> empty(c.bins[0] * c.bins[1] * c.bins[2], 0.0f);
        std::vector<float> table = empty;
        for (const Cell& cell : c.cells)
            table[cell.i + c.bins[0] * (cell.j + c.bins[1] * cell.l)] = cell.v;
        // The search reads the histogram of class index 1 only.
        const float* histograms[2] = {empty.data(), table.data()};
        GraphNode nodes[2] = {};
        nodes[1].colour[0] = c.colour.r;
        nodes[1].colour[1] = c.colour.g;
        nodes[1].colour[2] = c.colour.b;
        EXPECT_EQ(seg_data_term_search(&ctx, 1, 1, histograms, nodes), c.expected);
    }
}

// Basin 31 (the bottom row) touches all 30 basins above it, so its
// neighbour list grows past its first block. Failing each allocation in
// turn must give -1, an empty graph and no leak.
//   1 2 3 ... 30
//   31 31 ... 31
TEST(RegionGraphBuild, AllocationFailureAtEveryStepLeavesNothing)
{
    std::vector<int32_t> labels;
    std::vector<Rgb> colours;
    for (int32_t x = 0; x < 30; ++x) {
        labels.push_back(x + 1);
        colours.push_back({static_cast<uint8_t>(8 * x), 100, 50});
    }
    labels.insert(labels.end(), 30, 31);
    colours.push_back({0, 0, 0});
    Scene scene(30, 2, labels, colours, {kBg, kFg, kOther});
    scene.set_seeds({{0, 0, kBg}, {29, 0, kFg}, {5, 1, kOther}});

    int32_t failures = 0;
    for (long n = 0;; ++n) {
        seg_alloc_fail_at(n);
        const long before = seg_alloc_calls();
        const int32_t result = seg_build_graph(&scene.ctx);
        const long used = seg_alloc_calls() - before;
        if (n >= used) {
            seg_alloc_fail_at(-1);
            ASSERT_EQ(result, 0);
            break;
        }
        ++failures;
        EXPECT_EQ(result, -1) << "failing allocation " << n;
        const RegionGraph& g = scene.ctx.graph;
        EXPECT_TRUE(g.nodes == nullptr && g.arcs == nullptr && g.node_count == 0 && g.arc_count == 0 &&
                    g.terminal_count == 0 && g.first_terminal == 0)
            << "failing allocation " << n;
    }
    // At least the 31 list blocks, the growth of b30's list and the 34 arc lists.
    EXPECT_GT(failures, 31 + 1 + 34);
    const RegionGraph& g = scene.ctx.graph;
    EXPECT_EQ(g.nodes[30].arc_count, 30 + 3);
    EXPECT_EQ(g.arc_count, 31 * 3 + 30 + 29);
}

// The session's graph shape against the reference build on an irregular
// grid of 3x3 blocks whose rows slide (every block touches up to eight
// others), over one part and several: the same list per node, entry by
// entry, all lists in one block node after node; the solver shape then
// reads that block, while the reference's lists (one allocation per node)
// are copied.
TEST(RegionGraphShape, ListsInOneBlockEqualTheReferenceAtEveryPartCount)
{
    const int32_t w = 31, h = 23;
    std::vector<int32_t> ids(static_cast<size_t>(w * h));
    std::vector<int32_t> renumber(static_cast<size_t>(w * h), 0);
    int32_t basins = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t id = (x + (y * 7) % 5) / 3 + 20 * (y / 3);
            if (renumber[static_cast<size_t>(id)] == 0)
                renumber[static_cast<size_t>(id)] = ++basins;
            ids[static_cast<size_t>(y * w + x)] = renumber[static_cast<size_t>(id)];
        }
    }
    std::vector<Rgb> colours;
    for (int32_t b = 0; b < basins; ++b)
        colours.push_back({static_cast<uint8_t>(b * 37), static_cast<uint8_t>(b * 11), 90});
    Scene scene(w, h, ids, colours, {kBg, kFg, kOther});
    scene.set_seeds({{0, 0, kBg}, {w - 1, h - 1, kFg}, {w / 2, h / 2, kOther}});
    const RegionGraph& ref = scene.build();
    ASSERT_GT(ref.node_count, 60);

    for (const int32_t parts : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << parts << " parts");
        seg_set_parallel_threshold(parts > 1 ? 1 : int64_t{1} << 20);
        seg_set_parallel_parts(parts);
        SegContext ctx = scene.ctx;
        ctx.graph = RegionGraph{};
        BasinIndex index{};
        ASSERT_EQ(seg_index_basins(&ctx, &index), 0);
        ASSERT_EQ(seg_graph_shape(&ctx, &index), 0);
        const RegionGraph& g = ctx.graph;
        ASSERT_EQ(g.node_count, ref.node_count);
        ASSERT_EQ(g.arc_count, ref.arc_count);
        ASSERT_NE(g.list_block, nullptr);
        int64_t at = 0;
        for (int32_t i = 0; i < g.node_count; ++i) {
            const GraphNode& x = g.nodes[i];
            const GraphNode& y = ref.nodes[i];
            ASSERT_EQ(x.arc_count, y.arc_count) << "node " << i;
            EXPECT_EQ(x.arcs, g.list_block + at) << "node " << i;
            at += x.arc_count;
            EXPECT_EQ(std::memcmp(x.colour, y.colour, 3), 0) << "node " << i;
            for (int32_t e = 0; e < x.arc_count; ++e) {
                EXPECT_EQ(x.arcs[e].node, y.arcs[e].node) << "node " << i << " entry " << e;
                EXPECT_EQ(x.arcs[e].arc, y.arcs[e].arc) << "node " << i << " entry " << e;
            }
        }
        EXPECT_EQ(at, 2 * static_cast<int64_t>(g.arc_count));
        for (int32_t a = 0; a < g.arc_count; ++a) {
            EXPECT_EQ(g.arcs[a].node_a, ref.arcs[a].node_a) << "arc " << a;
            EXPECT_EQ(g.arcs[a].node_b, ref.arcs[a].node_b) << "arc " << a;
        }

        SolverShape own{}, copied{};
        ASSERT_EQ(maxflow_shape_build(&g, &own), 0);
        ASSERT_EQ(maxflow_shape_build(&ref, &copied), 0);
        EXPECT_EQ(own.entries, g.list_block);
        EXPECT_EQ(own.entry_copy, nullptr);
        ASSERT_NE(copied.entry_copy, nullptr);
        EXPECT_EQ(copied.entries, copied.entry_copy);
        for (int32_t i = 0; i <= g.node_count; ++i)
            ASSERT_EQ(own.offset[i], copied.offset[i]) << "node " << i;
        for (int64_t e = 0; e < at; ++e) {
            EXPECT_EQ(own.entries[e].node, copied.entries[e].node) << "entry " << e;
            EXPECT_EQ(own.entries[e].arc, copied.entries[e].arc) << "entry " << e;
        }
        maxflow_shape_free(&own);
        maxflow_shape_free(&copied);
        seg_free_graph(&ctx.graph);
        seg_free_basin_index(&index);
        seg_set_parallel_threshold(int64_t{1} << 20);
        seg_set_parallel_parts(0);
    }
}

// The index's lists given back by the graph built from them: each basin's
// higher-index neighbours in the index's order and its lower-index ones
// ascending, so a shape for another class count and weights for another sigma
// come out as from the index itself, arc for arc and bit for bit. On the
// sliding blocks (up to eight neighbours each, found in every order) and on
// four_basins(), whose basin 3 finds its lower neighbours out of order.
TEST(RegionGraphShape, NeighbourListsBackFromTheGraphBuildTheSameShapeAndWeights)
{
    const int32_t w = 31, h = 23;
    std::vector<int32_t> ids(static_cast<size_t>(w * h));
    std::vector<int32_t> renumber(static_cast<size_t>(w * h), 0);
    int32_t basins = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t id = (x + (y * 7) % 5) / 3 + 20 * (y / 3);
            if (renumber[static_cast<size_t>(id)] == 0)
                renumber[static_cast<size_t>(id)] = ++basins;
            ids[static_cast<size_t>(y * w + x)] = renumber[static_cast<size_t>(id)];
        }
    }
    std::vector<Rgb> colours;
    for (int32_t b = 0; b < basins; ++b)
        colours.push_back({static_cast<uint8_t>(b * 37), static_cast<uint8_t>(b * 11), 90});
    Scene blocks(w, h, ids, colours, {kBg, kFg});
    const std::unique_ptr<Scene> four = four_basins();

    for (Scene* scene : {&blocks, four.get()}) {
        for (const int32_t parts : {1, 3}) {
            SCOPED_TRACE(testing::Message() << scene->ctx.basin_count << " basins, " << parts
                                            << " parts");
            seg_set_parallel_threshold(parts > 1 ? 1 : int64_t{1} << 20);
            seg_set_parallel_parts(parts);
            SegContext ctx = scene->ctx;
            ctx.graph = RegionGraph{};
            ctx.class_count = 2;
            BasinIndex index{}, fresh{};
            ASSERT_EQ(seg_index_basins(&ctx, &index), 0);
            ASSERT_EQ(seg_index_basins(&ctx, &fresh), 0);
            ASSERT_EQ(seg_graph_shape(&ctx, &index), 0);

            seg_drop_neighbours(&index);
            EXPECT_EQ(index.neighbours, nullptr);
            EXPECT_EQ(index.neighbour_start, nullptr);
            ASSERT_EQ(seg_graph_neighbours(&ctx.graph, &index), 0);
            const int32_t n = ctx.basin_count;
            EXPECT_EQ(index.neighbour_total, fresh.neighbour_total);
            for (int32_t m = 0; m < n; ++m) {
                std::vector<int32_t> lower, higher, got_lower, got_higher;
                for (int32_t e = fresh.neighbour_start[m]; e < fresh.neighbour_start[m + 1]; ++e)
                    (fresh.neighbours[e] < m ? lower : higher).push_back(fresh.neighbours[e]);
                for (int32_t e = index.neighbour_start[m]; e < index.neighbour_start[m + 1]; ++e)
                    (index.neighbours[e] < m ? got_lower : got_higher).push_back(index.neighbours[e]);
                std::sort(lower.begin(), lower.end());
                EXPECT_EQ(got_higher, higher) << "basin " << m;
                EXPECT_EQ(got_lower, lower) << "basin " << m;
                EXPECT_TRUE(std::is_sorted(got_lower.begin(), got_lower.end())) << "basin " << m;
            }

            // Three classes and sigma 40 from the lists given back and from
            // the index itself.
            RegionGraph two = ctx.graph;
            ctx.graph = RegionGraph{};
            ctx.class_count = 3;
            SegContext other = ctx;
            other.graph = RegionGraph{};
            ASSERT_EQ(seg_graph_shape(&ctx, &index), 0);
            ASSERT_EQ(seg_graph_shape(&other, &fresh), 0);
            const RegionGraph& a = ctx.graph;
            const RegionGraph& b = other.graph;
            ASSERT_EQ(a.arc_count, b.arc_count);
            ASSERT_EQ(a.node_count, b.node_count);
            for (int32_t i = 0; i < a.node_count; ++i) {
                ASSERT_EQ(a.nodes[i].arc_count, b.nodes[i].arc_count) << "node " << i;
                for (int32_t e = 0; e < a.nodes[i].arc_count; ++e) {
                    EXPECT_EQ(a.nodes[i].arcs[e].node, b.nodes[i].arcs[e].node) << "node " << i;
                    EXPECT_EQ(a.nodes[i].arcs[e].arc, b.nodes[i].arcs[e].arc) << "node " << i;
                }
            }
            for (int32_t e = 0; e < a.arc_count; ++e) {
                EXPECT_EQ(a.arcs[e].node_a, b.arcs[e].node_a) << "arc " << e;
                EXPECT_EQ(a.arcs[e].node_b, b.arcs[e].node_b) << "arc " << e;
            }
            // The weights from the lists given back and from the graph's own
            // lists (of two and of three classes), against the index's.
            BoundaryWeights y{0, -1, nullptr, nullptr, nullptr};
            ASSERT_EQ(seg_boundary_weights(&fresh, 40, &y), 0);
            for (const int32_t from : {0, 1, 2}) {
                SCOPED_TRACE(from == 0 ? "lists given back" : from == 1 ? "graph" : "other graph");
                BoundaryWeights x{0, -1, nullptr, nullptr, nullptr};
                ASSERT_EQ(from == 0   ? seg_boundary_weights(&index, 40, &x)
                          : from == 1 ? seg_graph_boundary_weights(&a, fresh.colours, 40, &x)
                                      : seg_graph_boundary_weights(&two, fresh.colours, 40, &x),
                          0);
                ASSERT_EQ(x.count, y.count);
                EXPECT_EQ(x.sigma, 40);
                EXPECT_EQ(std::memcmp(x.weights, y.weights, sizeof(float) * x.count), 0);
                EXPECT_EQ(std::memcmp(x.sums, y.sums, sizeof(float) * n), 0);
                EXPECT_EQ(std::memcmp(x.higher, y.higher, sizeof(int32_t) * n), 0);
                seg_free_boundary_weights(&x);
            }

            // Out of memory, or a graph of other basins: no lists, nothing
            // leaked.
            seg_alloc_fail_at(0);
            EXPECT_EQ(seg_graph_neighbours(&ctx.graph, &index), -1);
            seg_alloc_fail_at(-1);
            EXPECT_EQ(index.neighbours, nullptr);
            EXPECT_EQ(index.neighbour_start, nullptr);
            RegionGraph none{};
            EXPECT_EQ(seg_graph_neighbours(&none, &index), -1);
            EXPECT_EQ(index.neighbours, nullptr);

            seg_free_boundary_weights(&y);
            seg_free_graph(&ctx.graph);
            seg_free_graph(&other.graph);
            seg_free_graph(&two);
            seg_free_basin_index(&index);
            seg_free_basin_index(&fresh);
            seg_set_parallel_threshold(int64_t{1} << 20);
            seg_set_parallel_parts(0);
        }
    }
}

// The refill's data terms take each basin's colour cell from its colour:
// with bins that differ per channel (the cell's red index varies fastest) the
// capacities, seed classes and infinity are those of the reference build, bit
// for bit, on the sliding blocks with three classes.
TEST(RegionGraphShape, RefillWithBinsPerChannelEqualsTheReferenceBuild)
{
    const int32_t w = 31, h = 23;
    std::vector<int32_t> ids(static_cast<size_t>(w * h));
    std::vector<int32_t> renumber(static_cast<size_t>(w * h), 0);
    int32_t basins = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t id = (x + (y * 7) % 5) / 3 + 20 * (y / 3);
            if (renumber[static_cast<size_t>(id)] == 0)
                renumber[static_cast<size_t>(id)] = ++basins;
            ids[static_cast<size_t>(y * w + x)] = renumber[static_cast<size_t>(id)];
        }
    }
    std::vector<Rgb> colours;
    for (int32_t b = 0; b < basins; ++b)
        colours.push_back({static_cast<uint8_t>(b * 37), static_cast<uint8_t>(b * 11),
                           static_cast<uint8_t>(255 - b * 23)});
    const uint8_t bins[][3] = {{2, 8, 4}, {16, 2, 8}, {4, 32, 2}};
    for (const auto& b : bins) {
        SCOPED_TRACE(testing::Message() << int(b[0]) << " x " << int(b[1]) << " x " << int(b[2])
                                        << " bins");
        Scene scene(w, h, ids, colours, {kBg, kFg, kOther});
        scene.set_seeds({{0, 0, kBg},
                         {3, 0, kBg},
                         {w - 1, h - 1, kFg},
                         {w - 4, h - 1, kFg},
                         {w / 2, h / 2, kOther},
                         {w / 2 + 3, h / 2, kOther}});
        scene.ctx.lambda = 2.0f;
        scene.ctx.bins_r = b[0];
        scene.ctx.bins_g = b[1];
        scene.ctx.bins_b = b[2];
        const RegionGraph& ref = scene.build();

        SegContext ctx = scene.ctx;
        ctx.graph = RegionGraph{};
        BasinIndex index{};
        ASSERT_EQ(seg_index_basins(&ctx, &index), 0);
        ASSERT_EQ(seg_graph_shape(&ctx, &index), 0);
        BoundaryWeights weights{0, -1, nullptr, nullptr, nullptr};
        ASSERT_EQ(seg_boundary_weights(&index, ctx.sigma, &weights), 0);
        // Each basin's seeds in row-major order.
        const int32_t n = ctx.basin_count;
        std::vector<uint8_t> room(3 * static_cast<size_t>(n), 0);
        BasinSeeds seeds{room.data(), room.data() + n, room.data() + 2 * n};
        for (int32_t p = 0; p < ctx.pixel_count; ++p) {
            const uint8_t v = ctx.seed_map[p];
            const int32_t m = ctx.labels[p] - 1;
            if (!v)
                continue;
            if (!seeds.first[m])
                seeds.first[m] = v;
            else if (v != seeds.last[m])
                seeds.mixed[m] = 1;
            seeds.last[m] = v;
        }
        std::vector<float> caps(static_cast<size_t>(ctx.graph.arc_count), -1.0f);
        ASSERT_EQ(seg_graph_refill(&ctx, &index, &weights, &seeds, caps.data()), 0);

        ASSERT_EQ(ctx.graph.arc_count, ref.arc_count);
        EXPECT_EQ(ctx.graph.infinity, ref.infinity);
        int unseeded_terms = 0;
        for (int32_t a = 0; a < ref.arc_count; ++a) {
            EXPECT_EQ(std::memcmp(&caps[a], &ref.arcs[a].capacity, sizeof(float)), 0)
                << "arc " << a << ": " << caps[a] << " against " << ref.arcs[a].capacity;
            unseeded_terms += ref.arcs[a].node_b >= n && ref.arcs[a].capacity > 0.0f;
        }
        for (int32_t m = 0; m < n; ++m)
            EXPECT_EQ(ctx.graph.nodes[m].seed_class, ref.nodes[m].seed_class) << "basin " << m;
        // The data terms must be there to compare.
        EXPECT_GT(unseeded_terms, n);

        seg_free_boundary_weights(&weights);
        seg_free_graph(&ctx.graph);
        seg_free_basin_index(&index);
    }
}

// A hand-made graph whose lists are laid out node after node but were
// allocated one by one (no block) is copied, not read in place.
TEST(RegionGraphShape, SolverCopiesListsOutsideABlock)
{
    HandGraph hand(3, {{0, 1, 1.0f}, {1, 2, 2.0f}}, {{1, 0}, {0, 0}, {0, 1}});
    SolverShape shape{};
    ASSERT_EQ(maxflow_shape_build(&hand.g, &shape), 0);
    ASSERT_NE(shape.entry_copy, nullptr);
    for (int32_t i = 0; i < hand.g.node_count; ++i) {
        for (int32_t e = 0; e < hand.g.nodes[i].arc_count; ++e) {
            EXPECT_EQ(shape.entries[shape.offset[i] + e].node, hand.g.nodes[i].arcs[e].node);
            EXPECT_EQ(shape.entries[shape.offset[i] + e].arc, hand.g.nodes[i].arcs[e].arc);
        }
    }
    maxflow_shape_free(&shape);
}

}  // namespace
