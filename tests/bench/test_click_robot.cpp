// The photo benchmark's parts that decide its figures: the exact distance
// transform, the click robot's choice of clicks, the measures of a result,
// the peer cache's line form and the setting parser. Small literal masks only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/click_robot.h"
#include "bench/distance_transform.h"
#include "bench/photo_methods.h"
#include "bench/photo_records.h"

namespace {

using bench::Click;

// A mask from rows of '#' (inside) and '.' (outside).
std::vector<uint8_t> mask_of(const std::vector<std::string>& rows)
{
    std::vector<uint8_t> m;
    for (const std::string& r : rows)
        for (char c : r)
            m.push_back(c == '#');
    return m;
}

// Squared distance to the nearest outside pixel by trying every pixel
// (and, with the border as edge, every pixel of the frame around the image).
double brute_force(const std::vector<uint8_t>& m, int w, int h, int x, int y, bool border)
{
    if (!m[y * w + x])
        return 0;
    double best = bench::edt_unreachable();
    const int lo = border ? -1 : 0;
    for (int qy = lo; qy < h - lo; ++qy)
        for (int qx = lo; qx < w - lo; ++qx) {
            const bool outside = qx < 0 || qy < 0 || qx >= w || qy >= h || !m[qy * w + qx];
            if (outside)
                best = std::min(best, double((qx - x) * (qx - x) + (qy - y) * (qy - y)));
        }
    return best;
}

struct EdtCase {
    const char* name;
    std::vector<std::string> rows;
    bool border;
    std::vector<double> expected;   // squared distances, row by row
};

TEST(DistanceTransform, LiteralMasks)
{
    const double U = bench::edt_unreachable();
    const EdtCase cases[] = {
        {"full 3x3, border an edge", {"###", "###", "###"}, true, {1, 1, 1, 1, 4, 1, 1, 1, 1}},
        {"full 3x3, no edge anywhere", {"###", "###", "###"}, false, {U, U, U, U, U, U, U, U, U}},
        {"one hole in a corner", {"###", "###", "##."}, false, {8, 5, 4, 5, 2, 1, 4, 1, 0}},
        {"row with a gap, border an edge", {"####.##"}, true, {1, 1, 1, 1, 0, 1, 1}},
        {"one hole, no border", {"#####", "#####", "##.##"}, false,
         {8, 5, 4, 5, 8, 5, 2, 1, 2, 5, 4, 1, 0, 1, 4}},
        {"one hole, the diagonal to it nearer than the border", {"#####", "#####", "##.##"}, true,
         {1, 1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 0, 1, 1}},
        {"empty mask", {"...", "..."}, true, {0, 0, 0, 0, 0, 0}},
    };
    for (const EdtCase& c : cases) {
        const std::vector<uint8_t> m = mask_of(c.rows);
        const int w = static_cast<int>(c.rows[0].size()), h = static_cast<int>(c.rows.size());
        EXPECT_EQ(bench::squared_distance_to_edge(m.data(), w, h, c.border), c.expected) << c.name;
    }
}

TEST(DistanceTransform, EqualsBruteForceOnScatteredMasks)
{
    // Fixed-seed masks of several densities and shapes, both border rules.
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {7, 5}, {13, 11}, {20, 3}};
    for (const auto& size : sizes)
        for (int density : {10, 50, 90, 100})
            for (bool border : {true, false}) {
                const int w = size[0], h = size[1];
                std::vector<uint8_t> m(w * h);
                for (uint8_t& v : m)
                    v = (next() >> 8) % 100 < static_cast<uint32_t>(density);
                const std::vector<double> d = bench::squared_distance_to_edge(m.data(), w, h, border);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(d[y * w + x], brute_force(m, w, h, x, y, border))
                            << w << "x" << h << " density " << density << " border " << border
                            << " at " << x << "," << y;
            }
}

