// Session layer: the request rule (full, half or nothing), the two mends of
// the half-process choice, and the fast paths compared with the literal
// drivers (seg_full_process / seg_half_process on a plain SegContext) over
// random images and random request sequences: log lines, labels, basin
// colours, result and the whole graph state after every request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graph/basin_index.h"
#include "engine/watershed/basin_split.h"
#include "engine/parallel.h"
#include "engine/seed_classes.h"
#include "engine/seg_alloc.h"
#include "engine/session/session_state.h"
#include "engine/session/session_survey.h"
#include "reference/process.h"
#include "reference/watershed.h"
#include "image_fixtures.h"
#include "stdout_capture.h"
#include "bench/session_calls.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define HAVE_LEAK_CHECK 1
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using fixtures::StdoutCapture;

constexpr uint8_t kBg = SEG_SEED_BACKGROUND;
constexpr uint8_t kFg = SEG_SEED_FOREGROUND;
constexpr uint8_t kOther = SEG_SEED_OTHER;

using fixtures::Rng;

// ---------------------------------------------------------------------------
// Images

// Photo-like: a colour ramp, a few flat discs and noise, so that basins come
// in many sizes and colours.
Bytes photo_like(int w, int h, Rng& rng)
{
    Bytes rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(30 + 180 * x / w);
            p[1] = static_cast<uint8_t>(50 + 150 * y / h);
            p[2] = static_cast<uint8_t>(200 - 120 * (x + y) / (w + h));
        }
    const int discs = 2 + rng.below(8);
    for (int d = 0; d < discs; ++d) {
        const int cx = rng.below(w), cy = rng.below(h), r = 2 + rng.below(w / 3 + 1);
        const uint8_t c[3] = {static_cast<uint8_t>(rng.below(256)),
                              static_cast<uint8_t>(rng.below(256)),
                              static_cast<uint8_t>(rng.below(256))};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    std::memcpy(&rgb[(static_cast<size_t>(y) * w + x) * 3], c, 3);
    }
    const int amplitude = rng.below(40);
    for (uint8_t& v : rgb) {
        const int n = v + (amplitude ? rng.below(2 * amplitude + 1) - amplitude : 0);
        v = static_cast<uint8_t>(std::clamp(n, 0, 255));
    }
    return rgb;
}

// Flat background with 5 x 5 dots about ten pixels apart: one basin touching
// many others, the case that made the build's linear neighbour search quadratic.
Bytes dot_grid(int w, int h, Rng& rng)
{
    Bytes rgb(static_cast<size_t>(w) * h * 3, 40);
    const int step = 9 + rng.below(3);
    for (int y = 1; y + 5 < h; y += step)
        for (int x = 1; x + 5 < w; x += step) {
            const uint8_t grey = static_cast<uint8_t>(120 + rng.below(120));
            for (int dy = 0; dy < 5; ++dy)
                std::memset(&rgb[(static_cast<size_t>(y + dy) * w + x) * 3], grey, 15);
        }
    return rgb;
}

// ---------------------------------------------------------------------------
// Seed maps

void paint_disc(Bytes& map, int w, int h, int cx, int cy, int r, uint8_t value)
{
    for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y)
        for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                map[static_cast<size_t>(y) * w + x] = value;
}

uint8_t random_class(Rng& rng)
{
    return SEG_SEED_VALUES[rng.below(SEG_CLASS_COUNT)];
}

// ---------------------------------------------------------------------------
// Reference: the literal drivers, with the request rule written out plainly.

bool is_seed(uint8_t v)
{
    return v == kBg || v == kFg || v == kOther;
}

struct Reference {
    SegContext ctx{};
    Bytes result;
    Bytes last_map;          // map of the last request that ran
    bool has_last = false;
    bool result_valid = false;
    bool seeds_changed = false;
    bool graph_valid = false;
    Bytes graph_classes;
    int graph_lambda = 0, graph_sigma = 0;

    // Keep-strokes option: before each request that runs, the basins are the
    // watershed's, split afresh for the request's seeds.
    bool keep = false;
    std::vector<int32_t> plain_labels;   // the watershed's basins, once known
    Bytes plain_colours;
    int32_t plain_count = 0;
    int32_t split_parts = 0;             // parts in the current labels
    Bytes relief;

    Reference(const Bytes& image, int w, int h)
    {
        ctx.image = image.data();
        ctx.channels = 3;
        ctx.width = w;
        ctx.height = h;
        ctx.pixel_count = w * h;
        result.assign(static_cast<size_t>(w) * h * 3, 0);
    }
    ~Reference() { seg_release(&ctx); }

    int32_t request(const Bytes& map, int lambda, int sigma, SegRequestKind* kind, std::string* log)
    {
        *kind = SEG_REQUEST_SKIPPED;
        log->clear();
        Bytes classes;
        for (uint8_t v : {kBg, kFg, kOther})
            if (std::find(map.begin(), map.end(), v) != map.end())
                classes.push_back(v);
        bool removed = false;
        for (size_t i = 0; has_last && i < map.size(); ++i)
            removed = removed || (is_seed(last_map[i]) && !is_seed(map[i]));
        if (result_valid && (!has_last || map != last_map))
            seeds_changed = true;
        if (classes.size() < 2)
            return 0;

        ctx.seed_map = map.data();
        ctx.class_values = classes.data();
        ctx.class_count = static_cast<int32_t>(classes.size());
        ctx.lambda = static_cast<float>(static_cast<double>(static_cast<float>(lambda * lambda)) / 10000.0);
        ctx.sigma = sigma;
        ctx.bins_r = ctx.bins_g = ctx.bins_b = 4;
        std::string watershed_log;
        if (keep || split_parts > 0)
            split_afresh(map, &watershed_log);
        const bool half = seeds_changed && lambda != 0 && graph_valid && classes == graph_classes &&
                          lambda == graph_lambda && sigma == graph_sigma && !removed;
        int32_t status;
        Bytes out(result.size());
        {
            StdoutCapture capture;
            status = half ? seg_half_process(&ctx, out.data()) : seg_full_process(&ctx, out.data());
            *log = capture.finish();
        }
        if (!watershed_log.empty()) {
            const std::string header = "\n===Full Process===\n";
            *log = header + watershed_log + log->substr(header.size());
        }
        *kind = half ? SEG_REQUEST_HALF : SEG_REQUEST_FULL;
        if (half) {
            seeds_changed = false;
        } else {
            graph_valid = status == 0;
            graph_classes = classes;
            graph_lambda = lambda;
            graph_sigma = sigma;
        }
        if (status != 0)
            return status;
        result = out;
        result_valid = true;
        last_map = map;
        has_last = true;
        return 0;
    }

