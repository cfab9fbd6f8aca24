// The click robot: see click_robot.h.
#include "bench/click_robot.h"

#include "bench/distance_transform.h"

namespace bench {

namespace {

// The first pixel in row order with the largest value of `d`, among those
// above 0 and not clicked. Returns its index, or -1.
int64_t farthest(const std::vector<double>& d, const uint8_t* clicked)
{
    // -1 doubles as "nothing found yet" and as the answer when no pixel qualifies, so callers test
    // for a negative index before using it.
    int64_t best = -1;
    // The best < 0 test comes before d[best] is read, since -1 is no valid index. The strict >
    // keeps the earlier pixel on a tie.
    for (int64_t p = 0; p < static_cast<int64_t>(d.size()); ++p)
        if (d[p] > 0 && (!clicked || !clicked[p]) && (best < 0 || d[p] > d[best]))
            best = p;
    return best;
}

}  // namespace

bool first_clicks(const uint8_t* truth, int32_t width, int32_t height, Click out[2])
{
    const int64_t n = static_cast<int64_t>(width) * height;
    // The complement of the truth: the transform measures from inside a region outwards, so
    // background pixels must be the nonzero ones to get their distance to the object.
    std::vector<uint8_t> background(n);
    for (int64_t p = 0; p < n; ++p)
        background[p] = truth[p] ? 0 : 1;
    // With the border as an edge, an object that fills the image still gets finite distances. A
    // truth without object pixels gives all zeros, hence -1.
    const int64_t object = farthest(squared_distance_to_edge(truth, width, height, true), nullptr);
    // Distance to the object only: the image border is no edge here.
    std::vector<double> away = squared_distance_to_edge(background.data(), width, height, false);
    for (double& d : away)
        if (d >= edt_unreachable())
            d = 0;  // no object at all: no background point is "far from" it
    const int64_t back = farthest(away, nullptr);
    if (object < 0 || back < 0)
        return false;
    // Row-major index back to coordinates: with width 100, index 250 is x = 50, y = 2.
    out[0] = {static_cast<int32_t>(object % width), static_cast<int32_t>(object / width), true};
    out[1] = {static_cast<int32_t>(back % width), static_cast<int32_t>(back / width), false};
    return true;
}

bool next_click(const uint8_t* truth, const uint8_t* result, const uint8_t* clicked, int32_t width,
                int32_t height, Click* out)
{
    const int64_t n = static_cast<int64_t>(width) * height;
    std::vector<uint8_t> missed(n), wrong(n);
    for (int64_t p = 0; p < n; ++p) {
        missed[p] = truth[p] && !result[p];
        wrong[p] = !truth[p] && result[p];
    }
    // The two sets are disjoint, so one map holds both distance transforms.
    std::vector<double> d = squared_distance_to_edge(missed.data(), width, height, true);
    const std::vector<double> d_wrong = squared_distance_to_edge(wrong.data(), width, height, true);
    // A pixel lies in at most one of the sets and has distance 0 in the other map, so the sum is
    // the distance within its own region. Correctly labelled pixels stay at 0, which farthest()
    // never picks.
    for (int64_t p = 0; p < n; ++p)
        d[p] += d_wrong[p];
    const int64_t best = farthest(d, clicked);
    if (best < 0)
        return false;
    out->x = static_cast<int32_t>(best % width);
    out->y = static_cast<int32_t>(best / width);
    // The chosen pixel has a positive distance, so it is either missed or wrongly Foreground; not
    // being missed means it needs a Background click.
    out->foreground = missed[best] != 0;
    return true;
}

void paint_click(uint8_t* seed_map, int32_t width, int32_t height, const Click& click,
                 uint8_t foreground_value, uint8_t background_value)
{
    const uint8_t value = click.foreground ? foreground_value : background_value;
    for (int32_t dy = -kClickRadius; dy <= kClickRadius; ++dy)
        for (int32_t dx = -kClickRadius; dx <= kClickRadius; ++dx) {
            const int32_t x = click.x + dx, y = click.y + dy;
            // With radius 5 the offset (3, 4) is painted, as 9 + 16 = 25, but (4, 4) is not, as 32
            // > 25. The bounds test must precede the write, or a click near a side would spill
            // into the neighbouring row or outside the map.
            if (dx * dx + dy * dy <= kClickRadius * kClickRadius && x >= 0 && y >= 0 && x < width &&
                y < height)
                seed_map[static_cast<int64_t>(y) * width + x] = value;
        }
}

double mask_iou(const uint8_t* truth, const uint8_t* result, int64_t pixels)
{
    int64_t both = 0, either = 0;
    for (int64_t p = 0; p < pixels; ++p) {
        const bool t = truth[p] != 0, r = result[p] != 0;
        both += t && r;
        either += t || r;
    }
    return either ? static_cast<double>(both) / either : 1.0;
}

int32_t RobotRun::clicks_to(double threshold) const
{
    // The first crossing counts, even if a later click lowers the IoU again. Entry i belongs to
    // click i + 1.
    for (size_t i = 0; i < iou.size(); ++i)
        if (iou[i] >= threshold)
            return static_cast<int32_t>(i + 1);
    return kMaxClicks;
}

RobotRun run_robot(const uint8_t* truth, int32_t width, int32_t height, double stop_threshold,
                   uint8_t foreground_value, uint8_t background_value, const Segmenter& segment)
{
    RobotRun run;
    const int64_t n = static_cast<int64_t>(width) * height;
    std::vector<uint8_t> seeds(n, 0), clicked(n, 0), result(n, 0);
    Click first[2];
    if (!first_clicks(truth, width, height, first))
        return run;
    // Carries the outcome of the previous click into the next round: from the third click on, the
    // position is computed from that result.
    bool have_result = false;
    for (int32_t click_no = 0; click_no < kMaxClicks; ++click_no) {
        Click click;
        if (click_no < 2) {
            click = first[click_no];
        } else if (!have_result) {
            // No result to correct: the robot repeats nothing and stops.
            break;
        } else if (!next_click(truth, result.data(), clicked.data(), width, height, &click)) {
            break;
        }
        // Only the centre is marked, not the disk, so a pixel painted by an earlier click can
        // still be chosen if it remains wrong.
        clicked[static_cast<int64_t>(click.y) * width + click.x] = 1;
        paint_click(seeds.data(), width, height, click, foreground_value, background_value);
        have_result = segment(seeds.data(), result.data());
        // The seeds accumulate over the run. A failed call scores 0 without reading the result
        // buffer, and the second click still follows a failed first one because its position comes
        // from the truth alone.
        run.iou.push_back(have_result ? mask_iou(truth, result.data(), n) : 0.0);
        if (run.iou.back() >= stop_threshold)
            break;
    }
    return run;
}

}  // namespace bench
