// The result's views (classes, overlay, cutout) on screen, their legend, the
// fit and actual-size zooms, and the exports of the shown result.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include "app/file_dialogs.h"
#include "app/ids.h"
#include "app/initial_zoom.h"
#include "app/result_legend.h"
#include "app/result_view.h"
#include "canvas_events.h"

namespace {

// Both splits of the width come out even: W / 2 is 32 for the two halves and W / 4 is 16 for the
// four bands, so x / (W / 4) runs from 0 to 3 and stays inside a table of four greys.
constexpr int W = 64;
constexpr int H = 48;

// Dark on the left, light on the right, every pixel a little different.
wxColour Halves(int x, int y)
{
    // The variation adds at most 8 to red and 6 to green, so the halves never overlap and no
    // channel passes 255. At (33, 2) v is 200, red gets 101 % 9 = 2 and green 37 % 7 = 2, which
    // gives (202, 202, 200).
    const int v = x < W / 2 ? 40 : 200;
    return wxColour(v + (x * 3 + y) % 9, v + (x + 2 * y) % 7, v);
}

// Shared ground for the view and export tests. Segmented() brings the canvas to a known two-class
// result at zoom 1.0; the readers below then compare the canvas's buffers with what is really on
// screen. They index with W as the row length and place the right pane at x = W, so they hold only
// for a W pixels wide image at zoom 1.0 that is not scrolled.
class ViewTest : public CanvasTest {
protected:
    // Opens the halves with a blue square on the left and a red one on the
    // right, segmented: Background wins the left, Foreground the right.
    void Segmented()
    {
        LoadTestImage(W, H, Halves);
        ASSERT_EQ(m_canvas->ImageWidth(), W);
        ASSERT_EQ(m_canvas->Zoom(), 1.0f);
        ASSERT_TRUE(WritePng(MakeImage(W, H,
                                       [](int x, int y) {
                                           // The column bounds are exclusive and the rows
                                           // inclusive: blue covers columns 5 to 13 and red 51 to
                                           // 59, both on rows 10 to 20. Everything else is black,
                                           // which means unpainted.
                                           if (y < 10 || y > 20)
                                               return kBlack;
                                           return x > 4 && x < 14   ? kBlue
                                                  : x > 50 && x < 60 ? kRed
                                                                     : kBlack;
                                       }),
                             m_dir.Path("seeds.png")));
        m_canvas->LoadSeedMap(m_dir.Path("seeds.png"));
        m_canvas->RunSegmentation();
        ASSERT_TRUE(m_canvas->ResultShown());
        // Both sample points lie outside the seeds, in column 2 or 61 and on row 30, so these
        // values show that the segmentation spread the classes and did not just copy the seed map.
        ASSERT_EQ(ResultAt(2, 30), 100);
        ASSERT_EQ(ResultAt(W - 3, 30), 255);
        LeaveCanvas();
    }

    // The result has three bytes per pixel and this reads the first one, which is enough to tell
    // the seed values 100, 255, 1 and 0 apart.
    int ResultAt(int x, int y) const { return m_canvas->Result()[3 * (y * W + x)]; }
    wxColour ImageAt(int x, int y) const
    {
        const unsigned char* p = m_canvas->Pixels() + 3 * (y * W + x);
        return wxColour(p[0], p[1], p[2]);
    }

    // Rows of the image the canvas shows whole (its border hides the last ones).
    int ShownRows() const { return std::min(H, m_canvas->GetClientSize().y); }

    // What the screen shows of the image's pixel (x, y) in the right pane.
    wxColour ShownRight(int x, int y)
    {
        // Update() carries out the pending repaint now; without it the grab could still show the
        // view from before the last command.
        m_canvas->Update();
        return PixelOf(GrabClientArea(m_canvas, wxRect(W + x, y, 1, 1)), 0, 0);
    }
    std::vector<unsigned char> ShownPane(int left)
    {
        // `left` is 0 for the photo's pane and W for the result's. The bytes cover ShownRows()
        // rows only, so anything compared with them must be cut to W * 3 * ShownRows() bytes.
        m_canvas->Update();
        return ImageBytes(GrabClientArea(m_canvas, wxRect(left, 0, W, ShownRows())));
    }

    // The x of the first pixel of row y whose result differs from its left neighbour.
    int BoundaryIn(int y) const
    {
        // Starts at 1 because column 0 has no left neighbour. A row of a single class gives -1, so
        // callers check the value before they index with it.
        for (int x = 1; x < W; ++x)
            if (ResultAt(x, y) != ResultAt(x - 1, y))
                return x;
        return -1;
    }

    void PressKey(int key)
    {
        // The event goes to the frame as a character hook, the stage at which it sees keys ahead
        // of the focused window. The same number serves as key code and as character, which suits
        // plain characters such as '1' but not special keys.
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = key;
        event.m_uniChar = key;
        event.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(event);
    }

