// Regions prepared on a worker thread: a session that prepared gives the
// same log lines, result and state as one that never did, whether its first
// request comes after the preparation finished or while it runs; a new
// image or a release cancels it cleanly; a preparation that runs out of
// memory at any of its allocations leaves the request to compute the
// regions itself, with the same outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/parallel.h"
#include "engine/seed_classes.h"
#include "engine/seg_alloc.h"
#include "engine/session/session_state.h"
#include "image_fixtures.h"
#include "stdout_capture.h"
#include "bench/session_calls.h"

namespace {

using namespace fixtures;

constexpr uint8_t kBg = SEG_SEED_BACKGROUND;
constexpr uint8_t kFg = SEG_SEED_FOREGROUND;
constexpr uint8_t kOther = SEG_SEED_OTHER;

// Blocks of random colours with noise: many basins of several sizes.
Bytes blocks(Rng& rng, int32_t w, int32_t h)
{
    Bytes rgb(static_cast<size_t>(w) * h * 3);
    const int32_t size = 3 + rng.below(9);
    const int32_t noise = 1 + rng.below(25);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            Rng cell{static_cast<uint64_t>((x / size) * 131 + (y / size) * 7919) + rng.state % 97};
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t v = cell.below(256) + rng.below(2 * noise + 1) - noise;
                rgb[(static_cast<size_t>(y) * w + x) * 3 + c] =
                    static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
        }
    return rgb;
}

// Three maps: two classes, more strokes, then a third class.
std::vector<Bytes> maps_for(Rng& rng, int32_t w, int32_t h)
{
    Bytes map(static_cast<size_t>(w) * h, 0);
    auto stroke = [&](uint8_t value) {
        const int32_t y = rng.below(h), x0 = rng.below(w), len = 1 + rng.below(w / 2 + 1);
        for (int32_t x = x0; x < std::min(w, x0 + len); ++x)
            map[static_cast<size_t>(y) * w + x] = value;
    };
    std::vector<Bytes> maps;
    stroke(kBg);
    stroke(kFg);
    maps.push_back(map);
    stroke(kBg);
    stroke(kFg);
    maps.push_back(map);
    stroke(kOther);
    maps.push_back(map);
    return maps;
}

struct Outcome {
    std::vector<std::string> logs;
    std::vector<Bytes> results;
    std::vector<int32_t> kinds;
    std::vector<int32_t> labels;
};

struct Owned {
    SegSession s;
    Owned() { seg_session_init(&s); }
    ~Owned() { seg_session_release(&s); }
};