TEST(ClickRobot, FirstClicksGoDeepInsideTheObjectAndFarFromIt)
{
    // The object's deepest pixel is (3,2) (the top border counts as its
    // edge); the background pixel farthest from the object is the corner
    // (9,5), although it touches the image border.
    const std::vector<uint8_t> truth = mask_of({
        ".#####....",
        ".#####....",
        ".#####....",
        ".#####....",
        ".#####....",
        "..........",
    });
    Click c[2];
    ASSERT_TRUE(bench::first_clicks(truth.data(), 10, 6, c));
    EXPECT_EQ(c[0].x, 3);
    EXPECT_EQ(c[0].y, 2);
    EXPECT_TRUE(c[0].foreground);
    EXPECT_EQ(c[1].x, 9);
    EXPECT_EQ(c[1].y, 5);
    EXPECT_FALSE(c[1].foreground);

    const std::vector<uint8_t> all = mask_of({"###", "###"}), none = mask_of({"...", "..."});
    EXPECT_FALSE(bench::first_clicks(all.data(), 3, 2, c));
    EXPECT_FALSE(bench::first_clicks(none.data(), 3, 2, c));
}

TEST(ClickRobot, NextClickGoesToTheDeepestError)
{
    struct Case {
        const char* name;
        std::vector<std::string> truth, result, clicked;
        bool found;
        int x, y;
        bool foreground;
    };
    const Case cases[] = {
        {"missed block deeper than a false strip: Foreground click in its middle",
         {"#####....", "#####....", "#####....", "#####....", "#####...."},
         {".........", ".........", "........#", "........#", "........#"},
         {".........", ".........", ".........", ".........", "........."}, true, 2, 2, true},
        {"false block deeper than a missed strip: Background click",
         {"#........", "#........", "#........", ".........", "........."},
         {"......###", "......###", "......###", "......###", "........."},
         {".........", ".........", ".........", ".........", "........."}, true, 7, 1, false},
        {"the deepest pixel was clicked: the next one of equal depth in row order",
         {"#####....", "#####....", "#####....", "#####....", "#####...."},
         {".........", ".........", ".........", ".........", "........."},
         {".........", ".........", "..#......", ".........", "........."}, true, 1, 1, true},
        {"no error: no click",
         {"##.", "##."}, {"##.", "##."}, {"...", "..."}, false, 0, 0, false},
        {"every error clicked: no click",
         {"##.", "##."}, {"#..", "##."}, {".#.", "..."}, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> t = mask_of(c.truth), r = mask_of(c.result), k = mask_of(c.clicked);
        const int w = static_cast<int>(c.truth[0].size()), h = static_cast<int>(c.truth.size());
        Click click{-1, -1, false};
        ASSERT_EQ(bench::next_click(t.data(), r.data(), k.data(), w, h, &click), c.found) << c.name;
        if (!c.found)
            continue;
        EXPECT_EQ(click.x, c.x) << c.name;
        EXPECT_EQ(click.y, c.y) << c.name;
        EXPECT_EQ(click.foreground, c.foreground) << c.name;
    }
}

TEST(ClickRobot, ClickIsADiskOfRadiusFiveClippedToTheImage)
{
    struct Case {
        int x, y;
        bool foreground;
        int painted;   // pixels of a disk x^2 + y^2 <= 25 inside the image
    };
    const Case cases[] = {{10, 10, true, 81}, {0, 0, false, 26}, {20, 10, true, 46}};
    for (const Case& c : cases) {
        std::vector<uint8_t> map(21 * 21, 7);
        bench::paint_click(map.data(), 21, 21, {c.x, c.y, c.foreground}, 255, 100);
        int painted = 0;
        for (uint8_t v : map) {
            painted += v != 7;
            EXPECT_TRUE(v == 7 || v == (c.foreground ? 255 : 100));
        }
        EXPECT_EQ(painted, c.painted) << c.x << "," << c.y;
        EXPECT_NE(map[c.y * 21 + c.x], 7);
    }
}

// A 40x30 picture with a 20x16 object at (10,8).
std::vector<uint8_t> robot_truth()
{
    std::vector<uint8_t> t(40 * 30, 0);
    for (int y = 8; y < 24; ++y)
        for (int x = 10; x < 30; ++x)
            t[y * 40 + x] = 1;
    return t;
}

TEST(ClickRobot, RunCountsClicksUntilTheThreshold)
{
    const std::vector<uint8_t> truth = robot_truth();
    const int64_t n = truth.size();
    // A segmenter that needs both classes and then answers the truth.
    int calls = 0;
    const bench::RobotRun perfect = bench::run_robot(
        truth.data(), 40, 30, 0.9, 255, 100, [&](const uint8_t* seeds, uint8_t* result) {
            ++calls;
            bool fg = false, bg = false;
            for (int64_t p = 0; p < n; ++p) {
                fg |= seeds[p] == 255;
                bg |= seeds[p] == 100;
            }
            if (!fg || !bg)
                return false;
            std::copy(truth.begin(), truth.end(), result);
            return true;
        });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(perfect.iou, (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(perfect.clicks_to(0.85), 2);
    EXPECT_EQ(perfect.clicks_to(0.90), 2);

    // A segmenter that never answers: the robot stops after the first two
    // clicks and the threshold counts as never reached.
    const bench::RobotRun never = bench::run_robot(
        truth.data(), 40, 30, 0.9, 255, 100, [](const uint8_t*, uint8_t*) { return false; });
    EXPECT_EQ(never.iou.size(), 2u);
    EXPECT_EQ(never.clicks_to(0.90), bench::kMaxClicks);

    // A segmenter whose Foreground is exactly the Foreground seeds. Every
    // click lands on a wrong pixel, which a painted pixel of this segmenter
    // never is: each click paints something new, in one class. The disks
    // cannot cover the object to 90 % in 20 clicks (they spill over its edge,
    // which later Background clicks correct).
    std::vector<std::vector<uint8_t>> maps;
    const bench::RobotRun painter = bench::run_robot(
        truth.data(), 40, 30, 0.9, 255, 100, [&](const uint8_t* seeds, uint8_t* result) {
            maps.emplace_back(seeds, seeds + n);
            for (int64_t p = 0; p < n; ++p)
                result[p] = seeds[p] == 255;
            return true;
        });
    ASSERT_EQ(painter.iou.size(), static_cast<size_t>(bench::kMaxClicks));
    EXPECT_EQ(painter.clicks_to(0.90), bench::kMaxClicks);
    EXPECT_GT(painter.iou.back(), painter.iou[1]);
    for (size_t i = 1; i < maps.size(); ++i) {
        int64_t changed = 0;
        uint8_t value = 0;
        for (int64_t p = 0; p < n; ++p)
            if (maps[i][p] != maps[i - 1][p]) {
                if (changed++ == 0)
                    value = maps[i][p];
                EXPECT_EQ(maps[i][p], value) << "click " << i + 1;
            }
        EXPECT_GT(changed, 0) << "click " << i + 1;
    }
}

TEST(PhotoMeasures, StrokeMeasuresOfALiteralResult)
{
    // truth  1 1 1 0 0 0 0 0
    // seeds  F . . B . . F .     (F 255, B 100)
    // result 1 1 0 1 0 1 0 0
    const uint8_t truth[] = {1, 1, 1, 0, 0, 0, 0, 0};
    const uint8_t seeds[] = {255, 0, 0, 100, 0, 0, 255, 0};
    const uint8_t result[] = {1, 1, 0, 1, 0, 1, 0, 0};
    const bench::StrokeOutcome s = bench::measure_strokes(truth, seeds, result, 8);
    EXPECT_TRUE(s.ok);
    EXPECT_DOUBLE_EQ(s.error, 2.0 / 5.0);      // unseeded 1,2,4,5,7: wrong 2 and 5
    EXPECT_DOUBLE_EQ(s.iou, 2.0 / 5.0);        // both 0,1; either 0,1,2,3,5
    EXPECT_EQ(s.seeded_wrong, 2);              // B at 3 became Foreground, F at 6 did not
}

TEST(PhotoRecords, CacheLineRoundTripAndRefusals)
{
    bench::PhotoOutcome o;
    o.method = "grabcut (unseeded PR_BGD)";
    o.photo = "cat00_1";
    o.jobs = 2;
    o.ring = {true, 0.0691, 0.8125, 17, 2612.5};
    o.sparse = {false, 0, 0, 0, 0};
    o.robot.ran = true;
    o.robot.noc85 = 4;
    o.robot.noc90 = 20;
    o.robot.reached90 = false;
    o.robot.final_iou = 0.875;
    o.robot.ms = {1.5, 2250, 0.25};
    bench::PhotoOutcome back;
    ASSERT_TRUE(bench::outcome_from_line(bench::outcome_to_line(o), &back));
    EXPECT_EQ(back.method, o.method);
    EXPECT_EQ(back.photo, o.photo);
    EXPECT_EQ(back.jobs, 2);
    EXPECT_TRUE(back.ring.ok);
    EXPECT_DOUBLE_EQ(back.ring.error, 0.0691);
    EXPECT_EQ(back.ring.seeded_wrong, 17);
    EXPECT_DOUBLE_EQ(back.ring.ms, 2612.5);
    EXPECT_FALSE(back.sparse.ok);
    EXPECT_EQ(back.robot.noc85, 4);
    EXPECT_EQ(back.robot.noc90, 20);
    EXPECT_FALSE(back.robot.reached90);
    EXPECT_EQ(back.robot.ms, o.robot.ms);

    o.robot = bench::RobotOutcome();   // no robot: no request times
    ASSERT_TRUE(bench::outcome_from_line(bench::outcome_to_line(o), &back));
    EXPECT_FALSE(back.robot.ran);
    EXPECT_TRUE(back.robot.ms.empty());

    for (const char* bad : {"", "just text", "m\tp\t0\t1 0 0 0 0\t1 0 0 0 0\t0 0 0 0 0\t",
                            "m\tp\t1\t1 0 0 0\t1 0 0 0 0\t0 0 0 0 0\t",
                            "m\tp\t1\t1 0 0 0 0\t1 0 0 0 0\t0 0 0 0 0\t1,x"})
        EXPECT_FALSE(bench::outcome_from_line(bad, &back)) << bad;
}

TEST(PhotoSettings, ParseFieldsDefaultsAndRefusals)
{
    bench::EngineSetting s;
    std::string error;
    ASSERT_TRUE(bench::parse_setting("name=mine,model=likelihood,lambda=5,sigma=20,keep=1,refine=3",
                                     &s, &error));
    EXPECT_EQ(s.name, "mine");
    EXPECT_EQ(s.model, SEG_COLOUR_LIKELIHOOD);
    EXPECT_EQ(s.lambda, 5);
    EXPECT_EQ(s.sigma, 20);
    EXPECT_TRUE(s.keep);
    EXPECT_EQ(s.refine, 3);

    ASSERT_TRUE(bench::parse_setting("keep=1", &s, &error));
    EXPECT_EQ(s.model, SEG_COLOUR_SPECIFIED);
    EXPECT_EQ(s.lambda, 0);
    EXPECT_EQ(s.sigma, 15);
    EXPECT_EQ(s.refine, 0);
    EXPECT_EQ(s.name, "specified l0 s15 keep");

    for (const char* bad : {"colour=red", "lambda=-1", "lambda=x", "keep=2", "model=best",
                            "sigma=0", "refine=99", "lambda"}) {
        error.clear();
        EXPECT_FALSE(bench::parse_setting(bad, &s, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

}  // namespace
