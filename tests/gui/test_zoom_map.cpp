// Zoomed parts: pixel for pixel the toolkit's normal-quality scaling of the
// whole image, at every zoom the wheel reaches, whatever part is rendered.
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>

#include "app/my_canvas.h"
#include "app/zoom_map.h"
#include "app/zoom_steps.h"
#include "gui_support.h"

namespace {

// Fills every byte, so the image needs no clearing first. The C++ standard fixes the output of
// mt19937, so a given size and seed give the same pixels on every run and a failure can be
// repeated.
wxImage Noise(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    wxImage image(width, height, false);
    unsigned char* data = image.GetData();
    for (size_t i = 0; i < 3 * static_cast<size_t>(width) * height; ++i)
        data[i] = static_cast<unsigned char>(random());
    return image;
}

// The reader keeps a reference to the image, not a copy, so the image must outlive it. Columns run
// from x0 up to but not including x1: 2 to 5 copies the 9 bytes from offset 6 of the row.
RowReader ReaderOf(const wxImage& image)
{
    return [&image](int y, int x0, int x1, unsigned char* out) {
        // A fatal assertion leaves only this lambda: the failure is recorded, `out` stays unfilled
        // and the rendering goes on.
        ASSERT_TRUE(y >= 0 && y < image.GetHeight() && x0 >= 0 && x1 <= image.GetWidth() &&
                    x0 < x1)
            << "row " << y << " columns " << x0 << ".." << x1;
        const unsigned char* row = image.GetData() + 3 * (static_cast<size_t>(y) * image.GetWidth());
        std::copy(row + 3 * x0, row + 3 * x1, out);
    };
}

wxImage Rendered(const ZoomMap& map, const wxRect& rect, const wxImage& source)
{
    // The pixels start uninitialised, so the map has to write all of them for a comparison to
    // hold.
    wxImage part(rect.width, rect.height, false);
    map.Render(rect, ReaderOf(source), part.GetData());
    return part;
}

// Every zoom the wheel reaches from 1.0: down to 0.0107753, up to 3.0999992;
// and the 0.1 steps the wheel once made below 1.0, down to 0.0999999.
std::vector<float> WheelZooms()
{
    std::vector<float> zooms{1.0f};
    for (float zoom = 1.0f; zoom > 0.1;) {
        // The subtraction is done in double and rounded back to float at each step, so the error
        // builds up. The ninth step lands just under 0.1, which ends the loop.
        zoom = static_cast<float>(zoom - 0.1);
        zooms.push_back(zoom);
    }
    // Ends when a step returns its own argument, which is how the step functions show their limit;
    // without that the loop would not stop.
    for (float zoom = 1.0f, next = ZoomStepOut(zoom); next != zoom; next = ZoomStepOut(zoom)) {
        zoom = next;
        zooms.push_back(zoom);
    }
    for (float zoom = 1.0f, next = ZoomStepIn(zoom); next != zoom; next = ZoomStepIn(zoom)) {
        zoom = next;
        zooms.push_back(zoom);
    }
    return zooms;
}

}  // namespace

TEST(ZoomMap, WholeImageEqualsTheToolkitScaleAtEveryWheelZoom)
{
    const wxSize sizes[] = {{200, 120}, {57, 33}, {30, 20}, {7, 100}, {160, 100}};
    const std::vector<float> zooms = WheelZooms();
    // 1.0 itself, nine steps of 0.1, and 64 from the two step loops. A change to the wheel's steps
    // shows up here first.
    ASSERT_EQ(zooms.size(), 74u);
    for (const wxSize& size : sizes) {
        const wxImage source = Noise(size.x, size.y, size.x * 1000 + size.y);
        for (float zoom : zooms) {
            const int width = TruncateToInt(size.x * zoom);
            const int height = TruncateToInt(size.y * zoom);
            // Small sources vanish at the lowest zooms: 7 * 0.0107753 truncates to 0, while 200
            // gives 2 and is still tested.
            if (width < 1 || height < 1)
                continue;
            SCOPED_TRACE(testing::Message() << size.x << " x " << size.y << " to " << width
                                            << " x " << height);
            const ZoomMap map(size.x, size.y, width, height);
            const wxImage expected = source.Scale(width, height, wxIMAGE_QUALITY_NORMAL);
            ASSERT_EQ(ImageBytes(Rendered(map, wxRect(0, 0, width, height), source)),
                      ImageBytes(expected));
        }
    }
}

