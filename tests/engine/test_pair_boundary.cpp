// Pixel-pair boundary sums: beta and every pair arc's sum against a direct
// per-pixel computation on small literal images (each pixel visiting all
// eight neighbours, each pair counted from both ends and halved), and the
// same sums from a second run over the same graph; and, bit for bit, the
// sums of one row-major pass with an exp() per pixel pair, at every split of
// the work over parts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "engine/colour/colour_model.h"
#include "engine/colour/pair_boundary.h"
#include "engine/seed_classes.h"
#include "engine/colour/likelihood_state.h"
#include "engine/parallel.h"
#include "engine/session/session_state.h"
#include "hand_graph.h"
#include "stdout_capture.h"
#include "bench/session_calls.h"

namespace {

// The likelihood model's state in a session (null before it first acted).
const SegLikelihoodState* likelihood_state(const SegSession& session)
{
    return static_cast<const SegLikelihoodState*>(session.colour.state[SEG_COLOUR_LIKELIHOOD]);
}

constexpr uint8_t kBackground = SEG_SEED_BACKGROUND;
constexpr uint8_t kForeground = SEG_SEED_FOREGROUND;

struct PairCase {
    const char* what;
    int w, h;
    std::vector<uint8_t> grey;   // pixel colour (v, 255 - v, v / 2)
};

std::vector<uint8_t> colour_of(const PairCase& c)
{
    std::vector<uint8_t> rgb(c.grey.size() * 3);
    for (size_t p = 0; p < c.grey.size(); ++p) {
        rgb[3 * p] = c.grey[p];
        rgb[3 * p + 1] = static_cast<uint8_t>(255 - c.grey[p]);
        rgb[3 * p + 2] = static_cast<uint8_t>(c.grey[p] / 2);
    }
    return rgb;
}

double squared(const uint8_t* a, const uint8_t* b)
{
    double s = 0.0;
    for (int c = 0; c < 3; ++c)
        s += (double(a[c]) - b[c]) * (double(a[c]) - b[c]);
    return s;
}

// beta from every ordered neighbour pair (each pair twice, which leaves the mean as it is).
double direct_beta(const std::vector<uint8_t>& rgb, int w, int h)
{
    double total = 0.0;
    int64_t pairs = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int qx = x + dx, qy = y + dy;
                    if ((dx == 0 && dy == 0) || qx < 0 || qy < 0 || qx >= w || qy >= h)
                        continue;
                    total += squared(&rgb[3 * (y * w + x)], &rgb[3 * (qy * w + qx)]);
                    ++pairs;
                }
    return total > 0.0 ? 1.0 / (2.0 * total / double(pairs)) : 0.0;
}

// Index among the pair arcs of the arc joining basins a and b (0-based), by a
// scan of every arc; -1 when they are not joined.
int64_t pair_index(const RegionGraph& g, int32_t a, int32_t b)
{
    int64_t pair = 0;
    for (int32_t i = 0; i < g.arc_count; ++i) {
        const GraphArc& arc = g.arcs[i];
        if (arc.node_b >= g.first_terminal)
            continue;
        if ((arc.node_a == a && arc.node_b == b) ||
            (arc.node_a == b && arc.node_b == a))
            return pair;
        ++pair;
    }
    return -1;
}

const std::vector<PairCase>& cases()
{
    static const std::vector<PairCase> list = {
        {"two flat halves", 4, 3, {10, 10, 200, 200, 10, 10, 200, 200, 10, 10, 200, 200}},
        {"checks and a ramp", 5, 4, {0,   0,   90,  90,  250, 0,   40,  90,  90,  250,
                                     180, 180, 180, 20,  20,  180, 100, 180, 20,  20}},
        {"one row", 6, 1, {0, 60, 60, 120, 120, 240}},
        {"flat image", 3, 3, {77, 77, 77, 77, 77, 77, 77, 77, 77}},
    };
    return list;
}

TEST(PairBoundary, BetaIsTheDirectMeanOverNeighbourPairs)
{
    for (const PairCase& c : cases()) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> rgb = colour_of(c);
        EXPECT_DOUBLE_EQ(seg_pair_beta(rgb.data(), c.w, c.h), direct_beta(rgb, c.w, c.h));
    }
}