    // Watershed when there are no basins (its lines go to *watershed_log),
    // then the split of the watershed's basins for `map` from scratch; new
    // basins drop the graph.
    void split_afresh(const Bytes& map, std::string* watershed_log)
    {
        const size_t pixels = static_cast<size_t>(ctx.pixel_count);
        if (ctx.basin_count == 0) {
            StdoutCapture capture;
            ASSERT_EQ(seg_ensure_basins(&ctx), 0);
            *watershed_log = capture.finish();
            plain_count = 0;
            split_parts = 0;
        }
        if (plain_count == 0) {
            plain_labels.assign(ctx.labels, ctx.labels + pixels);
            plain_colours.assign(ctx.basin_image, ctx.basin_image + pixels * 3);
            plain_count = ctx.basin_count;
        }
        std::vector<int32_t> labels = plain_labels;
        Bytes colours = plain_colours;
        SegContext fresh = ctx;
        fresh.labels = labels.data();
        fresh.basin_image = colours.data();
        fresh.basin_count = plain_count;
        fresh.seed_map = map.data();
        BasinSplit split{plain_count, 0, nullptr};
        Bytes conflict(static_cast<size_t>(plain_count));
        if (keep && seg_split_conflicts(&fresh, &split, conflict.data()) > 0) {
            if (relief.empty()) {
                relief.resize(pixels);
                ASSERT_EQ(seg_split_relief(&ctx, relief.data()), 0);
            }
            ASSERT_GE(seg_resplit_basins(&fresh, relief.data(), conflict.data(), &split), 0);
        }
        if (fresh.basin_count != ctx.basin_count ||
            std::memcmp(labels.data(), ctx.labels, pixels * 4) != 0) {
            std::memcpy(ctx.labels, labels.data(), pixels * 4);
            std::memcpy(ctx.basin_image, colours.data(), pixels * 3);
            ctx.basin_count = fresh.basin_count;
            graph_valid = false;
        }
        split_parts = split.part_count;
        seg_free_basin_split(&split);
    }
};

// The fast session under test, with its log captured.
struct Fast {
    SegSession s{};
    Fast(const Bytes& image, int w, int h)
    {
        seg_session_init(&s);
        seg_session_set_image(&s, image.data(), w, h);
    }
    ~Fast() { seg_session_release(&s); }

    int32_t request(const Bytes& map, int lambda, int sigma, SegRequestKind* kind, std::string* log)
    {
        StdoutCapture capture;
        const int32_t status = session_request(&s, map.data(), lambda, sigma, kind);
        *log = capture.finish();
        return status;
    }
};

// Index of a node pointer, -1 for null.
int64_t at(const RegionGraph& g, const GraphNode* node)
{
    return node ? node - g.nodes : -1;
}

// Everything of the two graphs: counts, flow, infinity, every node's solver
// state, seed class, colour and arc list, every arc's ends and capacity (bits).
void expect_same_graph(const RegionGraph& a, const RegionGraph& b)
{
    ASSERT_EQ(a.node_count, b.node_count);
    ASSERT_EQ(a.arc_count, b.arc_count);
    EXPECT_EQ(a.terminal_count, b.terminal_count);
    EXPECT_EQ(a.first_terminal, b.first_terminal);
    EXPECT_EQ(std::memcmp(&a.flow, &b.flow, 4), 0) << a.flow << " vs " << b.flow;
    EXPECT_EQ(std::memcmp(&a.infinity, &b.infinity, 4), 0) << a.infinity << " vs " << b.infinity;
    for (int32_t i = 0; i < a.node_count; ++i) {
        const GraphNode& x = a.nodes[i];
        const GraphNode& y = b.nodes[i];
        ASSERT_EQ(x.arc_count, y.arc_count) << "node " << i;
        EXPECT_EQ(at(a, x.tree), at(b, y.tree)) << "node " << i;
        EXPECT_EQ(at(a, x.parent), at(b, y.parent)) << "node " << i;
        EXPECT_EQ(x.seed_class, y.seed_class) << "node " << i;
        EXPECT_EQ(x.index, y.index);
        EXPECT_EQ(std::memcmp(x.colour, y.colour, 3), 0) << "node " << i;
        for (int32_t e = 0; e < x.arc_count; ++e) {
            ASSERT_EQ(x.arcs[e].arc, y.arcs[e].arc) << "node " << i << " arc " << e;
            ASSERT_EQ(x.arcs[e].node, y.arcs[e].node) << "node " << i << " arc " << e;
        }
    }
    for (int32_t e = 0; e < a.arc_count; ++e) {
        EXPECT_EQ(a.arcs[e].node_a, b.arcs[e].node_a) << "arc " << e;
        EXPECT_EQ(a.arcs[e].node_b, b.arcs[e].node_b) << "arc " << e;
        EXPECT_EQ(std::memcmp(&a.arcs[e].capacity, &b.arcs[e].capacity, 4), 0)
            << "arc " << e << ": " << a.arcs[e].capacity << " vs " << b.arcs[e].capacity;
    }
}

void expect_same_state(const Reference& ref, const Fast& fast)
{
    const SegContext& a = ref.ctx;
    const SegContext& b = fast.s.context;
    ASSERT_EQ(a.basin_count, b.basin_count);
    const size_t pixels = static_cast<size_t>(a.pixel_count);
    if (a.basin_count > 0) {
        EXPECT_EQ(std::memcmp(a.labels, b.labels, pixels * 4), 0) << "labels";
        // The session keeps basin colours in its index: compare its rows.
        const size_t row_bytes = 3 * static_cast<size_t>(a.width);
        Bytes row(row_bytes);
        bool same_colours = true;
        for (int32_t y = 0; y < a.height; ++y) {
            seg_session_basin_colour_row(&fast.s, y, row.data());
            same_colours = same_colours &&
                           std::memcmp(a.basin_image + y * row_bytes, row.data(), row_bytes) == 0;
        }
        EXPECT_TRUE(same_colours) << "basin image";
    }
    ASSERT_EQ(ref.result_valid, seg_session_result(&fast.s) != nullptr);
    if (ref.result_valid) {
        EXPECT_EQ(std::memcmp(ref.result.data(), seg_session_result(&fast.s), pixels * 3), 0)
            << "result";
    }
    if (a.graph.nodes && ref.graph_valid)
        expect_same_graph(a.graph, b.graph);
}

