// Tracing and simplifying the rings of a mask; see mask_polygons.h.
#include "io/mask_polygons.h"

#include <cmath>

namespace {

// One directed crack from corner `from` along `dir` (0 east, 1 south,
// 2 west, 3 north), part on the left.
struct Crack {
    int32_t from;  // corner index y * (width + 1) + x
    int8_t dir;
};

constexpr int32_t kDx[4] = {1, 0, -1, 0};
constexpr int32_t kDy[4] = {0, 1, 0, -1};

// Distance from p to the segment a-b.
double segment_distance(const PolyPoint& p, const PolyPoint& a, const PolyPoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// Marks in `keep` the points of ring[first..last] (indices modulo n) that
// Douglas-Peucker keeps between the kept ends.
void simplify_span(const Ring& ring, size_t first, size_t last, double tolerance,
                   std::vector<uint8_t>* keep)
{
    const size_t n = ring.size();
    std::vector<std::pair<size_t, size_t>> spans{{first, last}};
    while (!spans.empty()) {
        const auto [a, b] = spans.back();
        spans.pop_back();
        double worst = -1.0;
        size_t at = a;
        for (size_t i = (a + 1) % n; i != b; i = (i + 1) % n) {
            const double d = segment_distance(ring[i], ring[a], ring[b]);
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        if (at != a && worst > tolerance) {
            (*keep)[at] = 1;
            spans.push_back({a, at});
            spans.push_back({at, b});
        }
    }
}

}  // namespace

std::vector<Ring> io_trace_rings(const uint8_t* grid, int32_t width, int32_t height, int32_t x0,
                                 int32_t y0)
{
    const int32_t cw = width + 1;
    auto inside = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < width && y < height && grid[y * width + x] != 0;
    };
    // Outgoing cracks of each corner (at most two, at a corner where the
    // part touches itself diagonally), and whether each was followed.
    const size_t corners = static_cast<size_t>(cw) * (height + 1);
    std::vector<int8_t> out(corners * 2, -1);
    std::vector<uint8_t> used(corners * 2, 0);
    auto add = [&](int32_t x, int32_t y, int8_t dir) {
        const size_t c = static_cast<size_t>(y) * cw + x;
        out[2 * c + (out[2 * c] < 0 ? 0 : 1)] = dir;
    };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            if (!inside(x, y))
                continue;
            if (!inside(x, y - 1))
                add(x + 1, y, 2);  // top edge, westward
            if (!inside(x - 1, y))
                add(x, y, 1);  // left edge, southward
            if (!inside(x, y + 1))
                add(x, y + 1, 0);  // bottom edge, eastward
            if (!inside(x + 1, y))
                add(x + 1, y + 1, 3);  // right edge, northward
        }

    std::vector<Ring> rings;
    size_t outer = SIZE_MAX;
    for (size_t c = 0; c < corners; ++c) {
        for (int slot = 0; slot < 2; ++slot) {
            if (out[2 * c + slot] < 0 || used[2 * c + slot])
                continue;
            Ring ring;
            size_t corner = c;
            int s = slot;
            int8_t last_dir = -1;
            while (!used[2 * corner + s]) {
                used[2 * corner + s] = 1;
                const int8_t dir = out[2 * corner + s];
                const int32_t x = static_cast<int32_t>(corner % cw);
                const int32_t y = static_cast<int32_t>(corner / cw);
                if (dir != last_dir)
                    ring.push_back({static_cast<double>(x + x0), static_cast<double>(y + y0)});
                last_dir = dir;
                corner = static_cast<size_t>(y + kDy[dir]) * cw + (x + kDx[dir]);
                // At a corner with two ways on, the left turn keeps the part's
                // pixels that touch only at this corner apart.
                s = 0;
                if (out[2 * corner + 1] >= 0 && out[2 * corner + 1] == (dir + 3) % 4)
                    s = 1;
            }
            // The start was pushed as a corner; drop it when the ring goes
            // straight through it.
            if (ring.size() > 1 && out[2 * c + slot] == last_dir)
                ring.erase(ring.begin());
            if (io_ring_area(ring) < 0.0 && outer == SIZE_MAX)
                outer = rings.size();
            rings.push_back(std::move(ring));
        }
    }
    if (outer != SIZE_MAX && outer != 0)
        std::swap(rings[0], rings[outer]);
    return rings;
}

Ring io_simplify_ring(const Ring& ring, double tolerance)
{
    const size_t n = ring.size();
    if (n <= 3 || tolerance <= 0.0)
        return ring;
    // Split the closed ring at its first point and the point farthest from it.
    size_t far = 0;
    double best = -1.0;
    for (size_t i = 1; i < n; ++i) {
        const double dx = ring[i].x - ring[0].x, dy = ring[i].y - ring[0].y;
        const double d = dx * dx + dy * dy;
        if (d > best) {
            best = d;
            far = i;
        }
    }
    std::vector<uint8_t> keep(n, 0);
    keep[0] = keep[far] = 1;
    simplify_span(ring, 0, far, tolerance, &keep);
    simplify_span(ring, far, 0, tolerance, &keep);
    Ring simple;
    for (size_t i = 0; i < n; ++i)
        if (keep[i])
            simple.push_back(ring[i]);
    if (simple.size() < 3) {
        // Two points left: add back the one farthest from their segment.
        size_t at = 0;
        double worst = -1.0;
        for (size_t i = 0; i < n; ++i) {
            if (keep[i])
                continue;
            const double d = segment_distance(ring[i], ring[0], ring[far]);
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        keep[at] = 1;
        simple.clear();
        for (size_t i = 0; i < n; ++i)
            if (keep[i])
                simple.push_back(ring[i]);
    }
    return simple;
}

double io_ring_area(const Ring& ring)
{
    double twice = 0.0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const PolyPoint& a = ring[i];
        const PolyPoint& b = ring[(i + 1) % ring.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2.0;
}
