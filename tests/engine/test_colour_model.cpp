// Likelihood colour model and colour refinement, through the session layer:
// the two-class capacities checked by hand, the classes that colours pull
// regions towards (two and three classes), the request rule for model
// changes, the refinement's reuse of the graph, and the default model left
// as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/colour_model.h"
#include "engine/seed_classes.h"
#include "engine/session.h"
#include "stdout_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fixtures::StdoutCapture;

constexpr uint8_t kBg = SEG_SEED_BACKGROUND;
constexpr uint8_t kFg = SEG_SEED_FOREGROUND;
constexpr uint8_t kOther = SEG_SEED_OTHER;

// Flat vertical stripes, `width` pixels wide and 16 high, one colour each;
// with sigma 0 touching stripes of different colours are not tied at all,
// so only the data term decides an unseeded stripe.
struct Stripe {
    uint8_t colour[3];
    uint8_t seed;   // seed value painted over the whole stripe, 0 = none
};

struct Scene {
    int w = 0, h = 16;
    Bytes rgb, seeds;
};

Scene stripes(const std::vector<Stripe>& list, int width = 8)
{
    Scene s;
    s.w = width * static_cast<int>(list.size());
    s.rgb.resize(static_cast<size_t>(s.w) * s.h * 3);
    s.seeds.resize(static_cast<size_t>(s.w) * s.h);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const Stripe& st = list[x / width];
            const size_t p = static_cast<size_t>(y) * s.w + x;
            std::memcpy(&s.rgb[3 * p], st.colour, 3);
            s.seeds[p] = st.seed;
        }
    return s;
}

struct Session {
    SegSession s{};
    std::string log;
    Session(const Scene& scene, SegColourModel model, int32_t refine)
    {
        seg_session_init(&s);
        seg_session_set_colour_model(&s, model, refine);
        seg_session_set_image(&s, scene.rgb.data(), scene.w, scene.h);
    }
    ~Session() { seg_session_release(&s); }
    SegRequestKind request(const Bytes& map, int lambda, int sigma)
    {
        SegRequestKind kind = SEG_REQUEST_SKIPPED;
        StdoutCapture capture;
        EXPECT_EQ(seg_session_request(&s, map.data(), lambda, sigma, &kind), 0);
        log = capture.finish();
        return kind;
    }
    // Result value in the middle of stripe i.
    uint8_t stripe_result(int i, int width = 8) const
    {
        const size_t p = static_cast<size_t>(8) * s.context.width + i * width + width / 2;
        return seg_session_result(&s)[3 * p];
    }
};

// -ln P(colour | class) for a class whose seeded pixels all have colour
// `seeded`: the class's mass spreads from the seeded colour's cell by the
// binomial weights 1 4 6 4 1 (over 16) along each channel, and 2% of it is
// spread evenly over all cells. Cells away from the grid's edges only.
float hand_cost(const uint8_t colour[3], const uint8_t seeded[3])
{
    static const double kernel[5] = {1, 4, 6, 4, 1};
    double share = 1.0;
    for (int c = 0; c < 3; ++c) {
        const int d = colour[c] / 16 - seeded[c] / 16;
        share *= (d < -2 || d > 2) ? 0.0 : kernel[d + 2] / 16.0;
    }
    return static_cast<float>(-std::log(0.98 * share + 0.02 / 4096));
}

