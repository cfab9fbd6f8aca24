// Label sets through the session: seed value k seeds label k and the result
// holds k, for up to 254 labels, with both colour models, the half process
// and the keep-strokes split; values past the label count are no seeds, and
// a change of label count is no reason to reuse the kept graph.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bench/session_calls.h"
#include "engine/seed_check.h"
#include "engine/seed_classes.h"
#include "engine/session.h"
#include "stdout_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Vertical stripes `stripe` pixels wide, each a colour of its own far from
// the others; `count` stripes, `h` rows.
Bytes stripes(int count, int stripe, int h)
{
    const int w = count * stripe;
    Bytes rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int s = x / stripe;
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            // Distinct colours: the stripe index spread over the cube.
            p[0] = static_cast<uint8_t>((s * 97) % 256);
            p[1] = static_cast<uint8_t>((s * 53 + 40) % 256);
            p[2] = static_cast<uint8_t>((s * 181 + 90) % 256);
        }
    return rgb;
}

// A seed map with a short vertical stroke of label s + 1 down the middle of
// every stripe s.
Bytes stroke_per_stripe(int count, int stripe, int h)
{
    const int w = count * stripe;
    Bytes map(static_cast<size_t>(w) * h, 0);
    for (int s = 0; s < count; ++s)
        for (int y = h / 3; y < h - h / 3; ++y)
            map[static_cast<size_t>(y) * w + s * stripe + stripe / 2] = static_cast<uint8_t>(s + 1);
    return map;
}

// The result's label column by column (first row), as text of label numbers.
std::vector<int> result_columns(const SegSession* session, int w)
{
    const uint8_t* result = seg_session_result(session);
    std::vector<int> columns;
    for (int x = 0; result && x < w; ++x)
        columns.push_back(result[3 * x]);
    return columns;
}

struct Outcome {
    SegStatus status;
    SegRequestKind kind;
};

Outcome request(SegSession* session, const Bytes& map, int32_t lambda)
{
    fixtures::StdoutCapture capture;
    SegSettings settings = seg_session_settings(session);
    settings.lambda_setting = lambda;
    seg_session_set_settings(session, &settings);
    SegRequestKind kind = SEG_REQUEST_SKIPPED;
    const SegStatus status = seg_session_request(session, map.data(), &kind);
    return Outcome{status, kind};
}

void set_labels(SegSession* session, int32_t label_count)
{
    SegSettings settings = seg_session_settings(session);
    settings.label_count = label_count;
    seg_session_set_settings(session, &settings);
}

// Every pixel's three result bytes hold label stripe + 1 of its stripe.
void expect_stripes(const SegSession* session, int count, int stripe, int h, const char* what)
{
    const int w = count * stripe;
    const uint8_t* result = seg_session_result(session);
    ASSERT_NE(result, nullptr) << what;
    int64_t wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = result + 3 * (static_cast<int64_t>(y) * w + x);
            wrong += p[0] != x / stripe + 1 || p[1] != p[0] || p[2] != p[0];
        }
    EXPECT_EQ(wrong, 0) << what;
}

TEST(Labels, FiveLabelsOnFiveStripesEachGetTheirStripe)
{
    const int count = 5, stripe = 8, h = 12;
    const Bytes rgb = stripes(count, stripe, h);
    const Bytes map = stroke_per_stripe(count, stripe, h);
    for (SegColourModel model : {SEG_COLOUR_SPECIFIED, SEG_COLOUR_LIKELIHOOD}) {
        for (int32_t lambda : {0, 10}) {
            SegSession* session = seg_session_new();
            seg_session_set_image(session, rgb.data(), count * stripe, h);
            session_set_colour_model(session, model, model == SEG_COLOUR_LIKELIHOOD ? 1 : 0);
            set_labels(session, count);
            const Outcome run = request(session, map, lambda);
            const std::string what =
                "model " + std::to_string(model) + " lambda " + std::to_string(lambda);
            EXPECT_EQ(run.status, SEG_STATUS_OK) << what;
            EXPECT_EQ(run.kind, SEG_REQUEST_FULL) << what;
            EXPECT_EQ(seg_session_class_count(session), count) << what;
            expect_stripes(session, count, stripe, h, what.c_str());
            seg_session_free(session);
        }
    }
}

TEST(Labels, HalfProcessAddsALabelOnTheKeptGraph)
{
    // Four stripes seeded, then the fifth: with the same class list the
    // half process serves, and a new class list needs the full one.
    const int count = 5, stripe = 8, h = 12, w = count * stripe;
    const Bytes rgb = stripes(count, stripe, h);
    Bytes map = stroke_per_stripe(count, stripe, h);
    SegSession* session = seg_session_new();
    seg_session_set_image(session, rgb.data(), w, h);
    set_labels(session, count);

    Bytes first = map;
    for (size_t i = 0; i < first.size(); ++i)
        if (first[i] == 5)
            first[i] = 0;
    ASSERT_EQ(request(session, first, 10).kind, SEG_REQUEST_FULL);
    const std::vector<int> four = result_columns(session, w);
    EXPECT_EQ(std::set<int>(four.begin(), four.end()), (std::set<int>{1, 2, 3, 4}));

    ASSERT_EQ(request(session, map, 10).kind, SEG_REQUEST_FULL);  // a fifth class
    expect_stripes(session, count, stripe, h, "five");

    // More of label 2 on stripe 1: same classes, seeds added.
    map[static_cast<size_t>(1) * w + stripe + 1] = 2;
    EXPECT_EQ(request(session, map, 10).kind, SEG_REQUEST_HALF);
    expect_stripes(session, count, stripe, h, "half");
    seg_session_free(session);
}

