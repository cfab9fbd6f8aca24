// A seeded region always ends in its class: its hard link to its class
// (infinity, or infinity + S in the half process) outweighs everything that
// can flow into it through its other arcs, lower-index neighbours included.
// A hand-made star where a bound over the higher-index arcs alone is too
// small, then random graphs through the literal drivers and random sessions
// through the session layer, over two and three classes, every lambda
// setting, both colour models and the keep-strokes option.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/colour/colour_model.h"
#include "engine/seed_classes.h"
#include "engine/session/session_state.h"
#include "reference/process.h"
#include "image_fixtures.h"
#include "scene_fixtures.h"
#include "stdout_capture.h"
#include "bench/session_calls.h"

namespace {

using namespace fixtures;

// Every basin with a seed class is in its class's tree.
::testing::AssertionResult seeded_basins_keep_their_class(const RegionGraph& g)
{
    for (int32_t m = 0; m < g.first_terminal; ++m) {
        const GraphNode& node = g.nodes[m];
        if (node.seed_class == 0)
            continue;
        const GraphNode* own = &g.nodes[g.first_terminal + node.seed_class - 1];
        if (node.tree != own)
            return ::testing::AssertionFailure()
                   << "basin " << m << " seeded with class " << node.seed_class << " ended in "
                   << (node.tree ? node.tree->index - g.first_terminal + 1 : 0);
    }
    return ::testing::AssertionSuccess();
}

// A star: the centre basin (label 7, the highest index) touches six basins
// of equal colour, each with a lower index and no other neighbour.
//   1 7 2 7 3 7 4 7 5 7 6
//   7 7 7 7 7 7 7 7 7 7 7
// The six are seeded with other classes than the centre, lambda 0: each
// passes weight 1 to the centre, 6 in all. A bound made of a basin's arcs to
// higher-index neighbours and its data terms is 1 + 1 = 2, so the centre's
// tie of 2 saturated and the centre ended in another class; counting every
// arc of a basin it is 1 + 6 and the centre keeps its class.
TEST(SeededClasses, StarOfLowerIndexNeighbours)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> classes;
        uint8_t centre;
        uint8_t rays[6];
    };
    const Case cases[] = {
        {"two classes", {kBg, kFg}, kFg, {kBg, kBg, kBg, kBg, kBg, kBg}},
        {"three classes", {kBg, kFg, kOther}, kFg, {kBg, kOther, kBg, kOther, kBg, kOther}},
        {"three classes, centre Other", {kBg, kFg, kOther}, kOther, {kBg, kFg, kFg, kBg, kFg, kBg}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> labels = {1, 7, 2, 7, 3, 7, 4, 7, 5, 7, 6};
        labels.resize(22, 7);
        Scene scene(11, 2, labels, std::vector<Rgb>(7, Rgb{90, 120, 30}), c.classes);
        std::vector<Seed> seeds = {{5, 1, c.centre}};
        for (int32_t r = 0; r < 6; ++r)
            seeds.push_back({2 * r, 0, c.rays[r]});
        scene.set_seeds(seeds);

        std::vector<uint8_t> result(22 * 3);
        StdoutCapture capture;
        ASSERT_EQ(seg_full_process(&scene.ctx, result.data()), 0);
        capture.finish();
        const RegionGraph& g = scene.ctx.graph;
        EXPECT_EQ(g.infinity, 7.0f);
        // The six rays push all of their weight into the centre.
        EXPECT_EQ(g.flow, 6.0f);
        EXPECT_TRUE(seeded_basins_keep_their_class(g));
        for (int32_t p = 0; p < 22; ++p) {
            const uint8_t want = labels[p] == 7 ? c.centre : c.rays[labels[p] - 1];
            EXPECT_EQ(result[3 * p], want) << "pixel " << p;
        }
    }
}

