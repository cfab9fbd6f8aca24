// The exact cut of the likelihood model against brute force on small random
// graphs: the two-terminal flow reaches the minimum cut over every partition,
// the two-class region-graph cut reaches the least energy over every
// labelling, and with three classes the expansion moves end at a local
// optimum of every move, never above where they started and within twice the
// least energy; runs started from earlier flows end where runs from no flow
// end. Every graph comes from a seeded generator, so a failure
// reproduces; its seed is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "engine/parallel.h"
#include "engine/seg_alloc.h"
#include "engine/solver/exact_cut.h"
#include "engine/solver/result.h"
#include "engine/solver/solver.h"
#include "hand_graph.h"

namespace {

using fixtures::Edge;
using fixtures::HandGraph;

// ---------------------------------------------------------------------------
// Two-terminal flow networks: directed capacities per arc, a source and a
// sink capacity per node.

struct Network {
    int n = 0;
    std::vector<int32_t> ends;      // 2 per edge
    std::vector<double> forward;    // per edge: capacity ends[2e] -> ends[2e + 1]
    std::vector<double> backward;   // per edge: the other direction
    std::vector<double> source;     // per node: source -> node
    std::vector<double> sink;       // per node: node -> sink
};

// Capacity of the cut whose source side is the set bits of `side`.
double cut_value(const Network& net, uint32_t side)
{
    double sum = 0.0;
    for (int v = 0; v < net.n; ++v)
        sum += (side >> v & 1) ? net.sink[v] : net.source[v];
    for (size_t e = 0; e < net.forward.size(); ++e) {
        const bool a = side >> net.ends[2 * e] & 1, b = side >> net.ends[2 * e + 1] & 1;
        if (a && !b)
            sum += net.forward[e];
        if (b && !a)
            sum += net.backward[e];
    }
    return sum;
}

double brute_min_cut(const Network& net)
{
    double best = INFINITY;
    for (uint32_t side = 0; side < (1u << net.n); ++side)
        best = std::min(best, cut_value(net, side));
    return best;
}

// A random network of 2..10 nodes; `integral` draws whole capacities (sums
// then exact), else floats over several orders of magnitude.
Network random_network(std::mt19937& rng, bool integral)
{
    Network net;
    net.n = std::uniform_int_distribution<int>(2, 10)(rng);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto capacity = [&]() {
        if (unit(rng) < 0.25)
            return 0.0;
        if (integral)
            return static_cast<double>(std::uniform_int_distribution<int>(1, 9)(rng));
        return static_cast<double>(static_cast<float>(std::pow(10.0, 4.0 * unit(rng) - 2.0)));
    };
    const double density = unit(rng);
    for (int a = 0; a < net.n; ++a) {
        for (int b = a + 1; b < net.n; ++b) {
            if (unit(rng) >= density)
                continue;
            net.ends.push_back(a);
            net.ends.push_back(b);
            net.forward.push_back(capacity());
            // Half the edges are symmetric, as the region graph's are.
            net.backward.push_back(unit(rng) < 0.5 ? net.forward.back() : capacity());
        }
    }
    for (int v = 0; v < net.n; ++v) {
        net.source.push_back(capacity());
        net.sink.push_back(capacity());
    }
    return net;
}

TEST(ExactFlow, ReachesTheMinimumCutOfEveryRandomNetwork)
{
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        std::mt19937 rng(seed);
        const bool integral = seed % 2 == 0;
        const Network net = random_network(rng, integral);
        const int64_t edges = static_cast<int64_t>(net.forward.size());
        ExactFlow flow;
        ASSERT_EQ(exact_flow_build(&flow, net.n, edges, net.ends.data()), 0);
        // Arcs by their edge: arc 2e runs from the edge's first end and
        // carries `forward`, its sister 2e + 1 `backward`; each node lists
        // exactly the arcs leaving it.
        for (int64_t e = 0; e < edges; ++e) {
            flow.cap[2 * e] = net.forward[e];
            flow.cap[2 * e + 1] = net.backward[e];
        }
        std::vector<int> listed(flow.arc_count, 0);
        for (int32_t v = 0; v < net.n; ++v) {
            for (int32_t s = flow.first[v]; s < flow.first[v + 1]; ++s) {
                const ExactSlot slot = flow.slot[s];
                ASSERT_GE(slot.arc, 0);
                ASSERT_LT(slot.arc, flow.arc_count);
                ++listed[slot.arc];
                const int32_t e = slot.arc >> 1, from = slot.arc & 1;
                EXPECT_EQ(net.ends[2 * e + from], v);
                EXPECT_EQ(net.ends[2 * e + 1 - from], slot.head);
            }
        }
        EXPECT_EQ(listed, std::vector<int>(flow.arc_count, 1));
        double both = 0.0;  // cut on either side: the smaller terminal arc
        for (int v = 0; v < net.n; ++v) {
            flow.node[v].terminal = net.source[v] - net.sink[v];
            both += std::min(net.source[v], net.sink[v]);
        }
        const double value = exact_flow_run(&flow) + both;
        uint32_t side = 0;
        for (int v = 0; v < net.n; ++v)
            side |= exact_flow_source_side(&flow, v) ? 1u << v : 0u;
        exact_flow_free(&flow);

        const double best = brute_min_cut(net);
        const double tolerance = integral ? 0.0 : 1e-9 * (1.0 + best);
        EXPECT_NEAR(value, best, tolerance) << "seed " << seed << ", " << net.n << " nodes";
        EXPECT_NEAR(cut_value(net, side), best, tolerance)
            << "seed " << seed << ": the source side is not a minimum cut";
    }
}

