// Process drivers: the free-basin fix-up and the rendering over graphs drawn
// by hand, then small striped images through full and half processes with
// their log lines, repeated requests and out-of-memory at every allocation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/seg_alloc.h"
#include "engine/seg_context.h"
#include "reference/maxflow.h"
#include "reference/process.h"
#include "hand_graph.h"
#include "stdout_capture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define HAVE_LEAK_CHECK 1
#endif

namespace {

using Bytes = std::vector<uint8_t>;

using fixtures::HandGraph;
using fixtures::StdoutCapture;

// Capacity 1 on every terminal arc: the fix-up and the rendering read only the
// arc lists and the trees.
std::vector<std::vector<float>> unit_terminals(int basins, int classes)
{
    return std::vector<std::vector<float>>(basins, std::vector<float>(classes, 1.0f));
}

// The fix-up chain. Basins b0..b5, terminals T1, T2:
//
//   b0 --- b1 --- b2 --- b3 --- b5        b4 (no neighbours)
//
// After the cut only b2 is attached (to T2). In index order: b0's first arc
// leads to b1, still free: b0 stays free. b1's leads to b0: free. b3's leads
// to b2: T2. b4's first arc is its arc to T1. b5's leads to b3, settled just
// before: T2. All five were found free.
TEST(FreeBasins, SettleInIndexOrderThroughFirstArc)
{
    HandGraph h(6, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 5, 1}}, unit_terminals(6, 2));
    h.b(2)->tree = h.T(2);
    h.b(2)->parent = h.T(2);

    EXPECT_EQ(seg_fix_free_basins(&h.g), 5);

    GraphNode* expected[] = {nullptr, nullptr, h.T(2), h.T(2), h.T(1), h.T(2)};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(h.b(i)->tree, expected[i]) << "b" << i;
    EXPECT_EQ(h.T(1)->tree, h.T(1));  // terminals are not visited

    // Nothing left to settle: a second pass finds only the two stuck basins.
    EXPECT_EQ(seg_fix_free_basins(&h.g), 2);
}

TEST(FreeBasins, NoneFreeCountsZero)
{
    HandGraph h(2, {{0, 1, 1}}, unit_terminals(2, 2));
    h.b(0)->tree = h.T(2);
    h.b(1)->tree = h.T(1);
    EXPECT_EQ(seg_fix_free_basins(&h.g), 0);
    EXPECT_EQ(h.b(0)->tree, h.T(2));
    EXPECT_EQ(h.b(1)->tree, h.T(1));
}

// Four basins over a 4x3 label map; three classes.
//
//   labels        trees                    result
//   1 1 2 2       b0 T1  (Background 100)   100 100 255 255
//   1 3 3 2       b1 T2  (Foreground 255)   100   1   1 255
//   4 4 3 2       b2 T3  (Other 1)            0   0   1 255
//                 b3 free
TEST(Render, EveryPixelTakesItsBasinsClassValue)
{
    HandGraph h(4, {}, unit_terminals(4, 3));
    h.b(0)->tree = h.T(1);
    h.b(1)->tree = h.T(2);
    h.b(2)->tree = h.T(3);
    std::vector<int32_t> labels = {1, 1, 2, 2, 1, 3, 3, 2, 4, 4, 3, 2};
    const uint8_t classes[] = {100, 255, 1};
    SegContext ctx{};
    ctx.width = 4;
    ctx.height = 3;
    ctx.pixel_count = 12;
    ctx.labels = labels.data();
    ctx.class_values = classes;
    ctx.class_count = 3;
    ctx.graph = h.g;

    Bytes result(12 * 3, 77);
    seg_render_result(&ctx, result.data());

    const uint8_t expected[] = {100, 100, 255, 255, 100, 1, 1, 255, 0, 0, 1, 255};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(result[3 * i], expected[i]) << "pixel " << i;
        EXPECT_EQ(result[3 * i + 1], expected[i]) << "pixel " << i;
        EXPECT_EQ(result[3 * i + 2], expected[i]) << "pixel " << i;
    }
    ctx.labels = nullptr;
    ctx.graph = RegionGraph{};
}


// Text up to the end of `mark` in `text` (the whole text when absent).
std::string through(const std::string& text, const std::string& mark)
{
    size_t at = text.find(mark);
    return at == std::string::npos ? text : text.substr(0, at + mark.size());
}

