// Scribble-like seed maps: see scribble_strokes.h.
#include "bench/scribble_strokes.h"

#include <algorithm>
#include <cmath>

#include "bench/distance_transform.h"
#include "engine/seed_classes.h"

namespace bench {

namespace {

// Eight directions of half a turn, a sixteenth of a turn apart.
const double kDirs[8][2] = {{1, 0},   {0.92388, 0.38268},  {0.70711, 0.70711},
                            {0.38268, 0.92388},  {0, 1}, {-0.38268, 0.92388},
                            {-0.70711, 0.70711}, {-0.92388, 0.38268}};

// The direction from (cx, cy) along which `allowed` holds longest, both
// ways, up to `half` steps each way: its index, and in ends[0] / ends[1]
// how far it holds forwards / backwards.
template <typename Allowed>
int longest_direction(int32_t cx, int32_t cy, double half, const Allowed& allowed, int ends[2])
{
    int best_dir = 0;
    ends[0] = ends[1] = 0;
    for (int d = 0; d < 8; ++d) {
        int reach[2] = {0, 0};
        for (int side = 0; side < 2; ++side) {
            const double sx = side ? -kDirs[d][0] : kDirs[d][0];
            const double sy = side ? -kDirs[d][1] : kDirs[d][1];
            for (int t = 1; t <= static_cast<int>(half); ++t) {
                if (!allowed(cx + static_cast<int32_t>(std::lround(t * sx)),
                             cy + static_cast<int32_t>(std::lround(t * sy))))
                    break;
                reach[side] = t;
            }
        }
        if (reach[0] + reach[1] > ends[0] + ends[1]) {
            best_dir = d;
            ends[0] = reach[0];
            ends[1] = reach[1];
        }
    }
    return best_dir;
}

}  // namespace

std::vector<uint8_t> scribble_seeds(const uint8_t* truth, const uint8_t* foreground_from,
                                    int32_t width, int32_t height)
{
    const int64_t n = static_cast<int64_t>(width) * height;
    std::vector<uint8_t> seeds(n, 0);
    for (int64_t p = 0; p < n; ++p)
        if (foreground_from[p] == SEG_SEED_FOREGROUND)
            seeds[p] = SEG_SEED_FOREGROUND;

    // Squared distance of every background pixel to the object or the
    // image's border, whichever is nearer: strokes keep off both.
    std::vector<uint8_t> background(n);
    for (int64_t p = 0; p < n; ++p)
        background[p] = truth[p] ? 0 : 1;
    const std::vector<double> d2 = squared_distance_to_edge(background.data(), width, height, true);
    double largest = 0;
    for (int64_t p = 0; p < n; ++p)
        if (background[p])
            largest = std::max(largest, d2[p]);
    if (largest <= 0)
        return seeds;  // no background
    const double far =
        std::min(std::max(kScribbleMinDistance, kScribbleFarShare * std::sqrt(largest)),
                 kScribbleFarCap * std::sqrt(largest));
    // Centres keep the pen's radius away from the far region's edge where
    // the background is wide enough; the pen paints only the far region.
    const double inner = std::min(far + kScribblePenRadius, std::sqrt(largest));
    auto in_far = [&](int32_t x, int32_t y, double limit) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return false;
        const int64_t p = static_cast<int64_t>(y) * width + x;
        return background[p] && d2[p] >= limit * limit;
    };

    const double half = 0.5 * kScribbleLengthShare * std::max(width, height);
    std::vector<std::pair<int32_t, int32_t>> centres;
    for (int stroke = 0; stroke < kScribbleStrokes; ++stroke) {
        // The farthest centre not within a stroke length of an earlier one.
        int64_t best = -1;
        for (int64_t p = 0; p < n; ++p) {
            const int32_t x = static_cast<int32_t>(p % width), y = static_cast<int32_t>(p / width);
            if (!in_far(x, y, inner) || (best >= 0 && d2[p] <= d2[best]))
                continue;
            bool near = false;
            for (const auto& c : centres) {
                const double dx = x - c.first, dy = y - c.second;
                near |= dx * dx + dy * dy < 4 * half * half;
            }
            if (!near)
                best = p;
        }
        if (best < 0)
            break;
        const int32_t cx = static_cast<int32_t>(best % width),
                      cy = static_cast<int32_t>(best / width);
        centres.push_back({cx, cy});
        // The direction staying longest in the far region, both ways.
        int best_ends[2];
        const int best_dir = longest_direction(
            cx, cy, half, [&](int32_t x, int32_t y) { return in_far(x, y, inner); }, best_ends);
        // Paints the pen along the segment, only over the far region.
        const int r = kScribblePenRadius;
        for (int t = -best_ends[1]; t <= best_ends[0]; ++t) {
            const int32_t x0 = cx + static_cast<int32_t>(std::lround(t * kDirs[best_dir][0]));
            const int32_t y0 = cy + static_cast<int32_t>(std::lround(t * kDirs[best_dir][1]));
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    if (dx * dx + dy * dy <= r * r && in_far(x0 + dx, y0 + dy, far))
                        seeds[static_cast<int64_t>(y0 + dy) * width + x0 + dx] =
                            SEG_SEED_BACKGROUND;
        }
    }
    return seeds;
}

