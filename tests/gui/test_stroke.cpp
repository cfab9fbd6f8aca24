// Crayon segments: the exact pixels a round-ended segment covers, drawn as
// literal grids for small pens and checked against the distance rule for
// many generated segments.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/stroke.h"

namespace {

// Checks PaintSegment by comparing the pixels it colours with independent descriptions of the same
// shape. Layer makes a buffer without ink, PaintSegment draws into it, and Inked or Picture reads
// it back. Small pens are compared with drawn grids, generated segments with the distance computed
// by Clearance, and thin lines are walked pixel by pixel to find gaps. The last test expects
// segments beyond the layer to leave the bytes alone and return an empty box.
const unsigned char kInk[3] = {255, 255, 0};

// A layer of a recognisable non-crayon colour, so untouched pixels show.
std::vector<unsigned char> Layer(int width, int height)
{
    // The cast comes first in the product, so the whole size is computed in size_t rather than
    // int.
    std::vector<unsigned char> layer(3 * static_cast<size_t>(width) * height);
    for (size_t i = 0; i < layer.size(); i += 3) {
        layer[i] = 7;
        layer[i + 1] = 8;
        // Blue holds the pixel index modulo 256, so neighbours differ and a shifted pixel would
        // show. Red stays 7, so no fresh pixel can pass for ink.
        layer[i + 2] = static_cast<unsigned char>(i / 3);
    }
    return layer;
}

// Does no range check: callers must keep x and y inside the layer.
bool Inked(const std::vector<unsigned char>& layer, int width, int x, int y)
{
    const unsigned char* p = &layer[3 * (static_cast<size_t>(y) * width + x)];
    return p[0] == kInk[0] && p[1] == kInk[1] && p[2] == kInk[2];
}

// The layer as rows of '#' (inked) and '.' (untouched).
std::string Picture(const std::vector<unsigned char>& layer, int width, int height)
{
    std::string text;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            text += Inked(layer, width, x, y) ? '#' : '.';
        text += '\n';
    }
    return text;
}

// Distance from the centre of pixel (x, y) to the segment minus the pen's
// half width, in the pen's geometry (an even pen runs along pixel corners).
double Clearance(wxPoint a, wxPoint b, int pen, int x, int y)
{
    // Pixel centres lie at whole coordinates. Pen 4 at (3, 3) is therefore centred at (2.5, 2.5):
    // pixel (1, 2) is about 1.58 away and inside the half width of 2, while (1, 1) is about 2.12
    // away and outside.
    const double shift = pen % 2 ? 0.0 : -0.5;
    const double ax = a.x + shift, ay = a.y + shift, bx = b.x + shift, by = b.y + shift;
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    // t is the position along the segment nearest to the pixel, 0 at a and 1 at b. A dot has
    // length 0, and the test avoids dividing by it.
    double t = length2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / length2 : 0.0;
    // Clamping to the end points is what makes the ends round: past an end, the distance is
    // measured to that point.
    t = std::fmax(0.0, std::fmin(1.0, t));
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy)) - pen / 2.0;
}

}  // namespace

