// The generated scribble seed map of the photo benchmark: Foreground copied
// from the given map, Background strokes only far from the object and the
// border, deterministic; and the scribble kind's field of the cache line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/photo_records.h"
#include "bench/scribble_strokes.h"
#include "engine/seed_classes.h"

namespace {

struct Scene {
    int32_t width, height;
    int32_t x0, y0, x1, y1;   // object rectangle [x0, x1) x [y0, y1); empty when x0 == x1
};

// Smallest distance from (x, y) to an object pixel or to just beyond the border.
double distance_to_edges(const Scene& s, int32_t x, int32_t y)
{
    double best = std::min(std::min(x + 1, y + 1), std::min(s.width - x, s.height - y));
    for (int32_t oy = s.y0; oy < s.y1; ++oy)
        for (int32_t ox = s.x0; ox < s.x1; ++ox)
            best = std::min(best, std::hypot(double(ox - x), double(oy - y)));
    return best;
}

TEST(ScribbleStrokes, ForegroundCopiedBackgroundFarFromObjectAndBorder)
{
    const Scene scenes[] = {
        {240, 200, 20, 80, 60, 120},    // small object, wide background
        {160, 120, 10, 10, 150, 110},   // object filling most of it: narrow background
        {200, 160, 0, 0, 0, 0},         // no object
    };
    for (const Scene& s : scenes) {
        const int64_t n = int64_t(s.width) * s.height;
        std::vector<uint8_t> truth(n, 0), given(n, 0);
        for (int32_t y = s.y0; y < s.y1; ++y)
            for (int32_t x = s.x0; x < s.x1; ++x)
                truth[int64_t(y) * s.width + x] = 1;
        // A Foreground stroke along the object's middle row, and stray
        // Background seeds that the scribble map must not copy.
        for (int32_t x = s.x0; x < s.x1; ++x)
            given[int64_t((s.y0 + s.y1) / 2) * s.width + x] = SEG_SEED_FOREGROUND;
        given[0] = SEG_SEED_BACKGROUND;

        const std::vector<uint8_t> seeds =
            bench::scribble_seeds(truth.data(), given.data(), s.width, s.height);
        ASSERT_EQ(int64_t(seeds.size()), n);
        EXPECT_EQ(seeds, bench::scribble_seeds(truth.data(), given.data(), s.width, s.height));

        double largest = 0;
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x)
                if (!truth[int64_t(y) * s.width + x])
                    largest = std::max(largest, distance_to_edges(s, x, y));
        const double far = std::min(std::max(bench::kScribbleMinDistance,
                                             bench::kScribbleFarShare * largest),
                                    bench::kScribbleFarCap * largest);
        int64_t background = 0;
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x) {
                const int64_t p = int64_t(y) * s.width + x;
                EXPECT_EQ(seeds[p] == SEG_SEED_FOREGROUND, given[p] == SEG_SEED_FOREGROUND)
                    << x << "," << y;
                if (seeds[p] == SEG_SEED_BACKGROUND) {
                    ++background;
                    EXPECT_EQ(truth[p], 0) << x << "," << y;
                    EXPECT_GE(distance_to_edges(s, x, y), far - 1e-9) << x << "," << y;
                }
            }
        // Strokes, not dots: at least one pen's width along some length.
        EXPECT_GT(background, 9 * 2 * bench::kScribblePenRadius) << s.width << "x" << s.height;
        // At most kScribbleStrokes strokes of at most the longest allowed length.
        const double longest = bench::kScribbleLengthShare * std::max(s.width, s.height) + 1;
        const double pen = 2 * bench::kScribblePenRadius + 1;
        EXPECT_LE(background, bench::kScribbleStrokes * (longest + pen) * pen);
    }
}

TEST(ScribbleStrokes, NoBackgroundGivesForegroundOnly)
{
    const std::vector<uint8_t> truth(12, 1);
    std::vector<uint8_t> given(12, 0);
    given[5] = SEG_SEED_FOREGROUND;
    given[6] = SEG_SEED_BACKGROUND;
    std::vector<uint8_t> expected(12, 0);
    expected[5] = SEG_SEED_FOREGROUND;
    EXPECT_EQ(bench::scribble_seeds(truth.data(), given.data(), 4, 3), expected);
}

TEST(PhotoRecords, ScribbleFieldRoundTripAndOlderLines)
{
    bench::PhotoOutcome o;
    o.method = "cv::watershed";
    o.photo = "dog00_1";
    o.ring = {true, 0.05, 0.75, 0, 20.5};
    o.sparse = {true, 0.0625, 0.5, 3, 21};
    bench::PhotoOutcome back;
    // Without a scribble result the line keeps the older seven fields.
    const std::string older = bench::outcome_to_line(o);
    ASSERT_TRUE(bench::outcome_from_line(older, &back));
    EXPECT_FALSE(back.scribble.ok);

    o.scribble = {true, 0.125, 0.625, 2, 4500.5};
    const std::string line = bench::outcome_to_line(o);
    EXPECT_EQ(line.compare(0, older.size(), older), 0);
    ASSERT_TRUE(bench::outcome_from_line(line, &back));
    EXPECT_TRUE(back.scribble.ok);
    EXPECT_DOUBLE_EQ(back.scribble.error, 0.125);
    EXPECT_DOUBLE_EQ(back.scribble.iou, 0.625);
    EXPECT_EQ(back.scribble.seeded_wrong, 2);
    EXPECT_DOUBLE_EQ(back.scribble.ms, 4500.5);
    EXPECT_DOUBLE_EQ(back.sparse.error, 0.0625);

    EXPECT_FALSE(bench::outcome_from_line(older + "\t1 0 0", &back));
    EXPECT_FALSE(bench::outcome_from_line(line + "\textra", &back));
}

}  // namespace