    ResultLegend* Legend() const { return m_frame->Legend(); }
};

// Half photo, half class colour, rounded down: a photo value of 40 under 255 becomes 295 / 2 =
// 147. The tests compare exact colours, so a renderer that rounds or weights differently fails
// them.
wxColour Tint(const wxColour& photo, int r, int g, int b)
{
    return wxColour((photo.Red() + r) / 2, (photo.Green() + g) / 2, (photo.Blue() + b) / 2);
}

}  // namespace

TEST_F(ViewTest, OverlayTintsEachClassAndDrawsItsBoundary)
{
    Segmented();
    // Taken before the view changes, as the reference that shows later that only the right pane
    // was redrawn.
    const std::vector<unsigned char> left = ShownPane(0);
    SendCommand(ID_VIEW_OVERLAY);
    EXPECT_EQ(m_canvas->View(), ResultView::Overlay);

    const int y = 30;
    const int edge = BoundaryIn(y);
    // These limits keep the edge clear of the sample columns 2 and W - 3, which must show a plain
    // tint, and keep edge - 1 and edge + 1 inside the row.
    ASSERT_GT(edge, 2);
    ASSERT_LT(edge, W - 3);
    ASSERT_EQ(ResultAt(edge, y - 1), ResultAt(edge, y));  // a vertical edge here
    const int inside = ResultAt(edge, y) == 255 ? 1 : -1;  // towards the Foreground side
    struct Point {
        const char* what;
        int x;
        wxColour expected;
    };
    // The boundary belongs to the right-hand pixel of a differing pair and takes the full crayon
    // colour of that pixel's own class. The expected colours are worked out from the result, so
    // the test does not depend on which class lies on which side.
    const Point points[] = {
        {"background", 2, Tint(ImageAt(2, y), 0, 0, 255)},
        {"foreground", W - 3, Tint(ImageAt(W - 3, y), 255, 0, 0)},
        {"boundary", edge, ResultAt(edge, y) == 255 ? kRed : kBlue},
        // One pixel further in: tinted again, the line is one pixel wide.
        {"beside the boundary", edge + 1,
         ResultAt(edge + 1, y) == 255 ? Tint(ImageAt(edge + 1, y), 255, 0, 0)
                                      : Tint(ImageAt(edge + 1, y), 0, 0, 255)},
        {"before the boundary", edge - 1,
         ResultAt(edge - 1, y) == 255 ? Tint(ImageAt(edge - 1, y), 255, 0, 0)
                                      : Tint(ImageAt(edge - 1, y), 0, 0, 255)},
    };
    (void)inside;
    for (const Point& p : points) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(ShownRight(p.x, y), p.expected);
    }
    // The left pane is untouched by the view.
    EXPECT_EQ(ShownPane(0), left);

    // Back to Classes: the result itself, as before.
    SendCommand(ID_VIEW_CLASSES);
    // The raw result can stand for the Classes view here because only Background and Foreground
    // were seeded. Pixels of value 1 would be shown in kClassesOtherGrey and would not match.
    const std::vector<unsigned char> result = BufferBytes(m_canvas->Result(), W, H);
    EXPECT_EQ(ShownPane(W),
              std::vector<unsigned char>(result.begin(), result.begin() + W * 3 * ShownRows()));
}