// One random session: strokes added, painted over and erased, class sets
// changing, lambda and sigma changing, repeats and maps of one class.
// Requests of each kind over all random sessions, so that the test can show
// it exercised every path.
int g_kinds[3];
int g_split_requests;   // requests with keep-strokes on that ran over split basins

// With `keep`, the keep-strokes option starts on and is toggled now and then,
// and every seeded pixel's result must be its class while it is on.
void run_random_session(uint64_t seed, bool keep = false)
{
    Rng rng{seed * 7919 + 17};
    const int w = 12 + rng.below(60);
    const int h = 10 + rng.below(50);
    const Bytes image = seed % 4 == 3 ? dot_grid(w, h, rng) : photo_like(w, h, rng);
    Reference ref(image, w, h);
    Fast fast(image, w, h);
    // The specified model chosen explicitly, with refinement passes that it
    // ignores, is the default model.
    if (seed % 2 == 1)
        session_set_colour_model(&fast.s, SEG_COLOUR_SPECIFIED, 1 + static_cast<int32_t>(seed % 5));
    ref.keep = keep;
    session_keep_strokes(&fast.s, keep);

    const int lambdas[] = {0, 1, 7, 20};
    const int sigmas[] = {0, 3, 15, 100};
    int lambda = lambdas[rng.below(4)];
    int sigma = sigmas[rng.below(4)];
    Bytes map(static_cast<size_t>(w) * h, 0);
    paint_disc(map, w, h, rng.below(w), rng.below(h), 1 + rng.below(4), kBg);
    paint_disc(map, w, h, rng.below(w), rng.below(h), 1 + rng.below(4), kFg);

    Bytes shown;  // the result before the request, 3 bytes a pixel
    SegLabelsId shown_for = 0;
    const int requests = 8 + rng.below(12);
    for (int r = 0; r < requests; ++r) {
        SCOPED_TRACE(testing::Message() << "session " << seed << " request " << r << " (" << w
                                        << "x" << h << ", lambda " << lambda << ", sigma "
                                        << sigma << ")");
        SegRequestKind ref_kind, fast_kind;
        std::string ref_log, fast_log;
        const int32_t ref_status = ref.request(map, lambda, sigma, &ref_kind, &ref_log);
        const int32_t fast_status = fast.request(map, lambda, sigma, &fast_kind, &fast_log);
        ASSERT_EQ(ref_status, fast_status);
        ASSERT_EQ(ref_kind, fast_kind);
        ASSERT_EQ(ref_log, fast_log);
        ++g_kinds[fast_kind];
        expect_same_state(ref, fast);
        if (fast_status == 0 && fast_kind != SEG_REQUEST_SKIPPED) {
            // What the request redrew: every pixel over new basins, else
            // exactly the box of the pixels whose value changed (a basin's
            // pixels all change or none does), empty when none did.
            const uint8_t* now = seg_session_result(&fast.s);
            int32_t got[4];
            seg_session_redrawn(&fast.s, got);
            int32_t want[4] = {0, 0, w - 1, h - 1};
            if (fast.s.labels_id == shown_for && !shown.empty()) {
                want[0] = want[1] = INT32_MAX;
                want[2] = want[3] = -1;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const size_t p = 3 * (static_cast<size_t>(y) * w + x);
                        if (now[p] == shown[p])
                            continue;
                        want[0] = std::min(want[0], x);
                        want[1] = std::min(want[1], y);
                        want[2] = std::max(want[2], x);
                        want[3] = std::max(want[3], y);
                    }
            }
            if (want[2] < want[0]) {
                EXPECT_TRUE(got[2] < got[0] || got[3] < got[1])
                    << got[0] << " " << got[1] << " " << got[2] << " " << got[3];
            } else {
                EXPECT_EQ(std::vector<int32_t>(got, got + 4), std::vector<int32_t>(want, want + 4));
            }
            shown.assign(now, now + 3 * static_cast<size_t>(w) * h);
            shown_for = fast.s.labels_id;
        }
        if (ref.keep && fast_kind != SEG_REQUEST_SKIPPED && fast_status == 0) {
            g_split_requests += fast.s.split.basins.part_count > 0;
            // Every seeded pixel lies in a basin tied to its class, and the
            // tie outweighs all of that basin's other arcs: the pixel takes
            // its class.
            const SegContext& c = fast.s.context;
            Bytes classes;
            for (uint8_t v : {kBg, kFg, kOther})
                if (std::find(map.begin(), map.end(), v) != map.end())
                    classes.push_back(v);
            for (size_t p = 0; p < map.size(); ++p) {
                if (!is_seed(map[p]))
                    continue;
                const GraphNode& node = c.graph.nodes[c.labels[p] - 1];
                ASSERT_GT(node.seed_class, 0) << "seeded pixel " << p;
                ASSERT_EQ(classes[node.seed_class - 1], map[p]) << "seeded pixel " << p;
                ASSERT_EQ(seg_session_result(&fast.s)[3 * p], map[p]) << "seeded pixel " << p;
            }
        }
        if (testing::Test::HasFatalFailure() || testing::Test::HasNonfatalFailure())
            return;

        // The next request.
        if (keep && rng.below(8) == 0) {
            ref.keep = !ref.keep;
            session_keep_strokes(&fast.s, ref.keep);
            continue;
        }
        switch (rng.below(10)) {
        case 0:
        case 1:
        case 2:   // a new stroke
            paint_disc(map, w, h, rng.below(w), rng.below(h), rng.below(5), random_class(rng));
            break;
        case 3: {  // paint over seeds of one class with another
            const uint8_t from = random_class(rng), to = random_class(rng);
            for (uint8_t& v : map)
                if (v == from && rng.below(3) != 0)
                    v = to;
            break;
        }
        case 4: {  // erase a rectangle
            const int x0 = rng.below(w), y0 = rng.below(h);
            for (int y = y0; y < std::min(h, y0 + 1 + rng.below(h)); ++y)
                for (int x = x0; x < std::min(w, x0 + 1 + rng.below(w)); ++x)
                    map[static_cast<size_t>(y) * w + x] = 0;
            break;
        }
        case 5:
            lambda = lambdas[rng.below(4)];
            break;
        case 6:
            sigma = sigmas[rng.below(4)];
            break;
        case 7: {  // a value of no class, or one class only
            if (rng.below(2)) {
                map[rng.below(w * h)] = static_cast<uint8_t>(2 + rng.below(90));
            } else {
                const uint8_t keep = random_class(rng);
                for (uint8_t& v : map)
                    if (v != keep)
                        v = 0;
            }
            break;
        }
        default:  // the same map again
            break;
        }
    }
}

