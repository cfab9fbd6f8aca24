// The photo benchmark's multi stroke kind (several short strokes per class,
// on different parts, some near the object's edge), the multi kind's field
// of the cache line, and the choice of a batch of the photo set.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/photo_records.h"
#include "bench/photo_set.h"
#include "bench/scribble_strokes.h"
#include "engine/seed_classes.h"

namespace {

// The stroke test draws each Shape into a truth mask with object_of, gives the mask to the stroke
// generator, and judges the returned seed map with components and distance_to_other. The other two
// tests need no masks: one sends a PhotoOutcome through its text line and back, the other splits a
// name list by a BATCH2.txt written into a temporary directory.
struct Shape {
    const char* what;
    int32_t width, height;
    // Object: a rectangle [x0, x1) x [y0, y1) and, when r > 0, a disc of
    // radius r at (cx, cy) joined to it.
    int32_t x0, y0, x1, y1;
    int32_t cx, cy, r;
    // Lower bounds for this shape alone; the upper bounds are the bench constants, the same for
    // all shapes.
    int min_foreground_strokes, min_background_strokes;
};

std::vector<uint8_t> object_of(const Shape& s)
{
    std::vector<uint8_t> truth(int64_t(s.width) * s.height, 0);
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) {
            const bool box = x >= s.x0 && x < s.x1 && y >= s.y0 && y < s.y1;
            // Without the r > 0 test, a shape with cx, cy and r all 0 would gain pixel (0, 0),
            // since 0 <= 0. In the first shape the disc's leftmost pixel is (110, 75), as 30 * 30
            // <= 900, right beside the box's last column 109, so the two form one object.
            const bool disc = s.r > 0 && (x - s.cx) * (x - s.cx) + (y - s.cy) * (y - s.cy) <= s.r * s.r;
            truth[int64_t(y) * s.width + x] = box || disc;
        }
    return truth;
}

// Connected components (8-neighbours) of the pixels holding `value`.
int components(const std::vector<uint8_t>& seeds, int32_t w, int32_t h, uint8_t value)
{
    std::vector<uint8_t> seen(seeds.size(), 0);
    int count = 0;
    std::vector<int64_t> stack;
    for (int64_t p = 0; p < int64_t(seeds.size()); ++p) {
        if (seeds[p] != value || seen[p])
            continue;
        ++count;
        // Pixels are marked when pushed, not when popped, so each enters the stack at most once.
        seen[p] = 1;
        stack.push_back(p);
        while (!stack.empty()) {
            const int64_t q = stack.back();
            stack.pop_back();
            const int32_t x = int32_t(q % w), y = int32_t(q / w);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int32_t nx = x + dx, ny = y + dy;
                    // The column test also stops a wrap between rows: at width 120, stepping right
                    // from (119, 0) would otherwise give index 120, which is pixel (0, 1).
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    const int64_t r = int64_t(ny) * w + nx;
                    if (seeds[r] == value && !seen[r]) {
                        seen[r] = 1;
                        stack.push_back(r);
                    }
                }
        }
    }
    return count;
}

// Distance from (x, y) to the nearest pixel whose truth differs from `inside`.
double distance_to_other(const std::vector<uint8_t>& truth, int32_t w, int32_t h, int32_t x,
                         int32_t y, uint8_t inside)
{
    // Stays 1e9 when no pixel differs, as on a mask without an object.
    double best = 1e9;
    for (int32_t oy = 0; oy < h; ++oy)
        for (int32_t ox = 0; ox < w; ++ox)
            if (truth[int64_t(oy) * w + ox] != inside)
                best = std::min(best, std::hypot(double(ox - x), double(oy - y)));
    return best;
}

TEST(MultiStrokes, SeveralStrokesPerClassEachInsideItsClassSomeNearTheEdge)
{
    // The thin object is 3 rows high (44 to 46) and must still get a Foreground stroke. With no
    // object the minimum is 0, and the count of wrong seeds below rules out any Foreground at all.
    const Shape shapes[] = {
        {"a box and a disc", 200, 150, 30, 50, 110, 100, 140, 75, 30, 3, 4},
        {"an object filling most of the photo", 160, 120, 8, 8, 152, 112, 0, 0, 0, 3, 1},
        {"an object too thin for the pen", 120, 90, 20, 44, 100, 47, 0, 0, 0, 1, 3},
        {"no object", 120, 90, 0, 0, 0, 0, 0, 0, 0, 0, 3},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.what);
        const std::vector<uint8_t> truth = object_of(s);
        const std::vector<uint8_t> seeds = bench::multi_scribble_seeds(truth.data(), s.width, s.height);
        ASSERT_EQ(seeds.size(), truth.size());
        // A second call on the same mask must give the same map.
        EXPECT_EQ(seeds, bench::multi_scribble_seeds(truth.data(), s.width, s.height));
        // Every seed lies in its own class's area.
        int64_t wrong = 0;
        for (size_t p = 0; p < seeds.size(); ++p) {
            wrong += seeds[p] == SEG_SEED_FOREGROUND && !truth[p];
            wrong += seeds[p] == SEG_SEED_BACKGROUND && truth[p];
            // Catches values that are neither empty nor one of the two classes.
            wrong += seeds[p] != 0 && seeds[p] != SEG_SEED_FOREGROUND && seeds[p] != SEG_SEED_BACKGROUND;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GE(components(seeds, s.width, s.height, SEG_SEED_FOREGROUND), s.min_foreground_strokes);
        // Strokes that touch merge into one component, so the count can fall below the number
        // drawn but the upper bound still holds.
        EXPECT_LE(components(seeds, s.width, s.height, SEG_SEED_FOREGROUND),
                  bench::kMultiDeepForeground + bench::kMultiEdgeForeground);
        EXPECT_GE(components(seeds, s.width, s.height, SEG_SEED_BACKGROUND), s.min_background_strokes);
        EXPECT_LE(components(seeds, s.width, s.height, SEG_SEED_BACKGROUND),
                  bench::kMultiDeepBackground + bench::kMultiEdgeBackground);
    }

    // On the box and disc, a Background stroke runs near the object's
    // outline and another far from it; strokes are short.
    const Shape& s = shapes[0];
    const std::vector<uint8_t> truth = object_of(s);
    const std::vector<uint8_t> seeds = bench::multi_scribble_seeds(truth.data(), s.width, s.height);
    // With no Background painted, nearest would stay 1e9 and fail the first check below.
    double nearest = 1e9, farthest = 0;
    int64_t painted = 0;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
            if (seeds[int64_t(y) * s.width + x] == SEG_SEED_BACKGROUND) {
                const double d = distance_to_other(truth, s.width, s.height, x, y, 0);
                nearest = std::min(nearest, d);
                farthest = std::max(farthest, d);
                ++painted;
            }
    EXPECT_LE(nearest, bench::kMultiEdgeFar + 1);
    // Pixels sharing a side are 1.0 apart, so no Background seed may lie directly beside the
    // object.
    EXPECT_GT(nearest, 1.0);
    EXPECT_GE(farthest, 30.0);
    // Two half lengths, a pen radius beyond each end, and the centre pixel.
    const double longest = 2 * bench::kMultiHalfLengthShare * s.width + 2 * bench::kMultiPenRadius + 1;
    const double pen_area = (2 * bench::kMultiPenRadius + 1) * longest;
    EXPECT_LE(painted, (bench::kMultiDeepBackground + bench::kMultiEdgeBackground) * pen_area);
}