// ---------------------------------------------------------------------------
// Striped test images: vertical stripes of flat grey, kStripe columns each,
// 6 rows. Each stripe is one basin, numbered from the left. The seed map puts the
// given seed value in the top-left pixel of each stripe (0 = none).

const int32_t kStripe = 4;

struct Session {
    Session(const std::vector<uint8_t>& greys, int sigma)
        : width(kStripe * static_cast<int32_t>(greys.size())), height(6)
    {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    image.push_back(greys[x / kStripe]);
        ctx.image = image.data();
        ctx.channels = 3;
        ctx.width = width;
        ctx.height = height;
        ctx.pixel_count = width * height;
        ctx.lambda = 0.0f;
        ctx.sigma = sigma;
        ctx.bins_r = ctx.bins_g = ctx.bins_b = 4;
        result.assign(static_cast<size_t>(ctx.pixel_count) * 3, 77);
    }
    ~Session() { seg_release(&ctx); }

    // Seeds at the top-left pixel of each stripe; classes in the fixed order
    // Background, Foreground, Other, leaving out those absent.
    void seed(const std::vector<uint8_t>& per_stripe)
    {
        seeds.assign(static_cast<size_t>(ctx.pixel_count), 0);
        for (size_t s = 0; s < per_stripe.size(); ++s)
            seeds[kStripe * s] = per_stripe[s];
        classes.clear();
        for (uint8_t v : {100, 255, 1})
            for (uint8_t s : per_stripe)
                if (s == v) {
                    classes.push_back(v);
                    break;
                }
        ctx.seed_map = seeds.data();
        ctx.class_values = classes.data();
        ctx.class_count = static_cast<int32_t>(classes.size());
    }

    // Runs `process` (seg_full_process or seg_half_process) with standard
    // output captured; returns its status, and what it printed in `*printed`.
    int32_t run(int32_t (*process)(SegContext*, uint8_t*), std::string* printed = nullptr)
    {
        StdoutCapture out;
        const int32_t status = process(&ctx, result.data());
        const std::string text = out.finish();
        if (printed)
            *printed = text;
        return status;
    }

    // Rendered value of each stripe, after checking that every pixel of the
    // stripe carries it in all three bytes.
    std::vector<int> stripes() const
    {
        std::vector<int> out;
        for (int32_t s = 0; s < width / kStripe; ++s) {
            const uint8_t v = result[3 * (kStripe * s)];
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = kStripe * s; x < kStripe * (s + 1); ++x)
                    for (int c = 0; c < 3; ++c)
                        EXPECT_EQ(result[3 * (y * width + x) + c], v) << "x " << x << " y " << y;
            out.push_back(v);
        }
        return out;
    }

    int32_t width, height;
    Bytes image, seeds, classes, result;
    SegContext ctx{};
};

// Three stripes, grey 100 | 110 | 140, sigma 15, lambda 0. Background seeds
// the left stripe, Foreground the right one. The middle stripe is much closer
// to the left: boundary weights exp(-300/450) = 0.513417 and
// exp(-2700/450) = 0.002479. The cut takes the weak arc: flow 0.002479.
//
// Then a Foreground stroke in the middle stripe, as a half process: the
// middle basin is tied to Foreground; what is left of the strong arc
// (0.513417 - 0.002479) is cut.
TEST(Process, FullThenHalfProcessOnThreeStripes)
{
    Session s({100, 110, 140}, 15);
    s.seed({100, 0, 255});
    std::string log;
    ASSERT_EQ(s.run(seg_full_process, &log), 0);
    EXPECT_EQ(log,
              "\n===Full Process===\nWatershed .....OK  (3)\n"
              "MaxFlow MinCut .....OK (0.002479)\nnbNull : 0\n");
    ASSERT_EQ(s.ctx.basin_count, 3);
    EXPECT_EQ(s.stripes(), (std::vector<int>{100, 100, 255}));

    s.seed({100, 255, 255});
    s.result.assign(s.result.size(), 77);
    ASSERT_EQ(s.run(seg_half_process, &log), 0);
    EXPECT_EQ(log,
              "\n===Half Process===\nNbBasins : 3\n"
              "MaxFlow MinCut .....OK (0.510938)\nnbNull : 0\n");
    EXPECT_EQ(s.stripes(), (std::vector<int>{100, 255, 255}));
}

