// Crayon segments: each row of the round-ended shape is one span, the union
// of the row's sections through the two end discs and through the band along
// the segment (the shape is convex, so the union is a single span).
#include "app/stroke.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A closed interval of x; empty when left > right.
struct Span {
    double left;
    double right;
    bool Empty() const { return left > right; }
};

const Span kNoSpan{1.0, 0.0};
const double kInfinity = std::numeric_limits<double>::infinity();

Span Unite(Span a, Span b)
{
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    return {std::min(a.left, b.left), std::max(a.right, b.right)};
}

Span Meet(Span a, Span b)
{
    return {std::max(a.left, b.left), std::min(a.right, b.right)};
}

// Section of the disc of radius r around (cx, cy) by the row y.
Span DiscRow(double cx, double cy, double r, double y)
{
    const double dy = y - cy;
    const double half2 = r * r - dy * dy;
    if (half2 < 0.0)
        return kNoSpan;
    const double half = std::sqrt(half2);
    return {cx - half, cx + half};
}

// The u with low <= k * u + c <= high.
Span LinearRange(double k, double c, double low, double high)
{
    if (k == 0.0)
        return c >= low && c <= high ? Span{-kInfinity, kInfinity} : kNoSpan;
    const double a = (low - c) / k;
    const double b = (high - c) / k;
    return {std::min(a, b), std::max(a, b)};
}

}  // namespace

wxRect SegmentSpans(int width, int height, wxPoint from, wxPoint to, int penWidth,
                    const std::function<void(int y, int x0, int x1)>& span)
{
    if (width <= 0 || height <= 0 || penWidth < 1)
        return wxRect();

    // Pixel centres sit at integer coordinates; an even-width pen runs along
    // pixel corners, half a pixel up and left of the named pixel.
    const double r = penWidth / 2.0;
    const double shift = penWidth % 2 ? 0.0 : -0.5;
    const double ax = from.x + shift;
    const double ay = from.y + shift;
    const double bx = to.x + shift;
    const double by = to.y + shift;
    const double dx = bx - ax;
    const double dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    const double reach = r * std::sqrt(length2);  // bound of |(P - A) x (B - A)|

    const double top = std::max(0.0, std::ceil(std::min(ay, by) - r));
    const double bottom = std::min(height - 1.0, std::floor(std::max(ay, by) + r));
    if (top > bottom)
        return wxRect();
    int minX = width;
    int maxX = -1;
    int minY = height;
    int maxY = -1;
    for (int y = static_cast<int>(top); y <= bottom; ++y) {
        Span row = Unite(DiscRow(ax, ay, r, y), DiscRow(bx, by, r, y));
        if (length2 > 0.0) {
            // Along the segment: 0 <= (P - A).(B - A) <= |B - A|^2;
            // across it: |(P - A) x (B - A)| <= r |B - A|; with P = (x, y), x = ax + u.
            const double v = y - ay;
            const Span band = Meet(LinearRange(dx, v * dy, 0.0, length2),
                                   LinearRange(dy, -v * dx, -reach, reach));
            row = Unite(row, Span{band.left + ax, band.right + ax});
        }
        if (row.Empty())
            continue;
        const double left = std::max(0.0, std::ceil(row.left));
        const double right = std::min(width - 1.0, std::floor(row.right));
        if (left > right)
            continue;
        const int x0 = static_cast<int>(left);
        const int x1 = static_cast<int>(right);
        span(y, x0, x1);
        minX = std::min(minX, x0);
        maxX = std::max(maxX, x1);
        minY = std::min(minY, y);
        maxY = y;
    }
    if (maxX < 0)
        return wxRect();
    return wxRect(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

wxRect PaintSegment(unsigned char* layer, int width, int height, wxPoint from, wxPoint to,
                    int penWidth, const unsigned char colour[3],
                    const std::function<void(int y, int x0, int x1)>& beforeFill)
{
    if (!layer)
        return wxRect();
    return SegmentSpans(width, height, from, to, penWidth, [&](int y, int x0, int x1) {
        if (beforeFill)
            beforeFill(y, x0, x1);
        unsigned char* pixel = layer + 3 * (static_cast<size_t>(y) * width + x0);
        for (int x = x0; x <= x1; ++x, pixel += 3) {
            pixel[0] = colour[0];
            pixel[1] = colour[1];
            pixel[2] = colour[2];
        }
    });
}