TEST(PairBoundary, SumsAreTheDirectPerPixelComputationAndRepeat)
{
    for (const PairCase& c : cases()) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> rgb = colour_of(c);
        SegSession s{};
        seg_session_init(&s);
        session_set_colour_model(&s, SEG_COLOUR_LIKELIHOOD, 0);
        seg_session_set_image(&s, rgb.data(), c.w, c.h);
        std::vector<uint8_t> seeds(static_cast<size_t>(c.w) * c.h, 0);
        seeds[0] = kBackground;
        seeds.back() = kForeground;
        SegRequestKind kind = SEG_REQUEST_SKIPPED;
        {
            fixtures::StdoutCapture capture;
            ASSERT_EQ(session_request(&s, seeds.data(), 10, 15, &kind), 0);
            capture.finish();
        }
        const SegContext& ctx = s.context;
        const RegionGraph& g = ctx.graph;
        const int64_t count = seg_pair_arc_count(&g);
        int64_t counted = 0;
        for (int32_t i = 0; i < g.arc_count; ++i)
            counted += g.arcs[i].node_b < g.first_terminal;
        ASSERT_EQ(count, counted);

        // Direct: every pixel against each of its eight neighbours in
        // another basin, halved since each pair is met from both ends.
        const double beta = direct_beta(rgb, c.w, c.h);
        std::vector<double> direct(static_cast<size_t>(count), 0.0);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int qx = x + dx, qy = y + dy;
                        if ((dx == 0 && dy == 0) || qx < 0 || qy < 0 || qx >= c.w || qy >= c.h)
                            continue;
                        const int32_t a = ctx.labels[y * c.w + x] - 1;
                        const int32_t b = ctx.labels[qy * c.w + qx] - 1;
                        if (a == b)
                            continue;
                        const int64_t at = pair_index(g, a, b);
                        ASSERT_GE(at, 0);
                        const double dist = dx != 0 && dy != 0 ? std::sqrt(2.0) : 1.0;
                        direct[static_cast<size_t>(at)] +=
                            0.5 * std::exp(-beta * squared(&rgb[3 * (y * c.w + x)],
                                                           &rgb[3 * (qy * c.w + qx)])) / dist;
                    }
        std::vector<float> sums(static_cast<size_t>(count) + 1, -1.0f);
        ASSERT_EQ(seg_pair_boundary(rgb.data(), ctx.labels, c.w, c.h, &g, sums.data()), 0);
        for (int64_t i = 0; i < count; ++i) {
            EXPECT_GT(sums[static_cast<size_t>(i)], 0.0f) << "pair " << i;
            EXPECT_NEAR(sums[static_cast<size_t>(i)], direct[static_cast<size_t>(i)], 1e-5)
                << "pair " << i;
        }
        EXPECT_EQ(sums[static_cast<size_t>(count)], -1.0f);   // nothing written past the pairs
        // The session's copy is the same, bit for bit, and so is a second run.
        std::vector<float> again(static_cast<size_t>(count) + 1);
        ASSERT_EQ(seg_pair_boundary(rgb.data(), ctx.labels, c.w, c.h, &g, again.data()), 0);
        ASSERT_NE(likelihood_state(s), nullptr);
        ASSERT_NE(likelihood_state(s)->pair_sums, nullptr);
        for (int64_t i = 0; i < count; ++i) {
            EXPECT_EQ(again[static_cast<size_t>(i)], sums[static_cast<size_t>(i)]);
            EXPECT_EQ(likelihood_state(s)->pair_sums[i], sums[static_cast<size_t>(i)]);
        }
        seg_session_release(&s);
    }
}

// Blocks of bw x bh pixels as basins over a random image, every pair of
// touching blocks joined but every seventh, the colour difference of black
// and white met across a block edge.
struct BlockScene {
    int w, h, bw, bh;
    std::vector<uint8_t> rgb;
    std::vector<int32_t> labels;
    std::vector<fixtures::Edge> edges;
    int basins;
};

BlockScene block_scene(int w, int h, int bw, int bh, uint32_t seed)
{
    BlockScene s{w, h, bw, bh, {}, {}, {}, 0};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    s.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (uint8_t& v : s.rgb)
        v = static_cast<uint8_t>(byte(rng));
    // Black and white side by side across the first block edge.
    const int black = w > bw ? bw - 1 : (bh - 1) * w, white = w > bw ? bw : bh * w;
    for (int c = 0; c < 3; ++c) {
        s.rgb[3 * black + c] = 0;
        s.rgb[3 * white + c] = 255;
    }
    const int across = (w + bw - 1) / bw, down = (h + bh - 1) / bh;
    s.basins = across * down;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.labels.push_back((y / bh) * across + x / bw + 1);
    int count = 0;
    for (int a = 0; a < s.basins; ++a) {
        const int ax = a % across, ay = a / across;
        for (int b = a + 1; b < s.basins; ++b) {
            const int bx = b % across, by = b / across;
            if (std::abs(ax - bx) <= 1 && std::abs(ay - by) <= 1 && ++count % 7 != 0)
                s.edges.push_back(fixtures::Edge{a, b, 1.0f});
        }
    }
    return s;
}