namespace {

// Paints `deep` then `edge` strokes of `value` into `seeds` over the area
// whose squared distances to its edge are `d2` (0 outside the area) and to
// the other class alone `e2`.
void paint_area(const std::vector<double>& d2, const std::vector<double>& e2, int32_t width,
                int32_t height, int deep, int edge, uint8_t value, std::vector<uint8_t>* seeds)
{
    const int64_t n = static_cast<int64_t>(width) * height;
    double largest = 0;
    for (int64_t p = 0; p < n; ++p)
        largest = std::max(largest, d2[p]);
    const double r = kMultiPenRadius;
    // An area too thin for the pen still gets its deepest pixel as a centre
    // and a stroke along its middle (the pen is clipped to the area).
    const double deep_min =
        std::min(std::max(r + 3, kMultiDeepShare * std::sqrt(largest)), std::sqrt(largest));
    const double deep_keep = std::min(r, 0.5 * std::sqrt(largest));
    const double band_lo = r + kMultiEdgeNear, band_hi = r + kMultiEdgeFar;
    const double half = kMultiHalfLengthShare * std::max(width, height);
    std::vector<std::pair<int32_t, int32_t>> centres;
    for (int stroke = 0; stroke < deep + edge; ++stroke) {
        const bool at_edge = stroke >= deep;
        auto candidate = [&](int64_t p) {
            if (at_edge) {
                const double e = std::sqrt(e2[p]);
                return d2[p] > (r + 1) * (r + 1) && e >= band_lo && e <= band_hi;
            }
            return std::sqrt(d2[p]) >= deep_min;
        };
        auto allowed = [&](int32_t x, int32_t y) {
            if (x < 0 || y < 0 || x >= width || y >= height)
                return false;
            const int64_t p = static_cast<int64_t>(y) * width + x;
            const double d = std::sqrt(d2[p]);
            if (at_edge) {
                const double e = std::sqrt(e2[p]);
                return d > r && e >= band_lo - 1 && e <= band_hi + 1;
            }
            return d > deep_keep;
        };
        // The candidate farthest from every earlier centre; the deepest one
        // when there is none yet.
        int64_t best = -1;
        double best_score = -1;
        for (int64_t p = 0; p < n; ++p) {
            if (!candidate(p))
                continue;
            const int32_t x = static_cast<int32_t>(p % width), y = static_cast<int32_t>(p / width);
            // Far from the earlier centres, and deep: different parts,
            // not their extreme tips.
            double score = d2[p];
            if (!centres.empty()) {
                double nearest = 1e300;
                for (const auto& c : centres) {
                    const double dx = x - c.first, dy = y - c.second;
                    nearest = std::min(nearest, dx * dx + dy * dy);
                }
                score = std::sqrt(nearest) + std::sqrt(d2[p]);
            }
            if (score > best_score) {
                best_score = score;
                best = p;
            }
        }
        if (best < 0)
            continue;
        const int32_t cx = static_cast<int32_t>(best % width),
                      cy = static_cast<int32_t>(best / width);
        centres.push_back({cx, cy});
        int best_ends[2];
        const int best_dir = longest_direction(cx, cy, half, allowed, best_ends);
        const int pen = kMultiPenRadius;
        for (int t = -best_ends[1]; t <= best_ends[0]; ++t) {
            const int32_t x0 = cx + static_cast<int32_t>(std::lround(t * kDirs[best_dir][0]));
            const int32_t y0 = cy + static_cast<int32_t>(std::lround(t * kDirs[best_dir][1]));
            for (int dy = -pen; dy <= pen; ++dy)
                for (int dx = -pen; dx <= pen; ++dx) {
                    const int32_t x = x0 + dx, y = y0 + dy;
                    // The pen stays inside the area (d2 0 outside it).
                    if (dx * dx + dy * dy <= pen * pen && x >= 0 && y >= 0 && x < width &&
                        y < height && d2[static_cast<int64_t>(y) * width + x] > 0)
                        (*seeds)[static_cast<int64_t>(y) * width + x] = value;
                }
        }
    }
}

}  // namespace

std::vector<uint8_t> multi_scribble_seeds(const uint8_t* truth, int32_t width, int32_t height)
{
    const int64_t n = static_cast<int64_t>(width) * height;
    std::vector<uint8_t> seeds(n, 0);
    std::vector<uint8_t> area(n);
    for (int64_t p = 0; p < n; ++p)
        area[p] = truth[p] ? 1 : 0;
    const std::vector<double> object = squared_distance_to_edge(area.data(), width, height, false);
    paint_area(object, object, width, height, kMultiDeepForeground, kMultiEdgeForeground,
               SEG_SEED_FOREGROUND, &seeds);
    for (int64_t p = 0; p < n; ++p)
        area[p] = truth[p] ? 0 : 1;
    paint_area(squared_distance_to_edge(area.data(), width, height, true),
               squared_distance_to_edge(area.data(), width, height, false), width, height,
               kMultiDeepBackground, kMultiEdgeBackground, SEG_SEED_BACKGROUND, &seeds);
    return seeds;
}

}  // namespace bench