// ---------------------------------------------------------------------------
// Region graphs as the engine builds them: undirected boundary arcs, terminal
// arcs per class, seeded basins tied to their class by the infinity rule.

struct RandomGraph {
    int basins = 0;
    int classes = 0;
    std::vector<Edge> edges;
    std::vector<std::vector<float>> links;  // per basin, per class
    std::vector<int> seed;                  // per basin: 0 or its class (1-based)
};

RandomGraph random_graph(std::mt19937& rng, int min_basins, int max_basins, int classes)
{
    RandomGraph r;
    r.basins = std::uniform_int_distribution<int>(min_basins, max_basins)(rng);
    r.classes = classes;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float density = 0.3f + 0.7f * unit(rng);
    for (int a = 0; a < r.basins; ++a) {
        for (int b = a + 1; b < r.basins; ++b) {
            if (unit(rng) < density)
                r.edges.push_back(Edge{a, b, unit(rng) < 0.1f ? 0.0f : 10.0f * unit(rng)});
        }
    }
    std::vector<float> sum(r.basins, 0.0f);
    for (const Edge& e : r.edges) {
        sum[e.a] += e.cap;
        sum[e.b] += e.cap;
    }
    for (int m = 0; m < r.basins; ++m) {
        r.seed.push_back(unit(rng) < 0.25f ? std::uniform_int_distribution<int>(1, classes)(rng)
                                           : 0);
        std::vector<float> row(classes, 0.0f);
        if (!r.seed[m]) {
            for (float& c : row) {
                c = unit(rng) < 0.2f ? 0.0f : 10.0f * unit(rng);
                sum[m] += c;
            }
        }
        r.links.push_back(row);
    }
    const float infinity = *std::max_element(sum.begin(), sum.end()) + 1.0f;
    for (int m = 0; m < r.basins; ++m) {
        if (r.seed[m])
            r.links[m][r.seed[m] - 1] = infinity;
    }
    return r;
}

// The Potts energy of labels (0-based), from the fixture's own numbers.
double energy_of(const RandomGraph& r, const std::vector<int32_t>& labels)
{
    double e = 0.0;
    for (int m = 0; m < r.basins; ++m) {
        for (int k = 0; k < r.classes; ++k)
            e += k != labels[m] ? r.links[m][k] : 0.0;
    }
    for (const Edge& edge : r.edges)
        e += labels[edge.a] != labels[edge.b] ? edge.cap : 0.0;
    return e;
}

// The least energy over every labelling.
double brute_least_energy(const RandomGraph& r)
{
    std::vector<int32_t> labels(r.basins, 0);
    double best = INFINITY;
    for (;;) {
        best = std::min(best, energy_of(r, labels));
        int m = 0;
        while (m < r.basins && ++labels[m] == r.classes)
            labels[m++] = 0;
        if (m == r.basins)
            return best;
    }
}

std::vector<int32_t> tree_labels(HandGraph& h)
{
    std::vector<int32_t> labels;
    for (int m = 0; m < h.g.first_terminal; ++m)
        labels.push_back(h.b(m)->tree ? h.b(m)->tree->index - h.g.first_terminal : -1);
    return labels;
}

// The graph's minimum cut by the engine's specified solver (its flow) and
// by the exact cut (the energy of the labels it leaves, read from the trees).
struct TwoCuts {
    double specified_flow;
    double exact_energy;
    float exact_flow;
    std::vector<int32_t> labels;
};

TwoCuts cut_both_ways(const RandomGraph& r)
{
    TwoCuts out{};
    {
        HandGraph h(r.basins, r.edges, r.links);
        SolverShape shape;
        EXPECT_EQ(maxflow_shape_build(&h.g, &shape), 0);
        maxflow_load_capacities(&h.g, &shape);
        maxflow_solve(&h.g, &shape);
        out.specified_flow = h.g.flow;
        maxflow_shape_free(&shape);
    }
    HandGraph h(r.basins, r.edges, r.links);
    SolverShape shape;
    EXPECT_EQ(maxflow_shape_build(&h.g, &shape), 0);
    maxflow_load_capacities(&h.g, &shape);
    std::vector<float> before(shape.capacity, shape.capacity + shape.arc_count);
    EXPECT_EQ(seg_exact_cut(&h.g, &shape), 0);
    EXPECT_EQ(std::vector<float>(shape.capacity, shape.capacity + shape.arc_count), before)
        << "the exact cut changed the capacities";
    maxflow_shape_free(&shape);
    out.labels = tree_labels(h);
    for (int m = 0; m < r.basins; ++m)
        EXPECT_EQ(h.b(m)->parent, nullptr);
    out.exact_energy = energy_of(r, out.labels);
    out.exact_flow = h.g.flow;
    return out;
}

