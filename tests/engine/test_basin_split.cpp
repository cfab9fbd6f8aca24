// Basin split: literal reliefs and label maps whose split can be worked out
// by hand, the mending of an earlier split, and the relief matching the
// watershed's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/watershed/basin_split.h"
#include "engine/seed_classes.h"
#include "engine/seg_alloc.h"
#include "reference/basin_image.h"
#include "reference/watershed.h"
#include "image_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Labels = std::vector<int32_t>;

constexpr uint8_t kBg = SEG_SEED_BACKGROUND;
constexpr uint8_t kFg = SEG_SEED_FOREGROUND;

// A context over caller-held buffers, labels and basin colours given.
struct Scene {
    int w, h;
    Bytes image;
    Bytes relief;
    Bytes seeds;
    Labels labels;
    Bytes basin_image;
    SegContext ctx{};
    BasinSplit split{};

    Scene(int width, int height, const Labels& plain, int32_t basins)
        : w(width), h(height), image(static_cast<size_t>(width) * height * 3, 0),
          relief(static_cast<size_t>(width) * height, 0), seeds(static_cast<size_t>(width) * height, 0),
          labels(plain), basin_image(static_cast<size_t>(width) * height * 3, 0)
    {
        ctx.channels = 3;
        ctx.width = w;
        ctx.height = h;
        ctx.pixel_count = w * h;
        ctx.basin_count = basins;
        split.plain_count = basins;
    }
    ~Scene() { seg_free_basin_split(&split); }

    // Colours of the labels as the basin colour image computes them.
    void colour_basins()
    {
        ASSERT_EQ(seg_basin_image(image.data(), labels.data(), basin_image.data(), w * h, 3,
                                  ctx.basin_count),
                  0);
    }
    void seed(int x, int y, uint8_t value) { seeds[static_cast<size_t>(y) * w + x] = value; }

    // Conflicts of the seeds, then the resplit; returns its result.
    int32_t resplit()
    {
        ctx.image = image.data();
        ctx.seed_map = seeds.data();
        ctx.labels = labels.data();
        ctx.basin_image = basin_image.data();
        std::vector<uint8_t> conflict(static_cast<size_t>(split.plain_count));
        EXPECT_GE(seg_split_conflicts(&ctx, &split, conflict.data()), 0);
        return seg_resplit_basins(&ctx, relief.data(), conflict.data(), &split);
    }
};

// Rows of digits, one label per character.
Labels grid(const std::vector<std::string>& rows)
{
    Labels out;
    for (const std::string& row : rows)
        for (char c : row)
            out.push_back(c - '0');
    return out;
}

// Every pixel carries the mean colour of its label.
void expect_colours_follow_labels(Scene& s)
{
    Bytes expected(s.basin_image.size());
    ASSERT_EQ(seg_basin_image(s.image.data(), s.labels.data(), expected.data(), s.w * s.h, 3,
                              s.ctx.basin_count),
              0);
    EXPECT_EQ(s.basin_image, expected);
}