TEST(SessionDifferential, RandomSessionsMatchTheReferenceDrivers)
{
    // The second half splits every pass over the cores, as large images do.
    for (uint64_t seed = 0; seed < 160; ++seed) {
        seg_set_parallel_threshold(seed < 80 ? int64_t{1} << 20 : 1);
        run_random_session(seed);
        if (HasFailure())
            break;
    }
    seg_set_parallel_threshold(int64_t{1} << 20);
    if (HasFailure())
        return;
    EXPECT_GT(g_kinds[SEG_REQUEST_SKIPPED], 50);
    EXPECT_GT(g_kinds[SEG_REQUEST_FULL], 500);
    EXPECT_GT(g_kinds[SEG_REQUEST_HALF], 200);
    std::printf("requests: %d skipped, %d full, %d half\n", g_kinds[0], g_kinds[1], g_kinds[2]);
}

// The same with the keep-strokes option: the session's split, kept and
// mended from request to request, against the literal drivers over the
// watershed's basins split afresh for every request.
TEST(SessionDifferential, KeepStrokesMatchesASplitFromScratch)
{
    const int kinds_before[3] = {g_kinds[0], g_kinds[1], g_kinds[2]};
    for (uint64_t seed = 0; seed < 120; ++seed) {
        seg_set_parallel_threshold(seed < 60 ? int64_t{1} << 20 : 1);
        run_random_session(seed + 5000, true);
        if (HasFailure())
            break;
    }
    seg_set_parallel_threshold(int64_t{1} << 20);
    if (HasFailure())
        return;
    EXPECT_GT(g_split_requests, 100);
    EXPECT_GT(g_kinds[SEG_REQUEST_HALF] - kinds_before[SEG_REQUEST_HALF], 50);
    std::printf("keep strokes: %d requests over split basins, %d full, %d half\n", g_split_requests,
                g_kinds[1] - kinds_before[1], g_kinds[2] - kinds_before[2]);
}

// ---------------------------------------------------------------------------
// The request rule, on one small image.

struct RuleCase {
    const char* what;
    int lambda;
    int sigma;
    std::vector<std::pair<int, uint8_t>> strokes;  // (disc centre column, value) added before
    bool clear_first;                              // start from an empty map
    SegRequestKind expected;
};

// Strokes are discs of radius 2 on row 10 of a 48 x 20 photo-like image.
TEST(SessionRule, FullHalfOrNothing)
{
    Rng rng{5};
    const int w = 48, h = 20;
    const Bytes image = photo_like(w, h, rng);
    const std::vector<RuleCase> steps = {
        {"one class: nothing runs", 20, 15, {{4, kBg}}, true, SEG_REQUEST_SKIPPED},
        {"two classes: first request", 20, 15, {{40, kFg}}, false, SEG_REQUEST_FULL},
        {"nothing new since the first full process", 20, 15, {}, false, SEG_REQUEST_FULL},
        {"a stroke added", 20, 15, {{10, kBg}}, false, SEG_REQUEST_HALF},
        {"nothing new since the half process", 20, 15, {}, false, SEG_REQUEST_FULL},
        {"a third class", 20, 15, {{24, kOther}}, false, SEG_REQUEST_FULL},
        {"no change, but seeds changed before the full process", 20, 15, {}, false,
         SEG_REQUEST_HALF},
        {"lambda changed", 10, 15, {{14, kBg}}, false, SEG_REQUEST_FULL},
        {"sigma changed", 10, 30, {{16, kBg}}, false, SEG_REQUEST_FULL},
        {"lambda 0 is always a full process", 0, 30, {{18, kBg}}, false, SEG_REQUEST_FULL},
    };
    Fast fast(image, w, h);
    EXPECT_EQ(seg_session_last_kind(&fast.s), SEG_REQUEST_SKIPPED);
    Bytes map(static_cast<size_t>(w) * h, 0);
    for (const RuleCase& c : steps) {
        SCOPED_TRACE(c.what);
        if (c.clear_first)
            map.assign(map.size(), 0);
        for (const auto& [x, value] : c.strokes)
            paint_disc(map, w, h, x, 10, 2, value);
        SegRequestKind kind;
        std::string log;
        ASSERT_EQ(fast.request(map, c.lambda, c.sigma, &kind, &log), 0);
        EXPECT_EQ(kind, c.expected);
        EXPECT_EQ(seg_session_last_kind(&fast.s), c.expected);
        // The kept graph is the last full process's: none before the first.
        const bool cut = c.expected != SEG_REQUEST_SKIPPED;
        EXPECT_EQ(session_graph_settings_are(&fast.s, c.lambda, c.sigma), cut);
        EXPECT_FALSE(session_graph_settings_are(&fast.s, c.lambda + 1, c.sigma));
        EXPECT_FALSE(session_graph_settings_are(&fast.s, c.lambda, c.sigma + 1));
        const char* header = c.expected == SEG_REQUEST_HALF   ? "\n===Half Process===\n"
                             : c.expected == SEG_REQUEST_FULL ? "\n===Full Process===\n"
                                                              : "";
        EXPECT_EQ(log.substr(0, std::strlen(header)), header);
        if (c.expected == SEG_REQUEST_SKIPPED) {
            EXPECT_EQ(log, "");
        }
    }
}

// A request's result when it runs as the first request on the image: what a
// user who started afresh with the same strokes would see.
Bytes fresh_result(const Bytes& image, int w, int h, const Bytes& map, int lambda, int sigma)
{
    Fast fresh(image, w, h);
    SegRequestKind kind;
    std::string log;
    EXPECT_EQ(fresh.request(map, lambda, sigma, &kind, &log), 0);
    EXPECT_EQ(kind, SEG_REQUEST_FULL);
    const uint8_t* result = seg_session_result(&fresh.s);
    return result ? Bytes(result, result + static_cast<size_t>(w) * h * 3) : Bytes();
}

