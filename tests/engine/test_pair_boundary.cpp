// Pixel-pair boundary sums: beta and every pair arc's sum against a direct
// per-pixel computation on small literal images (each pixel visiting all
// eight neighbours, each pair counted from both ends and halved), and the
// same sums from a second run over the same graph.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/colour/colour_model.h"
#include "engine/colour/pair_boundary.h"
#include "engine/seed_classes.h"
#include "engine/colour/likelihood_state.h"
#include "engine/session/session_state.h"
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
        if (arc.node_b->index >= g.first_terminal)
            continue;
        if ((arc.node_a->index == a && arc.node_b->index == b) ||
            (arc.node_a->index == b && arc.node_b->index == a))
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
            counted += g.arcs[i].node_b->index < g.first_terminal;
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

}  // namespace