TEST(LikelihoodModel, TwoClassArcsCarryLambdaTimesMinusLnOfTheOtherClass)
{
    // Background seeded in (40, 72, 200), Foreground in (200, 72, 40); the
    // unseeded stripes are one cell from one of them, or far from both.
    const uint8_t bg[3] = {40, 72, 200}, fg[3] = {200, 72, 40};
    const Scene scene = stripes({{{40, 72, 200}, kBg},
                                 {{56, 72, 200}, 0},
                                 {{200, 72, 40}, kFg},
                                 {{200, 88, 56}, 0},
                                 {{120, 200, 120}, 0}});
    Session session(scene, SEG_COLOUR_LIKELIHOOD, 0);
    ASSERT_EQ(session.request(scene.seeds, 20, 0), SEG_REQUEST_FULL);

    // The capacities the cut started from are the solver's last input.
    const SegContext& ctx = session.s.context;
    const RegionGraph& g = ctx.graph;
    ASSERT_TRUE(session.s.graph.solver.memo_valid);
    const float* start = session.s.graph.solver.memo_in;
    const float lambda = seg_lambda_weight(20);
    ASSERT_EQ(g.terminal_count, 2);
    int unseeded = 0;
    for (int32_t m = 0; m < ctx.basin_count; ++m) {
        const GraphNode& basin = g.nodes[m];
        const GraphArc* const* terminal = basin.arcs + basin.arc_count - 2;
        const float to_bg = start[terminal[0] - g.arcs];
        const float to_fg = start[terminal[1] - g.arcs];
        if (basin.seed_class != 0) {
            EXPECT_EQ(basin.seed_class == 1 ? to_bg : to_fg, g.infinity);
            EXPECT_EQ(basin.seed_class == 1 ? to_fg : to_bg, 0.0f);
            continue;
        }
        ++unseeded;
        SCOPED_TRACE(testing::Message() << "basin colour " << int(basin.colour[0]) << ","
                                        << int(basin.colour[1]) << "," << int(basin.colour[2]));
        EXPECT_FLOAT_EQ(to_bg, lambda * hand_cost(basin.colour, fg));
        EXPECT_FLOAT_EQ(to_fg, lambda * hand_cost(basin.colour, bg));
    }
    EXPECT_GE(unseeded, 2);

    // A basin goes to the class whose colours it resembles: its arc to the
    // other class is the smaller one.
    EXPECT_EQ(session.stripe_result(1), kBg);
    EXPECT_EQ(session.stripe_result(3), kFg);
}

// The specified term sends a colour seeded more often as Background than as
// Foreground to Foreground (its arc to a class grows as the colour gets
// rarer in it); the likelihood model sends it to Background, with or without
// refinement. X stripes: four seeded Background, one Foreground beside a Y
// stripe seeded Foreground, the last one unseeded; Z stripes unseeded.
TEST(LikelihoodModel, AColourGoesToTheClassItResembles)
{
    const Stripe X_bg{{60, 150, 60}, kBg}, X_fg{{60, 150, 60}, kFg}, X{{60, 150, 60}, 0};
    const Stripe Z{{230, 230, 230}, 0}, Y_fg{{150, 40, 150}, kFg};
    const Scene scene = stripes({X_bg, Z, X_bg, Z, X_bg, Z, X_bg, Y_fg, X_fg, Z, X});
    const struct {
        SegColourModel model;
        int32_t refine;
        uint8_t expected;
    } cases[] = {
        {SEG_COLOUR_SPECIFIED, 0, kFg},
        {SEG_COLOUR_LIKELIHOOD, 0, kBg},
        {SEG_COLOUR_LIKELIHOOD, 2, kBg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << ", refine " << c.refine);
        Session session(scene, c.model, c.refine);
        ASSERT_EQ(session.request(scene.seeds, 20, 0), SEG_REQUEST_FULL);
        EXPECT_EQ(session.stripe_result(10), c.expected);
    }
}

TEST(LikelihoodModel, ThreeClassesEachColourGoesToItsNearestClass)
{
    // Seeded stripes of three colours, then unseeded stripes one cell from
    // each, in an order that differs from the class order.
    const Scene scene = stripes({{{40, 72, 200}, kBg},
                                 {{200, 72, 40}, kFg},
                                 {{72, 200, 72}, kOther},
                                 {{88, 200, 72}, 0},
                                 {{56, 72, 200}, 0},
                                 {{200, 88, 40}, 0}});
    for (int32_t refine : {0, 1}) {
        SCOPED_TRACE(refine);
        Session session(scene, SEG_COLOUR_LIKELIHOOD, refine);
        ASSERT_EQ(session.request(scene.seeds, 20, 0), SEG_REQUEST_FULL);
        EXPECT_EQ(session.stripe_result(3), kOther);
        EXPECT_EQ(session.stripe_result(4), kBg);
        EXPECT_EQ(session.stripe_result(5), kFg);
    }
}