// Regression: going from {Background, Foreground} to {Background, Other} by
// painting Other over every Foreground stroke kept the class count, and the
// half process then reused Foreground's terminal and colour model for Other.
// Likewise a map that drops seeds was handed to the half process, which only
// models added or changed seeds.
TEST(SessionRule, ClassSetChangeAndRemovedSeedsRunTheFullProcess)
{
    Rng rng{11};
    const int w = 60, h = 40;
    const Bytes image = photo_like(w, h, rng);
    Bytes map(static_cast<size_t>(w) * h, 0);
    paint_disc(map, w, h, 8, 8, 3, kBg);
    paint_disc(map, w, h, 50, 30, 3, kFg);
    paint_disc(map, w, h, 30, 20, 3, kBg);

    struct Change {
        const char* what;
        void (*apply)(Bytes&, int, int);
    };
    const Change changes[] = {
        {"Foreground painted over with Other",
         [](Bytes& m, int, int) {
             for (uint8_t& v : m)
                 if (v == kFg)
                     v = kOther;
         }},
        {"a Background stroke erased",
         [](Bytes& m, int w, int h) { paint_disc(m, w, h, 30, 20, 3, 0); }},
        {"part of a stroke erased, another added",
         [](Bytes& m, int w, int h) {
             paint_disc(m, w, h, 8, 8, 1, 0);
             paint_disc(m, w, h, 20, 35, 2, kFg);
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        Fast fast(image, w, h);
        SegRequestKind kind;
        std::string log;
        ASSERT_EQ(fast.request(map, 20, 15, &kind, &log), 0);
        Bytes next = map;
        c.apply(next, w, h);
        ASSERT_EQ(fast.request(next, 20, 15, &kind, &log), 0);
        EXPECT_EQ(kind, SEG_REQUEST_FULL);
        const Bytes expected = fresh_result(image, w, h, next, 20, 15);
        const uint8_t* result = seg_session_result(&fast.s);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(Bytes(result, result + expected.size()), expected);
    }
}

// Keep strokes on a 40 x 20 image whose dark left half and light right half
// are one basin each: a split that changes runs the full process (a planned
// half process included), one that stays the same lets the half process
// run, and turning the option off gives the watershed's basins back.
TEST(SessionKeepStrokes, SplitChangesRunTheFullProcess)
{
    const int w = 40, h = 20;
    Bytes image(static_cast<size_t>(w) * h * 3, 200);
    for (int y = 0; y < h; ++y)
        std::memset(&image[static_cast<size_t>(y) * w * 3], 40, 20 * 3);
    Fast fast(image, w, h);
    session_keep_strokes(&fast.s, true);
    Bytes map(static_cast<size_t>(w) * h, 0);
    SegRequestKind kind;
    std::string log;

    struct Step {
        const char* what;
        int x, y, r;
        uint8_t value;
        bool keep;
        SegRequestKind expected;
        int32_t basins;
    };
    const Step steps[] = {
        {"Background and Foreground in the left basin", 4, 10, 2, kBg, true, SEG_REQUEST_SKIPPED, 0},
        {"", 14, 10, 2, kFg, true, SEG_REQUEST_FULL, 3},
        {"a stroke in the right basin: same split", 30, 10, 2, kBg, true, SEG_REQUEST_HALF, 3},
        {"a Foreground stroke in the left basin: new split", 9, 4, 1, kFg, true, SEG_REQUEST_FULL, 3},
        {"the same map again (seeds changed since the last half process)", 0, 0, -1, 0, true,
         SEG_REQUEST_HALF, 3},
        {"option off: the watershed's basins", 0, 0, -1, 0, false, SEG_REQUEST_FULL, 2},
        {"option on again", 0, 0, -1, 0, true, SEG_REQUEST_FULL, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.r >= 0)
            paint_disc(map, w, h, step.x, step.y, step.r, step.value);
        session_keep_strokes(&fast.s, step.keep);
        ASSERT_EQ(fast.request(map, 10, 15, &kind, &log), 0);
        EXPECT_EQ(kind, step.expected);
        if (kind == SEG_REQUEST_SKIPPED)
            continue;
        EXPECT_EQ(seg_session_basin_count(&fast.s), step.basins);
        EXPECT_EQ(fast.s.split.basins.part_count, step.keep ? 1 : 0);
        for (size_t p = 0; step.keep && p < map.size(); ++p) {
            if (map[p]) {
                ASSERT_EQ(seg_session_result(&fast.s)[3 * p], map[p]) << "pixel " << p;
            }
        }
    }
    // Off: the labels are the watershed's (left half basin 1, right half 2).
    session_keep_strokes(&fast.s, false);
    ASSERT_EQ(fast.request(map, 10, 15, &kind, &log), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(fast.s.context.labels[y * w + x], x < 20 ? 1 : 2) << x << "," << y;
}

// ---------------------------------------------------------------------------
// The basin index against a plain scan: neighbour lists in discovery order
// with a plain linear search, over dot grids (one basin touching many) and
// photo-like images.

TEST(BasinIndex, NeighbourListsAndRunsMatchAPlainScan)
{
    size_t longest_of_all = 0;
    for (uint64_t seed = 0; seed < 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "image " << seed);
        // Half the images are indexed in 1 to 5 bands of rows, as large ones are.
        seg_set_parallel_threshold(seed < 20 ? int64_t{1} << 20 : 1);
        seg_set_parallel_parts(1 + static_cast<int32_t>(seed % 5));
        Rng rng{seed + 1000};
        const int w = 1 + rng.below(100), h = 1 + rng.below(70);
        const Bytes image = seed % 2 ? dot_grid(w, h, rng) : photo_like(w, h, rng);
        std::vector<int32_t> labels(static_cast<size_t>(w) * h);
        SegContext ctx = fixtures::context_over(image, w, h, 3, labels.data());
        ASSERT_GT(seg_watershed(&ctx), 0);

        std::vector<std::vector<int32_t>> lists(ctx.basin_count);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int32_t a = labels[y * w + x] - 1;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int ny = y + dy, nx = x + dx;
                        if ((dx == 0 && dy == 0) || ny < 0 || ny >= h || nx < 0 || nx >= w)
                            continue;
                        const int32_t b = labels[ny * w + nx] - 1;
                        auto& l = lists[a];
                        if (b != a && std::find(l.begin(), l.end(), b) == l.end())
                            l.push_back(b);
                    }
            }

        BasinIndex index{};
        ASSERT_EQ(seg_index_basins(&ctx, &index), 0);
        ASSERT_EQ(index.basin_count, ctx.basin_count);
        size_t longest = 0;
        std::vector<int> covered(static_cast<size_t>(w) * h, 0);
        for (int32_t b = 0; b < ctx.basin_count; ++b) {
            const std::vector<int32_t> got(index.neighbours + index.neighbour_start[b],
                                           index.neighbours + index.neighbour_start[b + 1]);
            EXPECT_EQ(got, lists[b]) << "basin " << b;
            longest = std::max(longest, got.size());
            int32_t box[4] = {w, h, -1, -1};
            for (int32_t r = index.run_start[b]; r < index.run_start[b + 1]; ++r) {
                if (r > index.run_start[b]) {
                    EXPECT_GT(index.runs[r], index.runs[r - 1]);  // row-major order
                }
                box[0] = std::min(box[0], index.runs[r] % w);
                box[1] = std::min(box[1], index.runs[r] / w);
                box[2] = std::max(box[2], index.runs[r] % w + index.run_length[r] - 1);
                box[3] = std::max(box[3], index.runs[r] / w);
                // A run is maximal: it starts and ends at a row end or another label.
                const int32_t first = index.runs[r];
                const int32_t last = first + index.run_length[r] - 1;
                EXPECT_TRUE(first % w == 0 || labels[first - 1] != b + 1);
                EXPECT_TRUE(last % w == w - 1 || labels[last + 1] != b + 1);
                EXPECT_EQ(last / w, first / w);
                for (int32_t p = first; p <= last; ++p) {
                    EXPECT_EQ(labels[p], b + 1);
                    ++covered[p];
                }
            }
            EXPECT_EQ(std::memcmp(index.colours + 3 * b,
                                  ctx.basin_image + 3 * (index.runs[index.run_start[b]]), 3),
                      0);
            int32_t got_box[4];
            seg_basin_box(&index, w, b, got_box);
            EXPECT_EQ(std::vector<int32_t>(got_box, got_box + 4),
                      std::vector<int32_t>(box, box + 4))
                << "box of basin " << b;
        }
        // Every pixel in exactly one run.
        EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), w * h);
        longest_of_all = std::max(longest_of_all, longest);
        seg_free_basin_index(&index);
        seg_free(ctx.basin_image);
    }
    seg_set_parallel_threshold(int64_t{1} << 20);
    seg_set_parallel_parts(0);
    EXPECT_GT(longest_of_all, 16u);  // the dot grids exercise the long-list set
}