// On the family of random two-class graphs where the specified solver, with
// one residual per arc, pushes less than the minimum cut, the exact cut
// reaches it on every graph.
TEST(ExactCut, TwoClassesReachTheLeastEnergyWhereTheSpecifiedSolverFallsShort)
{
    int short_of_minimum = 0;
    const int graphs = 20000;
    for (uint32_t seed = 1; seed <= graphs; ++seed) {
        std::mt19937 rng(seed);
        const RandomGraph r = random_graph(rng, 2, 8, 2);
        const double best = brute_least_energy(r);
        const TwoCuts cuts = cut_both_ways(r);
        const double tolerance = 1e-5 * (1.0 + best);
        if (cuts.specified_flow < best - tolerance)
            ++short_of_minimum;
        ASSERT_NEAR(cuts.exact_energy, best, tolerance) << "seed " << seed;
        EXPECT_NEAR(cuts.exact_flow, best, tolerance) << "seed " << seed << ": the flow printed";
        for (int m = 0; m < r.basins; ++m) {
            if (r.seed[m]) {
                EXPECT_EQ(cuts.labels[m], r.seed[m] - 1) << "seed " << seed << ", basin " << m;
            }
        }
    }
    // The family does hold such graphs (about 1 %), so the check above bites.
    EXPECT_GT(short_of_minimum, graphs / 500);
    std::printf("specified solver short of the minimum cut on %d of %d graphs\n",
                short_of_minimum, graphs);
}

// ---------------------------------------------------------------------------
// Three classes: the expansion moves.

ExactPotts potts_of(const RandomGraph& r)
{
    ExactPotts p{};
    p.basin_count = r.basins;
    p.class_count = r.classes;
    p.edge_count = static_cast<int64_t>(r.edges.size());
    p.link = static_cast<double*>(seg_malloc(r.basins * r.classes, sizeof(double)));
    p.ends = static_cast<int32_t*>(seg_malloc(2 * r.edges.size() + 1, sizeof(int32_t)));
    p.weight = static_cast<double*>(seg_malloc(r.edges.size() + 1, sizeof(double)));
    for (int m = 0; m < r.basins; ++m) {
        for (int k = 0; k < r.classes; ++k)
            p.link[m * r.classes + k] = r.links[m][k];
    }
    for (size_t e = 0; e < r.edges.size(); ++e) {
        p.ends[2 * e] = r.edges[e].a;
        p.ends[2 * e + 1] = r.edges[e].b;
        p.weight[e] = r.edges[e].cap;
    }
    return p;
}

// The least energy over every labelling one move of class alpha reaches
// from `labels`.
double brute_best_move(const RandomGraph& r, const std::vector<int32_t>& labels, int alpha)
{
    double best = INFINITY;
    for (uint32_t moved = 0; moved < (1u << r.basins); ++moved) {
        std::vector<int32_t> next = labels;
        for (int m = 0; m < r.basins; ++m) {
            if (moved >> m & 1)
                next[m] = alpha;
        }
        best = std::min(best, energy_of(r, next));
    }
    return best;
}

TEST(ExactCut, OneExpansionMoveIsTheBestMoveOfItsClass)
{
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        const RandomGraph r = random_graph(rng, 1, 7, 3);
        ExactPotts p = potts_of(r);
        ExactFlow flow;
        ASSERT_EQ(exact_flow_build(&flow, p.basin_count, p.edge_count, p.ends), 0);
        std::vector<int32_t> labels(r.basins);
        for (int32_t& l : labels)
            l = std::uniform_int_distribution<int>(0, 2)(rng);
        std::vector<double> scratch(r.basins);
        for (int alpha = 0; alpha < 3; ++alpha) {
            std::vector<int32_t> moved = labels;
            exact_potts_expand(&p, &flow, alpha, moved.data(), scratch.data());
            for (int m = 0; m < r.basins; ++m)
                EXPECT_TRUE(moved[m] == labels[m] || moved[m] == alpha) << "seed " << seed;
            const double best = brute_best_move(r, labels, alpha);
            EXPECT_NEAR(energy_of(r, moved), best, 1e-9 * (1.0 + best))
                << "seed " << seed << ", alpha " << alpha;
            EXPECT_NEAR(exact_potts_energy(&p, moved.data()), energy_of(r, moved), 1e-9);
        }
        exact_flow_free(&flow);
        exact_potts_free(&p);
    }
}