// A second full process reuses the basins: no watershed lines, same count,
// and the new seeds give a new graph (and the old one is not leaked).
TEST(Process, SecondFullProcessSkipsTheWatershed)
{
    Session s({100, 110, 140}, 15);
    s.seed({100, 0, 255});
    ASSERT_EQ(s.run(seg_full_process), 0);
    int32_t* labels = s.ctx.labels;
    s.seed({100, 1, 255});
    std::string log;
    ASSERT_EQ(s.run(seg_full_process, &log), 0);
    EXPECT_EQ(through(log, "....."), "\n===Full Process===\nMaxFlow MinCut .....");
    EXPECT_EQ(s.ctx.basin_count, 3);
    EXPECT_EQ(s.ctx.labels, labels);
    EXPECT_EQ(s.ctx.graph.terminal_count, 3);
    EXPECT_EQ(s.stripes(), (std::vector<int>{100, 1, 255}));
}

// The progress lines without a line end are flushed as soon as printed.
TEST(Process, ProgressLinesAreFlushed)
{
    Session s({100, 110, 140}, 15);
    s.seed({100, 0, 255});
    {
        // The label map is the first allocation: only the watershed line is out.
        StdoutCapture out;
        seg_alloc_fail_at(0);
        EXPECT_EQ(seg_full_process(&s.ctx, s.result.data()), -1);
        seg_alloc_fail_at(-1);
        EXPECT_EQ(out.flushed(), "\n===Full Process===\nWatershed .....");
        EXPECT_EQ(out.finish(), "\n===Full Process===\nWatershed .....");
    }
    {
        StdoutCapture out;
        ASSERT_EQ(seg_full_process(&s.ctx, s.result.data()), 0);
        const std::string early = out.flushed();
        const std::string all = out.finish();
        EXPECT_EQ(all.compare(0, early.size(), early), 0);
        EXPECT_GE(early.size(), through(all, "MaxFlow MinCut .....").size()) << early;
    }
}

// Sigma 0 with distinct greys: every boundary weight is 0, and lambda 0 makes
// every data term 0, so only the seeded stripes are reached by the cut.
// Four stripes, Background in the third, Foreground in the fourth. Fix-up:
// b0's first arc leads to b1, still free, and b1's back to b0: both stay
// unattached and render 0.
TEST(Process, FreeBasinChainRendersZero)
{
    Session s({20, 90, 160, 230}, 0);
    s.seed({0, 0, 100, 255});
    std::string log;
    ASSERT_EQ(s.run(seg_full_process, &log), 0);
    ASSERT_EQ(s.ctx.basin_count, 4);
    EXPECT_EQ(s.stripes(), (std::vector<int>{0, 0, 100, 255}));
    EXPECT_EQ(log.substr(log.find("MaxFlow")),
              "MaxFlow MinCut .....OK (0.000000)\nnbNull : 2\n");

    // Background in the first stripe instead: b1's first arc leads to b0,
    // which the cut attached, so b1 joins Background; b2 follows b1.
    s.seed({100, 0, 0, 255});
    ASSERT_EQ(s.run(seg_full_process, &log), 0);
    EXPECT_EQ(s.stripes(), (std::vector<int>{100, 100, 100, 255}));
    EXPECT_EQ(log.substr(log.find("nbNull")), "nbNull : 2\n");
}