// The survey's seeds per basin (first, last, mixed) are those of its seeded
// pixels in row-major order whatever the parts: basins that cross from one
// part into later ones (a snake of one basin through every row, and the
// watershed's basins of a textured picture) are finished after the parts ran,
// and when the room for that cannot be had the map is surveyed in one part.
// Seeds come as strokes of one value (the eight-pixel step) and as single
// pixels of changing values, with a label set too.
TEST(SessionSurvey, BasinSeedsFollowRowMajorOrderAtEveryPartCount)
{
    const int w = 53, h = 41;
    Rng rng{99};
    Bytes image = photo_like(w, h, rng);
    for (int y = 0; y < h; ++y)  // the snake: columns 20-22 of every row, and the rows' joints
        for (int x = 20; x < 23; ++x)
            std::memset(&image[3 * (static_cast<size_t>(y) * w + x)], 7, 3);
    std::vector<int32_t> labels(static_cast<size_t>(w) * h);
    SegContext ctx = fixtures::context_over(image, w, h, 3, labels.data());
    ASSERT_GT(seg_watershed(&ctx), 20);
    BasinIndex index{};
    ASSERT_EQ(seg_index_basins(&ctx, &index), 0);
    const int32_t n = ctx.basin_count;

    for (const int32_t label_count : {0, 5}) {
        Bytes map(static_cast<size_t>(w) * h, 0);
        const uint8_t values[] = {kBg, kFg, kOther};
        for (int s = 0; s < 12; ++s) {
            const uint8_t v = label_count ? static_cast<uint8_t>(1 + rng.below(5))
                                          : values[rng.below(3)];
            if (s % 2)
                paint_disc(map, w, h, rng.below(w), rng.below(h), 2 + rng.below(6), v);
            else
                for (int i = 0; i < 40; ++i)
                    map[rng.below(w * h)] = v;
        }
        Bytes first(n, 0), last(n, 0), mixed(n, 0);
        for (size_t p = 0; p < map.size(); ++p) {
            const uint8_t v = map[p];
            if (!v)
                continue;
            const int32_t m = labels[p] - 1;
            if (!first[m])
                first[m] = v;
            else if (first[m] != v)
                mixed[m] = 1;
            last[m] = v;
        }
        for (const int32_t parts : {1, 2, 3, 5, 8}) {
            for (const long fail : {-1L, 0L, 1L}) {
                SCOPED_TRACE(testing::Message() << "labels " << label_count << ", " << parts
                                                << " parts, failing " << fail);
                Bytes room(3 * static_cast<size_t>(n), 9);
                BasinSeeds seeds{room.data(), room.data() + n, room.data() + 2 * n};
                MapSurvey survey{};
                seg_alloc_fail_at(fail);
                seg_survey_map(map.data(), nullptr, labels.data(), &index, n, w * h, parts,
                               label_count, &seeds, &survey);
                seg_alloc_fail_at(-1);
                EXPECT_EQ(Bytes(seeds.first, seeds.first + n), first);
                EXPECT_EQ(Bytes(seeds.mixed, seeds.mixed + n), mixed);
                for (int32_t m = 0; m < n; ++m) {
                    if (first[m]) {
                        ASSERT_EQ(seeds.last[m], last[m]) << "basin " << m;
                    }
                }
                EXPECT_TRUE(survey.changed);
            }
        }
    }
    seg_free_basin_index(&index);
    seg_free(ctx.basin_image);
}