TEST(ExactCut, ExpansionsEndAtALocalOptimumWithinTwiceTheLeastEnergy)
{
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        const RandomGraph r = random_graph(rng, 1, 7, 3);
        ExactPotts p = potts_of(r);
        ExactFlow flow;
        ASSERT_EQ(exact_flow_build(&flow, p.basin_count, p.edge_count, p.ends), 0);
        std::vector<int32_t> labels(r.basins);
        for (int32_t& l : labels)
            l = std::uniform_int_distribution<int>(0, 2)(rng);
        const double start = energy_of(r, labels);
        double energy = -1.0;
        ASSERT_EQ(exact_potts_minimise(&p, &flow, labels.data(), &energy), 0);
        exact_flow_free(&flow);
        exact_potts_free(&p);

        const double least = brute_least_energy(r);
        const double tolerance = 1e-9 * (1.0 + start);
        EXPECT_NEAR(energy, energy_of(r, labels), tolerance) << "seed " << seed;
        EXPECT_LE(energy, start + tolerance) << "seed " << seed;
        EXPECT_GE(energy, least - tolerance) << "seed " << seed;
        EXPECT_LE(energy, 2.0 * least + tolerance) << "seed " << seed;
        for (int alpha = 0; alpha < 3; ++alpha)
            EXPECT_GE(brute_best_move(r, labels, alpha), energy - tolerance)
                << "seed " << seed << ": a move of class " << alpha << " still lowers it";
    }
}