TEST(Labels, TheLabelCountDecidesWhichValuesAreSeeds)
{
    const int count = 5, stripe = 8, h = 12, w = count * stripe;
    const Bytes rgb = stripes(count, stripe, h);
    const Bytes map = stroke_per_stripe(count, stripe, h);  // values 1..5
    SegSession* session = seg_session_new();
    seg_session_set_image(session, rgb.data(), w, h);

    // The three classes: of 1..5 only 1 (Other) is a seed: one class, nothing runs.
    EXPECT_EQ(request(session, map, 10).status, SEG_STATUS_SKIPPED);

    // Three labels: 4 and 5 are no seeds, so stripes 4 and 5 take a label of 1..3.
    set_labels(session, 3);
    ASSERT_EQ(request(session, map, 10).status, SEG_STATUS_OK);
    EXPECT_EQ(seg_session_class_count(session), 3);
    const std::vector<int> three = result_columns(session, w);
    for (int x = 0; x < w; ++x) {
        EXPECT_GE(three[x], 1) << x;
        EXPECT_LE(three[x], 3) << x;
    }
    for (int x = 0; x < 3 * stripe; ++x)
        EXPECT_EQ(three[x], x / stripe + 1) << x;

    // Five labels over the same map and kept graph: a full process, all five.
    set_labels(session, 5);
    EXPECT_EQ(request(session, map, 10).kind, SEG_REQUEST_FULL);
    expect_stripes(session, count, stripe, h, "five");

    // Back to the three classes: 1 alone is a seed again.
    set_labels(session, 0);
    EXPECT_EQ(request(session, map, 10).status, SEG_STATUS_SKIPPED);

    // Out-of-range counts are clamped.
    set_labels(session, 999);
    EXPECT_EQ(seg_session_settings(session).label_count, SEG_LABEL_MAX);
    set_labels(session, -4);
    EXPECT_EQ(seg_session_settings(session).label_count, 0);
    seg_session_free(session);
}

TEST(Labels, AllTwoHundredFiftyFourLabels)
{
    const int count = SEG_LABEL_MAX, stripe = 3, h = 6;
    const Bytes rgb = stripes(count, stripe, h);
    const Bytes map = stroke_per_stripe(count, stripe, h);
    SegSession* session = seg_session_new();
    seg_session_set_image(session, rgb.data(), count * stripe, h);
    set_labels(session, SEG_LABEL_MAX);
    // Narrow stripes share regions: the split keeps every label's stroke.
    session_keep_strokes(session, true);
    const Outcome run = request(session, map, 0);
    ASSERT_EQ(run.status, SEG_STATUS_OK);
    EXPECT_EQ(seg_session_class_count(session), SEG_LABEL_MAX);
    // Every seeded pixel holds its label, and every label won some pixel.
    const uint8_t* result = seg_session_result(session);
    EXPECT_EQ(seg_count_seeds_elsewhere(map.data(), result, static_cast<int64_t>(map.size())), 0);
    std::set<int> seen;
    for (size_t i = 0; i < map.size(); ++i)
        seen.insert(result[3 * i]);
    EXPECT_EQ(seen.size(), static_cast<size_t>(SEG_LABEL_MAX));
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), SEG_LABEL_MAX);
    seg_session_free(session);
}

TEST(Labels, KeepStrokesKeepsEverySeededPixelsLabel)
{
    // One flat picture (a single region) with strokes of six labels: without
    // the split the region goes whole to one label; with it every seeded
    // pixel keeps its own.
    const int w = 30, h = 20;
    const Bytes rgb(static_cast<size_t>(w) * h * 3, 128);
    Bytes map(static_cast<size_t>(w) * h, 0);
    for (int k = 1; k <= 6; ++k)
        for (int y = 2; y < h - 2; ++y)
            map[static_cast<size_t>(y) * w + 4 * k] = static_cast<uint8_t>(k);
    for (SegColourModel model : {SEG_COLOUR_SPECIFIED, SEG_COLOUR_LIKELIHOOD}) {
        SegSession* session = seg_session_new();
        seg_session_set_image(session, rgb.data(), w, h);
        session_set_colour_model(session, model, 0);
        set_labels(session, 6);
        ASSERT_EQ(request(session, map, 10).status, SEG_STATUS_OK);
        const int64_t n = static_cast<int64_t>(map.size());
        EXPECT_GT(seg_count_seeds_elsewhere(map.data(), seg_session_result(session), n), 0)
            << model;
        session_keep_strokes(session, true);
        ASSERT_EQ(request(session, map, 10).status, SEG_STATUS_OK);
        EXPECT_EQ(seg_count_seeds_elsewhere(map.data(), seg_session_result(session), n), 0)
            << model;
        // Strokes added to the split picture keep theirs too.
        map[static_cast<size_t>(1) * w + 1] = 6;
        map[static_cast<size_t>(h - 1) * w + w - 1] = 3;
        ASSERT_EQ(request(session, map, 10).status, SEG_STATUS_OK);
        EXPECT_EQ(seg_count_seeds_elsewhere(map.data(), seg_session_result(session), n), 0)
            << model;
        map[static_cast<size_t>(1) * w + 1] = 0;
        map[static_cast<size_t>(h - 1) * w + w - 1] = 0;
        seg_session_free(session);
    }
}

}  // namespace