// A textured scene: two colour mixes per class, sharing one colour range.
Scene textured(uint32_t seed)
{
    Scene s;
    s.w = 64;
    s.h = 48;
    const size_t n = static_cast<size_t>(s.w) * s.h;
    s.rgb.resize(3 * n);
    s.seeds.assign(n, 0);
    uint64_t state = seed;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>(state >> 33);
    };
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const size_t p = static_cast<size_t>(y) * s.w + x;
            const bool fg = (x - 40) * (x - 40) + (y - 24) * (y - 24) < 15 * 15;
            const bool alt = ((x / 3) + (y / 4)) % 3 == 0;
            const int base[2][2][3] = {{{60, 90, 160}, {150, 140, 90}},
                                       {{150, 140, 90}, {180, 60, 50}}};
            for (int c = 0; c < 3; ++c)
                s.rgb[3 * p + c] = static_cast<uint8_t>(base[fg][alt ? 0 : 1][c] + next() % 17);
        }
    for (int x = 4; x < 20; ++x)
        s.seeds[static_cast<size_t>(10) * s.w + x] = kBg;
    for (int x = 34; x < 46; ++x)
        s.seeds[static_cast<size_t>(24) * s.w + x] = kFg;
    return s;
}

// Refinement passes cut the same graph again: one watershed, one more cut
// per pass, the same basins, and the cut's starting capacities differ from
// the unrefined ones only on terminal arcs.
TEST(ColourRefinement, ReusesBasinsAndBoundaryArcsAndChangesOnlyTerminalArcs)
{
    const Scene scene = textured(7);
    Session plain(scene, SEG_COLOUR_LIKELIHOOD, 0);
    Session refined(scene, SEG_COLOUR_LIKELIHOOD, 2);
    ASSERT_EQ(plain.request(scene.seeds, 20, 15), SEG_REQUEST_FULL);
    ASSERT_EQ(refined.request(scene.seeds, 20, 15), SEG_REQUEST_FULL);

    auto count = [](const std::string& log, const std::string& what) {
        int n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(refined.log, "Watershed"), 1);
    EXPECT_EQ(count(refined.log, "MaxFlow MinCut"), 3);
    EXPECT_EQ(count(refined.log, "Refine colours 1\n"), 1);
    EXPECT_EQ(count(refined.log, "Refine colours 2\n"), 1);
    EXPECT_EQ(count(plain.log, "MaxFlow MinCut"), 1);

    const SegContext& a = plain.s.context;
    const SegContext& b = refined.s.context;
    ASSERT_EQ(a.basin_count, b.basin_count);
    ASSERT_EQ(a.graph.arc_count, b.graph.arc_count);
    EXPECT_EQ(std::memcmp(a.labels, b.labels, sizeof(int32_t) * a.pixel_count), 0);
    const float* first = plain.s.graph.solver.memo_in;
    const float* last = refined.s.graph.solver.memo_in;
    int terminal_changed = 0;
    for (int32_t m = 0; m < a.basin_count; ++m) {
        const GraphNode& node = a.graph.nodes[m];
        for (int32_t e = 0; e < node.arc_count; ++e) {
            const int64_t arc = node.arcs[e] - a.graph.arcs;
            const bool terminal = e >= node.arc_count - 2;
            if (!terminal) {
                EXPECT_EQ(std::memcmp(&first[arc], &last[arc], 4), 0) << "basin " << m;
            } else if (node.seed_class == 0 && first[arc] != last[arc]) {
                ++terminal_changed;
            }
        }
    }
    EXPECT_GT(terminal_changed, 10);

    // The same basins again, with another setting, need no watershed.
    seg_session_set_colour_model(&refined.s, SEG_COLOUR_LIKELIHOOD, 1);
    ASSERT_EQ(refined.request(scene.seeds, 20, 15), SEG_REQUEST_FULL);
    EXPECT_EQ(count(refined.log, "Watershed"), 0);
    EXPECT_EQ(count(refined.log, "MaxFlow MinCut"), 2);
}