// One basin, a Background stroke at (1, 2) and a Foreground stroke at
// (10, 2). Over a ridge in column 3 the cut follows the ridge (Background
// reaches the ridge first); over a flat relief it falls half-way between the
// strokes, the nearer stroke winning each pixel.
TEST(BasinSplit, TwoStrokesInOneBasinSplitAlongTheRidge)
{
    struct Case {
        const char* what;
        int ridge_column;  // -1 = flat
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"ridge in column 3", 3,
         {"111122222222", "111122222222", "111122222222", "111122222222", "111122222222"}},
        {"flat relief", -1,
         {"111111222222", "111111222222", "111111222222", "111111222222", "111111222222"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int w = 12, h = 5;
        Scene s(w, h, Labels(static_cast<size_t>(w) * h, 1), 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                s.relief[y * w + x] = x == c.ridge_column ? 9 : 1;
                uint8_t* p = &s.image[(y * w + x) * 3];
                p[0] = x < 4 ? 10 : 200;
                p[1] = static_cast<uint8_t>(20 + x);
                p[2] = 30;
            }
        s.image[(4 * w + 11) * 3] = 239;  // one brighter pixel: its part's red mean rounds down
        s.colour_basins();
        s.seed(1, 2, kBg);
        s.seed(10, 2, kFg);

        ASSERT_EQ(s.resplit(), 1);
        EXPECT_EQ(s.labels, grid(c.expected));
        EXPECT_EQ(s.ctx.basin_count, 2);
        ASSERT_EQ(s.split.part_count, 1);
        EXPECT_EQ(s.split.parents[0], 1);
        expect_colours_follow_labels(s);
        // The Foreground part of the ridge case: 39 reds of 200 and one of 239.
        if (c.ridge_column == 3) {
            EXPECT_EQ(s.basin_image[(2 * w + 11) * 3], (39 * 200 + 239) / 40);  // 200.975
            EXPECT_EQ(s.basin_image[(2 * w + 0) * 3], 10);
        }

        // The same seeds again: nothing changes.
        const Labels before = s.labels;
        EXPECT_EQ(s.resplit(), 0);
        EXPECT_EQ(s.labels, before);
    }
}

// Three basins of 4 x 4 on a flat relief: basins 1 and 3 hold two classes,
// basin 2 one. Ties go to the stroke that comes first in row-major order,
// the part holding a basin's first pixel keeps its label, and new labels
// follow the row-major order of the parts' first pixels.
TEST(BasinSplit, PartsNumberedAfterTheBasinsInRowMajorOrder)
{
    const int w = 12, h = 4;
    const Labels plain = grid({"111122223333", "111122223333", "111122223333", "111122223333"});
    Scene s(w, h, plain, 3);
    for (size_t i = 0; i < s.image.size(); ++i)
        s.image[i] = static_cast<uint8_t>(i * 7 % 251);
    s.colour_basins();
    const Bytes plain_colours = s.basin_image;
    s.seed(0, 0, kBg);
    s.seed(3, 3, kFg);
    s.seed(5, 1, kFg);
    s.seed(6, 2, kFg);  // two strokes of one class: basin 2 stays whole
    s.seed(8, 0, kFg);
    s.seed(11, 3, kBg);

    ASSERT_EQ(s.resplit(), 1);
    EXPECT_EQ(s.labels, grid({"111122223333", "111422223335", "114422223355", "144422223555"}));
    EXPECT_EQ(s.ctx.basin_count, 5);
    ASSERT_EQ(s.split.part_count, 2);
    EXPECT_EQ(s.split.parents[0], 1);
    EXPECT_EQ(s.split.parents[1], 3);
    expect_colours_follow_labels(s);
    for (int y = 0; y < h; ++y)
        for (int x = 4; x < 8; ++x)
            EXPECT_EQ(std::memcmp(&s.basin_image[(y * w + x) * 3], &plain_colours[(y * w + x) * 3], 3), 0);

    // The Foreground stroke of basin 1 erased: basin 1 is whole again and the
    // part of basin 3 is numbered 4.
    s.seed(3, 3, 0);
    ASSERT_EQ(s.resplit(), 1);
    EXPECT_EQ(s.labels, grid({"111122223333", "111122223334", "111122223344", "111122223444"}));
    EXPECT_EQ(s.ctx.basin_count, 4);
    ASSERT_EQ(s.split.part_count, 1);
    EXPECT_EQ(s.split.parents[0], 3);
    expect_colours_follow_labels(s);

    // No basin holds two classes: the watershed's labels and colours, exactly.
    s.seed(11, 3, kFg);
    ASSERT_EQ(s.resplit(), 1);
    EXPECT_EQ(s.labels, plain);
    EXPECT_EQ(s.basin_image, plain_colours);
    EXPECT_EQ(s.ctx.basin_count, 3);
    EXPECT_EQ(s.split.part_count, 0);
    EXPECT_EQ(s.resplit(), 0);
}

// Strokes of one class per basin, values of no class and an unseeded basin:
// no conflict, nothing touched.
TEST(BasinSplit, OneClassPerBasinLeavesTheLabelsAlone)
{
    const int w = 8, h = 3;
    const Labels plain = grid({"11112222", "11112222", "33332222"});
    Scene s(w, h, plain, 3);
    s.colour_basins();
    const Bytes colours = s.basin_image;
    s.seed(0, 0, kBg);
    s.seed(3, 1, kBg);
    s.seed(1, 1, 7);  // no class
    s.seed(5, 0, kFg);
    s.seed(6, 2, kFg);
    std::vector<uint8_t> conflict(3, 9);
    s.ctx.image = s.image.data();
    s.ctx.seed_map = s.seeds.data();
    s.ctx.labels = s.labels.data();
    EXPECT_EQ(seg_split_conflicts(&s.ctx, &s.split, conflict.data()), 0);
    EXPECT_EQ(conflict, std::vector<uint8_t>(3, 0));
    EXPECT_EQ(s.resplit(), 0);
    EXPECT_EQ(s.labels, plain);
    EXPECT_EQ(s.basin_image, colours);
    EXPECT_EQ(s.ctx.basin_count, 3);
}

// A wall with a gap: the watershed makes one basin of both sides, and the
// split gives each side to its stroke, the wall to the side that reaches it
// first. The relief is the one the watershed floods.
TEST(BasinSplit, WatershedBasinAcrossAWallSplitsAtTheWall)
{
    const int w = 24, h = 16;
    Bytes image(static_cast<size_t>(w) * h * 3, 120);
    for (int y = 0; y < h - 5; ++y)
        for (int x = 11; x < 13; ++x)
            std::memset(&image[(y * w + x) * 3], 40, 3);
    Labels labels(static_cast<size_t>(w) * h);
    SegContext ctx = fixtures::context_over(image, w, h, 3, labels.data());
    ASSERT_GT(seg_watershed(&ctx), 0);
    const int32_t left = labels[4 * w + 4], right = labels[4 * w + 19];
    ASSERT_EQ(left, right) << "the two sides drain to one basin";

    Bytes relief(static_cast<size_t>(w) * h);
    ASSERT_EQ(seg_split_relief(&ctx, relief.data()), 0);
    Bytes seeds(static_cast<size_t>(w) * h, 0);
    seeds[4 * w + 4] = kBg;
    seeds[4 * w + 19] = kFg;
    ctx.seed_map = seeds.data();
    BasinSplit split{ctx.basin_count, 0, nullptr};
    std::vector<uint8_t> conflict(static_cast<size_t>(ctx.basin_count));
    ASSERT_EQ(seg_split_conflicts(&ctx, &split, conflict.data()), 1);
    const Labels plain = labels;
    ASSERT_EQ(seg_resplit_basins(&ctx, relief.data(), conflict.data(), &split), 1);
    ASSERT_EQ(split.part_count, 1);
    const int32_t fg = ctx.basin_count;
    // Away from the gap, the columns left of the wall's far edge are the
    // Background part and the columns right of it the Foreground part.
    for (int y = 0; y < h - 7; ++y) {
        for (int x = 1; x < 11; ++x) {
            if (plain[y * w + x] == left) {
                EXPECT_EQ(labels[y * w + x], left) << x << "," << y;
            }
        }
        for (int x = 13; x < w - 1; ++x) {
            if (plain[y * w + x] == left) {
                EXPECT_EQ(labels[y * w + x], fg) << x << "," << y;
            }
        }
    }
    seg_free_basin_split(&split);
    seg_free(ctx.basin_image);
}

// Out of memory at each allocation of a resplit: -1, and labels, colours and
// split record as they were.
TEST(BasinSplit, AllocationFailureChangesNothing)
{
    const int w = 12, h = 4;
    const Labels plain = grid({"111122223333", "111122223333", "111122223333", "111122223333"});
    Scene s(w, h, plain, 3);
    for (size_t i = 0; i < s.image.size(); ++i)
        s.image[i] = static_cast<uint8_t>(i * 13 % 241);
    s.colour_basins();
    s.seed(0, 0, kBg);
    s.seed(3, 3, kFg);
    s.seed(8, 0, kFg);
    s.seed(11, 3, kBg);
    ASSERT_EQ(s.resplit(), 1);  // a split in place, to be mended
    s.seed(3, 3, 0);
    s.seed(5, 2, kBg);
    s.seed(6, 2, kFg);

    std::vector<uint8_t> conflict(3);
    s.ctx.seed_map = s.seeds.data();
    ASSERT_EQ(seg_split_conflicts(&s.ctx, &s.split, conflict.data()), 2);
    int failed = 0;
    for (long k = 0;; ++k) {
        const Labels labels = s.labels;
        const Bytes colours = s.basin_image;
        const std::vector<int32_t> parents(s.split.parents, s.split.parents + s.split.part_count);
        const long before = seg_alloc_calls();
        seg_alloc_fail_at(k);
        const int32_t status = seg_resplit_basins(&s.ctx, s.relief.data(), conflict.data(), &s.split);
        seg_alloc_fail_at(-1);
        if (seg_alloc_calls() - before <= k) {
            EXPECT_EQ(status, 1);
            break;
        }
        ++failed;
        ASSERT_EQ(status, -1) << "allocation " << k;
        EXPECT_EQ(s.labels, labels);
        EXPECT_EQ(s.basin_image, colours);
        EXPECT_EQ(std::vector<int32_t>(s.split.parents, s.split.parents + s.split.part_count),
                  parents);
        EXPECT_EQ(s.ctx.basin_count, 3 + s.split.part_count);
    }
    EXPECT_GE(failed, 7);
    expect_colours_follow_labels(s);
}

}  // namespace