TEST(PhotoRecords, MultiFieldRoundTripWithAndWithoutTheScribbleKind)
{
    bench::PhotoOutcome o;
    o.method = "grabcut (unseeded PR_BGD)";
    // Both names contain spaces, which must survive the trip.
    o.photo = "baseball bat03_1";
    o.ring = {true, 0.05, 0.75, 0, 20.5};
    o.sparse = {true, 0.0625, 0.5, 3, 21};
    o.multi = {true, 0.25, 0.375, 1, 99.5};
    bench::PhotoOutcome back;
    const std::string line = bench::outcome_to_line(o);
    ASSERT_TRUE(bench::outcome_from_line(line, &back)) << line;
    // Multi is set while scribble is not, so its values must not be read back as scribble's.
    EXPECT_FALSE(back.scribble.ok);
    EXPECT_TRUE(back.multi.ok);
    EXPECT_DOUBLE_EQ(back.multi.error, 0.25);
    EXPECT_DOUBLE_EQ(back.multi.iou, 0.375);
    EXPECT_EQ(back.multi.seeded_wrong, 1);
    EXPECT_DOUBLE_EQ(back.multi.ms, 99.5);

    o.scribble = {true, 0.125, 0.625, 2, 4500.5};
    ASSERT_TRUE(bench::outcome_from_line(bench::outcome_to_line(o), &back));
    EXPECT_DOUBLE_EQ(back.scribble.error, 0.125);
    EXPECT_DOUBLE_EQ(back.multi.error, 0.25);
    // The line already holds all four kinds; one more field is refused even though it has five
    // values like the others.
    EXPECT_FALSE(bench::outcome_from_line(bench::outcome_to_line(o) + "\t1 0 0 0 0", &back));
}

class BatchNames : public testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/korvalis-batch-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        // The file goes first, since rmdir removes only an empty directory. A test may have
        // deleted it already, so the result is ignored.
        std::remove((m_dir + "/BATCH2.txt").c_str());
        rmdir(m_dir.c_str());
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // batch_names reads it. A second call replaces the earlier list.
    void List(const std::string& text) { std::ofstream(m_dir + "/BATCH2.txt") << text; }
    std::string m_dir;
};

TEST_F(BatchNames, BatchTwoIsTheListAndBatchOneTheRestInTheSetsOrder)
{
    const std::vector<std::string> all = {"apple00_1", "bus00_2", "hot dog00_3", "zebra00_4"};
    // Listed against the set's order, with a CRLF ending and a blank line, none of which may show
    // in the result.
    List("zebra00_4\r\n\nhot dog00_3\n");
    const struct {
        int batch;
        std::vector<std::string> expected;
    } cases[] = {{1, {"apple00_1", "bus00_2"}}, {2, {"hot dog00_3", "zebra00_4"}}};
    for (const auto& c : cases) {
        // batch_names narrows the list it is given, so each case starts from a fresh copy.
        std::vector<std::string> names = all;
        std::string error;
        ASSERT_TRUE(bench::batch_names(m_dir, c.batch, &names, &error)) << error;
        EXPECT_EQ(names, c.expected);
    }

    // A listed photo the set does not hold, and no list at all.
    List("bus00_2\ncat00_9\n");
    std::vector<std::string> names = all;
    std::string error;
    EXPECT_FALSE(bench::batch_names(m_dir, 2, &names, &error));
    EXPECT_EQ(error, m_dir + "/BATCH2.txt: cat00_9 is not a photo of " + m_dir + "/images");
    std::remove((m_dir + "/BATCH2.txt").c_str());
    // Batch 1 needs the list too, being whatever the list leaves over.
    EXPECT_FALSE(bench::batch_names(m_dir, 1, &names, &error));
    EXPECT_EQ(error, m_dir + "/BATCH2.txt: cannot be read");
    // Checked after both failed calls: neither may alter the names.
    EXPECT_EQ(names, all);
}

}  // namespace