// Labels of `basins` cells grown from random centres (nearest centre, ties
// to the first), so that each basin touches several others of both lower
// and higher index.
std::vector<int32_t> random_cells(Rng& rng, int32_t w, int32_t h, int32_t basins)
{
    std::vector<int32_t> cx(basins), cy(basins);
    for (int32_t b = 0; b < basins; ++b) {
        cx[b] = rng.below(w);
        cy[b] = rng.below(h);
    }
    std::vector<int32_t> labels(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            int32_t best = 0, best_d = INT32_MAX;
            for (int32_t b = 0; b < basins; ++b) {
                const int32_t d = (x - cx[b]) * (x - cx[b]) + (y - cy[b]) * (y - cy[b]);
                if (d < best_d) {
                    best_d = d;
                    best = b;
                }
            }
            labels[static_cast<size_t>(y) * w + x] = best + 1;
        }
    // Labels 1..n with no gaps, numbered by first appearance.
    std::vector<int32_t> renumber(basins, 0);
    int32_t next = 0;
    for (int32_t& l : labels) {
        if (!renumber[l - 1])
            renumber[l - 1] = ++next;
        l = renumber[l - 1];
    }
    return labels;
}

// Random graphs through the literal build and solver: a full process, then
// half processes that seed more basins and repaint some with other classes.
TEST(SeededClasses, RandomGraphsReferenceDrivers)
{
    const int32_t sigmas[] = {3, 15, 100};
    int32_t runs = 0;
    for (uint64_t seed = 0; seed < 84; ++seed) {
        Rng rng{seed * 104729 + 3};
        const int32_t w = 8 + rng.below(20), h = 6 + rng.below(16);
        const int32_t k_count = 2 + static_cast<int32_t>(seed % 2);
        const int32_t lambda_setting = static_cast<int32_t>(seed / 2 % 21);
        const std::vector<int32_t> labels = random_cells(rng, w, h, 4 + rng.below(40));
        const int32_t basins = *std::max_element(labels.begin(), labels.end());
        // Few colours, so that many touching basins carry weight 1.
        std::vector<Rgb> palette;
        for (int32_t i = 0; i < 1 + rng.below(4); ++i)
            palette.push_back(Rgb{static_cast<uint8_t>(rng.below(256)),
                                  static_cast<uint8_t>(rng.below(256)),
                                  static_cast<uint8_t>(rng.below(256))});
        std::vector<Rgb> colours;
        for (int32_t b = 0; b < basins; ++b)
            colours.push_back(palette[rng.below(static_cast<int>(palette.size()))]);
        const std::vector<uint8_t> all = {kBg, kFg, kOther};
        const std::vector<uint8_t> classes(all.begin(), all.begin() + k_count);
        Scene scene(w, h, labels, colours, classes);
        scene.ctx.lambda = seg_lambda_weight(lambda_setting);
        scene.ctx.sigma = sigmas[seed % 3];

        // Every class present; about half of the basins seeded.
        std::vector<Seed> seeds;
        for (int32_t k = 0; k < k_count; ++k)
            seeds.push_back({rng.below(w), rng.below(h), classes[k]});
        auto add_seeds = [&](int32_t count) {
            for (int32_t i = 0; i < count; ++i)
                seeds.push_back({rng.below(w), rng.below(h), classes[rng.below(k_count)]});
        };
        add_seeds(basins / 2 + 1);
        scene.set_seeds(seeds);

        std::vector<uint8_t> result(static_cast<size_t>(w) * h * 3);
        for (int32_t step = 0; step < 4; ++step) {
            SCOPED_TRACE(testing::Message() << "graph " << seed << " step " << step << " lambda "
                                            << lambda_setting << " classes " << k_count);
            StdoutCapture capture;
            const int32_t status = step == 0 ? seg_full_process(&scene.ctx, result.data())
                                             : seg_half_process(&scene.ctx, result.data());
            capture.finish();
            ASSERT_EQ(status, 0);
            ++runs;
            ASSERT_TRUE(seeded_basins_keep_their_class(scene.ctx.graph));
            // More strokes, some over seeded basins with another class.
            add_seeds(1 + basins / 4);
            scene.set_seeds(seeds);
        }
    }
    std::printf("random graphs: %d runs\n", runs);
}

// Photo-like image: flat patches of a few colours with noise, so that the
// watershed makes many basins of similar colours.
Bytes patchwork(Rng& rng, int32_t w, int32_t h)
{
    Bytes rgb(static_cast<size_t>(w) * h * 3);
    const int32_t patch = 4 + rng.below(8);
    uint8_t palette[4][3];
    for (auto& c : palette)
        for (uint8_t& v : c)
            v = static_cast<uint8_t>(rng.below(256));
    const int32_t noise = 1 + rng.below(30);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* c = palette[((x / patch) * 7 + (y / patch) * 3) % 4];
            for (int32_t i = 0; i < 3; ++i)
                rgb[(static_cast<size_t>(y) * w + x) * 3 + i] =
                    static_cast<uint8_t>(std::clamp(c[i] + rng.below(2 * noise + 1) - noise, 0, 255));
        }
    return rgb;
}