// The sums as one row-major pass computes them: each pixel pair's exp() in
// turn, added in double precision in visiting order.
std::vector<float> row_major_sums(const BlockScene& s, const RegionGraph& g)
{
    std::map<std::pair<int32_t, int32_t>, size_t> slot;
    size_t pair = 0;
    for (int32_t i = 0; i < g.arc_count; ++i) {
        if (g.arcs[i].node_b < g.first_terminal)
            slot[{g.arcs[i].node_a, g.arcs[i].node_b}] = pair++;
    }
    double total = 0.0;
    int64_t pairs = 0;
    const int dx[4] = {1, -1, 0, 1}, dy[4] = {0, 1, 1, 1};
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            for (int d = 0; d < 4; ++d) {
                const int qx = x + dx[d], qy = y + dy[d];
                if (qx < 0 || qx >= s.w || qy >= s.h)
                    continue;
                total += squared(&s.rgb[3 * (y * s.w + x)], &s.rgb[3 * (qy * s.w + qx)]);
                ++pairs;
            }
    const double beta = 1.0 / (2.0 * (total / static_cast<double>(pairs)));
    EXPECT_EQ(seg_pair_beta(s.rgb.data(), s.w, s.h), beta) << "beta, bit for bit";
    std::vector<double> sums(pair, 0.0);
    const double diagonal = 1.0 / std::sqrt(2.0);
    double largest = 0.0;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            for (int d = 0; d < 4; ++d) {
                const int qx = x + dx[d], qy = y + dy[d];
                if (qx < 0 || qx >= s.w || qy >= s.h)
                    continue;
                const int32_t a = s.labels[y * s.w + x] - 1, b = s.labels[qy * s.w + qx] - 1;
                const auto found = slot.find({std::min(a, b), std::max(a, b)});
                if (a == b || found == slot.end())
                    continue;
                const double sq = squared(&s.rgb[3 * (y * s.w + x)], &s.rgb[3 * (qy * s.w + qx)]);
                largest = std::max(largest, sq);
                const double term = std::exp(-beta * sq);
                sums[found->second] += dx[d] != 0 && dy[d] != 0 ? term * diagonal : term;
            }
    EXPECT_EQ(largest, 3.0 * 255 * 255) << "the scene lacks the largest difference";
    return std::vector<float>(sums.begin(), sums.end());
}

TEST(PairBoundary, SumsEqualARowMajorPassWithAnExpPerPairBitForBit)
{
    struct Shape {
        int w, h, bw, bh;
    };
    // Small (one band) and large enough for several bands per part count.
    for (const Shape& shape : {Shape{61, 47, 5, 4}, Shape{1, 9, 1, 2}, Shape{9, 1, 2, 1},
                               Shape{400, 340, 7, 5}}) {
        SCOPED_TRACE(testing::Message() << shape.w << " x " << shape.h);
        const BlockScene scene = block_scene(shape.w, shape.h, shape.bw, shape.bh, 11);
        fixtures::HandGraph hand(scene.basins, scene.edges,
                                 std::vector<std::vector<float>>(scene.basins, {0.0f, 0.0f}));
        const std::vector<float> expected = row_major_sums(scene, hand.g);
        ASSERT_EQ(static_cast<int64_t>(expected.size()), seg_pair_arc_count(&hand.g));
        seg_set_parallel_threshold(1);
        for (int32_t parts : {1, 2, 3, 5, 8}) {
            seg_set_parallel_parts(parts);
            std::vector<float> sums(expected.size() + 1, -1.0f);
            ASSERT_EQ(seg_pair_boundary(scene.rgb.data(), scene.labels.data(), scene.w, scene.h,
                                        &hand.g, sums.data()),
                      0);
            int differing = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                differing += std::memcmp(&sums[i], &expected[i], sizeof(float)) != 0;
            EXPECT_EQ(differing, 0) << parts << " parts";
            EXPECT_EQ(sums.back(), -1.0f);
        }
        seg_set_parallel_parts(0);
        seg_set_parallel_threshold(1 << 18);
    }
}

}  // namespace