// Through the region graph: the classes read from the terminal arcs as the
// graph lists them, the result in the trees, seeded basins in their class.
TEST(ExactCut, ThreeClassRegionGraphsKeepTheirSeedsAndAreNoWorseThanTheLikeliestClass)
{
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        const RandomGraph r = random_graph(rng, 1, 7, 3);
        const TwoCuts cuts = cut_both_ways(r);
        std::vector<int32_t> likeliest(r.basins);
        for (int m = 0; m < r.basins; ++m)
            likeliest[m] = static_cast<int32_t>(
                std::max_element(r.links[m].begin(), r.links[m].end()) - r.links[m].begin());
        const double least = brute_least_energy(r);
        const double tolerance = 1e-5 * (1.0 + energy_of(r, likeliest));
        EXPECT_LE(cuts.exact_energy, energy_of(r, likeliest) + tolerance) << "seed " << seed;
        EXPECT_LE(cuts.exact_energy, 2.0 * least + tolerance) << "seed " << seed;
        EXPECT_NEAR(cuts.exact_flow, cuts.exact_energy, tolerance) << "seed " << seed;
        for (int m = 0; m < r.basins; ++m) {
            ASSERT_GE(cuts.labels[m], 0) << "seed " << seed << ": basin " << m << " left free";
            if (r.seed[m]) {
                EXPECT_EQ(cuts.labels[m], r.seed[m] - 1) << "seed " << seed << ", basin " << m;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Triangles the specified solver cuts short: with one residual per arc, flow
// sent one way along an arc is never undone, so a later path cannot reroute
// it. Basin links are (to T1, to T2); the least energy and its labels worked
// out by hand over the 8 labellings.
//
//        b0 ---w01--- b1
//          \         /
//          w02     w12
//             \   /
//              b2
struct TriangleCase {
    const char* name;
    float w01, w02, w12;
    std::vector<std::vector<float>> links;
    float specified;  // the specified solver's flow, short of the least energy
    float least;
    std::vector<int32_t> labels;
};

class Triangle : public testing::TestWithParam<TriangleCase> {};

TEST_P(Triangle, ExactCutReachesTheLeastEnergy)
{
    const TriangleCase& c = GetParam();
    const std::vector<Edge> edges = {{0, 1, c.w01}, {0, 2, c.w02}, {1, 2, c.w12}};
    {
        HandGraph h(3, edges, c.links);
        SolverShape shape;
        ASSERT_EQ(maxflow_shape_build(&h.g, &shape), 0);
        maxflow_load_capacities(&h.g, &shape);
        maxflow_solve(&h.g, &shape);
        maxflow_shape_free(&shape);
        EXPECT_EQ(h.g.flow, c.specified) << "the specified solver's flow";
    }
    HandGraph h(3, edges, c.links);
    SolverShape shape;
    ASSERT_EQ(maxflow_shape_build(&h.g, &shape), 0);
    maxflow_load_capacities(&h.g, &shape);
    ASSERT_EQ(seg_exact_cut(&h.g, &shape), 0);
    maxflow_shape_free(&shape);
    EXPECT_EQ(h.g.flow, c.least);
    EXPECT_EQ(tree_labels(h), c.labels);
}

INSTANTIATE_TEST_SUITE_P(
    ExactCut, Triangle,
    testing::Values(TriangleCase{"A", 4, 7, 3, {{1, 5}, {5, 6}, {5, 1}}, 10, 11, {1, 1, 1}},
                    TriangleCase{"B", 2, 5, 1, {{6, 10}, {1, 10}, {24, 0}}, 10, 13, {1, 1, 0}}),
    [](const testing::TestParamInfo<TriangleCase>& info) { return info.param.name; });

// Where several cuts are minimal, two classes break the tie as the
// specified solver's free basins do: each takes the class of the other end
// of its first arc, in index order. Here every boundary arc is 0 (as at
// sigma 0), so the unseeded basins cost nothing anywhere:
//
//   b0 (class 2 seed) -0- b1 -0- b2 -0- b3 (class 1 seed) -0- b4
//
// and the minimum cut also leaves b1, b2 free; b4's first arc leads to b3.
// A tie broken so that it costs more than the minimum is not taken:
//
//   b0 (class 1 seed) -2- b2 -5- b3 -2- b1 (class 2 seed)
//   links (class 1, class 2): b2 (0, 2), b3 (2, 0)
//
// leaves b2 and b3 free with cuts of 4 on either side, but b2's first arc
// leads to b0 and b3's to b1, which would split them for 9: both go to the
// sink's side (class 2) instead.
TEST(ExactCut, TiesAreBrokenAsTheSpecifiedSolverBreaksThem)
{
    const std::vector<Edge> chain = {{0, 1, 0.0f}, {1, 2, 0.0f}, {2, 3, 0.0f}, {3, 4, 0.0f}};
    const std::vector<std::vector<float>> links = {
        {0.0f, 10.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}, {0.0f, 0.0f}};
    std::vector<int32_t> specified;
    {
        HandGraph h(5, chain, links);
        SolverShape shape;
        ASSERT_EQ(maxflow_shape_build(&h.g, &shape), 0);
        maxflow_load_capacities(&h.g, &shape);
        maxflow_solve(&h.g, &shape);
        seg_fix_free_basins(&h.g);
        maxflow_shape_free(&shape);
        specified = tree_labels(h);
    }
    EXPECT_EQ(specified, (std::vector<int32_t>{1, 1, 1, 0, 0}));
    HandGraph h(5, chain, links);
    SolverShape shape;
    ASSERT_EQ(maxflow_shape_build(&h.g, &shape), 0);
    maxflow_load_capacities(&h.g, &shape);
    ASSERT_EQ(seg_exact_cut(&h.g, &shape), 0);
    maxflow_shape_free(&shape);
    EXPECT_EQ(tree_labels(h), specified);
    EXPECT_EQ(h.g.flow, 0.0f);

    HandGraph costly(4, {{0, 2, 2.0f}, {1, 3, 2.0f}, {2, 3, 5.0f}},
                     {{10.0f, 0.0f}, {0.0f, 10.0f}, {0.0f, 2.0f}, {2.0f, 0.0f}});
    ASSERT_EQ(maxflow_shape_build(&costly.g, &shape), 0);
    maxflow_load_capacities(&costly.g, &shape);
    ASSERT_EQ(seg_exact_cut(&costly.g, &shape), 0);
    maxflow_shape_free(&shape);
    EXPECT_EQ(tree_labels(costly), (std::vector<int32_t>{0, 1, 1, 1}));
    EXPECT_EQ(costly.g.flow, 4.0f);
}

// Memory running out at any allocation of the cut leaves the graph as it was.
TEST(ExactCut, AllocationFailureLeavesTheGraphUnchanged)
{
    std::mt19937 rng(7);
    const RandomGraph r = random_graph(rng, 6, 6, 3);
    HandGraph h(r.basins, r.edges, r.links);
    SolverShape shape;
    ASSERT_EQ(maxflow_shape_build(&h.g, &shape), 0);
    maxflow_load_capacities(&h.g, &shape);
    int failures = 0;
    for (long at = 0;; ++at) {
        seg_alloc_fail_at(at);
        const int32_t status = seg_exact_cut(&h.g, &shape);
        seg_alloc_fail_at(-1);
        if (status == 0)
            break;
        ++failures;
        for (int m = 0; m < r.basins; ++m)
            ASSERT_EQ(h.b(m)->tree, nullptr) << "allocation " << at;
        ASSERT_EQ(h.g.flow, 0.0f);
    }
    maxflow_shape_free(&shape);
    EXPECT_GT(failures, 3);
    for (int m = 0; m < r.basins; ++m)
        EXPECT_NE(h.b(m)->tree, nullptr);
}

// ---------------------------------------------------------------------------
// Runs that start from an earlier flow. Where the capacities allow exact
// sums, the cut may start from the flow of an earlier run (within a cut, the
// last move of the same class; from one cut to the next, the memory's); the
// labels and the flow printed must be those of runs from no flow.

// Expansion moves from no flow, one flow per move, in the cut's order and
// with its stopping rule: the labels every run must match.
std::vector<int32_t> moves_from_no_flow(ExactPotts* p, std::vector<int32_t> labels)
{
    ExactFlow flow;
    EXPECT_EQ(exact_flow_build(&flow, p->basin_count, p->edge_count, p->ends), 0);
    std::vector<double> scratch(p->basin_count + 1);
    double best = exact_potts_energy(p, labels.data());
    int32_t untried = p->class_count;
    for (int32_t move = 0; move < 64 * p->class_count && untried > 0; ++move) {
        std::vector<int32_t> trial = labels;
        exact_potts_expand(p, &flow, move % p->class_count, trial.data(), scratch.data());
        const double e = exact_potts_energy(p, trial.data());
        if (e < best) {
            best = e;
            labels = trial;
            untried = p->class_count - 1;
        } else {
            --untried;
        }
    }
    exact_flow_free(&flow);
    return labels;
}

TEST(ExactCut, MovesStartedFromEarlierFlowsEndWhereMovesFromNoFlowEnd)
{
    int moved = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        const int classes = 3 + static_cast<int>(seed % 2);
        RandomGraph r = random_graph(rng, 2, 9, classes);
        if (seed % 3 == 0) {
            // Whole capacities: many ties between cuts.
            for (Edge& e : r.edges)
                e.cap = std::round(e.cap);
            for (auto& row : r.links)
                for (float& c : row)
                    c = std::round(c);
        }
        ExactPotts p = potts_of(r);
        ExactFlow flow;
        ASSERT_EQ(exact_flow_build(&flow, p.basin_count, p.edge_count, p.ends), 0);
        std::vector<int32_t> labels(r.basins);
        for (int32_t& l : labels)
            l = std::uniform_int_distribution<int>(0, classes - 1)(rng);
        const std::vector<int32_t> expected = moves_from_no_flow(&p, labels);
        moved += expected != labels;
        double energy = -1.0;
        ASSERT_EQ(exact_potts_minimise(&p, &flow, labels.data(), &energy), 0);
        EXPECT_EQ(labels, expected) << "seed " << seed;
        EXPECT_EQ(energy, exact_potts_energy(&p, expected.data())) << "seed " << seed;
        exact_flow_free(&flow);
        exact_potts_free(&p);
    }
    EXPECT_GT(moved, 200);  // the moves did change labels
}

// Draws about a third of the unseeded links and boundary weights anew (whole
// numbers when `whole`), the seeded basins' links following the infinity
// rule: the next request's capacities over the same regions.
void redraw(RandomGraph& r, std::mt19937& rng, bool whole)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto draw = [&](float& c) {
        if (unit(rng) < 0.35f) {
            c = unit(rng) < 0.15f ? 0.0f : 10.0f * unit(rng);
            if (whole)
                c = std::round(c);
        }
    };
    for (Edge& e : r.edges)
        draw(e.cap);
    std::vector<float> sum(r.basins, 0.0f);
    for (const Edge& e : r.edges) {
        sum[e.a] += e.cap;
        sum[e.b] += e.cap;
    }
    for (int m = 0; m < r.basins; ++m) {
        if (r.seed[m])
            continue;
        for (float& c : r.links[m]) {
            draw(c);
            sum[m] += c;
        }
    }
    const float infinity = *std::max_element(sum.begin(), sum.end()) + 1.0f;
    for (int m = 0; m < r.basins; ++m) {
        if (r.seed[m])
            r.links[m][r.seed[m] - 1] = infinity;
    }
}

struct CutResult {
    std::vector<int32_t> labels;
    float flow;
};

CutResult exact_cut_of(const RandomGraph& r, ExactMemory* memory)
{
    HandGraph h(r.basins, r.edges, r.links);
    SolverShape shape;
    EXPECT_EQ(maxflow_shape_build(&h.g, &shape), 0);
    maxflow_load_capacities(&h.g, &shape);
    EXPECT_EQ(seg_exact_cut(&h.g, &shape, memory), 0);
    maxflow_shape_free(&shape);
    return CutResult{tree_labels(h), h.g.flow};
}

TEST(ExactCut, CutsStartedFromTheLastCutsFlowsGiveTheLabelsOfCutsWithout)
{
    int changed = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        const int classes = 2 + static_cast<int>(seed % 3);
        const bool whole = seed % 2 == 0;
        RandomGraph r = random_graph(rng, 2, 9, classes);
        ExactMemory memory{};
        std::vector<int32_t> last;
        for (int request = 0; request < 6; ++request) {
            const CutResult alone = exact_cut_of(r, nullptr);
            const CutResult kept = exact_cut_of(r, &memory);
            EXPECT_EQ(kept.labels, alone.labels) << "seed " << seed << ", request " << request;
            EXPECT_EQ(kept.flow, alone.flow) << "seed " << seed << ", request " << request;
            // These capacities sum exactly, so the flows were kept.
            EXPECT_NE(memory.held, nullptr) << "seed " << seed;
            changed += request > 0 && alone.labels != last;
            last = alone.labels;
            redraw(r, rng, whole);
        }
        exact_memory_free(&memory);
    }
    EXPECT_GT(changed, 300);  // later requests did cut differently
}