void paint(Bytes& map, int32_t w, int32_t h, Rng& rng, uint8_t value)
{
    const int32_t cx = rng.below(w), cy = rng.below(h), r = rng.below(3);
    for (int32_t y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y)
        for (int32_t x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x)
            map[static_cast<size_t>(y) * w + x] = value;
}

// Random sessions: many small strokes of two or three classes, every lambda
// setting, both colour models (with refinement passes), keep-strokes on and
// off. With the option on every seeded pixel takes its class; with it off
// every pixel of a basin whose seeds are all of one class does.
TEST(SeededClasses, RandomSessions)
{
    const uint8_t all[3] = {kBg, kFg, kOther};
    int32_t kinds[3] = {0, 0, 0};
    for (uint64_t seed = 0; seed < 168; ++seed) {
        Rng rng{seed * 7907 + 11};
        const int32_t w = 24 + rng.below(40), h = 20 + rng.below(30);
        const Bytes image = patchwork(rng, w, h);
        const int32_t k_count = 2 + static_cast<int32_t>(seed % 2);
        const bool keep = seed / 2 % 2 == 1;
        const SegColourModel model = seed / 4 % 2 ? SEG_COLOUR_LIKELIHOOD : SEG_COLOUR_SPECIFIED;
        const int32_t lambda = static_cast<int32_t>(seed / 8 % 21);
        struct Owned {
            SegSession s;
            Owned() { seg_session_init(&s); }
            ~Owned() { seg_session_release(&s); }
        } owned;
        SegSession& s = owned.s;
        seg_session_set_image(&s, image.data(), w, h);
        session_set_colour_model(&s, model, rng.below(3));
        session_keep_strokes(&s, keep);

        Bytes map(static_cast<size_t>(w) * h, 0);
        for (int32_t i = 0; i < 6 + rng.below(30); ++i)
            paint(map, w, h, rng, all[i < k_count ? i : rng.below(k_count)]);
        for (int32_t r = 0; r < 5; ++r) {
            SCOPED_TRACE(testing::Message() << "session " << seed << " request " << r << " lambda "
                                            << lambda << " classes " << k_count << " keep " << keep
                                            << " model " << model);
            SegRequestKind kind;
            StdoutCapture capture;
            const int32_t status = session_request(&s, map.data(), lambda, 15, &kind);
            capture.finish();
            ASSERT_EQ(status, 0);
            ASSERT_NE(kind, SEG_REQUEST_SKIPPED);
            ++kinds[kind];

            // Seed values per basin of the session's (possibly split) basins.
            const SegContext& c = s.context;
            std::vector<uint8_t> held(static_cast<size_t>(c.basin_count), 0);
            std::vector<uint8_t> mixed(static_cast<size_t>(c.basin_count), 0);
            for (size_t p = 0; p < map.size(); ++p) {
                if (!map[p])
                    continue;
                uint8_t& h0 = held[c.labels[p] - 1];
                if (h0 && h0 != map[p])
                    mixed[c.labels[p] - 1] = 1;
                h0 = map[p];
            }
            for (size_t p = 0; p < map.size(); ++p) {
                const int32_t m = c.labels[p] - 1;
                if (keep && map[p]) {
                    ASSERT_EQ(seg_session_result(&s)[3 * p], map[p]) << "seeded pixel " << p;
                }
                if (held[m] && !mixed[m]) {
                    ASSERT_EQ(seg_session_result(&s)[3 * p], held[m])
                        << "pixel " << p << " of a seeded basin";
                }
            }
            // More strokes: half processes where the rule allows them.
            for (int32_t i = 0; i < 1 + rng.below(6); ++i)
                paint(map, w, h, rng, all[rng.below(k_count)]);
        }
        if (HasFailure())
            break;
    }
    // Both processes ran, each many times.
    EXPECT_GT(kinds[SEG_REQUEST_FULL], 200);
    EXPECT_GT(kinds[SEG_REQUEST_HALF], 200);
    std::printf("random sessions: %d full and %d half requests\n", kinds[SEG_REQUEST_FULL],
                kinds[SEG_REQUEST_HALF]);
}

}  // namespace