struct RuleStep {
    const char* what;
    SegColourModel model;
    int32_t refine;
    bool stroke;   // a new stroke before the request
    SegRequestKind expected;
};

TEST(ColourModelRule, AModelOrRefinementChangeMakesTheNextRequestAFullProcess)
{
    const Scene scene = textured(3);
    const RuleStep steps[] = {
        {"first request", SEG_COLOUR_LIKELIHOOD, 0, false, SEG_REQUEST_FULL},
        {"a stroke, same settings", SEG_COLOUR_LIKELIHOOD, 0, true, SEG_REQUEST_HALF},
        {"back to specified", SEG_COLOUR_SPECIFIED, 0, true, SEG_REQUEST_FULL},
        {"a stroke under specified", SEG_COLOUR_SPECIFIED, 0, true, SEG_REQUEST_HALF},
        {"refinement set: nothing to refine under specified", SEG_COLOUR_SPECIFIED, 2, true,
         SEG_REQUEST_HALF},
        {"likelihood with refinement", SEG_COLOUR_LIKELIHOOD, 2, true, SEG_REQUEST_FULL},
        {"a stroke, same settings", SEG_COLOUR_LIKELIHOOD, 2, true, SEG_REQUEST_HALF},
        {"fewer passes", SEG_COLOUR_LIKELIHOOD, 1, true, SEG_REQUEST_FULL},
        {"a stroke, same settings", SEG_COLOUR_LIKELIHOOD, 1, true, SEG_REQUEST_HALF},
    };
    Session session(scene, SEG_COLOUR_SPECIFIED, 0);
    Bytes map = scene.seeds;
    int row = 2;
    for (const RuleStep& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.stroke) {
            // Background strokes along the top rows, away from the disc.
            row += 2;
            for (int x = 2; x < 14; ++x)
                map[static_cast<size_t>(row) * scene.w + x] = kBg;
        }
        seg_session_set_colour_model(&session.s, step.model, step.refine);
        EXPECT_EQ(session.request(map, 20, 15), step.expected);
        EXPECT_EQ(session.log.find("Refine colours") != std::string::npos,
                  step.expected == SEG_REQUEST_FULL && step.model == SEG_COLOUR_LIKELIHOOD &&
                      step.refine > 0)
            << session.log;
        // Every seeded pixel shows its class, whichever process ran.
        for (size_t p = 0; p < map.size(); ++p) {
            if (map[p]) {
                ASSERT_EQ(seg_session_result(&session.s)[3 * p], map[p]) << "pixel " << p;
            }
        }
    }
    // Out-of-range settings are clamped; an image change keeps the settings.
    seg_session_set_colour_model(&session.s, SEG_COLOUR_LIKELIHOOD, 99);
    EXPECT_EQ(seg_session_refine(&session.s), SEG_REFINE_MAX);
    seg_session_set_colour_model(&session.s, SEG_COLOUR_LIKELIHOOD, -3);
    EXPECT_EQ(seg_session_refine(&session.s), 0);
    seg_session_set_colour_model(&session.s, SEG_COLOUR_LIKELIHOOD, 4);
    seg_session_set_image(&session.s, scene.rgb.data(), scene.w, scene.h);
    EXPECT_EQ(seg_session_colour_model(&session.s), SEG_COLOUR_LIKELIHOOD);
    EXPECT_EQ(seg_session_refine(&session.s), 4);
}