void wait_prepared(const SegSession& s)
{
    while (!seg_session_prepared(&s))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs the maps as requests (lambda 12, so that the later ones may take the
// half process) and records everything a caller sees.
Outcome run(SegSession& s, const std::vector<Bytes>& maps)
{
    Outcome out;
    for (const Bytes& map : maps) {
        SegRequestKind kind;
        StdoutCapture capture;
        const int32_t status = session_request(&s, map.data(), 12, 15, &kind);
        out.logs.push_back(capture.finish());
        EXPECT_EQ(status, 0);
        out.kinds.push_back(kind);
        const size_t bytes = static_cast<size_t>(s.context.pixel_count) * 3;
        const uint8_t* result = seg_session_result(&s);
        out.results.push_back(result ? Bytes(result, result + bytes) : Bytes());
    }
    out.labels.assign(s.context.labels, s.context.labels + s.context.pixel_count);
    return out;
}

void expect_same(const Outcome& a, const Outcome& b)
{
    EXPECT_EQ(a.logs, b.logs);
    EXPECT_EQ(a.kinds, b.kinds);
    EXPECT_TRUE(a.results == b.results);
    EXPECT_TRUE(a.labels == b.labels);
}

enum class When { AfterItFinished, AtOnce };

TEST(SessionPrepare, SameOutcomeAsWithoutPreparation)
{
    int32_t taken_over = 0;
    for (uint64_t seed = 0; seed < 24; ++seed) {
        Rng rng{seed * 31 + 5};
        const int32_t w = 20 + rng.below(90), h = 16 + rng.below(70);
        SCOPED_TRACE(testing::Message() << "image " << seed << " (" << w << "x" << h << ")");
        // Half of the images split every pass over the cores.
        seg_set_parallel_threshold(seed % 2 ? 1 : int64_t{1} << 20);
        const Bytes image = blocks(rng, w, h);
        const std::vector<Bytes> maps = maps_for(rng, w, h);

        Owned plain;
        seg_session_set_image(&plain.s, image.data(), w, h);
        const Outcome expected = run(plain.s, maps);
        EXPECT_NE(expected.logs[0].find("Watershed ....."), std::string::npos);

        for (When when : {When::AfterItFinished, When::AtOnce}) {
            Owned prepared;
            seg_session_set_image(&prepared.s, image.data(), w, h);
            session_prepare(&prepared.s, seed % 3 ? 15 : 40);  // 40: weights remade
            ASSERT_NE(prepared.s.preparation, nullptr);
            if (when == When::AfterItFinished) {
                wait_prepared(prepared.s);
                ++taken_over;
            }
            expect_same(expected, run(prepared.s, maps));
            EXPECT_EQ(prepared.s.preparation, nullptr);  // taken over by the first request
        }
    }
    seg_set_parallel_threshold(int64_t{1} << 20);
    EXPECT_EQ(taken_over, 24);
}

// Another image while preparing, a release while preparing, and a session
// whose first request's map has one class (nothing runs, the preparation
// stays for the next request).
TEST(SessionPrepare, NewImageOrReleaseCancels)
{
    Rng rng{77};
    const int32_t w = 120, h = 90;
    const Bytes first = blocks(rng, w, h);
    const Bytes second = blocks(rng, w, h);
    const std::vector<Bytes> maps = maps_for(rng, w, h);

    Owned plain;
    seg_session_set_image(&plain.s, second.data(), w, h);
    const Outcome expected = run(plain.s, maps);

    for (int32_t delay_ms : {0, 1, 5, 20}) {
        SCOPED_TRACE(delay_ms);
        Owned s;
        seg_session_set_image(&s.s, first.data(), w, h);
        session_prepare(&s.s, 15);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        // The first image's regions must not reach the second image.
        seg_session_set_image(&s.s, second.data(), w, h);
        EXPECT_EQ(s.s.preparation, nullptr);
        session_prepare(&s.s, 15);
        Bytes one_class(static_cast<size_t>(w) * h, 0);
        one_class[5] = kFg;
        SegRequestKind kind;
        ASSERT_EQ(session_request(&s.s, one_class.data(), 12, 15, &kind), 0);
        EXPECT_EQ(kind, SEG_REQUEST_SKIPPED);
        expect_same(expected, run(s.s, maps));
    }
    for (int32_t delay_ms : {0, 2, 10}) {
        Owned s;
        seg_session_set_image(&s.s, first.data(), w, h);
        session_prepare(&s.s, 15);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        seg_session_release(&s.s);  // joins the worker; the leak check sees the rest
        EXPECT_EQ(s.s.preparation, nullptr);
    }
}

// Every allocation of the preparation fails in turn: the worker gives up,
// and the request computes the regions itself, with the same outcome.
TEST(SessionPrepare, OutOfMemoryInThePreparationFallsBack)
{
    Rng rng{123};
    const int32_t w = 70, h = 50;
    const Bytes image = blocks(rng, w, h);
    const std::vector<Bytes> maps = maps_for(rng, w, h);
    Owned plain;
    seg_session_set_image(&plain.s, image.data(), w, h);
    const Outcome expected = run(plain.s, maps);

    // How many allocations a preparation makes.
    long calls = 0;
    {
        Owned s;
        seg_session_set_image(&s.s, image.data(), w, h);
        const long before = seg_alloc_calls();
        session_prepare(&s.s, 15);
        wait_prepared(s.s);
        calls = seg_alloc_calls() - before;
    }
    ASSERT_GT(calls, 3);
    for (long k = 0; k < calls; ++k) {
        SCOPED_TRACE(k);
        Owned s;
        seg_session_set_image(&s.s, image.data(), w, h);
        seg_alloc_fail_at(k);
        session_prepare(&s.s, 15);
        wait_prepared(s.s);
        seg_alloc_fail_at(-1);
        expect_same(expected, run(s.s, maps));
        if (HasFailure())
            break;
    }
}

}  // namespace