TEST_F(ViewTest, PixelsNoClassReachedStayUntintedInTheOverlay)
{
    // Rendered directly: a result with a pixel no class reached.
    const unsigned char image[3 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    // The third pixel is Foreground beside a pixel of no class, so it is itself a boundary and
    // comes out pure red instead of tinted. The first two keep the photo's colours.
    const unsigned char result[3 * 3] = {0, 0, 0, 0, 0, 0, 255, 255, 255};
    unsigned char out[9];
    // After the buffers come the image width, the row, and the first and one-past-last column to
    // render: here the whole of row 0 of a 3 pixel wide image.
    RenderResultRow(ResultView::Overlay, image, result, 3, 0, 0, 3, out);
    const unsigned char expected[9] = {10, 20, 30, 40, 50, 60, 255, 0, 0};
    EXPECT_EQ(std::vector<unsigned char>(out, out + 9), std::vector<unsigned char>(expected, expected + 9));
    // A boundary pixel of no class takes its neighbour's colour.
    const unsigned char result2[9] = {1, 1, 1, 0, 0, 0, 0, 0, 0};
    RenderResultRow(ResultView::Overlay, image, result2, 3, 0, 0, 3, out);
    // Pixel 0 is Other and gets the yellow tint, (132, 137, 15). Pixel 1 has no class but differs
    // from its left neighbour, so it takes pure yellow. Pixel 2 equals pixel 1 and keeps the
    // photo's colour.
    const unsigned char expected2[9] = {(10 + 255) / 2, (20 + 255) / 2, 30 / 2, 255, 255, 0, 70, 80, 90};
    EXPECT_EQ(std::vector<unsigned char>(out, out + 9), std::vector<unsigned char>(expected2, expected2 + 9));
}

TEST_F(ViewTest, CutoutShowsForegroundOverACheckerboard)
{
    Segmented();
    PressKey('3');
    EXPECT_EQ(m_canvas->View(), ResultView::Cutout);
    const wxColour light(kCheckerLight, kCheckerLight, kCheckerLight);
    const wxColour dark(kCheckerDark, kCheckerDark, kCheckerDark);
    EXPECT_NE(light, dark);
    // Foreground pixels must show the photo unchanged, with no tint. The second point is in row 2,
    // well above the seeds, so the cutout is seen to follow the result and not the painted
    // squares.
    EXPECT_EQ(ShownRight(W - 3, 30), ImageAt(W - 3, 30));
    EXPECT_EQ(ShownRight(W - 10, 2), ImageAt(W - 10, 2));
    // Background: squares of kCheckerSize image pixels, light at the corner.
    EXPECT_EQ(ShownRight(1, 1), light);
    // A square is light when its column and row numbers add up to an even number: (0, 0) and (1,
    // 1) are light, (1, 0) and (0, 1) dark. The point at kCheckerSize - 1 is the last pixel of the
    // first square and catches a pattern shifted by one.
    EXPECT_EQ(ShownRight(kCheckerSize + 1, 1), dark);
    EXPECT_EQ(ShownRight(1, kCheckerSize + 1), dark);
    EXPECT_EQ(ShownRight(kCheckerSize + 1, kCheckerSize + 1), light);
    EXPECT_EQ(ShownRight(kCheckerSize - 1, kCheckerSize - 1), light);

    PressKey('1');
    EXPECT_EQ(m_canvas->View(), ResultView::Classes);
    EXPECT_EQ(ShownRight(1, 1), wxColour(100, 100, 100));
    PressKey('2');
    EXPECT_EQ(m_canvas->View(), ResultView::Overlay);
}

TEST_F(ViewTest, OverlayRepaintsTheBoundaryWhenTheResultChanges)
{
    // Four flat bands: Background seeds on the first two, Foreground on the last.
    const int grey[4] = {40, 110, 180, 250};
    // The greys are 70 apart, so each band is uniform inside and has a strong edge to the next:
    // columns 0 to 15 are 40, 16 to 31 are 110, and so on.
    LoadTestImage(W, H, [&](int x, int) {
        const int v = grey[x / (W / 4)];
        return wxColour(v, v, v);
    });
    // The overlay is chosen before anything is segmented, so the strokes and the later change are
    // all repainted through it.
    SendCommand(ID_VIEW_OVERLAY);
    SpendFirstPress();
    Drag(kLeft, {{4, 20}, {10, 20}});
    Drag(kLeft, {{W / 4 + 4, 20}, {W / 4 + 10, 20}});
    Drag(kRight, {{W - 10, 20}, {W - 4, 20}});
    ASSERT_TRUE(m_canvas->ResultShown());
    ASSERT_EQ(ResultAt(W / 4 + 2, 30), 100);
    ASSERT_EQ(ResultAt(W - 2, 30), 255);
    LeaveCanvas();
    // The second band's seeds turned Foreground, segmented as the Apply
    // command does, repainting only what changed: the boundary moves left.
    const wxRect band(W / 4, 0, W / 4, H);
    // GetRight() is the last column inside the rectangle, 31 for this band, hence the + 1. A third
    // byte of 255 picks out the blue seeds, and only those are recoloured, to red.
    for (int y = 0; y < H; ++y)
        for (int x = band.x; x < band.GetRight() + 1; ++x) {
            unsigned char* p = m_canvas->SeedLayer() + 3 * (y * W + x);
            if (p[2] == 255)
                std::memcpy(p, "\xff\0\0", 3);
        }
    // The seeds were written straight into the layer, so the canvas has to be told which rectangle
    // changed before it segments again.
    m_canvas->SeedLayerChanged(band);
    m_canvas->RunSegmentation();
    ASSERT_EQ(ResultAt(W / 4 + 2, 30), 255);

    // Every visible row is rendered afresh from the photo and the new result. A boundary left over
    // at its old place, or not drawn at its new one, makes the pane differ from this.
    std::vector<unsigned char> expected(W * 3 * ShownRows());
    for (int y = 0; y < ShownRows(); ++y)
        RenderResultRow(ResultView::Overlay, m_canvas->Pixels(), m_canvas->Result(), W, y, 0, W,
                        expected.data() + 3 * W * y);
    EXPECT_EQ(ShownPane(W), expected);

    // The damage of a change covers the pixels right of and below it.
    EXPECT_EQ(ResultViewDamage(ResultView::Overlay, wxRect(3, 4, 5, 6), 20, 20), wxRect(3, 4, 6, 7));
    EXPECT_EQ(ResultViewDamage(ResultView::Overlay, wxRect(15, 15, 5, 5), 20, 20), wxRect(15, 15, 5, 5));
    EXPECT_EQ(ResultViewDamage(ResultView::Classes, wxRect(3, 4, 5, 6), 20, 20), wxRect(3, 4, 5, 6));
}

TEST_F(ViewTest, ViewMenuChecksTheViewKeptAcrossImagesAndLegendFollows)
{
    wxMenuBar* bar = m_frame->GetMenuBar();
    const auto checked = [&](int id) {
        MenuItemEnabled(m_frame, id);  // the menu opens: its items are updated
        return bar->FindItem(id)->IsChecked();
    };
    EXPECT_TRUE(checked(ID_VIEW_CLASSES));
    EXPECT_EQ(Legend()->View(), ResultView::Classes);
    SendCommand(ID_VIEW_CUTOUT);
    EXPECT_TRUE(checked(ID_VIEW_CUTOUT));
    EXPECT_FALSE(checked(ID_VIEW_CLASSES));
    EXPECT_EQ(Legend()->View(), ResultView::Cutout);

    // Cutout is not the view the program starts with, so finding it after a new image shows that
    // the choice was kept and not reset.
    LoadTestImage(W, H, Halves);
    EXPECT_EQ(m_canvas->View(), ResultView::Cutout);

    // The legend's swatches on screen: the grey levels of the classes (Other
    // in a grey far from the black of no class), then the crayon colours
    // over the overlay.
    SendCommand(ID_VIEW_CLASSES);
    struct Case {
        int id;
        std::vector<wxColour> swatches;
    };
    const wxColour otherGrey(kClassesOtherGrey, kClassesOtherGrey, kClassesOtherGrey);
    const Case cases[] = {
        {ID_VIEW_CLASSES, {wxColour(100, 100, 100), wxColour(255, 255, 255), otherGrey,
                           wxColour(0, 0, 0)}},
        {ID_VIEW_OVERLAY, {kBlue, kRed, kYellow}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SendCommand(c.id);
        ASSERT_TRUE(Legend()->IsShownOnScreen());
        for (size_t i = 0; i < c.swatches.size(); ++i) {
            const wxRect swatch = Legend()->SwatchRect(i);
            // An empty rectangle would mean that the legend has no such swatch, and the centre
            // computed from it would point at an unrelated pixel.
            ASSERT_FALSE(swatch.IsEmpty());
            const wxPoint centre(swatch.x + swatch.width / 2, swatch.y + swatch.height / 2);
            Legend()->Update();
            // The pixel is polled instead of read once, because what a window draws can reach the
            // screen a little after Update() returns.
            EXPECT_TRUE(WaitFor([&] {
                return PixelOf(GrabClientArea(Legend(), wxRect(centre, wxSize(1, 1))), 0, 0) ==
                       c.swatches[i];
            }, 2000)) << "swatch " << i;
        }
    }
    // The legend takes the last field; the file name and timing keep theirs.
    wxRect field;
    ASSERT_TRUE(m_frame->GetStatusBar()->GetFieldRect(2, field));
    // The legend's rectangle is relative to its parent and the field's to the status bar, so the
    // two can be compared only as long as the legend is a child of the status bar.
    EXPECT_TRUE(field.Contains(Legend()->GetRect()));
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(2), "");
}

// Other's value 1 is all but black: the Classes view and its legend show it
// in a grey of its own, away from the black of no class, while the result
// keeps its values.
TEST(ClassesView, OtherIsNotShownAsNoClass)
{
    // One pixel each of Background, Foreground, Other and no class. The photo is all zero, so the
    // greys expected below can come only from the result.
    const uint8_t result[] = {100, 100, 100, 255, 255, 255, 1, 1, 1, 0, 0, 0};
    const uint8_t image[12] = {};
    uint8_t shown[12];
    RenderResultRow(ResultView::Classes, image, result, 4, 0, 0, 4, shown);
    const uint8_t expected[] = {100, 100, 100, 255, 255, 255, kClassesOtherGrey, kClassesOtherGrey,
                                kClassesOtherGrey, 0, 0, 0};
    EXPECT_TRUE(std::equal(shown, shown + 12, expected));
    EXPECT_EQ(result[6], 1);  // the result is not touched
    // A part of the row alone renders the same.
    RenderResultRow(ResultView::Classes, image, result, 4, 0, 2, 4, shown);
    // A partial render writes from the start of the buffer, not at the column's own offset:
    // columns 2 and 3 land in bytes 0 to 5 and are compared with expected bytes 6 to 11.
    EXPECT_TRUE(std::equal(shown, shown + 6, expected + 6));

    // Every swatch of the legend differs from every other, by a visible step.
    const std::vector<LegendEntry> legend = ResultLegendEntries(ResultView::Classes);
    // Fatal on purpose, since the entries are indexed up to 3 right after it.
    ASSERT_EQ(legend.size(), 4u);
    EXPECT_EQ(legend[2].name, "Other");
    EXPECT_EQ(legend[3].name, "no class");
    // The swatches are greys, so the first channel is enough. With 0, 100 and 255 taken by the
    // other entries, a step of 48 leaves Other the ranges 48 to 52 and 148 to 207; keep this in
    // mind when changing kClassesOtherGrey.
    for (size_t i = 0; i < legend.size(); ++i)
        for (size_t j = i + 1; j < legend.size(); ++j)
            EXPECT_GE(std::abs(legend[i].rgb[0] - legend[j].rgb[0]), 48) << i << " and " << j;
}

TEST(FitZoom, LargestWheelStepAtWhichImageAndResultFit)
{
    struct Case {
        int width, height;
        wxSize room;
        float zoom;
    };
    // Wheel steps as the wheel makes them, in single precision.
    std::vector<float> steps = {1.0f};
    // Each step is added in double and cut back to float, so rounding errors build up as they do
    // in the wheel's zoom. The sum meant to be 3.0 ends just below it, so one more step is added
    // and the last is about 3.1. Writing the steps as literals could miss an exact comparison.
    while (steps.back() < 3.0)
        steps.push_back(static_cast<float>(steps.back() + 0.1));
    // Photo and result stand side by side, so a 100 x 50 image needs 200 x 50 at zoom 1.0 and 220
    // x 55 at 1.1. With a room of 199 even 1.0 is one pixel too wide, and the fit falls back to
    // InitialZoom.
    const Case cases[] = {
        {100, 50, wxSize(200, 50), 1.0f},     // fits exactly at 1.0, not one step above
        {100, 50, wxSize(220, 55), steps[1]}, // 1.1
        {100, 50, wxSize(2000, 2000), steps.back()},  // the wheel's largest step
        {100, 50, wxSize(199, 50), InitialZoom(100, 50, wxSize(199, 50))},
        {1000, 10, wxSize(500, 500), InitialZoom(1000, 10, wxSize(500, 500))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room.x);
        EXPECT_EQ(FitZoom(c.width, c.height, c.room), c.zoom);
    }
    // Both panes together are 2000 wide, so a room of 500 allows 0.25 at most.
    EXPECT_LT(FitZoom(1000, 10, wxSize(500, 500)), 0.3f);
    EXPECT_GT(steps.back(), 3.0f);
}

TEST_F(ViewTest, FitToScreenAndActualSizeSetTheZoom)
{
    LoadTestImage(100, 60, Pattern);
    const float fit = FitZoom(100, 60, CanvasRoomOnScreen(m_canvas));
    // Needs a screen with room for more than 200 x 60. With a fit of exactly 1.0 the actual-size
    // command further down would have nothing to change and its check would prove nothing.
    EXPECT_GT(fit, 1.0f);
    SendCommand(ID_FIT_TO_SCREEN);
    EXPECT_EQ(m_canvas->Zoom(), fit);
    // The doubled width is zoomed as a whole; zooming 100 and doubling the outcome could differ by
    // a pixel of rounding.
    EXPECT_EQ(m_canvas->GetSize(), wxSize(m_canvas->Zoomed(200), m_canvas->Zoomed(60)));

    SendCommand(ID_ACTUAL_SIZE);
    EXPECT_EQ(m_canvas->Zoom(), 1.0f);
    EXPECT_EQ(m_canvas->GetSize(), wxSize(200, 60));

    // Keys as the menu shows them.
    wxMenuBar* bar = m_frame->GetMenuBar();
    EXPECT_EQ(bar->FindItem(ID_FIT_TO_SCREEN)->GetItemLabel(), "&Fit to screen\tCtrl+0");
    EXPECT_EQ(bar->FindItem(ID_ACTUAL_SIZE)->GetItemLabel(), "&Actual size\tCtrl+1");
}

// ---------------------------------------------------------------------------
// Exports.

TEST_F(ViewTest, ExportMaskWritesTheChosenClassAndAddsTheExtension)
{
    EXPECT_FALSE(MenuItemEnabled(m_frame, ID_EXPORT_MASK));
    // The command is sent although its menu item is disabled, to show that the handler itself also
    // does nothing without a result: no class is asked for.
    SendCommand(ID_EXPORT_MASK);
    EXPECT_TRUE(Dialogs().choices.empty());
    Segmented();
    EXPECT_TRUE(MenuItemEnabled(m_frame, ID_EXPORT_MASK));

    struct Case {
        int choice;      // -1: as offered
        const char* answer;
        const char* file;
        int value;       // seed value of the class
    };
    // Choices count Background 0, Foreground 1, Other 2. For -1 no answer is queued, so the
    // dialog's preselected Foreground is taken. The names cover both cases of completion: "mask"
    // gains .png, "background.png" is left as it is.
    const Case cases[] = {{-1, "mask", "mask.png", 255},
                          {0, "background.png", "background.png", 100},
                          {2, "other", "other.png", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The records pile up over the whole test, so they are emptied for each case; otherwise
        // the counts of one below would fail from the second case on.
        Dialogs().choices.clear();
        Dialogs().fileRequests.clear();
        if (c.choice >= 0)
            Dialogs().choiceAnswers.push_back(c.choice);
        Dialogs().fileAnswers.push_back(m_dir.Path(c.answer));
        SendCommand(ID_EXPORT_MASK);
        ASSERT_EQ(Dialogs().choices.size(), 1u);
        EXPECT_EQ(Dialogs().choices[0].initial, 1);
        EXPECT_EQ(Dialogs().choices[0].choices[Dialogs().choices[0].initial], "Foreground");
        ASSERT_EQ(Dialogs().fileRequests.size(), 1u);
        EXPECT_TRUE(Dialogs().fileRequests[0].title.Contains("mask")) << Dialogs().fileRequests[0].title;
        EXPECT_TRUE(Dialogs().fileRequests[0].wildcard.StartsWith("PNG files (*.png)|*.png"));
        wxImage mask;
        ASSERT_TRUE(mask.LoadFile(m_dir.Path(c.file), wxBITMAP_TYPE_PNG));
        ASSERT_EQ(mask.GetSize(), wxSize(W, H));
        int set = 0;
        for (int i = 0; i < W * H; ++i) {
            const int expected = m_canvas->Result()[3 * i] == c.value ? 255 : 0;
            ASSERT_EQ(mask.GetData()[3 * i], expected) << "pixel " << i;
            set += expected != 0;
        }
        // Guards against an all-black mask that would pass the pixel loop if the result held none
        // of the class. Other is exempt, because Segmented() paints no seeds for it and its mask
        // may rightly be empty.
        if (c.value != 1) {
            EXPECT_GT(set, 0);
        }
    }
    EXPECT_TRUE(Dialogs().messages.empty());

    // A cancelled choice asks for no file.
    Dialogs().fileRequests.clear();
    // Here -1 is queued as an answer and stands for a cancelled dialog, unlike in the table above,
    // where -1 means that nothing is queued.
    Dialogs().choiceAnswers.push_back(-1);
    SendCommand(ID_EXPORT_MASK);
    EXPECT_TRUE(Dialogs().fileRequests.empty());
}

TEST_F(ViewTest, ExportCutoutWritesThePhotoWithForegroundAlpha)
{
    Segmented();
    Dialogs().fileAnswers.push_back(m_dir.Path("cut"));
    SendCommand(ID_EXPORT_CUTOUT);
    ASSERT_EQ(Dialogs().fileRequests.size(), 1u);
    EXPECT_EQ(Dialogs().fileRequests[0].title, "Export cutout as");
    wxImage cutout;
    ASSERT_TRUE(cutout.LoadFile(m_dir.Path("cut.png"), wxBITMAP_TYPE_PNG));
    ASSERT_TRUE(cutout.HasAlpha());
    // The colours must match the photo everywhere, also where alpha is 0: the background is hidden
    // by the alpha channel alone and not blanked out.
    EXPECT_EQ(ImageBytes(cutout), ImageBytes(MakeImage(W, H, Halves)));
    for (int i = 0; i < W * H; ++i)
        ASSERT_EQ(cutout.GetAlpha()[i], m_canvas->Result()[3 * i] == 255 ? 255 : 0) << i;

    // A folder that is not there: said, nothing written.
    Dialogs().fileAnswers.push_back(m_dir.Path("gone/cut.png"));
    SendCommand(ID_EXPORT_CUTOUT);
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    EXPECT_TRUE(Dialogs().messages[0].text.Contains("gone/cut.png")) << Dialogs().messages[0].text;
}

// ---------------------------------------------------------------------------
// Dialogs.

TEST(FileDialogs, ExtensionOfTheChosenFilterIsAddedToANameWithoutOne)
{
    // The string alternates between a description and its patterns, and a filter index counts such
    // pairs: 0 is PNG, 1 BMP, 2 JPEG, 3 all files. Where a filter lists several patterns the first
    // gives the extension, so JPEG adds .jpg.
    const wxString wildcard = "PNG files (*.png)|*.png|BMP files (*.bmp)|*.bmp|"
                              "JPEG files (*.jpg;*.jpeg)|*.jpg;*.jpeg|All files (*.*)|*.*";
    struct Case {
        const char* path;
        int filter;
        const char* expected;
    };
    // An index past the last filter falls back to PNG, a name with its own extension keeps it
    // whatever the filter, a dot in a folder name does not count as one, and the empty path of a
    // cancelled dialog stays empty.
    const Case cases[] = {
        {"/d/name", 0, "/d/name.png"},         {"/d/name", 1, "/d/name.bmp"},
        {"/d/name", 2, "/d/name.jpg"},         {"/d/name", 3, "/d/name.png"},  // All files: PNG
        {"/d/name", 9, "/d/name.png"},         {"/d/name.tif", 1, "/d/name.tif"},
        {"/d.x/name", 1, "/d.x/name.bmp"},     {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + std::string(" ") + std::to_string(c.filter));
        EXPECT_EQ(WithFormatExtension(c.path, wildcard, c.filter), c.expected);
    }
}

TEST_F(FrameTest, SaveDialogsSayWhatTheySaveOfferPngFirstAndCompleteTheName)
{
    Dialogs().fileAnswers.push_back(m_dir.Path("in.png"));
    ASSERT_TRUE(WritePng(MakeImage(40, 30, Pattern), m_dir.Path("in.png")));
    SendCommand(ID_OPEN_IMAGE);
    const RecordedFileRequest open = Dialogs().fileRequests[0];
    EXPECT_TRUE(open.wildcard.StartsWith("Images (")) << open.wildcard;
    for (const char* pattern : {"*.png", "*.jpg", "*.bmp", "*.gif", "*.tif", "*.tga", "*.pnm"})
        EXPECT_TRUE(open.wildcard.BeforeFirst('|', nullptr).empty() ||
                    open.wildcard.AfterFirst('|').BeforeFirst('|').Contains(pattern))
            << pattern;
    EXPECT_TRUE(open.wildcard.EndsWith("|All files (*.*)|*.*"));

    struct Case {
        int command;
        const char* title;
        const char* answer;
        int filter;
        const char* file;
        wxBitmapType type;
    };
    // In these dialogs filter 1 is BMP, 2 TIFF and 4 again falls back to PNG; -1 queues no filter
    // answer, which leaves the offered PNG. The third case shows that an extension typed by the
    // user wins over the chosen filter, both for the name and for the format written.
    const Case cases[] = {
        {ID_SAVE_IMAGE, "Save image as", "image", 1, "image.bmp", wxBITMAP_TYPE_BMP},
        {ID_SAVE_IMAGE, "Save image as", "image2", -1, "image2.png", wxBITMAP_TYPE_PNG},
        {ID_SAVE_IMAGE, "Save image as", "image3.tif", 0, "image3.tif", wxBITMAP_TYPE_TIFF},
        {ID_SAVE_SEEDS, "Save seed layer as", "seeds", 2, "seeds.tif", wxBITMAP_TYPE_TIFF},
        {ID_SAVE_SEEDS, "Save seed layer as", "seeds", 4, "seeds.png", wxBITMAP_TYPE_PNG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Dialogs().fileRequests.clear();
        Dialogs().fileAnswers.push_back(m_dir.Path(c.answer));
        if (c.filter >= 0)
            Dialogs().filterAnswers.push_back(c.filter);
        SendCommand(c.command);
        ASSERT_EQ(Dialogs().fileRequests.size(), 1u);
        const RecordedFileRequest& request = Dialogs().fileRequests[0];
        EXPECT_EQ(request.title, c.title);
        EXPECT_TRUE(request.wildcard.StartsWith("PNG files (*.png)|*.png|")) << request.wildcard;
        EXPECT_EQ(request.filterIndex, 0);
        EXPECT_EQ(request.defaultExt, "png");
        wxImage saved;
        // Loading with an explicit type accepts that format only, so a PNG stored under the name
        // image.bmp would fail here.
        EXPECT_TRUE(saved.LoadFile(m_dir.Path(c.file), c.type));
    }
    EXPECT_TRUE(Dialogs().messages.empty());
}

TEST_F(FrameTest, CompletedNameOfAnExistingFileIsReplacedOnlyWhenTheUserAgrees)
{
    // The result's dialog asks before replacing; it did not see the completed name.
    LoadTestImage(60, 40, [](int x, int) { return x < 30 ? wxColour(30, 30, 30) : wxColour(220, 220, 220); });
    unsigned char* layer = m_canvas->SeedLayer();
    for (int y = 10; y < 20; ++y) {
        // Each row from 10 to 19 gets one blue pixel in the dark half and one red pixel in the
        // light half. Both classes must be seeded, or the request would give no result to save.
        std::memcpy(layer + 3 * (y * 60 + 5), "\0\0\xff", 3);
        std::memcpy(layer + 3 * (y * 60 + 50), "\xff\0\0", 3);
    }
    m_canvas->SeedLayerChanged(wxRect(0, 0, 60, 40));
    m_canvas->RunSegmentation();
    ASSERT_TRUE(m_canvas->ResultShown());

    WriteBytes(m_dir.Path("result.png"), "an older file");
    Dialogs().fileAnswers.push_back(m_dir.Path("result"));
    // The answer to the question about the completed name, result.png. Declining must leave the
    // old file's bytes as they were, not truncated or half replaced.
    Dialogs().messageAnswers.push_back(wxNO);
    SendCommand(ID_SAVE_RESULT);
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    EXPECT_TRUE(Dialogs().messages[0].text.Contains("result.png")) << Dialogs().messages[0].text;
    EXPECT_EQ(FileText(m_dir.Path("result.png")), "an older file");

    Dialogs().fileAnswers.push_back(m_dir.Path("result"));
    Dialogs().messageAnswers.push_back(wxYES);
    SendCommand(ID_SAVE_RESULT);
    wxImage saved;
    ASSERT_TRUE(saved.LoadFile(m_dir.Path("result.png"), wxBITMAP_TYPE_PNG));
    EXPECT_EQ(ImageBytes(saved), BufferBytes(m_canvas->Result(), 60, 40));
}

TEST_F(FrameTest, DialogsStartInTheImagesFolderOrTheLastOneUsed)
{
    ASSERT_TRUE(wxFileName::Mkdir(m_dir.Path("first")));
    ASSERT_TRUE(wxFileName::Mkdir(m_dir.Path("pictures")));
    SendCommand(ID_OPEN_IMAGE);  // cancelled
    EXPECT_EQ(Dialogs().fileRequests.back().defaultDir, "");

    // Without an image: the folder of the last file chosen.
    Dialogs().fileAnswers.push_back(m_dir.Path("first/seeds.png"));
    SendCommand(ID_SAVE_SEEDS);  // fails: no image, but the folder was chosen
    SendCommand(ID_OPEN_IMAGE);
    EXPECT_EQ(Dialogs().fileRequests.back().defaultDir, m_dir.Path("first"));

    // With an image: its folder, for every dialog.
    ASSERT_TRUE(WritePng(MakeImage(40, 30, Pattern), m_dir.Path("pictures/photo.png")));
    Dialogs().fileAnswers.push_back(m_dir.Path("pictures/photo.png"));
    SendCommand(ID_OPEN_IMAGE);
    ASSERT_EQ(m_canvas->ImageWidth(), 40);
    // The file goes to another folder than the image's. The requests that follow must still start
    // in "pictures", which shows that an open image's folder outranks the last one used.
    Dialogs().fileAnswers.push_back(m_dir.Path("first/out.png"));
    SendCommand(ID_SAVE_IMAGE);
    EXPECT_EQ(Dialogs().fileRequests.back().defaultDir, m_dir.Path("pictures"));
    // No answers are queued, so each of these dialogs is cancelled and the image stays open for
    // the next one.
    for (int command : {ID_LOAD_SEEDS, ID_SAVE_SEEDS, ID_OPEN_IMAGE}) {
        SendCommand(command);
        EXPECT_EQ(Dialogs().fileRequests.back().defaultDir, m_dir.Path("pictures")) << command;
    }
}

TEST_F(FrameTest, SeedMapOfAnotherSizeIsExplainedInAMessage)
{
    LoadTestImage(120, 80, Pattern);
    // One pixel too wide and one too low, so a near miss is refused as well, and the four
    // different numbers let the message be checked for both sizes.
    ASSERT_TRUE(WritePng(MakeImage(121, 79, Pattern), m_dir.Path("wrong.png")));
    // Capturing starts before the call, as the refusal is reported twice: as a line on standard
    // output and as a message box naming the file and both sizes.
    testing::internal::CaptureStdout();
    m_canvas->LoadSeedMap(m_dir.Path("wrong.png"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "seeds map uncorrect \n");
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    const RecordedMessage& message = Dialogs().messages[0];
    EXPECT_EQ(message.caption, "Message");
    EXPECT_TRUE(message.text.Contains("121 x 79")) << message.text;
    EXPECT_TRUE(message.text.Contains("120 x 80")) << message.text;
    EXPECT_TRUE(message.text.Contains("wrong.png")) << message.text;
}