// The map kept for the next comparison: spans for strokes (cut at the parts'
// ends, ending at the map's end, a count not a multiple of eight), the map
// whole when it holds more spans than a byte per 16 pixels would; either way
// every byte reads back, and a survey against it finds what a byte-by-byte
// comparison finds (changed, removed seeds, the range that differs).
TEST(SessionSurvey, KeptMapReadsBackAndComparesLikeTheMap)
{
    const int64_t count = 4003;
    Rng rng{5};
    Bytes none(count, 0), strokes(count, 0), noisy(count, 0);
    for (int64_t i = 100; i < 900; ++i)
        strokes[i] = kBg;
    for (int64_t i = 1500; i < 1503; ++i)
        strokes[i] = kFg;
    for (int64_t i = 1503; i < 2600; ++i)
        strokes[i] = kOther;
    for (int64_t i = count - 5; i < count; ++i)
        strokes[i] = kFg;
    for (uint8_t& v : noisy)
        v = rng.below(2) ? kBg : 0;
    struct Case {
        const char* name;
        const Bytes& map;
        bool whole;
    } const cases[] = {{"no seed", none, false}, {"strokes", strokes, false}, {"noise", noisy, true}};
    for (const Case& c : cases) {
        for (const int32_t parts : {1, 3, 8}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << parts << " parts");
            KeptMap kept{};
            ASSERT_EQ(seg_keep_map(c.map.data(), count, parts, &kept), 0);
            EXPECT_TRUE(kept.held);
            EXPECT_EQ(kept.whole != nullptr, c.whole);
            for (int64_t at = 0; at < count; at += 1 + at % 7) {
                const int32_t n = static_cast<int32_t>(std::min<int64_t>(8, count - at));
                uint8_t got[8];
                seg_kept_bytes(&kept, at, n, got);
                ASSERT_EQ(Bytes(got, got + n), Bytes(c.map.begin() + at, c.map.begin() + at + n))
                    << "bytes at " << at;
            }
            // Against a changed map: a stroke erased, one painted over, one added.
            Bytes now = c.map;
            for (int64_t i = 1400; i < 1550; ++i)
                now[i] = 0;
            for (int64_t i = 2000; i < 2010; ++i)
                now[i] = kFg;
            now[3999] = kBg;
            bool removed = false;
            int64_t first = count, end = 0;
            for (int64_t i = 0; i < count; ++i) {
                if (now[i] == c.map[i])
                    continue;
                removed = removed || (is_seed(c.map[i]) && !is_seed(now[i]));
                first = std::min(first, i);
                end = i + 1;
            }
            for (const Bytes* map : {&c.map, static_cast<const Bytes*>(&now)}) {
                MapSurvey survey{};
                seg_survey_map(map->data(), &kept, nullptr, nullptr, 0, count, parts, 0, nullptr,
                               &survey);
                const bool same = map == &c.map;
                EXPECT_EQ(survey.changed, !same);
                EXPECT_EQ(survey.removed, !same && removed);
                EXPECT_EQ(survey.first_diff, same ? count : first);
                EXPECT_EQ(survey.end_diff, same ? 0 : end);
            }
            seg_free_kept_map(&kept);
            EXPECT_FALSE(kept.held);
        }
    }
    KeptMap kept{};
    seg_alloc_fail_at(0);
    EXPECT_EQ(seg_keep_map(strokes.data(), count, 3, &kept), -1);
    seg_alloc_fail_at(-1);
    EXPECT_FALSE(kept.held);
    EXPECT_EQ(kept.spans, nullptr);
}

// Runs of one pixel on tall images (a stripe pattern with every pixel's left
// neighbour in another basin): more runs than the scan first keeps room for,
// in one band and in several.
TEST(BasinIndex, RunsOfOnePixelOnTallImages)
{
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{3, 700}, {40, 130}}) {
        std::vector<int32_t> labels(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                labels[static_cast<size_t>(y) * w + x] = 1 + (x + 2 * (y % 5)) % 7;
        const Bytes image(labels.size() * 3, 0);
        const Bytes colours(7 * 3, 40);
        for (int32_t parts : {1, 4}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << ", " << parts << " parts");
            seg_set_parallel_threshold(parts > 1 ? 1 : int64_t{1} << 20);
            seg_set_parallel_parts(parts);
            SegContext ctx = fixtures::context_over(image, w, h, 3, labels.data());
            ctx.basin_count = 7;
            BasinIndex index{};
            ASSERT_EQ(seg_index_basins(&ctx, &index, colours.data()), 0);
            ASSERT_EQ(index.run_total, static_cast<int64_t>(w) * h);
            std::vector<int32_t> expected_start(8, 0);
            for (int32_t b = 0; b < 7; ++b) {
                expected_start[b + 1] = expected_start[b];
                for (size_t p = 0; p < labels.size(); ++p) {
                    if (labels[p] != b + 1)
                        continue;
                    const int32_t r = expected_start[b + 1]++;
                    EXPECT_EQ(index.runs[r], static_cast<int32_t>(p)) << "basin " << b;
                    EXPECT_EQ(index.run_length[r], 1) << "basin " << b;
                }
                EXPECT_EQ(index.run_start[b + 1], expected_start[b + 1]) << "basin " << b;
            }
            seg_free_basin_index(&index);
        }
    }
    seg_set_parallel_threshold(int64_t{1} << 20);
    seg_set_parallel_parts(0);
}

