// Seed update of the half process: graphs come from the real build over
// literal scenes; residual capacities left by a solver run are simulated by
// editing arcs by hand before the update.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/seg_context.h"
#include "reference/region_graph.h"
#include "reference/seed_update.h"
#include "scene_fixtures.h"

namespace {

using namespace fixtures;  // Scene, four_basins() and the seed values

// What a solver run leaves behind: every basin in some tree with a parent,
// and flow pushed.
void fake_cut(RegionGraph& g)
{
    for (int32_t m = 0; m < g.first_terminal; ++m) {
        g.nodes[m].tree = &g.nodes[g.first_terminal + m % g.terminal_count];
        g.nodes[m].parent = g.nodes[m].tree;
    }
    g.flow = 2.5f;
}

// Every basin is free again, terminals still root their trees, flow is 0.
void expect_cut_reset(const RegionGraph& g)
{
    for (int32_t i = 0; i < g.node_count; ++i) {
        const GraphNode& node = g.nodes[i];
        EXPECT_EQ(node.tree, i < g.first_terminal ? nullptr : &node) << "node " << i;
        EXPECT_EQ(node.parent, nullptr) << "node " << i;
    }
    EXPECT_EQ(g.flow, 0.0f);
}

// The graph of four_basins(), arcs in storage order:
//
//    0 b0-b2   1 b0-b1   2 b0-Bg   3 b0-Fg
//    4 b1-b2   5 b1-b3   6 b1-Bg   7 b1-Fg
//    8 b2-b3   9 b2-Bg  10 b2-Fg
//   11 b3-Bg  12 b3-Fg
//
// infinity = 4.6163826 (1 + b1's sum w01 + w12 + w13 + t1 + t2); b1 and b2 start with data terms 1.3862944 (Bg)
// and 0.15403271 (Fg), which add up to 1.5403271.
constexpr float kInfinity = 4.616382598876953f;

TEST(SeedUpdate, RewritesOnlyTheTerminalArcsOfBasinsGivenANewClass)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, float>> residual;  // arc, capacity left by the last cut
        std::vector<Seed> seeds;                          // the new seed map
        std::vector<std::pair<int32_t, float>> changes;   // arc, capacity after the update
        std::vector<int32_t> seed_class;
        std::vector<int32_t> touched;
    };
    const Case cases[] = {
        {"strokes already applied", {{0, 0.1f}, {2, 1.25f}, {6, 0.5f}},
         {{0, 0, kBg}, {4, 3, kFg}},
         {},
         {1, 0, 0, 2}, {0, 0, 0, 0}},
        // The update never clears a class.
        {"strokes removed from b0", {{2, 1.25f}},
         {{4, 3, kFg}},
         {},
         {1, 0, 0, 2}, {0, 0, 0, 0}},
        // S = 0.5 + 0.125 is what the arcs hold now, not the data terms.
        {"unseeded b1 gets Bg", {{6, 0.5f}, {7, 0.125f}},
         {{0, 0, kBg}, {4, 3, kFg}, {0, 3, kBg}},
         {{6, 5.241382598876953f}, {7, 0.625f}},
         {1, 1, 0, 2}, {0, 1, 0, 0}},
        // S includes what the old Bg link kept.
        {"b0 changes from Bg to Fg", {{2, 0.75f}},
         {{1, 1, kFg}, {4, 3, kFg}},
         {{2, 0.75f}, {3, 5.366382598876953f}},
         {2, 0, 0, 2}, {1, 0, 0, 0}},
        // Bg at (2,0), then Fg at (4,1): the last seeded pixel wins.
        {"b2 gets two classes", {},
         {{0, 0, kBg}, {4, 3, kFg}, {2, 0, kBg}, {4, 1, kFg}},
         {{9, 1.5403270721435547f}, {10, 6.156709671020508f}},
         {1, 0, 2, 2}, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Scene> scene = four_basins();
        RegionGraph& g = scene->build();
        ASSERT_EQ(g.infinity, kInfinity);
        for (const auto& r : c.residual)
            g.arcs[r.first].capacity = r.second;
        fake_cut(g);
        std::vector<float> expected = capacities(g);
        for (const auto& ch : c.changes)
            expected[ch.first] = ch.second;

        scene->set_seeds(c.seeds);
        seg_update_seeds(&scene->ctx);

        EXPECT_EQ(capacities(g), expected);
        for (int32_t m = 0; m < 4; ++m) {
            EXPECT_EQ(g.nodes[m].seed_class, c.seed_class[m]) << "basin " << m;
            EXPECT_EQ(g.nodes[m].seed_touched, c.touched[m]) << "basin " << m;
        }
        expect_cut_reset(g);
        EXPECT_EQ(g.infinity, kInfinity);
    }
}

// The first pixel's class differs from the basin's (the last one's), so
// the basin changes class twice per scan and is rewritten on every update,
// each time over what the previous update put there.
TEST(SeedUpdate, BasinWithTwoClassesIsRelinkedOnEveryUpdate)
{
    const std::unique_ptr<Scene> scene = four_basins();
    RegionGraph& g = scene->build();
    scene->set_seeds({{0, 0, kBg}, {4, 3, kFg}, {2, 0, kBg}, {4, 1, kFg}});

    seg_update_seeds(&scene->ctx);
    EXPECT_EQ(g.arcs[9].capacity, 1.5403270721435547f);
    EXPECT_EQ(g.arcs[10].capacity, 6.156709671020508f);

    fake_cut(g);
    seg_update_seeds(&scene->ctx);
    EXPECT_EQ(g.nodes[2].seed_class, 2);
    EXPECT_EQ(g.nodes[2].seed_touched, 1);
    // S = 1.5403271 + 6.1567097.
    EXPECT_EQ(g.arcs[9].capacity, 7.6970367431640625f);
    EXPECT_EQ(g.arcs[10].capacity, 12.313419342041016f);
    // b0 and b3, seeded with one class each, keep their links.
    EXPECT_EQ(g.arcs[2].capacity, kInfinity);
    EXPECT_EQ(g.arcs[3].capacity, 0.0f);
    EXPECT_EQ(g.arcs[11].capacity, 0.0f);
    EXPECT_EQ(g.arcs[12].capacity, kInfinity);
    expect_cut_reset(g);
}

// A single 3x3 basin and three classes: its three terminal arcs are its
// whole arc list. Built unseeded, every data term is 0 and infinity is 1.
TEST(SeedUpdate, BasinWithoutNeighbours)
{
    Scene scene(3, 3, std::vector<int32_t>(9, 1), {{10, 20, 30}}, {kBg, kFg, kOther});
    RegionGraph& g = scene.build();
    ASSERT_EQ(g.nodes[0].arc_count, 3);
    ASSERT_EQ(g.infinity, 1.0f);
    g.arcs[0].capacity = 0.5f;
    g.arcs[1].capacity = 0.25f;
    g.arcs[2].capacity = 0.125f;
    fake_cut(g);

    scene.set_seeds({{1, 1, kOther}});
    seg_update_seeds(&scene.ctx);
    EXPECT_EQ(g.nodes[0].seed_class, 3);
    // Own arc: infinity + 2 S, S going out through each of the two others.
    EXPECT_EQ(capacities(g), (std::vector<float>{0.875f, 0.875f, 2.75f}));
    expect_cut_reset(g);
}

}  // namespace
