// The plan of a request (engine/session/session_plan.h): what runs and why for
// literal cache states, surveys and settings, and which steps of a full
// process follow from the caches' keys. Then the session's two-step calls
// through the handle: the statuses a run returns and that a plan runs once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/seed_classes.h"
#include "engine/seg_alloc.h"
#include "engine/session.h"
#include "engine/session/session_plan.h"
#include "stdout_capture.h"

namespace {

// Checks the session planner on hand-built inputs, then the plan and run calls on a real session.
// The planner tests start from a cache state, a survey of the seed map, settings and model needs
// that together give a half process, change one or a few inputs, and compare the kind, reason and
// step flags that come back. No image is segmented there, so the cache fields must agree with one
// another by hand. The session tests segment a small two-tone scene, where the order is image,
// plan, run, and a plan serves one run.
constexpr uint8_t kBg = SEG_SEED_BACKGROUND;
constexpr uint8_t kFg = SEG_SEED_FOREGROUND;
constexpr uint8_t kOther = SEG_SEED_OTHER;

// Settings: lambda 10, sigma 15, the specified model.
SegSettings settings(int32_t lambda = 10, int32_t sigma = 15, bool keep_strokes = false)
{
    // Filled by position, so the values must stay in the field order of SegSettings. The 0 is the
    // refinement; a model with its own refinement brings it through SegModelNeeds instead.
    return SegSettings{lambda, sigma, SEG_COLOUR_SPECIFIED, 0, keep_strokes};
}

// The specified model: no terms of its own, quick updates allowed.
constexpr SegModelNeeds kSpecified{false, true, 0};
// A model whose terms act and depend on every seed.
constexpr SegModelNeeds kEverySeed{true, false, 2};

// A session after a full process with two classes (Background, Foreground)
// at lambda 10 and sigma 15, whose seeds then changed.
SegCacheState after_a_result()
{
    // Value-initialised, so fields not set below are zero or false: no preparation is waiting and
    // no split is active.
    SegCacheState c{};
    c.image = true;
    c.basins = true;
    c.regions_indexed = true;
    c.shape_classes = 2;
    c.weights_sigma = 15;
    // Has no effect on plans for the specified model, which has no per-region state to prepare,
    // but makes a plan for kEverySeed ask for model_prepare.
    c.model_ready = false;
    // The key of the graph behind the result: class list, class count, lambda, sigma, colour
    // model, refinement. It matches settings() and added_seeds(), so a test that alters neither
    // keeps the half process open; changing sigma from 15 to 16 is enough to lose it.
    c.kept = SegGraphSettings{{kBg, kFg, 0}, 2, 10, 15, SEG_COLOUR_SPECIFIED, 0};
    c.result = true;
    // Remembers a change from an earlier request, so a half process is still due when the next
    // survey reports the same map.
    c.seeds_changed = true;
    c.split_trusted = true;
    return c;
}

// A survey of a map with Background and Foreground, seeds added, each
// basin's seeds read on the way.
SegSurvey added_seeds()
{
    // The flags left false matter too: nothing was removed, and no basin holds seeds of two
    // classes.
    SegSurvey s{};
    s.classes[0] = kBg;
    s.classes[1] = kFg;
    s.class_count = 2;
    s.changed = true;
    s.seeds_read = true;
    return s;
}

// The "added seeds" row is the baseline that gives a half process. Some rows break two rules at
// once and so fix their order: lambda 0 also differs from the kept 10, yet the reason is
// SEG_PLAN_LAMBDA_ZERO, and one class also differs from the kept two, yet the reason is
// SEG_PLAN_FEW_CLASSES.
TEST(SessionPlan, RequestRuleAndItsReason)
{
    struct Case {
        const char* name;
        SegCacheState cache;
        SegSurvey survey;
        SegSettings settings;
        SegModelNeeds model;
        SegRequestKind kind;
        SegPlanReason why;
    };
    SegCacheState no_image{};
    // An image but no result yet. The plan is a full process with the reason SEG_PLAN_NO_CHANGE,
    // even though the survey reports a changed map.
    SegCacheState first = SegCacheState{};
    first.image = true;
    first.split_trusted = true;
    SegCacheState unchanged = after_a_result();
    unchanged.seeds_changed = false;
    SegSurvey one_class = added_seeds();
    // classes[1] still holds Foreground, so the row also shows that the count decides how many
    // entries are used.
    one_class.class_count = 1;
    SegSurvey removed = added_seeds();
    removed.removed = true;
    SegSurvey three = added_seeds();
    three.classes[2] = kOther;
    three.class_count = 3;
    const Case cases[] = {
        {"no image", no_image, added_seeds(), settings(), kSpecified, SEG_REQUEST_SKIPPED,
         SEG_PLAN_NO_IMAGE},
        {"one class", after_a_result(), one_class, settings(), kSpecified, SEG_REQUEST_SKIPPED,
         SEG_PLAN_FEW_CLASSES},
        {"first request", first, added_seeds(), settings(), kSpecified, SEG_REQUEST_FULL,
         SEG_PLAN_NO_CHANGE},
        {"first change after the result", unchanged, added_seeds(), settings(), kSpecified,
         SEG_REQUEST_HALF, SEG_PLAN_SEEDS_ADDED},
        {"added seeds", after_a_result(), added_seeds(), settings(), kSpecified,
         SEG_REQUEST_HALF, SEG_PLAN_SEEDS_ADDED},
        {"lambda 0", after_a_result(), added_seeds(), settings(0), kSpecified, SEG_REQUEST_FULL,
         SEG_PLAN_LAMBDA_ZERO},
        {"other sigma", after_a_result(), added_seeds(), settings(10, 16), kSpecified,
         SEG_REQUEST_FULL, SEG_PLAN_OTHER_GRAPH},
        {"other lambda", after_a_result(), added_seeds(), settings(11), kSpecified,
         SEG_REQUEST_FULL, SEG_PLAN_OTHER_GRAPH},
        {"a third class", after_a_result(), three, settings(), kSpecified, SEG_REQUEST_FULL,
         SEG_PLAN_OTHER_GRAPH},
        {"seeds removed", after_a_result(), removed, settings(), kSpecified, SEG_REQUEST_FULL,
         SEG_PLAN_SEEDS_REMOVED},
        {"model keyed with other refinement", after_a_result(), added_seeds(), settings(),
         kEverySeed, SEG_REQUEST_FULL, SEG_PLAN_OTHER_GRAPH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SegPlan plan = seg_plan_request(c.cache, c.survey, c.settings, c.model);
        EXPECT_EQ(plan.kind, c.kind) << seg_plan_reason_text(plan.why);
        EXPECT_EQ(plan.why, c.why) << seg_plan_reason_text(plan.why);
    }
    // With an unchanged map and no change since the result, a full process
    // runs; a change seen once stays until a half process.
    SegSurvey same = added_seeds();
    // With seeds_changed false in the cache as well, neither source reports a change, so there is
    // nothing for a half process to add.
    same.changed = false;
    const SegPlan plan = seg_plan_request(unchanged, same, settings(), kSpecified);
    EXPECT_EQ(plan.kind, SEG_REQUEST_FULL);
    EXPECT_EQ(plan.why, SEG_PLAN_NO_CHANGE);
    EXPECT_FALSE(plan.seeds_changed);
    // Same survey, but the cache carries the earlier change: the half process comes back and the
    // plan passes the flag on.
    const SegPlan sticky = seg_plan_request(after_a_result(), same, settings(), kSpecified);
    EXPECT_EQ(sticky.kind, SEG_REQUEST_HALF);
    EXPECT_TRUE(sticky.seeds_changed);
}

// A model that never takes the quick update, keyed with its own refinement.
TEST(SessionPlan, ModelThatNeedsEverySeedRunsTheFullProcessOnItsOwnKey)
{
    // The kept key is given the likelihood model and refinement 2 to match kEverySeed, while the
    // settings still say refinement 0. Had the planner keyed the graph with the settings' value,
    // the reason would be SEG_PLAN_OTHER_GRAPH.
    SegCacheState cache = after_a_result();
    SegSettings s = settings();
    s.colour_model = SEG_COLOUR_LIKELIHOOD;
    cache.kept.colour_model = SEG_COLOUR_LIKELIHOOD;
    cache.kept.refine = 2;
    SegPlan plan = seg_plan_request(cache, added_seeds(), s, kEverySeed);
    EXPECT_EQ(plan.kind, SEG_REQUEST_FULL);
    // Lambda is 10, the key matches and seeds were merely added, so the model's refusal of quick
    // updates is what remains to force the full process.
    EXPECT_EQ(plan.why, SEG_PLAN_MODEL_NEEDS_FULL);
    EXPECT_EQ(plan.graph.refine, 2);
    EXPECT_TRUE(plan.model_cut);
    EXPECT_TRUE(plan.model_prepare);  // its per-region state is not made yet
    cache.model_ready = true;
    plan = seg_plan_request(cache, added_seeds(), s, kEverySeed);
    EXPECT_FALSE(plan.model_prepare);
    // A full process does not mean remaking the caches: the basins are indexed, the shape terms
    // are for two classes and the weights are for sigma 15, all as requested.
    EXPECT_FALSE(plan.index);
    EXPECT_FALSE(plan.shape);
    EXPECT_FALSE(plan.weights);
}

// Each cache is remade when its own key no longer fits: shape terms go by the class count, weights
// by sigma. Going from two to three classes at sigma 15 therefore redoes the shape terms and keeps
// the weights.
TEST(SessionPlan, StepsFollowTheCachesKeys)
{
    struct Case {
        const char* name;
        SegCacheState cache;
        SegSurvey survey;
        SegSettings settings;
        bool take, watershed, index, shape, weights, read_seeds;
    };
    SegCacheState first{};
    first.image = true;
    first.split_trusted = true;
    SegCacheState prepared = first;
    // Taking the preparation does not clear the other flags: the expected row still has the
    // watershed and all later steps planned.
    prepared.preparation = true;
    SegSurvey unread = added_seeds();
    unread.seeds_read = false;
    SegSurvey three = added_seeds();
    three.classes[2] = kOther;
    three.class_count = 3;
    SegCacheState reindex = after_a_result();
    // Class count, sigma and the survey's seed reading all still fit here, yet shape, weights and
    // seed reading are expected again, because they were made over the old basins.
    reindex.regions_indexed = false;  // a split changed the basins
    const Case cases[] = {
        {"first request", first, unread, settings(), false, true, true, true, true, true},
        {"first request, prepared", prepared, unread, settings(), true, true, true, true, true,
         true},
        {"kept basins, lambda 0", after_a_result(), added_seeds(), settings(0), false, false,
         false, false, false, false},
        {"new sigma", after_a_result(), added_seeds(), settings(10, 30), false, false, false,
         false, true, false},
        {"three classes", after_a_result(), three, settings(), false, false, false, true, false,
         false},
        {"seeds not read in the survey", after_a_result(), unread, settings(0), false, false,
         false, false, false, true},
        {"basins not indexed", reindex, added_seeds(), settings(0), false, false, true, true,
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SegPlan plan = seg_plan_request(c.cache, c.survey, c.settings, kSpecified);
        // Every row needs a reason for a full process, such as lambda 0, a different key or no
        // result, since the step flags are checked for that kind.
        ASSERT_EQ(plan.kind, SEG_REQUEST_FULL);
        EXPECT_EQ(plan.take_preparation, c.take);
        EXPECT_EQ(plan.watershed, c.watershed);
        EXPECT_EQ(plan.index, c.index);
        EXPECT_EQ(plan.shape, c.shape);
        EXPECT_EQ(plan.weights, c.weights);
        EXPECT_EQ(plan.read_seeds, c.read_seeds);
        EXPECT_FALSE(plan.model_cut);
        EXPECT_FALSE(plan.model_prepare);
    }
    // Once the run has new basins (a watershed, a split), the steps planned
    // again redo everything made over the old ones.
    SegPlan plan = seg_plan_request(after_a_result(), added_seeds(), settings(0), kSpecified);
    // Updates the plan in place. It was made from indexed basins at lambda 0, which leaves all
    // four flags false, as in the "kept basins, lambda 0" row, so the true values below come from
    // this call.
    seg_plan_steps(reindex, &plan);
    EXPECT_TRUE(plan.index && plan.shape && plan.weights && plan.read_seeds);
}

// With the option off, a check is due if basins are split or the last resplit failed. With it on,
// an unsplit map needs one when a basin is mixed or the seeds are unread, and a split map when the
// seeds changed or the split is not trusted.
TEST(SessionPlan, SplitCheckOnlyWhenTheSplitCanChange)
{
    struct Case {
        const char* name;
        bool keep_strokes;
        bool split_active;
        bool trusted;
        bool changed;
        bool seeds_read;
        bool mixed;
        bool split_check;
    };
    const Case cases[] = {
        {"option off, nothing split", false, false, true, true, true, true, false},
        {"option off, basins split: put back together", false, true, true, false, true, false,
         true},
        {"option off, a failed resplit", false, false, false, false, true, false, true},
        {"on, unsplit, no basin with two classes", true, false, true, true, true, false, false},
        {"on, unsplit, a basin with two classes", true, false, true, true, true, true, true},
        {"on, unsplit, seeds not read yet", true, false, true, true, false, false, true},
        {"on, split, same map", true, true, true, false, true, true, false},
        {"on, split, map changed", true, true, true, true, true, false, true},
        {"on, split, a failed resplit", true, true, false, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegCacheState cache = after_a_result();
        cache.split_active = c.split_active;
        cache.split_trusted = c.trusted;
        SegSurvey survey = added_seeds();
        // The cache's seeds_changed stays true in all rows, yet "on, split, same map" expects no
        // check. The split therefore follows this survey's flag, not the remembered one.
        survey.changed = c.changed;
        survey.seeds_read = c.seeds_read;
        survey.mixed = c.mixed;
        const SegPlan plan =
            seg_plan_request(cache, survey, settings(10, 15, c.keep_strokes), kSpecified);
        EXPECT_EQ(plan.split_check, c.split_check);
    }
}

// --- The two-step calls through the handle ---

using Bytes = std::vector<uint8_t>;

// A 24 x 16 image, left half dark, right half light, with a Background
// stroke on the left and a Foreground stroke on the right.
struct TwoHalves {
    static constexpr int W = 24, H = 16;
    Bytes rgb = Bytes(W * H * 3);
    Bytes map = Bytes(W * H, 0);
    TwoHalves()
    {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Columns 0 to 11 get 40 and columns 12 to 23 get 210, the same value in all three
                // channels.
                const uint8_t v = x < W / 2 ? 40 : 210;
                std::memset(&rgb[(y * W + x) * 3], v, 3);
            }
        // Rows 4 to 11, eight pixels per stroke, so the top row has no seeds and its classes must
        // come from the segmentation.
        for (int y = 4; y < 12; ++y) {
            map[y * W + 3] = kBg;
            map[y * W + 20] = kFg;
        }
    }
};

TEST(SessionCalls, RunReturnsWhatHappenedAndAPlanRunsOnce)
{
    TwoHalves scene;
    SegSession* s = seg_session_new();
    ASSERT_NE(s, nullptr);
    // Requests print log lines to stdout; the capture keeps them out of the test's own output.
    fixtures::StdoutCapture capture;
    // Without an image nothing runs.
    EXPECT_EQ(seg_session_plan(s, scene.map.data()).kind, SEG_REQUEST_SKIPPED);
    // A skipped plan can still be run; it reports the skip as a status, not as an error.
    EXPECT_EQ(seg_session_run(s), SEG_STATUS_SKIPPED);

    seg_session_set_image(s, scene.rgb.data(), TwoHalves::W, TwoHalves::H);
    Bytes one_class = scene.map;
    for (uint8_t& v : one_class)
        v = v == kFg ? 0 : v;
    SegPlanned planned = seg_session_plan(s, one_class.data());
    EXPECT_EQ(planned.kind, SEG_REQUEST_SKIPPED);
    EXPECT_EQ(planned.class_count, 1);
    EXPECT_EQ(seg_session_run(s), SEG_STATUS_SKIPPED);
    EXPECT_EQ(seg_session_result(s), nullptr);

    planned = seg_session_plan(s, scene.map.data());
    EXPECT_EQ(planned.kind, SEG_REQUEST_FULL);
    EXPECT_EQ(planned.class_count, 2);
    EXPECT_EQ(seg_session_run(s), SEG_STATUS_OK);
    EXPECT_EQ(seg_session_last_kind(s), SEG_REQUEST_FULL);
    ASSERT_NE(seg_session_result(s), nullptr);
    EXPECT_EQ(seg_session_result(s)[0], kBg);
    // The result has three bytes per pixel, so index 3 * 23 = 69 is the first byte of the last
    // pixel in the top row. It holds the class value, not a colour.
    EXPECT_EQ(seg_session_result(s)[3 * (TwoHalves::W - 1)], kFg);
    // The plan was used up: a second run does nothing and keeps the result.
    const uint8_t* result = seg_session_result(s);
    EXPECT_EQ(seg_session_run(s), SEG_STATUS_SKIPPED);
    // An idle run also overwrites the last kind, so a caller that needs the earlier
    // SEG_REQUEST_FULL must read it before running again.
    EXPECT_EQ(seg_session_last_kind(s), SEG_REQUEST_SKIPPED);
    // Compares pointers: the idle run leaves the same buffer in place.
    EXPECT_EQ(seg_session_result(s), result);
    // Labels and basin count must agree: both present or both absent.
    EXPECT_EQ(seg_session_basin_count(s) > 0, seg_session_labels(s) != nullptr);
    seg_session_free(s);
}

TEST(SessionCalls, OutOfMemoryKeepsTheResultAndTheNextRequestRecovers)
{
    TwoHalves scene;
    SegSession* s = seg_session_new();
    ASSERT_NE(s, nullptr);
    fixtures::StdoutCapture capture;
    seg_session_set_image(s, scene.rgb.data(), TwoHalves::W, TwoHalves::H);
    ASSERT_EQ(seg_session_request(s, scene.map.data(), nullptr), SEG_STATUS_OK);
    // A copy of the bytes, since a comparison through the session's own pointer would not notice
    // the buffer being overwritten.
    const Bytes before(seg_session_result(s), seg_session_result(s) + scene.rgb.size());
    // Lambda 0 under new settings: a full process over the kept basins,
    // whose first allocation fails.
    SegSettings now = seg_session_settings(s);
    // Moves sigma away from the default 15, so the kept weights no longer fit and the run has work
    // to do over the kept basins.
    now.sigma_setting = 40;
    seg_session_set_settings(s, &now);
    ASSERT_EQ(seg_session_plan(s, scene.map.data()).kind, SEG_REQUEST_FULL);
    // Armed after planning, so that allocation 0 is counted from the run itself.
    seg_alloc_fail_at(0);
    const SegStatus status = seg_session_run(s);
    // Switched off before the checks, with the status already saved, so that the later request can
    // allocate again.
    seg_alloc_fail_at(-1);
    EXPECT_EQ(status, SEG_STATUS_OUT_OF_MEMORY);
    EXPECT_EQ(Bytes(seg_session_result(s), seg_session_result(s) + scene.rgb.size()), before);
    // Starts at a value other than the expected one, so the check below fails if the request does
    // not write the kind.
    SegRequestKind kind = SEG_REQUEST_SKIPPED;
    // Neither the image nor the settings are set again: the failed run must leave the session
    // usable as it is.
    EXPECT_EQ(seg_session_request(s, scene.map.data(), &kind), SEG_STATUS_OK);
    EXPECT_EQ(kind, SEG_REQUEST_FULL);
    seg_session_free(s);
}

TEST(SessionCalls, SettingsAreClampedAndOutliveAnImage)
{
    SegSession* s = seg_session_new();
    ASSERT_NE(s, nullptr);
    const SegSettings defaults = seg_session_settings(s);
    EXPECT_EQ(defaults.lambda_setting, 0);
    EXPECT_EQ(defaults.sigma_setting, 15);
    EXPECT_EQ(defaults.colour_model, SEG_COLOUR_SPECIFIED);
    EXPECT_EQ(defaults.refine, 0);
    EXPECT_FALSE(defaults.keep_strokes);
    // The refinement is the one value out of range, five above the maximum, and must come back as
    // SEG_REFINE_MAX; the others must return unchanged.
    const SegSettings wanted{7, 30, SEG_COLOUR_LIKELIHOOD, SEG_REFINE_MAX + 5, true};
    seg_session_set_settings(s, &wanted);
    TwoHalves scene;
    // Set after the settings, to show that a new image does not reset them to the defaults read
    // above.
    seg_session_set_image(s, scene.rgb.data(), TwoHalves::W, TwoHalves::H);
    const SegSettings got = seg_session_settings(s);
    EXPECT_EQ(got.lambda_setting, 7);
    EXPECT_EQ(got.sigma_setting, 30);
    EXPECT_EQ(got.colour_model, SEG_COLOUR_LIKELIHOOD);
    EXPECT_EQ(got.refine, SEG_REFINE_MAX);
    EXPECT_TRUE(got.keep_strokes);
    seg_session_free(s);
    // Freeing a null session must be harmless, as with free().
    seg_session_free(nullptr);
}

}  // namespace