// Label maps whose numbering does not follow the rows, indexed in 1 to 8
// bands against a plain scan: a spine basin down the left column touching a
// comb of small basins (long lists in every band, merged through the pair
// sets), one basin only in the top and bottom rows (in the first and last
// band, none between), and blocks whose labels are shuffled, so each band's
// basins are scattered over the whole range.
TEST(BasinIndex, BandsMergeLabelsInAnyOrder)
{
    struct Case {
        const char* name;
        int w, h;
        std::vector<int32_t> labels;
        int32_t basins;
    };
    std::vector<Case> cases;
    {
        Case c{"spine and comb", 9, 200, {}, 0};
        c.labels.assign(static_cast<size_t>(c.w) * c.h, 0);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                c.labels[static_cast<size_t>(y) * c.w + x] = x == 0 ? 1 : 2 + y * 2 + (x > 4);
        c.basins = 1 + c.h * 2;
        cases.push_back(c);
    }
    {
        Case c{"top and bottom rows", 7, 40, {}, 0};
        c.labels.assign(static_cast<size_t>(c.w) * c.h, 0);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                c.labels[static_cast<size_t>(y) * c.w + x] =
                    y == 0 || y == c.h - 1 ? 1 : 2 + (y * 3 + x / 3) % 5;
        c.basins = 6;
        cases.push_back(c);
    }
    for (uint64_t seed : {1u, 2u, 3u}) {
        Rng rng{seed + 500};
        Case c{"shuffled blocks", 5 + rng.below(30), 20 + rng.below(50), {}, 0};
        const int bw = 1 + rng.below(4), bh = 1 + rng.below(4);
        const int cols = (c.w + bw - 1) / bw;
        c.basins = cols * ((c.h + bh - 1) / bh);
        std::vector<int32_t> order(static_cast<size_t>(c.basins));
        for (int32_t i = 0; i < c.basins; ++i)
            order[static_cast<size_t>(i)] = i + 1;
        for (int32_t i = c.basins - 1; i > 0; --i)
            std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(rng.below(i + 1))]);
        c.labels.assign(static_cast<size_t>(c.w) * c.h, 0);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                c.labels[static_cast<size_t>(y) * c.w + x] =
                    order[static_cast<size_t>((y / bh) * cols + x / bw)];
        cases.push_back(c);
    }

    for (const Case& c : cases) {
        const int w = c.w, h = c.h;
        // Plain scan: lists in discovery order, runs in row-major order.
        std::vector<std::vector<int32_t>> lists(static_cast<size_t>(c.basins));
        std::vector<std::vector<std::pair<int32_t, int32_t>>> runs(static_cast<size_t>(c.basins));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int32_t a = c.labels[static_cast<size_t>(y) * w + x] - 1;
                if (x == 0 || c.labels[static_cast<size_t>(y) * w + x - 1] != a + 1)
                    runs[static_cast<size_t>(a)].push_back({y * w + x, 0});
                ++runs[static_cast<size_t>(a)].back().second;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int ny = y + dy, nx = x + dx;
                        if ((dx == 0 && dy == 0) || ny < 0 || ny >= h || nx < 0 || nx >= w)
                            continue;
                        const int32_t b = c.labels[static_cast<size_t>(ny) * w + nx] - 1;
                        auto& l = lists[static_cast<size_t>(a)];
                        if (b != a && std::find(l.begin(), l.end(), b) == l.end())
                            l.push_back(b);
                    }
            }
        const Bytes image(c.labels.size() * 3, 0);
        Bytes colours(static_cast<size_t>(c.basins) * 3);
        for (size_t i = 0; i < colours.size(); ++i)
            colours[i] = static_cast<uint8_t>(i * 7);
        // The spine's list is long in every band, at every part count.
        if (&c == &cases[0]) {
            ASSERT_GT(lists[0].size(), 16u * 8);
        }
        for (int32_t parts = 1; parts <= 8; ++parts) {
            SCOPED_TRACE(testing::Message() << c.name << " " << w << " x " << h << ", " << parts
                                            << " parts");
            seg_set_parallel_threshold(parts > 1 ? 1 : int64_t{1} << 20);
            seg_set_parallel_parts(parts);
            std::vector<int32_t> labels = c.labels;
            SegContext ctx = fixtures::context_over(image, w, h, 3, labels.data());
            ctx.basin_count = c.basins;
            BasinIndex index{};
            ASSERT_EQ(seg_index_basins(&ctx, &index, colours.data()), 0);
            ASSERT_EQ(index.basin_count, c.basins);
            for (int32_t b = 0; b < c.basins; ++b) {
                const auto& want = runs[static_cast<size_t>(b)];
                EXPECT_EQ(std::vector<int32_t>(index.neighbours + index.neighbour_start[b],
                                               index.neighbours + index.neighbour_start[b + 1]),
                          lists[static_cast<size_t>(b)])
                    << "basin " << b;
                ASSERT_EQ(index.run_start[b + 1] - index.run_start[b],
                          static_cast<int32_t>(want.size()))
                    << "basin " << b;
                for (size_t r = 0; r < want.size(); ++r) {
                    EXPECT_EQ(index.runs[index.run_start[b] + r], want[r].first) << "basin " << b;
                    EXPECT_EQ(index.run_length[index.run_start[b] + r], want[r].second)
                        << "basin " << b;
                }
                EXPECT_EQ(std::memcmp(index.colours + 3 * b, colours.data() + 3 * b, 3), 0);
            }
            EXPECT_EQ(index.neighbour_start[c.basins], index.neighbour_total);
            EXPECT_EQ(index.run_total, static_cast<int64_t>(index.run_start[c.basins]));
            seg_free_basin_index(&index);
        }
    }
    seg_set_parallel_threshold(int64_t{1} << 20);
    seg_set_parallel_parts(0);
}

// ---------------------------------------------------------------------------
// Out of memory at every allocation of a first and of a later request: the
// request fails cleanly or succeeds, the earlier result stays, and the next
// request gives what the literal drivers give.

TEST(SessionMemory, EveryAllocationOfARequestMayFail)
{
    Rng rng{3};
    const int w = 40, h = 30;
    const Bytes image = photo_like(w, h, rng);
    Bytes first(static_cast<size_t>(w) * h, 0), second;
    paint_disc(first, w, h, 5, 5, 3, kBg);
    paint_disc(first, w, h, 30, 20, 3, kFg);
    second = first;
    paint_disc(second, w, h, 20, 10, 2, kOther);

    for (int which = 0; which < 2; ++which) {
        long calls;
        {
            Fast probe(image, w, h);
            SegRequestKind kind;
            std::string log;
            if (which == 1) {
                ASSERT_EQ(probe.request(first, 5, 15, &kind, &log), 0);
            }
            const long before = seg_alloc_calls();
            ASSERT_EQ(probe.request(which ? second : first, 5, 15, &kind, &log), 0);
            calls = seg_alloc_calls() - before;
        }
        ASSERT_GT(calls, 3);
        int failed = 0;
        for (long k = 0; k < calls; ++k) {
            SCOPED_TRACE(testing::Message() << "request " << which << ", allocation " << k);
            const Bytes& map = which ? second : first;
            Reference ref(image, w, h);
            Fast fast(image, w, h);
            SegRequestKind kind, ref_kind;
            std::string log, ref_log;
            if (which == 1) {
                ASSERT_EQ(fast.request(first, 5, 15, &kind, &log), 0);
                ASSERT_EQ(ref.request(first, 5, 15, &kind, &log), 0);
            }
            ASSERT_EQ(ref.request(map, 5, 15, &ref_kind, &ref_log), 0);
            const size_t bytes = static_cast<size_t>(w) * h * 3;
            auto result_bytes = [&] {
                const uint8_t* result = seg_session_result(&fast.s);
                return result ? Bytes(result, result + bytes) : Bytes();
            };
            const Bytes before = result_bytes();

            seg_alloc_fail_at(k);
            const int32_t status = fast.request(map, 5, 15, &kind, &log);
            seg_alloc_fail_at(-1);
            if (status != 0) {
                // Failed before the cut; the earlier result is untouched and
                // the next request is a full process giving the literal result.
                ++failed;
                EXPECT_EQ(log.find("MaxFlow"), std::string::npos) << log;
                if (which == 1) {
                    EXPECT_EQ(result_bytes(), before);
                }
                ASSERT_EQ(fast.request(map, 5, 15, &kind, &log), 0);
                EXPECT_EQ(kind, SEG_REQUEST_FULL);
            } else if (log.find("Issue when allocation") != std::string::npos) {
                continue;  // the solver goes on without a list cell
            } else {
                EXPECT_EQ(log, ref_log);
            }
            EXPECT_EQ(result_bytes(), ref.result);
        }
        EXPECT_GT(failed, 3);
    }
#ifdef HAVE_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