// Back to the specified model after likelihood requests on the same basins:
// the graph, cut and result of a session that only ever used it.
TEST(LikelihoodModel, SpecifiedAfterLikelihoodRequestsIsUnchanged)
{
    for (uint32_t seed : {4u, 9u}) {
        SCOPED_TRACE(seed);
        const Scene scene = textured(seed);
        Bytes later = scene.seeds;
        for (int x = 50; x < 60; ++x)
            later[static_cast<size_t>(44) * scene.w + x] = kBg;
        Session plain(scene, SEG_COLOUR_SPECIFIED, 0);
        Session detour(scene, SEG_COLOUR_LIKELIHOOD, 2);
        ASSERT_EQ(detour.request(scene.seeds, 14, 15), SEG_REQUEST_FULL);
        ASSERT_EQ(detour.request(later, 14, 15), SEG_REQUEST_HALF);
        seg_session_set_colour_model(&detour.s, SEG_COLOUR_SPECIFIED, 2);
        ASSERT_EQ(detour.request(later, 14, 15), SEG_REQUEST_FULL);
        ASSERT_EQ(plain.request(later, 14, 15), SEG_REQUEST_FULL);

        // The same lines but the watershed's.
        std::string expected_log = plain.log;
        const size_t at = expected_log.find("Watershed");
        ASSERT_NE(at, std::string::npos);
        expected_log.erase(at, expected_log.find('\n', at) + 1 - at);
        EXPECT_EQ(detour.log, expected_log);
        const size_t bytes = static_cast<size_t>(scene.w) * scene.h * 3;
        EXPECT_EQ(
            std::memcmp(seg_session_result(&plain.s), seg_session_result(&detour.s), bytes), 0);
        const RegionGraph& a = plain.s.context.graph;
        const RegionGraph& b = detour.s.context.graph;
        ASSERT_EQ(a.arc_count, b.arc_count);
        EXPECT_EQ(std::memcmp(&a.infinity, &b.infinity, 4), 0);
        EXPECT_EQ(std::memcmp(&a.flow, &b.flow, 4), 0);
        for (int32_t e = 0; e < a.arc_count; ++e)
            ASSERT_EQ(std::memcmp(&a.arcs[e].capacity, &b.arcs[e].capacity, 4), 0) << "arc " << e;
        for (int32_t i = 0; i < a.node_count; ++i)
            ASSERT_EQ(a.nodes[i].tree ? a.nodes[i].tree->index : -1,
                      b.nodes[i].tree ? b.nodes[i].tree->index : -1)
                << "node " << i;
    }
}

// Lambda 0 turns the term off under either model: the same log, graph
// capacities and result as the specified model.
TEST(LikelihoodModel, LambdaZeroIsTheSameUnderEitherModel)
{
    const Scene scene = textured(11);
    Session specified(scene, SEG_COLOUR_SPECIFIED, 0);
    Session likelihood(scene, SEG_COLOUR_LIKELIHOOD, 3);
    ASSERT_EQ(specified.request(scene.seeds, 0, 15), SEG_REQUEST_FULL);
    ASSERT_EQ(likelihood.request(scene.seeds, 0, 15), SEG_REQUEST_FULL);
    EXPECT_EQ(specified.log, likelihood.log);
    const size_t bytes = static_cast<size_t>(scene.w) * scene.h * 3;
    EXPECT_EQ(
        std::memcmp(seg_session_result(&specified.s), seg_session_result(&likelihood.s), bytes),
        0);
    const RegionGraph& a = specified.s.context.graph;
    const RegionGraph& b = likelihood.s.context.graph;
    ASSERT_EQ(a.arc_count, b.arc_count);
    for (int32_t e = 0; e < a.arc_count; ++e)
        ASSERT_EQ(std::memcmp(&a.arcs[e].capacity, &b.arcs[e].capacity, 4), 0) << "arc " << e;
}

}  // namespace
