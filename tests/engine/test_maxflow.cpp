// Solver tests over small graphs drawn by hand. Basins are b0, b1, ...; the
// class terminals are T1, T2 (nodes first_terminal, first_terminal + 1).
// The hand-traced graphs run through both solvers: the reference's
// maxflow_run and the engine's maxflow_solve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/graph/seed_update.h"
#include "engine/seg_alloc.h"
#include "engine/seg_context.h"
#include "engine/solver/solver.h"
#include "reference/maxflow.h"
#include "hand_graph.h"

namespace {

using fixtures::Edge;
using fixtures::HandGraph;

const float kU = std::ldexp(1.0f, -24);  // half of epsilon: 0.5 + kU is the float after 0.5

// Runs the reference maxflow_run on h, then the engine's solver on the same
// graph from the same start, and checks that both leave the same trees,
// parents, capacities and flow; h is left as both left it.
void solve_both(HandGraph& h)
{
    RegionGraph& g = h.g;
    std::vector<float> start(g.arc_count);
    for (int i = 0; i < g.arc_count; ++i)
        start[i] = g.arcs[i].capacity;
    maxflow_run(&g);
    std::vector<int> tree(g.node_count), parent(g.node_count);
    std::vector<float> left(g.arc_count);
    for (int i = 0; i < g.node_count; ++i) {
        tree[i] = g.nodes[i].tree ? g.nodes[i].tree->index : -1;
        parent[i] = g.nodes[i].parent ? g.nodes[i].parent->index : -1;
    }
    for (int i = 0; i < g.arc_count; ++i)
        left[i] = g.arcs[i].capacity;
    const float flow = g.flow;

    for (int i = 0; i < g.arc_count; ++i)
        g.arcs[i].capacity = start[i];
    for (int i = 0; i < g.node_count; ++i) {
        g.nodes[i].tree = i >= g.first_terminal ? &g.nodes[i] : nullptr;
        g.nodes[i].parent = nullptr;
    }
    g.flow = 0.0f;
    SolverShape shape;
    ASSERT_EQ(maxflow_shape_build(&g, &shape), 0);
    maxflow_load_capacities(&g, &shape);
    maxflow_solve(&g, &shape);
    maxflow_shape_free(&shape);
    EXPECT_EQ(g.flow, flow) << "engine vs reference";
    for (int i = 0; i < g.node_count; ++i) {
        EXPECT_EQ(g.nodes[i].tree ? g.nodes[i].tree->index : -1, tree[i])
            << "engine vs reference, node " << i;
        EXPECT_EQ(g.nodes[i].parent ? g.nodes[i].parent->index : -1, parent[i])
            << "engine vs reference, node " << i;
    }
    for (int i = 0; i < g.arc_count; ++i)
        EXPECT_EQ(g.arcs[i].capacity, left[i]) << "engine vs reference, arc " << i;
}

std::vector<void*> items(const NodeFifo& list)
{
    std::vector<void*> out;
    const FifoCell* cell = list.count > 0 ? list.head : nullptr;
    for (; cell; cell = cell->next)
        out.push_back(cell->item);
    return out;
}

std::vector<void*> nodes(std::initializer_list<GraphNode*> list)
{
    return std::vector<void*>(list.begin(), list.end());
}

std::vector<void*> arcs(std::initializer_list<GraphArc*> list)
{
    return std::vector<void*>(list.begin(), list.end());
}

// ---------------------------------------------------------------------------
// One basin without neighbours:   T1 ==c1== b0 ==c2== T2
// Its arc list is (b0-T1, b0-T2). T1 takes b0; T2 meets it and the path is
// (b0-T2, b0-T1).

struct LoneBasinCase {
    const char* name;
    float c1, c2;
    int tree;          // 0 free, else the terminal holding b0
    float flow;
    float left1, left2;
};

class LoneBasin : public testing::TestWithParam<LoneBasinCase> {};

TEST_P(LoneBasin, EndsAsTraced)
{
    const LoneBasinCase& c = GetParam();
    HandGraph h(1, {}, {{c.c1, c.c2}});
    solve_both(h);
    EXPECT_EQ(h.g.flow, c.flow);
    EXPECT_EQ(h.tcap(0, 1), c.left1);
    EXPECT_EQ(h.tcap(0, 2), c.left2);
    EXPECT_EQ(h.b(0)->tree, c.tree ? h.T(c.tree) : nullptr);
    EXPECT_EQ(h.b(0)->parent, c.tree ? h.T(c.tree) : nullptr);
    EXPECT_EQ(h.T(1)->tree, h.T(1));
    EXPECT_EQ(h.T(2)->tree, h.T(2));
    EXPECT_EQ(h.T(1)->parent, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Solver, LoneBasin,
    testing::Values(
        // keeps the terminal with the larger capacity
        LoneBasinCase{"ThreeTwo", 3.0f, 2.0f, 1, 2.0f, 1.0f, 0.0f},
        // T1 loses b0 as orphan, T2 regrows into it from its first arc
        LoneBasinCase{"TwoThree", 2.0f, 3.0f, 2, 2.0f, 0.0f, 1.0f},
        // both run dry: b0 is an orphan without a parent and falls free
        LoneBasinCase{"TwoTwo", 2.0f, 2.0f, 0, 2.0f, 0.0f, 0.0f},
        // nothing followable from either terminal
        LoneBasinCase{"Empty", 0.0f, 0.0f, 0, 0.0f, 0.0f, 0.0f},
        LoneBasinCase{"BelowEpsilon", 1e-7f, 1e-7f, 0, 0.0f, 1e-7f, 1e-7f},
        // near ties: the later arc of the path (b0-T1) sets the bottleneck when
        // it lies less than epsilon above the first; b0-T2 goes slightly negative
        LoneBasinCase{"TieLaterHigher", 0.5f + kU, 0.5f, 0, 0.5f + kU, 0.0f, -kU},
        // ... and when it lies below: b0-T2 keeps kU, which no longer counts
        LoneBasinCase{"TieLaterLower", 0.5f, 0.5f + kU, 0, 0.5f, 0.0f, kU}),
    [](const testing::TestParamInfo<LoneBasinCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Terminals that never meet.
//
//   T1 --5-- b0 --4-- b1 --4-- b2          b3 (no neighbours)
//   T2: every arc 0; every other terminal arc 0
TEST(Solver, TerminalWithoutFollowableArcKeepsOnlyItself)
{
    HandGraph h(4, {{0, 1, 4.0f}, {1, 2, 4.0f}},
                {{5, 0}, {0, 0}, {0, 0}, {0, 0}});
    solve_both(h);
    EXPECT_EQ(h.g.flow, 0.0f);
    EXPECT_EQ(h.b(0)->parent, h.T(1));
    EXPECT_EQ(h.b(1)->parent, h.b(0));
    EXPECT_EQ(h.b(2)->parent, h.b(1));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(h.b(i)->tree, h.T(1)) << "b" << i;
    EXPECT_EQ(h.b(3)->tree, nullptr);  // reachable from no terminal
    EXPECT_EQ(h.b(3)->parent, nullptr);
    EXPECT_EQ(h.T(2)->tree, h.T(2));
    EXPECT_EQ(h.cap(0, 1), 4.0f);
    EXPECT_EQ(h.tcap(0, 1), 5.0f);
}

//   T1 --3-- b0 --1-- b1        b2 --1-- b3 --3-- T2
TEST(Solver, TwoTerminalsNeverConnectedPushNothing)
{
    HandGraph h(4, {{0, 1, 1.0f}, {2, 3, 1.0f}},
                {{3, 0}, {0, 0}, {0, 0}, {0, 3}});
    solve_both(h);
    EXPECT_EQ(h.g.flow, 0.0f);
    EXPECT_EQ(h.b(0)->tree, h.T(1));
    EXPECT_EQ(h.b(1)->tree, h.T(1));
    EXPECT_EQ(h.b(2)->tree, h.T(2));
    EXPECT_EQ(h.b(3)->tree, h.T(2));
    EXPECT_EQ(h.b(2)->parent, h.b(3));
}

// ---------------------------------------------------------------------------
// Path order. Trees set by hand:
//
//   T1 -- b0 -- b1 ~~ b2 -- T2        (b1 also has an arc to T2)
//
// b1 hangs below b0 below T1; b2 below T2.
TEST(Solver, PathRunsFromPSideThroughTouchingArcToQSide)
{
    HandGraph h(3, {{0, 1, 1}, {1, 2, 1}}, {{1, 0}, {0, 1}, {0, 1}});
    h.b(0)->tree = h.T(1);
    h.b(0)->parent = h.T(1);
    h.b(1)->tree = h.T(1);
    h.b(1)->parent = h.b(0);
    h.b(2)->tree = h.T(2);
    h.b(2)->parent = h.T(2);
    GraphArc* t1b0 = h.terminal_arc(0, 1);
    GraphArc* b0b1 = h.edge(0, 1);
    GraphArc* b1b2 = h.edge(1, 2);
    GraphArc* b1t2 = h.terminal_arc(1, 2);
    GraphArc* b2t2 = h.terminal_arc(2, 2);

    struct Case {
        GraphNode* p;
        GraphNode* q;
        std::vector<void*> expected;
    } cases[] = {
        {h.b(1), h.b(2), arcs({b0b1, t1b0, b1b2, b2t2})},
        {h.b(2), h.b(1), arcs({b2t2, b1b2, b0b1, t1b0})},
        // q is a terminal: nothing after the touching arc
        {h.b(1), h.T(2), arcs({b0b1, t1b0, b1t2})},
        // p is a terminal: nothing before it
        {h.T(2), h.b(1), arcs({b1t2, b0b1, t1b0})},
    };
    for (const Case& c : cases) {
        ArcPath path{};
        maxflow_build_path(&h.g, c.p, c.q, &path);
        EXPECT_EQ(items(path.list), c.expected) << "p=" << c.p->index << " q=" << c.q->index;
        EXPECT_EQ(path.list.count, c.expected.size());
        maxflow_fifo_clear(&path.list);
    }
}

// Growth keeps p at the front of the active list and rescans it from its
// first arc: b0 and b1 are both in T1's tree, T2's arcs reach both.
TEST(Solver, GrowthRestartsFromFirstArcOfFrontNode)
{
    HandGraph h(2, {}, {{1, 1}, {1, 1}});
    NodeFifo active{};
    ArcPath path{};
    for (int i = 0; i < 2; ++i) {
        h.b(i)->tree = h.T(1);
        h.b(i)->parent = h.T(1);
    }
    maxflow_fifo_append(&active, h.T(2));
    maxflow_fifo_append(&active, h.b(1));

    for (int pass = 0; pass < 2; ++pass) {
        maxflow_grow(&h.g, &active, &path);
        EXPECT_EQ(items(path.list), arcs({h.terminal_arc(0, 2), h.terminal_arc(0, 1)}))
            << "pass " << pass;
        EXPECT_EQ(items(active), nodes({h.T(2), h.b(1)})) << "pass " << pass;
    }
    // With b0-T2 gone T2 meets b1; once b1-T2 is gone as well T2 leaves the
    // list, b1 is scanned and finds nothing, and growth ends with an empty path.
    h.terminal_arc(0, 2)->capacity = 0;
    maxflow_grow(&h.g, &active, &path);
    EXPECT_EQ(items(path.list), arcs({h.terminal_arc(1, 2), h.terminal_arc(1, 1)}));
    h.terminal_arc(1, 2)->capacity = 0;
    maxflow_grow(&h.g, &active, &path);
    EXPECT_EQ(path.list.count, 0u);
    EXPECT_EQ(active.count, 0u);
}

// ---------------------------------------------------------------------------
// Bottleneck over three arcs whose capacities lie within epsilon:
//
//   T1 --x-- b0 --y-- b1 --z-- T2      x = 0.5, y = 0.5 + u, z = 0.5 + 2u
//
// The path is (T1-b0, b0-b1, b1-T2); each later arc is less than epsilon
// above the current value, so z sets b and x, y end below zero.
TEST(Solver, LaterNearMinimumSetsTheBottleneck)
{
    HandGraph h(2, {{0, 1, 0.5f + kU}}, {{0.5f, 0}, {0, 0.5f + 2 * kU}});
    solve_both(h);
    EXPECT_EQ(h.g.flow, 0.5f + 2 * kU);
    EXPECT_EQ(h.tcap(0, 1), -2 * kU);
    EXPECT_EQ(h.cap(0, 1), -kU);
    EXPECT_EQ(h.tcap(1, 2), 0.0f);
    // Both tree arcs ran dry: b0 and b1 fall free.
    EXPECT_EQ(h.b(0)->tree, nullptr);
    EXPECT_EQ(h.b(1)->tree, nullptr);
}

// ---------------------------------------------------------------------------
// An orphan that finds a new parent, then one that falls free and regrows.
//
//          5         1          4         2
//   T1 ------- b0 ------- b2 ------- b3 ------- T2
//    \                   /
//     ---5--- b1 ---3---
//
// Growth: T1 takes b0, b1; T2 takes b3; b0 takes b2. b3 meets b2: path
// (b3-T2 2, b2-b3 4, b0-b2 1, T1-b0 5), b = 1; b0-b2 runs dry and b2, the
// orphan, is adopted by b1 (its first qualifying neighbour). T2's side is
// rescanned from b3's first arc: path (b3-T2 1, b2-b3 3, b1-b2 3, T1-b1 5),
// b = 1; b3-T2 runs dry, b3 falls free and b2 regrows into it.
TEST(Solver, OrphanAdoptedThenOrphanFallsFreeAndRegrows)
{
    HandGraph h(4, {{0, 2, 1}, {1, 2, 3}, {2, 3, 4}},
                {{5, 0}, {5, 0}, {0, 0}, {0, 2}});
    solve_both(h);
    EXPECT_EQ(h.g.flow, 2.0f);
    EXPECT_EQ(h.b(0)->parent, h.T(1));
    EXPECT_EQ(h.b(1)->parent, h.T(1));
    EXPECT_EQ(h.b(2)->parent, h.b(1));
    EXPECT_EQ(h.b(3)->parent, h.b(2));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(h.b(i)->tree, h.T(1)) << "b" << i;
    EXPECT_EQ(h.cap(0, 2), 0.0f);
    EXPECT_EQ(h.cap(1, 2), 2.0f);
    EXPECT_EQ(h.cap(2, 3), 2.0f);
    EXPECT_EQ(h.tcap(0, 1), 4.0f);
    EXPECT_EQ(h.tcap(1, 1), 4.0f);
    EXPECT_EQ(h.tcap(3, 2), 0.0f);
}

// Adoption on a state set by hand, all in T1's tree:
//
//        2          1          1
//   b0 ------ b1 ------ b2 ------ b3 ---1--- T1      b0 --2-- b2
//
// b0 and b3 are orphans (in that order), b1 hangs below b0, b2 below b3.
// Active: (b0, b2). b0 finds no rooted neighbour and falls free: b1 joins the
// active list and the orphans, b2 is already active. b3 is adopted by T1, and
// then b1 by b2, whose walk now reaches T1 through b3.
TEST(Solver, AdoptionHandlesOrphansInOrderAndWalksUpToATerminal)
{
    HandGraph h(4, {{0, 1, 2}, {0, 2, 2}, {1, 2, 1}, {2, 3, 1}},
                {{0}, {0}, {0}, {1}});
    for (int i = 0; i < 4; ++i)
        h.b(i)->tree = h.T(1);
    h.b(1)->parent = h.b(0);
    h.b(2)->parent = h.b(3);
    NodeFifo orphans{};
    NodeFifo active{};
    maxflow_fifo_append(&orphans, h.b(0));
    maxflow_fifo_append(&orphans, h.b(3));
    maxflow_fifo_append(&active, h.b(0));
    maxflow_fifo_append(&active, h.b(2));

    maxflow_adopt(&h.g, &orphans, &active);

    EXPECT_EQ(orphans.count, 0u);
    EXPECT_EQ(items(active), nodes({h.b(2), h.b(1)}));
    EXPECT_EQ(h.b(0)->tree, nullptr);
    EXPECT_EQ(h.b(0)->parent, nullptr);
    EXPECT_EQ(h.b(3)->parent, h.T(1));
    EXPECT_EQ(h.b(1)->parent, h.b(2));
    EXPECT_EQ(h.b(1)->tree, h.T(1));
    maxflow_fifo_clear(&active);
}

// ---------------------------------------------------------------------------
// List helpers

TEST(SolverList, RemoveUnlinksFirstMatchAndKeepsEnds)
{
    int v[4];
    struct Case {
        int remove;                 // index into v, -1 = an item not in the list
        std::vector<void*> left;
    } cases[] = {
        {0, {&v[1], &v[2], &v[1]}},
        {1, {&v[0], &v[2], &v[1]}},  // first of two equal items only
        {2, {&v[0], &v[1], &v[1]}},
        {-1, {&v[0], &v[1], &v[2], &v[1]}},
    };
    for (const Case& c : cases) {
        NodeFifo list{};
        for (int i : {0, 1, 2, 1})
            maxflow_fifo_append(&list, &v[i]);
        maxflow_fifo_remove(&list, c.remove >= 0 ? &v[c.remove] : &v[3]);
        EXPECT_EQ(items(list), c.left) << "remove " << c.remove;
        EXPECT_EQ(list.count, c.left.size());
        EXPECT_EQ(list.tail->item, c.left.back());
        maxflow_fifo_append(&list, &v[3]);  // the tail must still link on
        EXPECT_EQ(items(list).back(), &v[3]);
        maxflow_fifo_clear(&list);
        EXPECT_EQ(maxflow_fifo_front(&list), nullptr);
    }

    NodeFifo list{};
    maxflow_fifo_append(&list, &v[0]);
    maxflow_fifo_remove(&list, &v[0]);
    EXPECT_EQ(list.count, 0u);
    maxflow_fifo_append(&list, &v[1]);
    EXPECT_EQ(items(list), std::vector<void*>{&v[1]});
    maxflow_fifo_pop(&list);
    maxflow_fifo_pop(&list);  // empty: nothing happens
    EXPECT_EQ(list.count, 0u);
}

TEST(SolverList, ArcHelpers)
{
    HandGraph h(2, {{0, 1, 1}}, {{1}, {1}});
    GraphArc* e = h.edge(0, 1);
    EXPECT_EQ(maxflow_other_end(h.b(0), e), h.b(1));
    EXPECT_EQ(maxflow_other_end(h.b(1), e), h.b(0));
    EXPECT_EQ(maxflow_find_arc(&h.g, h.b(1), h.b(0)), e);
    EXPECT_EQ(maxflow_find_arc(&h.g, h.T(1), h.b(1)), h.terminal_arc(1, 1));
    EXPECT_EQ(maxflow_find_arc(&h.g, h.b(0), h.b(0)), e);  // any arc with an end of that index
    h.b(1)->parent = h.b(0);
    EXPECT_EQ(maxflow_arc_child(&h.g, e), h.b(1));
    h.b(1)->parent = nullptr;
    h.b(0)->parent = h.b(1);
    EXPECT_EQ(maxflow_arc_child(&h.g, e), h.b(0));
}

// ---------------------------------------------------------------------------
// Allocation failures: the missing cell is reported and left out.

const char kFifoMessage[] = "\nIssue when allocation new link in list FIFO\n";

int count_of(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// T1 is the first cell appended. Without it T1 never grows: T2 takes b0, and
// b0, scanned next, meets T1 itself, a path whose other side is empty
// (b0-T2 2, b0-T1 3). b = 2 empties b0's tree arc and b0 falls free.
TEST(SolverAllocation, TerminalMissingFromActiveListNeverGrows)
{
    HandGraph h(1, {}, {{3, 2}});
    testing::internal::CaptureStdout();
    seg_alloc_fail_at(0);
    EXPECT_EQ(maxflow_run_queued(&h.g), -1);
    seg_alloc_fail_at(-1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, kFifoMessage);
    EXPECT_EQ(h.b(0)->tree, nullptr);
    EXPECT_EQ(h.g.flow, 2.0f);
    EXPECT_EQ(h.tcap(0, 1), 1.0f);
    EXPECT_EQ(h.tcap(0, 2), 0.0f);
}

// Every single failure over a run with augmentations and adoptions: no crash,
// nothing leaked (LeakSanitizer), and the result stays a consistent forest
// (every parent is in the node's tree). A failed list cell prints the message
// once; the one allocation that is not a cell, the run's membership counts,
// fails silently and changes nothing.
TEST(SolverAllocation, EveryFailureIsSurvived)
{
    auto build = [] {
        return new HandGraph(4, {{0, 2, 1}, {1, 2, 3}, {2, 3, 4}},
                             {{5, 0}, {5, 0}, {0, 0}, {0, 2}});
    };
    HandGraph* probe = build();
    long before = seg_alloc_calls();
    maxflow_run_queued(&probe->g);
    long calls = seg_alloc_calls() - before;
    ASSERT_GT(calls, 10);

    int silent = 0;
    for (long k = 0; k < calls; ++k) {
        HandGraph* h = build();
        testing::internal::CaptureStdout();
        seg_alloc_fail_at(k);
        const int32_t status = maxflow_run_queued(&h->g);
        seg_alloc_fail_at(-1);
        std::string out = testing::internal::GetCapturedStdout();
        const int messages = count_of(out, kFifoMessage);
        // A lost cell makes the run report failure; a run that lost none succeeds.
        EXPECT_EQ(status, messages > 0 ? -1 : 0) << "allocation " << k;
        EXPECT_EQ(out.size(), messages * (sizeof kFifoMessage - 1)) << "allocation " << k;
        EXPECT_LE(messages, 1) << "allocation " << k;
        if (messages == 0) {
            ++silent;
            EXPECT_EQ(h->g.flow, probe->g.flow);
            for (int i = 0; i < h->g.node_count; ++i)
                EXPECT_EQ(h->g.nodes[i].parent ? h->g.nodes[i].parent->index : -1,
                          probe->g.nodes[i].parent ? probe->g.nodes[i].parent->index : -1);
        }
        for (int i = 0; i < 4; ++i) {
            GraphNode* p = h->b(i)->parent;
            if (p) {
                EXPECT_EQ(p->tree, h->b(i)->tree) << "allocation " << k << " b" << i;
            }
        }
        delete h;
    }
    EXPECT_EQ(silent, 1);
    delete probe;
}

// ---------------------------------------------------------------------------
// maxflow_run (arrays), maxflow_run_queued and maxflow_solve against
// the stages called one by one as the solver's loop reads (maxflow_grow always rescanning the front node from its first arc),
// on random graphs with many ties, dry arcs and orphans: the same trees,
// parents, residual capacities and flow, bit for bit.

struct Lcg {
    uint32_t s;
    uint32_t next() { return s = s * 1664525u + 1013904223u; }
    int below(int n) { return static_cast<int>((next() >> 8) % static_cast<uint32_t>(n)); }
    float capacity()
    {
        static const float picks[] = {0.0f, 1e-7f, 0.5f, 0.5f + kU, 1.0f, 2.0f, 3.0f};
        return below(3) ? picks[below(7)] : static_cast<float>(below(1000)) / 97.0f;
    }
};

void run_stage_by_stage(RegionGraph* g)
{
    NodeFifo active{};
    NodeFifo orphans{};
    ArcPath path{};
    for (int32_t i = g->first_terminal; i < g->node_count; ++i)
        maxflow_fifo_append(&active, &g->nodes[i]);
    for (;;) {
        maxflow_grow(g, &active, &path);
        if (path.list.count == 0)
            break;
        maxflow_augment(g, &path, &orphans);
        maxflow_adopt(g, &orphans, &active);
        maxflow_fifo_clear(&path.list);
    }
    maxflow_fifo_clear(&active);
}

TEST(Solver, EngineAndReferenceRunsMatchTheReferenceStagesOnRandomGraphs)
{
    Lcg rng{12345};
    int augmenting = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 2 + rng.below(40);
        const int k = 2 + rng.below(2);
        std::vector<Edge> edges;
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                if (rng.below(n) < 3)
                    edges.push_back({a, b, rng.capacity()});
        std::vector<std::vector<float>> caps(n, std::vector<float>(k));
        for (auto& row : caps)
            for (float& c : row)
                c = rng.below(3) ? 0.0f : rng.capacity();

        HandGraph run(n, edges, caps);
        HandGraph queued(n, edges, caps);
        HandGraph compact(n, edges, caps);
        HandGraph again(n, edges, caps);
        HandGraph staged(n, edges, caps);
        maxflow_run(&run.g);
        maxflow_run_queued(&queued.g);
        SolverShape shape;
        ASSERT_EQ(maxflow_shape_build(&compact.g, &shape), 0);
        maxflow_load_capacities(&compact.g, &shape);
        maxflow_solve(&compact.g, &shape);
        maxflow_shape_free(&shape);
        // `again` runs three times on one shape from the same start. The
        // second run, with the capacities put straight into the solver's
        // array (as the session refills them), is answered from the first,
        // whose residual capacities its arcs hold; the third follows arcs the
        // caller rewrote to the start and loaded, which no longer hold them,
        // so it runs. Each must leave the graph, and the solver's array, as
        // maxflow_run leaves them.
        ASSERT_EQ(maxflow_shape_build(&again.g, &shape), 0);
        maxflow_load_capacities(&again.g, &shape);
        const std::vector<float> start(shape.capacity, shape.capacity + again.g.arc_count);
        maxflow_solve(&again.g, &shape);
        ASSERT_TRUE(shape.memo_valid);
        for (int run_index = 2; run_index <= 3; ++run_index) {
            seg_detach_basins(&again.g, n);
            again.g.flow = 0.0f;
            if (run_index == 2) {
                std::copy(start.begin(), start.end(), shape.capacity);
            } else {
                for (int i = 0; i < again.g.arc_count; ++i)
                    again.g.arcs[i].capacity = start[i];
                maxflow_load_capacities(&again.g, &shape);
            }
            maxflow_solve(&again.g, &shape);
            ASSERT_EQ(shape.memo_answers, 1) << "run " << run_index;
            for (int i = 0; i < again.g.arc_count; ++i)
                ASSERT_EQ(shape.capacity[i], again.g.arcs[i].capacity)
                    << "run " << run_index << ", arc " << i;
            if (run_index == 2) {
                ASSERT_EQ(again.g.flow, compact.g.flow);
                for (int i = 0; i < again.g.arc_count; ++i)
                    ASSERT_EQ(again.g.arcs[i].capacity, compact.g.arcs[i].capacity) << "arc " << i;
            }
        }
        maxflow_shape_free(&shape);
        run_stage_by_stage(&staged.g);

        SCOPED_TRACE(testing::Message() << "trial " << trial);
        augmenting += run.g.flow > 0;
        for (const HandGraph* h : {&run, &queued, &compact, &again}) {
            SCOPED_TRACE(h == &run      ? "arrays"
                         : h == &queued ? "queues"
                         : h == &again  ? "engine, answered from its last run, then run again"
                                        : "engine");
            ASSERT_EQ(h->g.flow, staged.g.flow);
            for (int i = 0; i < h->g.node_count; ++i) {
                const GraphNode& a = h->g.nodes[i];
                const GraphNode& b = staged.g.nodes[i];
                ASSERT_EQ(a.tree ? a.tree->index : -1, b.tree ? b.tree->index : -1)
                    << "node " << i;
                ASSERT_EQ(a.parent ? a.parent->index : -1, b.parent ? b.parent->index : -1)
                    << "node " << i;
            }
            for (int i = 0; i < h->g.arc_count; ++i)
                ASSERT_EQ(h->g.arcs[i].capacity, staged.g.arcs[i].capacity) << "arc " << i;
        }
    }
    EXPECT_GT(augmenting, 200);
}

// Grids of basins seeded only at their edges, as a textured photo's regions
// with strokes at its sides: trees hundreds of nodes deep, long augmenting
// paths, many adoption rounds in a row. One shape serves every run of a grid,
// as the session keeps it between requests; each run starts from the usual
// state with new capacities and must leave what maxflow_run leaves.
TEST(Solver, EngineMatchesReferenceOnDeepGridsWithOneShapeForEveryRun)
{
    Lcg rng{777};
    int deep_trees = 0;
    for (int trial = 0; trial < 4; ++trial) {
        const int w = 24 + 6 * trial, h = 20;
        const int n = w * h;
        const int k = 2 + trial % 2;
        std::vector<Edge> edges;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int m = y * w + x;
                if (x + 1 < w)
                    edges.push_back({m, m + 1, rng.capacity()});
                if (y + 1 < h)
                    edges.push_back({m, m + w, rng.capacity()});
            }
        std::vector<std::vector<float>> caps(n, std::vector<float>(k, 0.0f));
        HandGraph engine(n, edges, caps);
        HandGraph reference(n, edges, caps);
        SolverShape shape;
        ASSERT_EQ(maxflow_shape_build(&engine.g, &shape), 0);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message() << "grid " << w << " x " << h << ", run " << round);
            // Class 1 along the left side, 2 along the right, 3 (when there
            // is one) at a few basins inside; the rest unseeded or, from the
            // second run on, with small terminal capacities here and there.
            for (int i = 0; i < engine.g.arc_count; ++i) {
                GraphArc& arc = engine.g.arcs[i];
                const int a = arc.node_a, b = arc.node_b;
                float c = 0.0f;
                if (b < n)
                    c = rng.capacity();
                else if (b - n == 0 && a % w == 0)
                    c = 1e9f;
                else if (b - n == 1 && a % w == w - 1)
                    c = 1e9f;
                else if (b - n == 2 && rng.below(60) == 0)
                    c = 1e9f;
                else if (round > 0 && rng.below(8) == 0)
                    c = static_cast<float>(rng.below(50)) / 97.0f;
                arc.capacity = c;
                reference.g.arcs[i].capacity = c;
            }
            for (HandGraph* g : {&engine, &reference}) {
                for (int i = 0; i < g->g.node_count; ++i) {
                    g->g.nodes[i].tree = i >= n ? &g->g.nodes[i] : nullptr;
                    g->g.nodes[i].parent = nullptr;
                }
                g->g.flow = 0.0f;
            }
            maxflow_load_capacities(&engine.g, &shape);
            maxflow_solve(&engine.g, &shape);
            maxflow_run(&reference.g);

            ASSERT_GT(reference.g.flow, 0.0f);
            ASSERT_EQ(engine.g.flow, reference.g.flow);
            int depth = 0;
            for (int i = 0; i < engine.g.node_count; ++i) {
                const GraphNode& a = engine.g.nodes[i];
                const GraphNode& b = reference.g.nodes[i];
                ASSERT_EQ(a.tree ? a.tree->index : -1, b.tree ? b.tree->index : -1) << "node " << i;
                ASSERT_EQ(a.parent ? a.parent->index : -1, b.parent ? b.parent->index : -1)
                    << "node " << i;
                int d = 0;
                for (const GraphNode* up = &b; up->parent; up = up->parent)
                    ++d;
                depth = std::max(depth, d);
            }
            for (int i = 0; i < engine.g.arc_count; ++i)
                ASSERT_EQ(engine.g.arcs[i].capacity, reference.g.arcs[i].capacity) << "arc " << i;
            deep_trees += depth >= w / 2;
        }
        maxflow_shape_free(&shape);
    }
    // The grids must give the deep trees they are here for.
    EXPECT_GE(deep_trees, 6);
}

// Every basin pulled towards every terminal, as with a high lambda: growth
// from the terminals claims most basins at once and each later path starts
// with a terminal's rescan of its list, over blocks of basins already in its
// tree and of arcs run dry, resuming mid-block. Terminal lists of a few
// blocks and a part block; one shape for every run, the capacities drawn
// anew each time (arcs dry in one run live in the next).
TEST(Solver, EveryBasinPulledToEveryTerminalGivesTheReferenceResult)
{
    Lcg rng{4242};
    for (const int n : {63, 64, 65, 229}) {
        for (const int k : {2, 3}) {
            std::vector<Edge> edges;
            for (int m = 0; m + 1 < n; ++m) {
                edges.push_back({m, m + 1, rng.capacity()});
                if (m + 9 < n && rng.below(3) == 0)
                    edges.push_back({m, m + 9, rng.capacity()});
            }
            std::vector<std::vector<float>> caps(n, std::vector<float>(k, 0.0f));
            HandGraph engine(n, edges, caps);
            HandGraph reference(n, edges, caps);
            SolverShape shape;
            ASSERT_EQ(maxflow_shape_build(&engine.g, &shape), 0);
            ASSERT_TRUE(shape.terminal_blocks);
            for (int run = 0; run < 3; ++run) {
                SCOPED_TRACE(testing::Message() << n << " basins, " << k << " terminals, run "
                                                << run);
                for (int i = 0; i < engine.g.arc_count; ++i) {
                    const bool to_terminal = engine.g.arcs[i].node_b >= n;
                    // Terminal arcs: mostly small ties, now and then dry.
                    const float c = !to_terminal       ? rng.capacity()
                                    : rng.below(6) == 0 ? 0.0f
                                                        : 0.5f + static_cast<float>(rng.below(4)) * kU;
                    engine.g.arcs[i].capacity = c;
                    reference.g.arcs[i].capacity = c;
                }
                for (HandGraph* g : {&engine, &reference}) {
                    for (int i = 0; i < g->g.node_count; ++i) {
                        g->g.nodes[i].tree = i >= n ? &g->g.nodes[i] : nullptr;
                        g->g.nodes[i].parent = nullptr;
                    }
                    g->g.flow = 0.0f;
                }
                maxflow_load_capacities(&engine.g, &shape);
                maxflow_solve(&engine.g, &shape);
                maxflow_run(&reference.g);

                ASSERT_GT(reference.g.flow, 0.5f * static_cast<float>(n / 2));
                ASSERT_EQ(engine.g.flow, reference.g.flow);
                for (int i = 0; i < engine.g.node_count; ++i) {
                    const GraphNode& a = engine.g.nodes[i];
                    const GraphNode& b = reference.g.nodes[i];
                    ASSERT_EQ(a.tree ? a.tree->index : -1, b.tree ? b.tree->index : -1)
                        << "node " << i;
                    ASSERT_EQ(a.parent ? a.parent->index : -1, b.parent ? b.parent->index : -1)
                        << "node " << i;
                }
                for (int i = 0; i < engine.g.arc_count; ++i)
                    ASSERT_EQ(engine.g.arcs[i].capacity, reference.g.arcs[i].capacity)
                        << "arc " << i;
            }
            maxflow_shape_free(&shape);
        }
    }
}

// A terminal whose list is not in region order (a graph not laid out by the
// build): growth from it takes the entries one by one, in its list's order,
// and must still leave what maxflow_run leaves on the same lists.
TEST(Solver, TerminalListOutOfRegionOrderGivesTheReferenceResult)
{
    Lcg rng{31337};
    const int n = 150;
    std::vector<Edge> edges;
    for (int m = 0; m + 1 < n; ++m)
        edges.push_back({m, m + 1, rng.capacity()});
    std::vector<std::vector<float>> caps(n, std::vector<float>(2));
    for (auto& row : caps)
        for (float& c : row)
            c = rng.below(5) == 0 ? 0.0f : 0.5f + static_cast<float>(rng.below(3)) * kU;
    HandGraph engine(n, edges, caps);
    HandGraph reference(n, edges, caps);
    // T1's list reversed in both graphs.
    for (HandGraph* h : {&engine, &reference}) {
        GraphNode& t = h->g.nodes[n];
        std::reverse(t.arcs, t.arcs + t.arc_count);
    }
    SolverShape shape;
    ASSERT_EQ(maxflow_shape_build(&engine.g, &shape), 0);
    EXPECT_FALSE(shape.terminal_blocks);
    maxflow_load_capacities(&engine.g, &shape);
    maxflow_solve(&engine.g, &shape);
    maxflow_shape_free(&shape);
    maxflow_run(&reference.g);

    ASSERT_GT(reference.g.flow, 0.0f);
    ASSERT_EQ(engine.g.flow, reference.g.flow);
    for (int i = 0; i < engine.g.node_count; ++i) {
        const GraphNode& a = engine.g.nodes[i];
        const GraphNode& b = reference.g.nodes[i];
        ASSERT_EQ(a.tree ? a.tree->index : -1, b.tree ? b.tree->index : -1) << "node " << i;
        ASSERT_EQ(a.parent ? a.parent->index : -1, b.parent ? b.parent->index : -1)
            << "node " << i;
    }
    for (int i = 0; i < engine.g.arc_count; ++i)
        ASSERT_EQ(engine.g.arcs[i].capacity, reference.g.arcs[i].capacity) << "arc " << i;
}

// A line of basins seeded at its two ends (with a few short bypasses): every
// path runs along the whole line, longer than the solver's first room for the sides of the last path,
// which then grows during the run; when that growth fails the run walks
// every path in full instead. Both must leave what maxflow_run leaves.
TEST(Solver, PathsLongerThanTheRememberedRoomGiveTheReferenceResult)
{
    const int n = 2100;
    for (const bool growth_fails : {false, true}) {
        SCOPED_TRACE(growth_fails ? "the chains cannot grow" : "the chains grow");
        Lcg rng{99};
        std::vector<Edge> edges;
        for (int m = 0; m + 1 < n; ++m) {
            edges.push_back({m, m + 1, 1.0f + static_cast<float>(rng.below(400)) / 97.0f});
            if (m % 50 == 7 && m + 2 < n)  // short bypasses: more paths, orphans adopted
                edges.push_back({m, m + 2, static_cast<float>(rng.below(100)) / 97.0f});
        }
        std::vector<std::vector<float>> caps(n, std::vector<float>(2, 0.0f));
        caps[0][0] = 1e9f;
        caps[n - 1][1] = 1e9f;
        HandGraph engine(n, edges, caps);
        HandGraph reference(n, edges, caps);
        SolverShape shape;
        ASSERT_EQ(maxflow_shape_build(&engine.g, &shape), 0);
        ASSERT_LT(shape.chain_room[0], n / 2);
        maxflow_load_capacities(&engine.g, &shape);
        if (growth_fails)
            seg_alloc_fail_at(0);  // the solve's first allocation: a chain's growth
        maxflow_solve(&engine.g, &shape);
        seg_alloc_fail_at(-1);
        if (growth_fails)
            EXPECT_LT(shape.chain_room[0], n / 2);
        else
            EXPECT_GE(std::max(shape.chain_room[0], shape.chain_room[1]), n / 2);
        maxflow_shape_free(&shape);
        maxflow_run(&reference.g);

        ASSERT_GT(reference.g.flow, 0.0f);
        ASSERT_EQ(engine.g.flow, reference.g.flow);
        for (int i = 0; i < engine.g.node_count; ++i) {
            const GraphNode& a = engine.g.nodes[i];
            const GraphNode& b = reference.g.nodes[i];
            ASSERT_EQ(a.tree ? a.tree->index : -1, b.tree ? b.tree->index : -1) << "node " << i;
            ASSERT_EQ(a.parent ? a.parent->index : -1, b.parent ? b.parent->index : -1)
                << "node " << i;
        }
        for (int i = 0; i < engine.g.arc_count; ++i)
            ASSERT_EQ(engine.g.arcs[i].capacity, reference.g.arcs[i].capacity) << "arc " << i;
    }
}

}  // namespace