// Many requests in a row on one context, full and half, leak nothing: the
// graph of each full process replaces the earlier one.
TEST(Process, RepeatedRequestsLeakNothing)
{
    {
        Session s({100, 110, 140}, 15);
        StdoutCapture out;
        for (int i = 0; i < 6; ++i) {
            s.seed(i % 2 ? std::vector<uint8_t>{100, 255, 255} : std::vector<uint8_t>{100, 0, 255});
            if (i % 3 == 2)
                ASSERT_EQ(seg_half_process(&s.ctx, s.result.data()), 0);
            else
                ASSERT_EQ(seg_full_process(&s.ctx, s.result.data()), 0);
        }
        const std::string log = out.finish();
        size_t floods = 0;
        for (size_t at = log.find("Watershed"); at != std::string::npos;
             at = log.find("Watershed", at + 1))
            ++floods;
        EXPECT_EQ(floods, 1u);
    }
#ifdef HAVE_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

// Every allocation of a first full process fails in turn. A failure in the
// watershed stage (label map included) returns -1 with no basins, no label
// map, no basin image and nothing written; a failure in the graph build
// returns -1 with the basins kept and no graph; a failure of a solver list
// cell is reported and the process goes on; the solver's one other buffer
// only speeds it up, and without it the result is the same. Either way a
// later full process on the same context gives the normal result, and
// nothing leaks.
TEST(Process, OutOfMemoryAtEveryAllocation)
{
    long calls = 0;
    std::string normal;
    {
        Session s({100, 110, 140}, 15);
        s.seed({100, 0, 255});
        StdoutCapture out;
        const long before = seg_alloc_calls();
        ASSERT_EQ(seg_full_process(&s.ctx, s.result.data()), 0);
        calls = seg_alloc_calls() - before;
        normal = out.finish();
    }
    ASSERT_GT(calls, 10);

    int flood_failures = 0, build_failures = 0, cell_failures = 0, silent = 0;
    for (long k = 0; k < calls; ++k) {
        SCOPED_TRACE(testing::Message() << "allocation " << k);
        Session s({100, 110, 140}, 15);
        s.seed({100, 0, 255});
        std::string log;
        int32_t status;
        {
            StdoutCapture out;
            seg_alloc_fail_at(k);
            status = seg_full_process(&s.ctx, s.result.data());
            seg_alloc_fail_at(-1);
            log = out.finish();
        }
        if (status == -1 && log == "\n===Full Process===\nWatershed .....") {
            ++flood_failures;
            EXPECT_EQ(s.ctx.basin_count, 0);
            EXPECT_EQ(s.ctx.labels, nullptr);
            EXPECT_EQ(s.ctx.basin_image, nullptr);
            EXPECT_EQ(s.ctx.graph.nodes, nullptr);
            EXPECT_EQ(s.result, Bytes(s.result.size(), 77));
        } else if (status == -1) {
            ++build_failures;
            EXPECT_EQ(log, "\n===Full Process===\nWatershed .....OK  (3)\n");
            EXPECT_EQ(s.ctx.basin_count, 3);
            EXPECT_EQ(s.ctx.graph.nodes, nullptr);
            EXPECT_EQ(s.ctx.graph.arcs, nullptr);
            EXPECT_EQ(s.result, Bytes(s.result.size(), 77));
        } else if (log.find("\nIssue when allocation new link in list FIFO\n") !=
                   std::string::npos) {
            ++cell_failures;
            EXPECT_EQ(status, 0);
        } else {
            // One of the solver's five arrays: it runs on its linked queues instead.
            ++silent;
            EXPECT_EQ(status, 0);
            EXPECT_EQ(log, normal);
            EXPECT_EQ(s.stripes(), (std::vector<int>{100, 100, 255}));
        }

        ASSERT_EQ(s.run(seg_full_process), 0);
        EXPECT_EQ(s.ctx.basin_count, 3);
        EXPECT_EQ(s.stripes(), (std::vector<int>{100, 100, 255}));
    }
    EXPECT_GT(flood_failures, 0);
    EXPECT_GT(build_failures, 0);
    // The solver's queue cells are allocated only when its arrays could not be.
    EXPECT_EQ(cell_failures, 0);
    EXPECT_EQ(silent, 5);
#ifdef HAVE_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

// Out of memory in the graph build of a later request over kept basins: the
// earlier graph is released, the basins stay, and the next request works.
TEST(Process, BuildFailureOverKeptBasins)
{
    Session s({100, 110, 140}, 15);
    s.seed({100, 0, 255});
    ASSERT_EQ(s.run(seg_full_process), 0);
    s.result.assign(s.result.size(), 77);
    std::string log;
    {
        StdoutCapture out;
        seg_alloc_fail_at(0);
        EXPECT_EQ(seg_full_process(&s.ctx, s.result.data()), -1);
        seg_alloc_fail_at(-1);
        log = out.finish();
    }
    EXPECT_EQ(log, "\n===Full Process===\n");
    EXPECT_EQ(s.ctx.graph.nodes, nullptr);
    EXPECT_EQ(s.ctx.basin_count, 3);
    EXPECT_EQ(s.result, Bytes(s.result.size(), 77));
    ASSERT_EQ(s.run(seg_full_process), 0);
    EXPECT_EQ(s.stripes(), (std::vector<int>{100, 100, 255}));
}

}  // namespace