// Capacities whose sums would round (a weight of 1e-30 beside weights near
// 10) are rounded once to the grid on which the flow's sums are exact, so
// the flows are kept there too, and the labels are those of a cut without
// memory.
TEST(ExactCut, CapacitiesThatRoundAreRoundedAndKeepTheirFlows)
{
    std::mt19937 rng(11);
    for (const int classes : {2, 3}) {
        RandomGraph r = random_graph(rng, 6, 6, classes);
        ASSERT_FALSE(r.edges.empty());
        r.edges[0].cap = 1e-30f;
        ExactMemory memory{};
        const CutResult alone = exact_cut_of(r, nullptr);
        const CutResult kept = exact_cut_of(r, &memory);
        EXPECT_NE(memory.held, nullptr) << classes << " classes";
        EXPECT_EQ(kept.labels, alone.labels) << classes << " classes";
        EXPECT_EQ(kept.flow, alone.flow) << classes << " classes";
        exact_memory_free(&memory);
    }
}

// Gives each basin a scale 10^-k, k drawn from 0..30 (a third of them
// left at 1), multiplies its unseeded links by it and each boundary weight by
// the smaller scale of its two ends, and sets the seeded links by the
// infinity rule again: capacities over many orders of magnitude, where small
// ones decide how a basin is cut next to large ones, and whose sums round
// unless rounded to a grid first.
void spread_magnitudes(RandomGraph& r, std::mt19937& rng)
{
    std::uniform_int_distribution<int> power(-30, 15);
    std::vector<double> scale(r.basins);
    for (double& f : scale)
        f = std::pow(10.0, std::min(power(rng), 0));
    for (Edge& e : r.edges)
        e.cap = static_cast<float>(e.cap * std::min(scale[e.a], scale[e.b]));
    std::vector<float> sum(r.basins, 0.0f);
    for (const Edge& e : r.edges) {
        sum[e.a] += e.cap;
        sum[e.b] += e.cap;
    }
    for (int m = 0; m < r.basins; ++m) {
        if (r.seed[m])
            continue;
        for (float& c : r.links[m]) {
            c = static_cast<float>(c * scale[m]);
            sum[m] += c;
        }
    }
    const float infinity = *std::max_element(sum.begin(), sum.end()) + 1.0f;
    for (int m = 0; m < r.basins; ++m) {
        if (r.seed[m])
            r.links[m][r.seed[m] - 1] = infinity;
    }
}

