// Likelihood colour model and colour refinement: the per-basin colour
// statistics against a direct count, the margins and capacities checked by
// hand, the gate (off where the classes' colours overlap, on where the
// boundary cut contradicts them), the classes that colours pull regions
// towards (two and three classes), determinism over the cores, the request
// rule, the refinement's reuse of the graph, and the default model left as it
// was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/colour/basin_colours.h"
#include "engine/colour/colour_model.h"
#include "engine/parallel.h"
#include "engine/seed_classes.h"
#include "engine/seg_alloc.h"
#include "engine/colour/likelihood_state.h"
#include "engine/session/session_state.h"
#include "engine/colour/stroke_reach.h"
#include "hand_graph.h"
#include "stdout_capture.h"
#include "bench/session_calls.h"

namespace {

// The likelihood model's state in a session (null before it first acted).
const SegLikelihoodState* likelihood_state(const SegSession& session)
{
    return static_cast<const SegLikelihoodState*>(session.colour.state[SEG_COLOUR_LIKELIHOOD]);
}

using Bytes = std::vector<uint8_t>;
using fixtures::StdoutCapture;

constexpr uint8_t kBg = SEG_SEED_BACKGROUND;
constexpr uint8_t kFg = SEG_SEED_FOREGROUND;
constexpr uint8_t kOther = SEG_SEED_OTHER;

// Flat vertical stripes, `width` pixels wide and `height` high, one colour
// each; with sigma 0 touching stripes of different colours are not tied at
// all, so only the data term decides an unseeded stripe.
struct Stripe {
    uint8_t colour[3];
    uint8_t seed;   // seed value painted over the whole stripe, 0 = none
};

struct Scene {
    int w = 0, h = 16;
    Bytes rgb, seeds;
};

Scene stripes(const std::vector<Stripe>& list, int width = 8, int height = 16)
{
    Scene s;
    s.h = height;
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

// The stripes between two Background stripes of the first one's colour (the
// first stripe must be one), at least as high as wide: the other strokes
// reach the border only along the top and bottom of the inner stripes, less
// than half of it, so requests are in the enclosed mode.
Scene enclosed(std::vector<Stripe> list, int width = 8)
{
    list.push_back(list.front());
    const int w = width * static_cast<int>(list.size());
    return stripes(list, width, w > 64 ? w : 64);
}

struct Session {
    SegSession s{};
    std::string log;
    Session(const Scene& scene, SegColourModel model, int32_t refine)
    {
        seg_session_init(&s);
        session_set_colour_model(&s, model, refine);
        seg_session_set_image(&s, scene.rgb.data(), scene.w, scene.h);
    }
    ~Session() { seg_session_release(&s); }
    SegRequestKind request(const Bytes& map, int lambda, int sigma)
    {
        SegRequestKind kind = SEG_REQUEST_SKIPPED;
        StdoutCapture capture;
        EXPECT_EQ(session_request(&s, map.data(), lambda, sigma, &kind), 0);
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


// ---------------------------------------------------------------------------
// Per-basin colour statistics. Small label maps with pixel colours; each
// basin's pairs must be the direct count of its pixels per grid cell, each
// cell once, in first-seen row-major order, on one part or several.

struct LabelCase {
    const char* what;
    int w, h;
    std::vector<int32_t> labels;
    std::vector<uint8_t> grey;   // pixel colour (v, v / 2, 255 - v)
};

TEST(BasinColours, PairsAreTheDirectCountOfEachBasinsPixels)
{
    const LabelCase cases[] = {
        {"one basin, one colour", 3, 2, {1, 1, 1, 1, 1, 1}, {9, 9, 9, 9, 9, 9}},
        {"two basins, colours in the same cell and in others", 4, 2,
         {1, 1, 2, 2, 1, 2, 2, 2}, {0, 7, 8, 8, 200, 15, 16, 255}},
        {"a basin in two runs on a row", 4, 3,
         {1, 2, 1, 1, 3, 2, 2, 1, 3, 3, 3, 1}, {40, 41, 90, 40, 120, 41, 130, 90, 120, 121, 250, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t n = static_cast<size_t>(c.w) * c.h;
        Bytes rgb(3 * n);
        for (size_t p = 0; p < n; ++p) {
            rgb[3 * p] = c.grey[p];
            rgb[3 * p + 1] = static_cast<uint8_t>(c.grey[p] / 2);
            rgb[3 * p + 2] = static_cast<uint8_t>(255 - c.grey[p]);
        }
        std::vector<int32_t> labels = c.labels;
        int32_t basins = 0;
        for (int32_t l : labels)
            basins = l > basins ? l : basins;
        SegContext ctx{};
        ctx.image = rgb.data();
        ctx.channels = 3;
        ctx.width = c.w;
        ctx.height = c.h;
        ctx.pixel_count = c.w * c.h;
        ctx.labels = labels.data();
        ctx.basin_count = basins;
        Bytes colours(3 * static_cast<size_t>(basins), 0);
        BasinIndex index{};
        ASSERT_EQ(seg_index_basins(&ctx, &index, colours.data()), 0);

        // The expected pairs, counted pixel by pixel in row-major order.
        std::vector<std::vector<std::pair<int32_t, int32_t>>> expected(basins);
        for (size_t p = 0; p < n; ++p) {
            auto& list = expected[labels[p] - 1];
            const int32_t cell = seg_colour_grid_cell(&rgb[3 * p]);
            size_t i = 0;
            while (i < list.size() && list[i].first != cell)
                ++i;
            if (i == list.size())
                list.push_back({cell, 0});
            ++list[i].second;
        }
        for (int32_t parts : {1, 3}) {
            SCOPED_TRACE(testing::Message() << parts << " parts");
            seg_set_parallel_threshold(parts > 1 ? 1 : int64_t{1} << 20);
            seg_set_parallel_parts(parts);
            BasinColours stats{};
            ASSERT_EQ(seg_basin_colours(rgb.data(), &index, &stats), 0);
            seg_set_parallel_threshold(int64_t{1} << 20);
            seg_set_parallel_parts(0);
            ASSERT_EQ(stats.basin_count, basins);
            for (int32_t m = 0; m < basins; ++m) {
                std::vector<std::pair<int32_t, int32_t>> got;
                for (int64_t i = stats.start[m]; i < stats.start[m + 1]; ++i)
                    got.push_back({stats.cell[i], stats.count[i]});
                EXPECT_EQ(got, expected[m]) << "basin " << m + 1;
            }
            EXPECT_EQ(stats.total, stats.start[basins]);
            seg_free_basin_colours(&stats);
            EXPECT_EQ(stats.start, nullptr);
        }
        seg_free_basin_index(&index);
    }
}

// ---------------------------------------------------------------------------
// Margins and capacities by hand.

// -ln P(colour | class) for a class whose seeded pixels all have colour
// `seeded`: the class's mass spreads from the seeded colour's cell by the
// binomial weights 1 4 6 4 1 (over 16) along each channel, and 70% of the
// model is spread evenly over all 32^3 cells. Cells away from the grid's
// edges only.
double hand_cost(const uint8_t colour[3], const uint8_t seeded[3])
{
    static const double kernel[5] = {1, 4, 6, 4, 1};
    double share = 1.0;
    for (int c = 0; c < 3; ++c) {
        const int d = colour[c] / 8 - seeded[c] / 8;
        share *= (d < -2 || d > 2) ? 0.0 : kernel[d + 2] / 16.0;
    }
    return -std::log(0.3 * share + 0.7 / 32768);
}

// Margin of a colour under class `own` against `other`, both seeded with one colour.
float hand_margin(const uint8_t colour[3], const uint8_t own[3], const uint8_t other[3])
{
    const float a = static_cast<float>(hand_cost(colour, own));
    const float b = static_cast<float>(hand_cost(colour, other));
    const float above = a - (a < b ? a : b);
    const float margin = above - 3.0f;
    return margin > 0.0f ? margin : 0.0f;
}

// Stripes: Background seeded blue, Foreground seeded orange, then unseeded
// an orange two cells away (right after the Foreground stripe), a blue one
// cell away (after it, so the boundary cut at sigma 0 hands the Foreground
// on to it: the colours contradict that cut), and a green far from both.
const uint8_t kBlue[3] = {40, 72, 200}, kOrange[3] = {200, 72, 40};

Scene contradicted_stripes()
{
    return enclosed({{{40, 72, 200}, kBg},
                     {{200, 72, 40}, kFg},
                     {{200, 88, 40}, 0},
                     {{48, 72, 200}, 0},
                     {{120, 200, 120}, 0}});
}

// The margins the gate reads, from one seeded colour per class.
TEST(LikelihoodModel, MarginsAreTheHandMarginsOfEachColour)
{
    std::vector<double> weights(2 * SEG_COLOUR_GRID_CELLS + SEG_COLOUR_GRID_CELLS, 0.0);
    weights[seg_colour_grid_cell(kBlue)] = 128;
    weights[SEG_COLOUR_GRID_CELLS + seg_colour_grid_cell(kOrange)] = 128;
    std::vector<float> margin(2 * SEG_COLOUR_GRID_CELLS);
    seg_likelihood_costs(weights.data(), 2, weights.data() + 2 * SEG_COLOUR_GRID_CELLS,
                         margin.data());
    seg_likelihood_margins(margin.data(), 2);
    const uint8_t colours[][3] = {{40, 72, 200}, {48, 72, 200}, {200, 88, 40}, {120, 200, 120}};
    for (const auto& colour : colours) {
        SCOPED_TRACE(testing::Message() << int(colour[0]) << "," << int(colour[1]) << ","
                                        << int(colour[2]));
        const int32_t cell = seg_colour_grid_cell(colour);
        EXPECT_FLOAT_EQ(margin[cell], hand_margin(colour, kBlue, kOrange));
        EXPECT_FLOAT_EQ(margin[SEG_COLOUR_GRID_CELLS + cell], hand_margin(colour, kOrange, kBlue));
    }
}

// The gate opens on these stripes; the last cut is the balanced one: its
// terminal arcs carry lambda / 10 times each basin's pixel costs in nats
// (no dead zone), and its boundary arcs the pixel-pair sums times the pair
// weight.
TEST(LikelihoodModel, BalancedCutCarriesPixelCostsAndPairSums)
{
    const Scene scene = contradicted_stripes();
    Session session(scene, SEG_COLOUR_LIKELIHOOD, 0);
    ASSERT_EQ(session.request(scene.seeds, 10, 0), SEG_REQUEST_FULL);

    // The capacities the last cut started from: the likelihood model's cut
    // leaves them in the solver's array.
    const SegContext& ctx = session.s.context;
    const RegionGraph& g = ctx.graph;
    const float* start = session.s.graph.solver.capacity;
    ASSERT_EQ(g.terminal_count, 2);
    ASSERT_EQ(ctx.basin_count, 6);
    const float weight = 10 / 10.0f;
    int unseeded = 0;
    for (int32_t m = 0; m < ctx.basin_count; ++m) {
        const GraphNode& basin = g.nodes[m];
        const GraphListEntry* terminal = basin.arcs + basin.arc_count - 2;
        const float to_bg = start[terminal[0].arc];
        const float to_fg = start[terminal[1].arc];
        if (basin.seed_class != 0) {
            EXPECT_EQ(basin.seed_class == 1 ? to_bg : to_fg, g.infinity);
            EXPECT_EQ(basin.seed_class == 1 ? to_fg : to_bg, 0.0f);
            continue;
        }
        ++unseeded;
        SCOPED_TRACE(testing::Message() << "basin colour " << int(basin.colour[0]) << ","
                                        << int(basin.colour[1]) << "," << int(basin.colour[2]));
        const double pixels = 8 * scene.h;
        const double d_bg = pixels * hand_cost(basin.colour, kBlue);
        const double d_fg = pixels * hand_cost(basin.colour, kOrange);
        const double largest = d_bg > d_fg ? d_bg : d_fg;
        EXPECT_NEAR(to_bg, (largest - d_bg) * weight, 1e-3 * largest);
        EXPECT_NEAR(to_fg, (largest - d_fg) * weight, 1e-3 * largest);
    }
    EXPECT_EQ(unseeded, 3);
    // Boundary arcs: the pair weight times the pixel-pair sums.
    ASSERT_NE(likelihood_state(session.s), nullptr);
    ASSERT_NE(likelihood_state(session.s)->pair_sums, nullptr);
    int64_t pair = 0;
    for (int32_t i = 0; i < g.arc_count; ++i) {
        if (g.arcs[i].node_b >= g.first_terminal)
            continue;
        EXPECT_EQ(start[i], SEG_LIKELIHOOD_PAIR_GAMMA * likelihood_state(session.s)->pair_sums[pair]) << "arc " << i;
        EXPECT_GT(likelihood_state(session.s)->pair_sums[pair], 0.0f);
        ++pair;
    }
    EXPECT_EQ(pair, 5);

    // Each coloured stripe goes to the class whose colours it resembles,
    // against the boundary cut.
    EXPECT_EQ(session.stripe_result(2), kFg);
    EXPECT_EQ(session.stripe_result(3), kBg);
}

// The specified term sends a colour seeded more often as Background than as
// Foreground to Foreground (its arc to a class grows as the colour gets
// rarer in it, counted by regions); the likelihood model sends it to
// Background, where it is likelier by far counted by pixels, against the
// boundary cut (which hands the last stripe on from the Foreground stripe
// beside it). Refinement, whose models come from the balanced cut that gave
// X to Background, keeps it there. X stripes:
// four seeded Background, one Foreground (four of its pixels) beside a Y
// stripe seeded Foreground, the last one unseeded; Z stripes unseeded; all
// between two blue Background stripes (the enclosed mode).
TEST(LikelihoodModel, AColourGoesToTheClassItResembles)
{
    const Stripe X_bg{{60, 150, 60}, kBg}, X{{60, 150, 60}, 0};
    const Stripe Z{{230, 230, 230}, 0}, Y_fg{{150, 40, 150}, kFg};
    const Stripe W_bg{{40, 72, 200}, kBg};
    Scene scene = enclosed({W_bg, X_bg, Z, X_bg, Z, X_bg, Z, X_bg, Y_fg, X, Z, X});
    for (int x = 72; x < 76; ++x)
        scene.seeds[x] = kFg;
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
        EXPECT_EQ(session.stripe_result(11), c.expected);
    }
}

// The gate. Overlapping colours (every class seeded on the same mix) leave
// no margin: the boundary cut stands, one cut, the same result as lambda 0.
// Contradicted colours open it: a second cut, and the colours decide.
TEST(LikelihoodModel, TheColourTermActsOnlyWhereTheStrokesColoursContradictTheBoundaryCut)
{
    const Stripe A_bg{{40, 72, 200}, kBg}, B_bg{{200, 72, 40}, kBg};
    const Stripe A_fg{{40, 72, 200}, kFg}, B_fg{{200, 72, 40}, kFg};
    const Stripe A{{48, 72, 200}, 0}, B{{200, 80, 40}, 0};
    const Stripe X_bg{{60, 150, 60}, kBg}, X_fg{{60, 150, 60}, kFg}, X{{60, 150, 60}, 0};
    const Stripe Z{{230, 230, 230}, 0}, Y_fg{{150, 40, 150}, kFg};
    const struct {
        const char* what;
        Scene scene;
        int cuts;
        std::vector<std::pair<int, uint8_t>> stripes;   // stripe, expected class
    } cases[] = {
        {"overlapping colours", enclosed({A_bg, B_bg, A_fg, B_fg, A, B}), 1, {}},
        {"contradicted colours", contradicted_stripes(), 2, {{2, kFg}, {3, kBg}}},
        // The same blue-ish stripe among more orange-ish ones: too small a
        // share of Foreground's pixels contradicts the boundary cut, which
        // stands (the stripe stays Foreground).
        {"a few contradicted pixels",
         enclosed({{{40, 72, 200}, kBg}, {{200, 72, 40}, kFg}, {{200, 88, 40}, 0},
                   {{200, 88, 40}, 0}, {{200, 88, 40}, 0}, {{48, 72, 200}, 0},
                   {{120, 200, 120}, 0}}),
         1, {{4, kFg}, {5, kFg}}},
        {"colours that agree with the boundary cut", enclosed({A_bg, A, B_fg, B}), 1,
         {{1, kBg}, {3, kFg}}},
        // A colour seeded four times Background and once Foreground is only
        // twice as likely under Background: within the dead zone.
        {"a colour seeded in both classes",
         enclosed({X_bg, Z, X_bg, Z, X_bg, Z, X_bg, Y_fg, X_fg, Z, X}), 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session likelihood(c.scene, SEG_COLOUR_LIKELIHOOD, 0);
        Session plain(c.scene, SEG_COLOUR_SPECIFIED, 0);
        ASSERT_EQ(likelihood.request(c.scene.seeds, 20, 0), SEG_REQUEST_FULL);
        ASSERT_EQ(plain.request(c.scene.seeds, 0, 0), SEG_REQUEST_FULL);
        int cuts = 0;
        for (size_t at = likelihood.log.find("MaxFlow MinCut"); at != std::string::npos;
             at = likelihood.log.find("MaxFlow MinCut", at + 1))
            ++cuts;
        EXPECT_EQ(cuts, c.cuts) << likelihood.log;
        const size_t bytes = static_cast<size_t>(c.scene.w) * c.scene.h * 3;
        EXPECT_EQ(std::memcmp(seg_session_result(&plain.s), seg_session_result(&likelihood.s), bytes) == 0, c.cuts == 1);
        for (const auto& [stripe, expected] : c.stripes)
            EXPECT_EQ(likelihood.stripe_result(stripe), expected) << "stripe " << stripe;
    }
}

// ---------------------------------------------------------------------------
// The open mode. Stripes are one basin each; the border counts each pixel of
// the outer rows and columns once per side, 2 * (width + height) in all.

struct OpenShareCase {
    const char* what;
    Scene scene;
    double share;
};

TEST(StrokeReach, OpenShareIsTheBorderTheOtherClassesStrokesReach)
{
    const Stripe bg{{40, 72, 200}, kBg}, fg{{200, 72, 40}, kFg}, other{{72, 200, 72}, kOther};
    const Stripe u{{230, 230, 230}, 0};
    const OpenShareCase cases[] = {
        // Foreground and the stripe beyond it: their top and bottom rows
        // and the right column.
        {"background on the left", stripes({bg, fg, u}), (2.0 * 16 + 16) / (2 * 24 + 2 * 16)},
        {"foreground on the right", stripes({u, bg, fg}), (2.0 * 8 + 16) / (2 * 24 + 2 * 16)},
        {"background on both sides", stripes({bg, fg, u, bg}, 8, 64),
         2.0 * 16 / (2 * 32 + 2 * 64)},
        // Foreground and Other both reach; Background blocks in between.
        {"three classes", stripes({bg, fg, bg, other}), (2.0 * 16 + 16) / (2 * 32 + 2 * 16)},
    };
    for (const OpenShareCase& c : cases) {
        SCOPED_TRACE(c.what);
        Session session(c.scene, SEG_COLOUR_SPECIFIED, 0);
        ASSERT_EQ(session.request(c.scene.seeds, 0, 0), SEG_REQUEST_FULL);
        const SegContext& ctx = session.s.context;
        ASSERT_EQ(ctx.basin_count, c.scene.w / 8);
        std::vector<uint8_t> mark(ctx.basin_count);
        std::vector<int32_t> stack(ctx.basin_count);
        EXPECT_DOUBLE_EQ(seg_open_border_share(&ctx, mark.data(), stack.data()), c.share);
    }
}

// Stray components over a hand-drawn graph: basins 0..5 in a chain, each
// given a class (1..3, 0 for no tree) and a seed class. A component of a
// class after the first that holds none of its class's seeded basins goes
// to the first class; a seeded basin counts only where the cut kept its
// class; basins without a tree stay without one.
struct StrayCase {
    const char* what;
    std::vector<fixtures::Edge> extra;  // besides the chain
    std::vector<int> tree, seed, after;
    int moved;
};

TEST(StrokeReach, StrayComponentsGoToTheFirstClass)
{
    const StrayCase cases[] = {
        {"the far region of class 2 holds no seed", {},
         {1, 2, 2, 1, 2, 2}, {1, 2, 0, 0, 0, 0}, {1, 2, 2, 1, 1, 1}, 2},
        {"an arc joins it to the seeded one", {{2, 4, 1.0f}},
         {1, 2, 2, 1, 2, 2}, {1, 2, 0, 0, 0, 0}, {1, 2, 2, 1, 2, 2}, 0},
        {"a seed the cut gave to another class seeds nothing", {},
         {1, 2, 2, 1, 3, 2}, {1, 2, 0, 0, 2, 0}, {1, 2, 2, 1, 1, 1}, 2},
        {"three classes each reached from its seeds but one basin", {},
         {3, 3, 1, 2, 2, 3}, {0, 3, 1, 2, 0, 0}, {3, 3, 1, 2, 2, 1}, 1},
        {"basins without a tree keep none", {},
         {1, 0, 2, 2, 1, 0}, {1, 0, 0, 0, 0, 0}, {1, 0, 1, 1, 1, 0}, 2},
        {"one seed at the end of a long region", {},
         {2, 2, 2, 2, 2, 2}, {2, 0, 0, 0, 0, 0}, {2, 2, 2, 2, 2, 2}, 0},
        {"no seeds at all", {{0, 5, 1.0f}},
         {2, 3, 1, 1, 3, 2}, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, 4},
    };
    for (const StrayCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<fixtures::Edge> edges = {{0, 1, 1.0f}, {1, 2, 1.0f}, {2, 3, 1.0f},
                                             {3, 4, 1.0f}, {4, 5, 1.0f}};
        edges.insert(edges.end(), c.extra.begin(), c.extra.end());
        fixtures::HandGraph h(6, edges, std::vector<std::vector<float>>(6, {0.0f, 0.0f, 0.0f}));
        for (int m = 0; m < 6; ++m) {
            h.b(m)->tree = c.tree[m] ? h.T(c.tree[m]) : nullptr;
            h.b(m)->parent = h.T(3);  // a parent the moves must clear
            h.b(m)->seed_class = c.seed[m];
        }
        SegContext ctx{};
        ctx.graph = h.g;
        std::vector<uint8_t> mark(6);
        std::vector<int32_t> stack(6);
        EXPECT_EQ(seg_strays_to_first_class(&ctx, mark.data(), stack.data()), c.moved);
        for (int m = 0; m < 6; ++m) {
            SCOPED_TRACE(m);
            EXPECT_EQ(h.b(m)->tree, c.after[m] ? h.T(c.after[m]) : nullptr);
            if (c.after[m] != c.tree[m]) {
                EXPECT_EQ(h.b(m)->parent, nullptr);
            }
        }
    }
}

// Open strokes: colours no stroke sampled lean to the first class (its model
// counts every unseeded pixel the boundary cut does not give to another
// class: at sigma 0 the unseeded stripes are tied to nothing), and a region
// of a class's colour that no stroke of that class reaches goes to the
// first class. Two cuts: the boundary cut, then the colour cut. Orange-ish lies one grid cell from the orange stroke,
// green-ish one from the green one; neighbouring stripes differ in
// luminance, so each is a basin of its own.
TEST(LikelihoodModel, OpenStrokesLeaveUnsampledColoursAndStraysToTheFirstClass)
{
    const Stripe bg{{40, 72, 200}, kBg}, fg{{200, 72, 40}, kFg}, other{{72, 200, 72}, kOther};
    const Stripe white{{240, 240, 240}, 0}, orangeish{{200, 80, 40}, 0};
    const Stripe greenish{{72, 208, 72}, 0};
    const struct {
        const char* what;
        Scene scene;
        std::vector<uint8_t> expected;   // per stripe
    } cases[] = {
        {"two classes", stripes({bg, white, fg, white, orangeish}), {kBg, kBg, kFg, kBg, kBg}},
        {"three classes", stripes({bg, fg, white, other, white, greenish, white, orangeish}),
         {kBg, kFg, kBg, kOther, kBg, kBg, kBg, kBg}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session session(c.scene, SEG_COLOUR_LIKELIHOOD, 0);
        ASSERT_EQ(session.request(c.scene.seeds, 10, 0), SEG_REQUEST_FULL);
        ASSERT_EQ(session.s.context.basin_count, static_cast<int32_t>(c.expected.size()));
        int cuts = 0;
        for (size_t at = session.log.find("MaxFlow MinCut"); at != std::string::npos;
             at = session.log.find("MaxFlow MinCut", at + 1))
            ++cuts;
        EXPECT_EQ(cuts, 2) << session.log;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(session.stripe_result(static_cast<int>(i)), c.expected[i]) << "stripe " << i;
    }

    // The open cut's boundary arcs: the pair sums and the specified weights
    // for sigma, mixed.
    const Scene scene = stripes({bg, white, fg, white, orangeish});
    Session session(scene, SEG_COLOUR_LIKELIHOOD, 0);
    ASSERT_EQ(session.request(scene.seeds, 10, 60), SEG_REQUEST_FULL);
    const RegionGraph& g = session.s.context.graph;
    const float* start = session.s.graph.solver.capacity;
    const float* specified = session.s.graph.weights.weights;
    ASSERT_NE(likelihood_state(session.s), nullptr);
    const float* sums = likelihood_state(session.s)->pair_sums;
    int64_t pair = 0;
    int tied = 0;
    for (int32_t i = 0; i < g.arc_count; ++i) {
        if (g.arcs[i].node_b >= g.first_terminal)
            continue;
        EXPECT_EQ(start[i], SEG_LIKELIHOOD_OPEN_PAIR_GAMMA * sums[pair] +
                                SEG_LIKELIHOOD_OPEN_MU * specified[pair])
            << "arc " << i;
        tied += specified[pair] > 0.0f;
        ++pair;
    }
    EXPECT_EQ(pair, 4);
    EXPECT_GT(tied, 0);
}

// No colour sends a region to a class none of whose strokes reach it
// without crossing another class's region, in either mode.
// - Enclosed: the contradicted stripes (the gate opens) with an orange-ish
//   stripe outside the Background ring, between two Background stripes: the
//   orange strokes cannot reach it, so it stays Background however orange.
// - Open: a wide unseeded area of an orange no stroke sampled, tied to the
//   orange stroke by a weak boundary (sigma 15) and to nothing else: the
//   boundaries say it is the stroke's, and the first class's prior leaves
//   it out (counting every unseeded pixel made that colour Background's).
// - Open, three classes: a green area that only the Background stroke
//   touches, beside the Other stroke's own green stripe across a
//   Background stripe: it goes to the first class, not to Other.
TEST(LikelihoodModel, NoColourGivesARegionToAClassWhoseStrokesCannotReachIt)
{
    const Stripe bg{{40, 72, 200}, kBg}, fg{{200, 72, 40}, kFg}, other{{72, 200, 72}, kOther};
    const Stripe orangeish{{200, 88, 40}, 0}, unsampled{{200, 104, 40}, 0};
    const Stripe greenish{{72, 208, 72}, 0};
    const struct {
        const char* what;
        Scene scene;
        int lambda, sigma;
        std::vector<std::pair<int, uint8_t>> stripes;  // stripe, expected class
    } cases[] = {
        {"enclosed, a stroke's colour outside the ring",
         enclosed({bg, fg, orangeish, {{48, 72, 200}, 0}, {{120, 200, 120}, 0}, bg, orangeish,
                   orangeish}),
         20, 0, {{2, kFg}, {3, kBg}, {6, kBg}, {7, kBg}}},
        {"open, an unsampled colour the boundaries tie to the stroke",
         stripes({bg, fg, unsampled, unsampled, unsampled, unsampled, unsampled}), 10, 15,
         {{0, kBg}, {1, kFg}, {2, kFg}, {6, kFg}}},
        {"open, a class's colour only the first class reaches",
         stripes({greenish, greenish, bg, other, bg, fg, bg, greenish}), 10, 0,
         {{0, kBg}, {3, kOther}, {5, kFg}, {7, kBg}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session session(c.scene, SEG_COLOUR_LIKELIHOOD, 0);
        ASSERT_EQ(session.request(c.scene.seeds, c.lambda, c.sigma), SEG_REQUEST_FULL);
        EXPECT_NE(session.log.find("MaxFlow MinCut"), session.log.rfind("MaxFlow MinCut"))
            << "the colour term acted: " << session.log;
        for (const auto& [stripe, expected] : c.stripes)
            EXPECT_EQ(session.stripe_result(stripe), expected) << "stripe " << stripe;
    }
}

// A colour move onto look-alike neighbours is undone where the boundary cut
// kept a boundary between them. Open strokes, sigma 15, 32 x 32: a grey
// Background column (x 0-7), an unseeded grey area C (x 8-23), a column of
// eight Foreground-seeded cells (x 24-31, 4 rows each, alternately lighter
// and darker than C by 17 levels a channel). C touches the Background
// basin through one pair of basins and the Foreground cells through eight,
// each of them less alike, so the boundary cut gives C to Foreground; C's
// colour is likelier under the Background stroke's, so the colour cut gives
// it to Background.
// - C 9 levels a channel from the Background grey: 1.9 times closer to it
//   than to the cells it left, more than SEG_LIKELIHOOD_CONTRAST_RATIO, so
//   the move is undone and C stays Foreground.
// - C 14 levels from it (1.2 times closer): the move stands.
TEST(LikelihoodModel, AColourMoveOntoLookAlikesAcrossAKeptBoundaryIsUndone)
{
    const struct {
        const char* what;
        uint8_t area;      // C's grey
        uint8_t expected;  // C's class
    } cases[] = {
        {"1.9 times closer to the class joined: undone", 150, kFg},
        {"1.2 times closer: kept", 145, kBg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.w = 32;
        scene.h = 32;
        scene.rgb.resize(32 * 32 * 3);
        scene.seeds.assign(32 * 32, 0);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const size_t p = static_cast<size_t>(y) * 32 + x;
                uint8_t grey = c.area;
                if (x < 8) {
                    grey = 159;
                    scene.seeds[p] = kBg;
                } else if (x >= 24) {
                    grey = static_cast<uint8_t>((y / 4) % 2 ? c.area + 17 : c.area - 17);
                    scene.seeds[p] = kFg;
                }
                std::memset(&scene.rgb[3 * p], grey, 3);
            }
        Session session(scene, SEG_COLOUR_LIKELIHOOD, 0);
        ASSERT_EQ(session.request(scene.seeds, 20, 15), SEG_REQUEST_FULL);
        ASSERT_EQ(session.s.context.basin_count, 10) << session.log;
        EXPECT_NE(session.log.find("MaxFlow MinCut"), session.log.rfind("MaxFlow MinCut"))
            << "the colour term acted: " << session.log;
        const uint8_t* result = seg_session_result(&session.s);
        for (const int x : {8, 16, 23})
            for (const int y : {0, 15, 31})
                EXPECT_EQ(result[3 * (static_cast<size_t>(y) * 32 + x)], c.expected)
                    << "pixel " << x << ", " << y;
        // Under lambda 0 (the boundary cut alone) C is Foreground either way.
        Session boundary(scene, SEG_COLOUR_LIKELIHOOD, 0);
        ASSERT_EQ(boundary.request(scene.seeds, 0, 15), SEG_REQUEST_FULL);
        EXPECT_EQ(seg_session_result(&boundary.s)[3 * (15 * 32 + 16)], kFg);
    }
}

// A colour move out of the first class through a thin contact is undone.
// Open strokes, sigma 15, 64 x 32, the scene of the test above mirrored: a
// grey Foreground column (x 0-7, grey 159), an unseeded grey area C (x 8-23,
// grey 145), a column of eight Background-seeded cells (x 24-31, 4 rows each,
// alternately 17 levels lighter and darker than C), then an unseeded blue
// area (x 32-63) that only the Background cells touch. C touches the
// Foreground basin through one pair of basins and the Background cells
// through eight, so the boundary cut gives C (and the blue area) to
// Background. C's colour is likelier under the Foreground stroke's (the
// blue area thins C's share of the first class's prior), and only 1.2 times
// closer to it than to the cells it left (under the contrast rule's ratio),
// so the colour cut alone moves C to Foreground; but only one pair of nine
// is with the class it joined, so C stays Background. (The test above, not
// mirrored, is the same thin contact into the first class: there the move
// stands.)
TEST(LikelihoodModel, AColourMoveOutOfTheFirstClassThroughAThinContactIsUndone)
{
    constexpr int kW = 64;
    Scene scene;
    scene.w = kW;
    scene.h = 32;
    scene.rgb.resize(kW * 32 * 3);
    scene.seeds.assign(kW * 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < kW; ++x) {
            const size_t p = static_cast<size_t>(y) * kW + x;
            uint8_t* rgb = &scene.rgb[3 * p];
            uint8_t grey = 145;
            if (x < 8) {
                grey = 159;
                scene.seeds[p] = kFg;
            } else if (x >= 24 && x < 32) {
                grey = static_cast<uint8_t>((y / 4) % 2 ? 145 + 17 : 145 - 17);
                scene.seeds[p] = kBg;
            }
            std::memset(rgb, grey, 3);
            if (x >= 32) {
                rgb[0] = 30;
                rgb[1] = 60;
                rgb[2] = 220;
            }
        }
    Session session(scene, SEG_COLOUR_LIKELIHOOD, 0);
    ASSERT_EQ(session.request(scene.seeds, 20, 15), SEG_REQUEST_FULL);
    ASSERT_EQ(session.s.context.basin_count, 11) << session.log;
    EXPECT_NE(session.log.find("MaxFlow MinCut"), session.log.rfind("MaxFlow MinCut"))
        << "the colour term acted: " << session.log;
    const uint8_t* result = seg_session_result(&session.s);
    auto at = [&](const uint8_t* r, int x, int y) { return r[3 * (static_cast<size_t>(y) * kW + x)]; };
    for (const int x : {8, 16, 23, 48})
        for (const int y : {0, 15, 31})
            EXPECT_EQ(at(result, x, y), kBg) << "pixel " << x << ", " << y;
    EXPECT_EQ(at(result, 4, 15), kFg);
    // Under lambda 0 (the boundary cut alone) C is Background too.
    Session boundary(scene, SEG_COLOUR_LIKELIHOOD, 0);
    ASSERT_EQ(boundary.request(scene.seeds, 0, 15), SEG_REQUEST_FULL);
    EXPECT_EQ(at(seg_session_result(&boundary.s), 16, 15), kBg);
}

// The contradicted stripes, 16 pixels wide, with noise of up to 12 levels on
// every channel of every pixel: many basins per stripe.
Scene noisy_contradicted(uint32_t seed)
{
    Scene s = enclosed({{{40, 72, 200}, kBg},
                        {{200, 72, 40}, kFg},
                        {{48, 72, 200}, 0},
                        {{200, 88, 40}, 0},
                        {{120, 200, 120}, 0}},
                       16);
    uint64_t state = seed;
    for (uint8_t& v : s.rgb) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        v = static_cast<uint8_t>(v - 6 + static_cast<int>(state >> 33) % 13);
    }
    return s;
}

// The same request on one part and on several: the same capacities, cut and
// result, bit for bit.
TEST(LikelihoodModel, ResultsDoNotDependOnTheNumberOfParts)
{
    const Scene scene = noisy_contradicted(5);
    std::vector<float> first_capacities;
    Bytes first_result;
    for (int32_t parts : {1, 3}) {
        SCOPED_TRACE(testing::Message() << parts << " parts");
        seg_set_parallel_threshold(parts > 1 ? 1 : int64_t{1} << 20);
        seg_set_parallel_parts(parts);
        Session session(scene, SEG_COLOUR_LIKELIHOOD, 2);
        const SegRequestKind kind = session.request(scene.seeds, 14, 15);
        seg_set_parallel_threshold(int64_t{1} << 20);
        seg_set_parallel_parts(0);
        ASSERT_EQ(kind, SEG_REQUEST_FULL);
        ASSERT_NE(session.log.find("Refine colours 2"), std::string::npos);
        const std::vector<float> capacities(
            session.s.graph.solver.capacity, session.s.graph.solver.capacity + session.s.context.graph.arc_count);
        const Bytes result(session.s.result.pixels,
                           session.s.result.pixels + static_cast<size_t>(scene.w) * scene.h * 3);
        if (first_result.empty()) {
            first_capacities = capacities;
            first_result = result;
            continue;
        }
        ASSERT_EQ(capacities.size(), first_capacities.size());
        EXPECT_EQ(std::memcmp(capacities.data(), first_capacities.data(), 4 * capacities.size()), 0);
        EXPECT_EQ(result, first_result);
    }
}

TEST(LikelihoodModel, ThreeClassesEachColourGoesToItsNearestClass)
{
    // Seeded stripes of three colours, then unseeded stripes one cell from
    // each, each beside a seeded stripe of another class (so the boundary cut
    // gives them the wrong class) and in an order that differs from the
    // class order. The colours pull the blue-ish stripe to Background; the
    // green-ish and orange-ish ones lie beyond Foreground and Background
    // stripes, where no stroke of Other or Foreground reaches them, so they
    // go to the first class however alike they are to those strokes.
    const Scene scene = enclosed({{{40, 72, 200}, kBg},
                                  {{200, 72, 40}, kFg},
                                  {{72, 200, 72}, kOther},
                                  {{48, 72, 200}, 0},
                                  {{200, 80, 40}, kFg},
                                  {{80, 200, 72}, 0},
                                  {{40, 72, 200}, kBg},
                                  {{200, 72, 48}, 0}});
    for (int32_t refine : {0, 1}) {
        SCOPED_TRACE(refine);
        Session session(scene, SEG_COLOUR_LIKELIHOOD, refine);
        ASSERT_EQ(session.request(scene.seeds, 20, 0), SEG_REQUEST_FULL);
        EXPECT_NE(session.log.find("MaxFlow MinCut"), session.log.rfind("MaxFlow MinCut"))
            << "the colour term acted: " << session.log;
        EXPECT_EQ(session.stripe_result(3), kBg);
        EXPECT_EQ(session.stripe_result(5), kBg);
        EXPECT_EQ(session.stripe_result(7), kBg);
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

// Refinement passes cut the same graph again: one watershed, the boundary
// cut, then one more cut per pass, the same basins, and the cut's starting
// capacities differ from the unrefined ones only on terminal arcs.
TEST(ColourRefinement, ReusesBasinsAndBoundaryArcsAndChangesOnlyTerminalArcs)
{
    const Scene scene = noisy_contradicted(7);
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
    EXPECT_EQ(count(refined.log, "MaxFlow MinCut"), 4);
    EXPECT_EQ(count(refined.log, "Refine colours 1\n"), 1);
    EXPECT_EQ(count(refined.log, "Refine colours 2\n"), 1);
    EXPECT_EQ(count(plain.log, "MaxFlow MinCut"), 2);

    const SegContext& a = plain.s.context;
    const SegContext& b = refined.s.context;
    ASSERT_EQ(a.basin_count, b.basin_count);
    ASSERT_EQ(a.graph.arc_count, b.graph.arc_count);
    EXPECT_EQ(std::memcmp(a.labels, b.labels, sizeof(int32_t) * a.pixel_count), 0);
    const float* first = plain.s.graph.solver.capacity;
    const float* last = refined.s.graph.solver.capacity;
    int terminal_changed = 0;
    for (int32_t m = 0; m < a.basin_count; ++m) {
        const GraphNode& node = a.graph.nodes[m];
        for (int32_t e = 0; e < node.arc_count; ++e) {
            const int64_t arc = node.arcs[e].arc;
            const bool terminal = e >= node.arc_count - 2;
            if (!terminal) {
                EXPECT_EQ(std::memcmp(&first[arc], &last[arc], 4), 0) << "basin " << m;
            } else if (node.seed_class == 0 && first[arc] != last[arc]) {
                ++terminal_changed;
            }
        }
    }
    EXPECT_GT(terminal_changed, 0);

    // The same basins again, with another setting, need no watershed.
    session_set_colour_model(&refined.s, SEG_COLOUR_LIKELIHOOD, 1);
    ASSERT_EQ(refined.request(scene.seeds, 20, 15), SEG_REQUEST_FULL);
    EXPECT_EQ(count(refined.log, "Watershed"), 0);
    EXPECT_EQ(count(refined.log, "MaxFlow MinCut"), 3);
}

struct RuleStep {
    const char* what;
    SegColourModel model;
    int32_t refine;
    bool stroke;   // a new stroke before the request
    SegRequestKind expected;
};

// Likelihood requests are always full processes over the kept basins (no
// watershed after the first); the specified model keeps its half process.
TEST(ColourModelRule, LikelihoodRequestsAndModelChangesAreFullProcesses)
{
    const Scene scene = textured(3);
    const RuleStep steps[] = {
        {"first request", SEG_COLOUR_LIKELIHOOD, 0, false, SEG_REQUEST_FULL},
        {"a stroke, same settings: the terms follow every seed", SEG_COLOUR_LIKELIHOOD, 0, true,
         SEG_REQUEST_FULL},
        {"back to specified", SEG_COLOUR_SPECIFIED, 0, true, SEG_REQUEST_FULL},
        {"a stroke under specified", SEG_COLOUR_SPECIFIED, 0, true, SEG_REQUEST_HALF},
        {"refinement set: nothing to refine under specified", SEG_COLOUR_SPECIFIED, 2, true,
         SEG_REQUEST_HALF},
        {"likelihood with refinement", SEG_COLOUR_LIKELIHOOD, 2, true, SEG_REQUEST_FULL},
        {"a stroke, same settings", SEG_COLOUR_LIKELIHOOD, 2, true, SEG_REQUEST_FULL},
        {"fewer passes", SEG_COLOUR_LIKELIHOOD, 1, true, SEG_REQUEST_FULL},
        {"a stroke, same settings", SEG_COLOUR_LIKELIHOOD, 1, true, SEG_REQUEST_FULL},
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
        session_set_colour_model(&session.s, step.model, step.refine);
        EXPECT_EQ(session.request(map, 20, 15), step.expected);
        // Refinement only under the likelihood model; the basins are kept.
        if (session.log.find("Refine colours") != std::string::npos) {
            EXPECT_TRUE(step.model == SEG_COLOUR_LIKELIHOOD && step.refine > 0) << session.log;
        }
        EXPECT_EQ(session.log.find("Watershed") != std::string::npos, row == 2) << session.log;
        // Every seeded pixel shows its class, whichever process ran.
        for (size_t p = 0; p < map.size(); ++p) {
            if (map[p]) {
                ASSERT_EQ(seg_session_result(&session.s)[3 * p], map[p]) << "pixel " << p;
            }
        }
    }
    // Out-of-range settings are clamped; an image change keeps the settings.
    session_set_colour_model(&session.s, SEG_COLOUR_LIKELIHOOD, 99);
    EXPECT_EQ(seg_session_settings(&session.s).refine, SEG_REFINE_MAX);
    session_set_colour_model(&session.s, SEG_COLOUR_LIKELIHOOD, -3);
    EXPECT_EQ(seg_session_settings(&session.s).refine, 0);
    session_set_colour_model(&session.s, SEG_COLOUR_LIKELIHOOD, 4);
    seg_session_set_image(&session.s, scene.rgb.data(), scene.w, scene.h);
    EXPECT_EQ(seg_session_settings(&session.s).colour_model, SEG_COLOUR_LIKELIHOOD);
    EXPECT_EQ(seg_session_settings(&session.s).refine, 4);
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
        ASSERT_EQ(detour.request(later, 14, 15), SEG_REQUEST_FULL);
        session_set_colour_model(&detour.s, SEG_COLOUR_SPECIFIED, 2);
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


// An allocation that fails anywhere in a likelihood request (its colour
// counts and pair sums are made on their own thread during the cut) fails
// the request; the next request over the same session makes them anew and
// gives the result of a session that never failed. Scenes in the enclosed
// mode (two classes and three) and in the open mode.
TEST(LikelihoodModel, AFailedAllocationFailsTheRequestAndTheNextGivesTheSameResult)
{
    // An Other stroke in a stripe of its own beside the last inner stripe's
    // colour.
    const Scene three = enclosed({{{40, 72, 200}, kBg}, {{200, 72, 40}, kFg}, {{200, 88, 40}, 0},
                                  {{48, 72, 200}, 0}, {{120, 200, 120}, 0}, {{72, 200, 72}, kOther}});
    const Stripe bg{{40, 72, 200}, kBg}, fg{{200, 72, 40}, kFg};
    const struct {
        const char* what;
        Scene scene;
    } cases[] = {
        {"enclosed", contradicted_stripes()},
        {"enclosed, three classes", three},
        {"open", stripes({bg, fg, {{200, 88, 40}, 0}, {{48, 72, 200}, 0}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t bytes = static_cast<size_t>(c.scene.w) * c.scene.h * 3;
        Session reference(c.scene, SEG_COLOUR_LIKELIHOOD, 1);
        const long before = seg_alloc_calls();
        ASSERT_EQ(reference.request(c.scene.seeds, 20, 0), SEG_REQUEST_FULL);
        const long calls = seg_alloc_calls() - before;
        ASSERT_NE(likelihood_state(reference.s), nullptr);
        const Bytes expected(seg_session_result(&reference.s), seg_session_result(&reference.s) + bytes);
        int failed = 0;
        for (long k = 0; k < calls; ++k) {
            SCOPED_TRACE(testing::Message() << "allocation " << k);
            Session session(c.scene, SEG_COLOUR_LIKELIHOOD, 1);
            SegRequestKind kind = SEG_REQUEST_SKIPPED;
            int32_t status;
            {
                StdoutCapture capture;
                seg_alloc_fail_at(k);
                status = session_request(&session.s, c.scene.seeds.data(), 20, 0, &kind);
                seg_alloc_fail_at(-1);
                capture.finish();
            }
            if (status != 0) {
                ++failed;
                EXPECT_EQ(session.request(c.scene.seeds, 20, 0), SEG_REQUEST_FULL);
            }
            const uint8_t* result = seg_session_result(&session.s);
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(Bytes(result, result + bytes), expected);
        }
        EXPECT_GT(failed, 5);
    }
}

}  // namespace