TEST(ZoomMap, AnyPartEqualsThatPartOfTheWholeImage)
{
    // Whole-factor shrinks average blocks; other sizes pick pixels.
    struct Case {
        wxSize from, to;
    } const cases[] = {
        {{200, 120}, {100, 60}},   // blocks of 2 x 2
        {{200, 120}, {200, 40}},   // blocks of 1 x 3
        {{200, 120}, {20, 12}},    // blocks of 10 x 10
        {{200, 120}, {260, 156}},  // enlarged
        {{201, 121}, {100, 60}},   // shrunk, but not by whole factors
        {{90, 70}, {90, 70}},      // same size
    };
    // One generator serves all cases in turn, so adding or reordering cases changes the rectangles
    // of those after it.
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << " x " << c.from.y << " to " << c.to.x
                                        << " x " << c.to.y);
        const wxImage source = Noise(c.from.x, c.from.y, 3);
        const ZoomMap map(c.from.x, c.from.y, c.to.x, c.to.y);
        const wxImage whole = source.Scale(c.to.x, c.to.y, wxIMAGE_QUALITY_NORMAL);
        for (int n = 0; n < 40; ++n) {
            const int x = random() % c.to.x, y = random() % c.to.y;
            // The size is drawn from what is left beyond x and y, so the rectangle is never empty
            // and never leaves the picture: at x = 99 of 100 the width can only be 1.
            const wxRect rect(x, y, 1 + random() % (c.to.x - x), 1 + random() % (c.to.y - y));
            ASSERT_EQ(ImageBytes(Rendered(map, rect, source)),
                      ImageBytes(whole.GetSubImage(rect)))
                << rect.x << ", " << rect.y << ", " << rect.width << " x " << rect.height;
        }
    }
}

TEST(ZoomMap, ChangesInASourceRectangleShowOnlyInsideItsDestination)
{
    // What a repaint of DestinationOf(changed) must cover: every displayed
    // pixel that the change alters, and, for picked pixels, nothing more.
    struct Case {
        wxSize from, to;
        bool picked;
    } const cases[] = {
        {{200, 120}, {100, 60}, false}, {{200, 120}, {20, 12}, false},
        {{200, 120}, {260, 156}, true}, {{201, 121}, {100, 60}, true},
        {{57, 33}, {5, 3}, true},       {{90, 70}, {90, 70}, true},
    };
    std::mt19937 random(17);
    for (const Case& c : cases) {
        const wxImage source = Noise(c.from.x, c.from.y, 9);
        const ZoomMap map(c.from.x, c.from.y, c.to.x, c.to.y);
        const wxImage before = source.Scale(c.to.x, c.to.y, wxIMAGE_QUALITY_NORMAL);
        for (int n = 0; n < 30; ++n) {
            const int x = random() % c.from.x, y = random() % c.from.y;
            // May reach past the right or bottom edge of the source, and goes to DestinationOf
            // unclipped; only the edit below is clipped.
            const wxRect changed(x, y, 1 + random() % 12, 1 + random() % 12);
            SCOPED_TRACE(testing::Message() << c.from.x << " x " << c.from.y << " to " << c.to.x
                                            << ", changed " << changed.x << ", " << changed.y
                                            << ", " << changed.width << " x " << changed.height);
            wxImage edited = source.Copy();
            const wxRect inside = changed.Intersect(wxRect(0, 0, c.from.x, c.from.y));
            for (int sy = inside.y; sy < inside.GetBottom() + 1; ++sy)
                for (int sx = inside.x; sx < inside.GetRight() + 1; ++sx)
                    edited.SetRGB(sx, sy, 255 - edited.GetRed(sx, sy),
                                  255 - edited.GetGreen(sx, sy), 255 - edited.GetBlue(sx, sy));
            // Both pictures come from the toolkit, so DestinationOf is judged without relying on
            // Render.
            const wxImage after = edited.Scale(c.to.x, c.to.y, wxIMAGE_QUALITY_NORMAL);

            const wxRect shown = map.DestinationOf(changed);
            wxRect differing;
            for (int dy = 0; dy < c.to.y; ++dy) {
                for (int dx = 0; dx < c.to.x; ++dx) {
                    if (PixelOf(before, dx, dy) != PixelOf(after, dx, dy)) {
                        ASSERT_TRUE(shown.Contains(dx, dy)) << "stale at " << dx << ", " << dy;
                        differing.Union(wxRect(dx, dy, 1, 1));
                    }
                }
            }
            // An average can hide a change: one pixel of a 10 x 10 block going from 127 to 128 may
            // leave the rounded result alone, so blocks get only the check above. If no changed
            // pixel is picked, `differing` stays the default empty rectangle at 0, 0, and `shown`
            // must equal it, position included.
            if (c.picked) {
                EXPECT_EQ(shown, differing);
            }
        }
    }
}