// Over many magnitudes: two classes still reach the least energy (the
// rounding moves it by far less than the tolerance), each expansion move is
// the best move of its class, and the moves end at a local optimum.
TEST(ExactCut, CapacitiesOverManyMagnitudesReachTheLeastEnergyAndTheBestMoves)
{
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        std::mt19937 rng(seed);
        RandomGraph r = random_graph(rng, 2, 8, 2);
        spread_magnitudes(r, rng);
        const double best = brute_least_energy(r);
        const TwoCuts cuts = cut_both_ways(r);
        const double tolerance = 1e-9 * (1.0 + best);
        ASSERT_NEAR(cuts.exact_energy, best, tolerance) << "seed " << seed;
        for (int m = 0; m < r.basins; ++m) {
            if (r.seed[m]) {
                EXPECT_EQ(cuts.labels[m], r.seed[m] - 1) << "seed " << seed << ", basin " << m;
            }
        }
    }
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        RandomGraph r = random_graph(rng, 1, 7, 3);
        spread_magnitudes(r, rng);
        ExactPotts p = potts_of(r);
        ExactFlow flow;
        ASSERT_EQ(exact_flow_build(&flow, p.basin_count, p.edge_count, p.ends), 0);
        std::vector<int32_t> labels(r.basins);
        for (int32_t& l : labels)
            l = std::uniform_int_distribution<int>(0, 2)(rng);
        const double start = energy_of(r, labels);
        double energy = -1.0;
        ASSERT_EQ(exact_potts_minimise(&p, &flow, labels.data(), &energy), 0);
        exact_flow_free(&flow);
        exact_potts_free(&p);
        const double tolerance = 1e-9 * (1.0 + start);
        EXPECT_LE(energy, start + tolerance) << "seed " << seed;
        EXPECT_LE(energy, 2.0 * brute_least_energy(r) + tolerance) << "seed " << seed;
        for (int alpha = 0; alpha < 3; ++alpha)
            EXPECT_GE(brute_best_move(r, labels, alpha), energy - tolerance)
                << "seed " << seed << ": a move of class " << alpha << " still lowers it";
    }
}