TEST(Stroke, SmallPensDrawTheseExactShapes)
{
    struct Case {
        const char* name;
        wxPoint from, to;
        int pen;
        const char* picture;
    } const cases[] = {
        {"pen 1 dot", {2, 1}, {3, 1}, 1,
         "......\n"
         "..##..\n"
         "......\n"},
        {"pen 1 diagonal", {0, 0}, {4, 2}, 1,
         "##....\n"
         ".###..\n"
         "...##.\n"},
        {"pen 3 along a row", {1, 1}, {4, 1}, 3,
         "######\n"
         "######\n"
         "######\n"
         "......\n"},
        {"pen 4 dot, centred up and left of the named pixel", {3, 3}, {4, 3}, 4,
         "......\n"
         "..###.\n"
         ".#####\n"
         ".#####\n"
         "..###.\n"
         "......\n"},
        {"pen 5 dot: round corners", {2, 2}, {3, 2}, 5,
         ".####.\n"
         "######\n"
         "######\n"
         "######\n"
         ".####.\n"},
        {"pen 2 clipped at the top left corner", {0, 0}, {0, 0}, 2,
         "#.....\n"
         "......\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = c.picture;
        // The picture sets the layer's size. A 6 x 3 picture has 21 characters with its newlines,
        // so the width is 6 and the height 21 / 7 = 3.
        const int width = static_cast<int>(expected.find('\n'));
        const int height = static_cast<int>(expected.size()) / (width + 1);
        std::vector<unsigned char> layer = Layer(width, height);
        PaintSegment(layer.data(), width, height, c.from, c.to, c.pen, kInk);
        EXPECT_EQ(Picture(layer, width, height), expected);
    }
}

TEST(Stroke, CoversExactlyThePixelsWithinHalfThePenWidthAndReportsTheirBox)
{
    // Generated segments of every pen width, many leaving the layer, against
    // the distance rule; pixels within rounding of the edge may go either way.
    const int width = 61, height = 47;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> x(-20, width + 20), y(-20, height + 20), pen(1, 26);
    for (int n = 0; n < 400; ++n) {
        const wxPoint a(x(random), y(random));
        // Every fifth segment is a dot, the case with no direction.
        const wxPoint b = n % 5 == 0 ? a : wxPoint(x(random), y(random));
        const int w = pen(random);
        SCOPED_TRACE(testing::Message() << "(" << a.x << ", " << a.y << ") to (" << b.x << ", "
                                        << b.y << ") pen " << w);
        std::vector<unsigned char> layer = Layer(width, height);
        const std::vector<unsigned char> before = layer;
        const wxRect box = PaintSegment(layer.data(), width, height, a, b, w, kInk);

        // Starts empty and grows by one pixel at a time. If nothing is inked it stays at 0, 0, 0,
        // 0, and the returned box must then equal that too.
        wxRect inked;
        for (int py = 0; py < height; ++py) {
            for (int px = 0; px < width; ++px) {
                const size_t i = 3 * (static_cast<size_t>(py) * width + px);
                const bool ink = Inked(layer, width, px, py);
                if (ink) {
                    inked.Union(wxRect(px, py, 1, 1));
                } else {
                    ASSERT_TRUE(std::equal(&before[i], &before[i] + 3, &layer[i]))
                        << "changed but not inked at " << px << ", " << py;
                }
                const double clearance = Clearance(a, b, w, px, py);
                if (std::fabs(clearance) > 1e-9) {
                    ASSERT_EQ(ink, clearance < 0) << "at " << px << ", " << py;
                }
            }
        }
        EXPECT_EQ(box, inked);
    }
}

TEST(Stroke, OnePixelPenDrawsAnEightConnectedLineAtEverySlope)
{
    const int width = 40, height = 40;
    // End points along the right and bottom edges give slopes from flat through diagonal to
    // upright.
    for (int end = 0; end < 40; end += 3) {
        for (const wxPoint to : {wxPoint(39, end), wxPoint(end, 39)}) {
            SCOPED_TRACE(testing::Message() << "to " << to.x << ", " << to.y);
            std::vector<unsigned char> layer = Layer(width, height);
            PaintSegment(layer.data(), width, height, wxPoint(0, 0), to, 1, kInk);
            // Walking from the start, each inked pixel but the last has an
            // inked neighbour one step further along the major axis.
            const bool alongX = to.x >= to.y;
            const int steps = alongX ? to.x : to.y;
            int across = 0;
            ASSERT_TRUE(Inked(layer, width, 0, 0));
            for (int s = 1; s <= steps; ++s) {
                bool found = false;
                // Neither coordinate of the end point is negative, so the line can only stay level
                // or move one pixel further across at each step.
                for (int d = 0; d <= 1 && !found; ++d) {
                    const int px = alongX ? s : across + d;
                    const int py = alongX ? across + d : s;
                    // The bounds come first, because across + d can reach 40, one past the layer,
                    // and Inked would read outside it.
                    if (px < width && py < height && Inked(layer, width, px, py)) {
                        across += d;
                        found = true;
                    }
                }
                ASSERT_TRUE(found) << "gap after step " << s;
            }
        }
    }
}

TEST(Stroke, SegmentOutsideTheLayerPaintsNothing)
{
    std::vector<unsigned char> layer = Layer(20, 10);
    const std::vector<unsigned char> before = layer;
    // The pen's centre line ends at x = -6.5 and its half width is 5, so the ink stops at -1.5,
    // short of column 0.
    EXPECT_TRUE(PaintSegment(layer.data(), 20, 10, {-30, 4}, {-6, 9}, 10, kInk).IsEmpty());
    EXPECT_TRUE(PaintSegment(layer.data(), 20, 10, {25, 15}, {40, 15}, 9, kInk).IsEmpty());
    // Adding the half width of 25 to this coordinate does not fit in a 32-bit int, yet the result
    // must still be an empty box.
    EXPECT_TRUE(PaintSegment(layer.data(), 20, 10, {INT32_MAX, 0}, {INT32_MAX, 5}, 50, kInk)
                    .IsEmpty());
    EXPECT_EQ(layer, before);
}