// Sequences of cuts over the same regions whose capacities span many
// magnitudes and whose scale jumps by 1000 either way between requests (so
// the grid of the kept flows is finer or coarser than the next cut's): the
// kept flows are used and the labels and the flow printed are those of
// cuts without memory.
TEST(ExactCut, CutsOverManyMagnitudesStartedFromKeptFlowsGiveTheLabelsOfCutsWithout)
{
    int changed = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        const int classes = 2 + static_cast<int>(seed % 3);
        RandomGraph r = random_graph(rng, 2, 9, classes);
        ExactMemory memory{};
        std::vector<int32_t> last;
        for (int request = 0; request < 6; ++request) {
            RandomGraph spread = r;
            spread_magnitudes(spread, rng);
            const float scale = request % 3 == 0 ? 1.0f : request % 3 == 1 ? 1e3f : 1e-3f;
            for (Edge& e : spread.edges)
                e.cap *= scale;
            for (auto& row : spread.links)
                for (float& c : row)
                    c *= scale;
            const CutResult alone = exact_cut_of(spread, nullptr);
            const CutResult kept = exact_cut_of(spread, &memory);
            EXPECT_EQ(kept.labels, alone.labels) << "seed " << seed << ", request " << request;
            EXPECT_EQ(kept.flow, alone.flow) << "seed " << seed << ", request " << request;
            EXPECT_NE(memory.held, nullptr) << "seed " << seed;
            changed += request > 0 && alone.labels != last;
            last = alone.labels;
            redraw(r, rng, false);
        }
        exact_memory_free(&memory);
    }
    EXPECT_GT(changed, 200);  // later requests did cut differently
}

}  // namespace

// ---------------------------------------------------------------------------
// Cuts of large graphs push flow in bands of consecutive basins on their own
// threads before the run over the whole graph. Graphs shaped like an image's
// regions (a grid of basins, each touching its right and lower neighbours
// and now and then a diagonal one) are cut with the work split into several
// parts and on one thread: the labels and the energy are the same, from no
// flow and from the kept flows of earlier cuts.

RandomGraph grid_graph(std::mt19937& rng, int width, int height, int classes)
{
    RandomGraph r;
    r.basins = width * height;
    r.classes = classes;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto weight = [&]() { return unit(rng) < 0.1f ? 0.0f : 10.0f * unit(rng); };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int m = y * width + x;
            if (x + 1 < width)
                r.edges.push_back(Edge{m, m + 1, weight()});
            if (y + 1 < height)
                r.edges.push_back(Edge{m, m + width, weight()});
            if (x + 1 < width && y + 1 < height && unit(rng) < 0.3f)
                r.edges.push_back(Edge{m, m + width + 1, weight()});
        }
    }
    std::vector<float> sum(r.basins, 0.0f);
    for (const Edge& e : r.edges) {
        sum[e.a] += e.cap;
        sum[e.b] += e.cap;
    }
    for (int m = 0; m < r.basins; ++m) {
        r.seed.push_back(unit(rng) < 0.1f ? std::uniform_int_distribution<int>(1, classes)(rng)
                                          : 0);
        std::vector<float> row(classes, 0.0f);
        if (!r.seed[m]) {
            for (float& c : row) {
                // Strong links now and then, so that flow must cross bands.
                c = unit(rng) < 0.3f ? 0.0f : (unit(rng) < 0.1f ? 60.0f : 10.0f) * unit(rng);
                sum[m] += c;
            }
        }
        r.links.push_back(row);
    }
    const float infinity = *std::max_element(sum.begin(), sum.end()) + 1.0f;
    for (int m = 0; m < r.basins; ++m) {
        if (r.seed[m])
            r.links[m][r.seed[m] - 1] = infinity;
    }
    return r;
}

TEST(ExactCut, CutsPushedInPartsGiveTheLabelsOfCutsOnOneThread)
{
    seg_set_parallel_threshold(1);
    int changed = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        const int classes = 2 + static_cast<int>(seed % 3);
        const int parts = 2 + static_cast<int>(seed % 7);  // 2..8
        RandomGraph r = grid_graph(rng, std::uniform_int_distribution<int>(3, 12)(rng),
                                   std::uniform_int_distribution<int>(4, 14)(rng), classes);
        ExactMemory split_memory{}, one_memory{};
        std::vector<int32_t> last;
        for (int request = 0; request < 4; ++request) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << parts << " parts, request "
                                            << request);
            seg_set_parallel_parts(1);
            const CutResult one = exact_cut_of(r, &one_memory);
            const CutResult one_fresh = exact_cut_of(r, nullptr);
            seg_set_parallel_parts(parts);
            const CutResult split = exact_cut_of(r, &split_memory);
            const CutResult split_fresh = exact_cut_of(r, nullptr);
            EXPECT_EQ(split.labels, one.labels);
            EXPECT_EQ(split.flow, one.flow);
            EXPECT_EQ(split_fresh.labels, one_fresh.labels);
            EXPECT_EQ(split_fresh.flow, one_fresh.flow);
            EXPECT_EQ(one.labels, one_fresh.labels);
            changed += request > 0 && one.labels != last;
            last = one.labels;
            redraw(r, rng, seed % 2 == 0);
        }
        exact_memory_free(&split_memory);
        exact_memory_free(&one_memory);
    }
    seg_set_parallel_parts(0);
    seg_set_parallel_threshold(int64_t{1} << 18);
    EXPECT_GT(changed, 60);  // later requests did cut differently
}
