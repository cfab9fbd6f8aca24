// Mouse input on the canvas of a real window: strokes in the seed layer, the
// swallowed first press, Shift, releases, the wheel zoom, and what reaches
// the screen while painting.
#include <set>
#include <tuple>

#include <gtest/gtest.h>
#include <wx/dcclient.h>

#include "canvas_events.h"
#include "engine/session/session_test_access.h"

namespace {

wxColour Orange(int, int) { return wxColour(200, 100, 0); }

// The distinct colours of the seed layer.
std::set<std::tuple<int, int, int>> LayerColours(const MyCanvas* canvas)
{
    std::set<std::tuple<int, int, int>> colours;
    const unsigned char* p = canvas->SeedLayer();
    for (int i = 0; i < canvas->ImageWidth() * canvas->ImageHeight(); ++i, p += 3)
        colours.insert({p[0], p[1], p[2]});
    return colours;
}

std::tuple<int, int, int> Rgb(const wxColour& c) { return {c.Red(), c.Green(), c.Blue()}; }

// Compares what is drawn at `origin` of a client-area grab with `expected`,
// except near the client area's corners, which the theme's rounded border
// covers.
::testing::AssertionResult DrawnAs(const wxImage& grab, wxPoint origin, const wxImage& expected)
{
    const int w = grab.GetWidth(), h = grab.GetHeight();
    for (int y = 0; y < expected.GetHeight(); ++y) {
        for (int x = 0; x < expected.GetWidth(); ++x) {
            const int gx = origin.x + x, gy = origin.y + y;
            if (std::min(gx, w - 1 - gx) + std::min(gy, h - 1 - gy) < 4)
                continue;
            if (PixelOf(grab, gx, gy) != PixelOf(expected, x, y))
                return ::testing::AssertionFailure() << "differs at " << gx << ", " << gy;
        }
    }
    return ::testing::AssertionSuccess();
}

// Box of the seed-layer pixels of one colour.
wxRect BoxOf(const MyCanvas* canvas, const wxColour& colour)
{
    wxRect box;
    for (int y = 0; y < canvas->ImageHeight(); ++y) {
        for (int x = 0; x < canvas->ImageWidth(); ++x) {
            const unsigned char* p = canvas->SeedLayer() + 3 * (y * canvas->ImageWidth() + x);
            if (wxColour(p[0], p[1], p[2]) == colour)
                box.Union(wxRect(x, y, 1, 1));
        }
    }
    return box;
}

}  // namespace

TEST_F(CanvasTest, FirstPressIsSwallowedAndASecondClickLeavesADotOfThePenSize)
{
    LoadTestImage(60, 40, Pattern);
    const std::string first = Printed([&] {
        Send(wxEVT_LEFT_DOWN, wxPoint(30, 20), kLeft);
        EXPECT_EQ(m_canvas->LastPoint(), wxPoint(-1, -1));  // not moved by the swallowed press
        Send(wxEVT_LEFT_UP, wxPoint(30, 20), kNone);
    });
    EXPECT_EQ(LayerColours(m_canvas), (std::set<std::tuple<int, int, int>>{Rgb(kBlack)}));
    EXPECT_FALSE(m_canvas->IgnoresNextPress());
    // The release ran the request: it filled the context, found no class and
    // went no further.
    EXPECT_EQ(seg_session_width(m_canvas->Session()), 60);
    EXPECT_EQ(seg_session_class_count(m_canvas->Session()), 0);
    EXPECT_EQ(first, "");

    Send(wxEVT_LEFT_DOWN, wxPoint(30, 20), kLeft);
    // Pen 8 runs along pixel corners: 8 rows, and 9 columns for the dot's
    // one-pixel length, around (30, 20).
    EXPECT_EQ(BoxOf(m_canvas, kBlue), wxRect(26, 16, 9, 8));
    EXPECT_EQ(SeedAt(30, 20), kBlue);
    EXPECT_EQ(SeedAt(26, 16), kBlack);  // round, not square
    EXPECT_EQ(m_canvas->LastPoint(), wxPoint(30, 20));
    const std::string second = Printed([&] { Send(wxEVT_LEFT_UP, wxPoint(30, 20), kNone); });
    EXPECT_EQ(seg_session_class_count(m_canvas->Session()), 1);
    EXPECT_EQ(second, "");  // one class: no engine run
    EXPECT_EQ(LayerColours(m_canvas),
              (std::set<std::tuple<int, int, int>>{Rgb(kBlack), Rgb(kBlue)}));
}

TEST_F(CanvasTest, RightDragPaintsAContinuousRedStrokeOfThePenWidth)
{
    LoadTestImage(100, 60, Pattern);
    SpendFirstPress();
    m_canvas->SetPenSize(10);
    Move(wxPoint(10, 30));
    Send(wxEVT_RIGHT_DOWN, wxPoint(10, 30), kRight);
    Move(wxPoint(40, 30), kRight);
    Move(wxPoint(70, 30), kRight);
    Move(wxPoint(90, 45), kRight);
    Move(wxPoint(90, 45), kRight);

    EXPECT_EQ(LayerColours(m_canvas),
              (std::set<std::tuple<int, int, int>>{Rgb(kBlack), Rgb(kRed)}));
    // Along the row part, every column holds exactly the pen's 10 rows.
    for (int x = 10; x <= 62; ++x) {  // the slanted part starts to overlap at 63
        for (int y = 20; y < 40; ++y)
            ASSERT_EQ(SeedAt(x, y), y >= 25 && y < 35 ? kRed : kBlack) << x << ", " << y;
    }
    // Round start: the cap reaches half the pen left of the start, at its middle rows only.
    EXPECT_EQ(SeedAt(5, 29), kRed);
    EXPECT_EQ(SeedAt(4, 29), kBlack);
    EXPECT_EQ(SeedAt(5, 25), kBlack);
    // The slanted part has no gap and ends at the last motion.
    for (int s = 0; s <= 20; ++s)
        EXPECT_EQ(SeedAt(70 + s, 30 + s * 15 / 20), kRed) << s;
    EXPECT_EQ(SeedAt(95, 50), kBlack);
    EXPECT_EQ(m_canvas->LastPoint(), wxPoint(90, 45));
}

TEST_F(CanvasTest, DiagonalStrokesOfEveryPenLeaveOnlyTheCrayonColour)
{
    LoadTestImage(120, 90, Pattern);
    SpendFirstPress();
    for (int pen : {1, 2, 7, 8, 25, 50}) {
        SCOPED_TRACE(pen);
        std::fill(m_canvas->SeedLayer(), m_canvas->SeedLayer() + 120 * 90 * 3, 0);
        m_canvas->SetPenSize(pen);
        Drag(kRight, {wxPoint(3, 2), wxPoint(50, 41), wxPoint(117, 60)});
        EXPECT_EQ(LayerColours(m_canvas),
                  (std::set<std::tuple<int, int, int>>{Rgb(kBlack), Rgb(kRed)}));
        // A one-pixel pen still draws a line without gaps: every column
        // crossed holds red.
        for (int x = 3; x <= 117; ++x) {
            bool red = false;
            for (int y = 0; y < 90 && !red; ++y)
                red = SeedAt(x, y) == kRed;
            ASSERT_TRUE(red) << "column " << x;
        }
    }
}

TEST_F(CanvasTest, ShiftPaintsOtherAndItsReleaseMidDragSwitchesToBackground)
{
    LoadTestImage(100, 40, Pattern);
    SpendFirstPress();
    ShiftKey shift;
    Move(wxPoint(10, 20));
    Send(wxEVT_LEFT_DOWN, wxPoint(10, 20), kLeft);
    Move(wxPoint(40, 20), kLeft);
    shift.Release();
    Move(wxPoint(70, 20), kLeft);
    Printed([&] { Send(wxEVT_LEFT_UP, wxPoint(70, 20), kNone); });

    EXPECT_EQ(SeedAt(10, 20), kYellow);
    EXPECT_EQ(SeedAt(30, 20), kYellow);
    EXPECT_EQ(SeedAt(45, 20), kBlue);  // the next event paints Background
    EXPECT_EQ(SeedAt(70, 20), kBlue);
    EXPECT_EQ(SeedAt(40, 20), kBlue);  // the blue segment starts where yellow ended
    EXPECT_EQ(LayerColours(m_canvas),
              (std::set<std::tuple<int, int, int>>{Rgb(kBlack), Rgb(kBlue), Rgb(kYellow)}));

    // Both buttons held paint as the left one.
    Move(wxPoint(20, 5));
    Send(wxEVT_RIGHT_DOWN, wxPoint(20, 5), kLeft | kRight);
    EXPECT_EQ(SeedAt(20, 5), kBlue);
}

TEST_F(CanvasTest, MiddleButtonPaintsNothingButItsReleaseSegments)
{
    LoadTestImage(80, 50, Pattern);
    SpendFirstPress();
    Printed([&] {
        Drag(kLeft, {wxPoint(10, 10), wxPoint(70, 10)});
        Drag(kRight, {wxPoint(10, 40), wxPoint(70, 40)});
    });
    const std::vector<unsigned char> seeds = BufferBytes(m_canvas->SeedLayer(), 80, 50);

    Move(wxPoint(40, 25));
    Send(wxEVT_MIDDLE_DOWN, wxPoint(40, 25), kMiddle);
    Move(wxPoint(50, 30), kMiddle);
    EXPECT_EQ(BufferBytes(m_canvas->SeedLayer(), 80, 50), seeds);
    EXPECT_EQ(m_canvas->LastPoint(), wxPoint(50, 30));  // the pointer is still followed

    const std::string printed =
        Printed([&] { Send(wxEVT_MIDDLE_UP, wxPoint(50, 30), kNone); });
    EXPECT_NE(printed.find("\n===Full Process===\nMaxFlow MinCut"), std::string::npos)
        << printed;
    EXPECT_EQ(BufferBytes(m_canvas->SeedLayer(), 80, 50), seeds);
}

TEST_F(CanvasTest, AtZoomTwoPositionsAndPenWidthsScale)
{
    LoadTestImage(100, 60, Orange);
    SpendFirstPress();
    for (int step = 0; step < 10; ++step)
        Wheel(120);
    EXPECT_EQ(m_canvas->Zoom(), 2.0000002f);
    EXPECT_EQ(m_canvas->GetSize(), wxSize(400, 120));

    m_canvas->SetPenSize(10);
    Move(wxPoint(101, 51));
    EXPECT_EQ(m_canvas->LastPoint(), wxPoint(50, 25));
    Send(wxEVT_LEFT_DOWN, wxPoint(101, 51), kLeft);
    Move(wxPoint(161, 51), kLeft);
    Send(wxEVT_LEFT_UP, wxPoint(161, 51), kNone);
    EXPECT_EQ(m_canvas->LastPoint(), wxPoint(80, 25));
    EXPECT_EQ(BoxOf(m_canvas, kBlue), wxRect(45, 20, 40, 10));

    // On screen the 10-pixel pen shows 20 pixels wide: (100, 50, 127) is
    // Background blended over the orange image.
    const wxColour stroke(100, 50, 127);
    int rows = 0;
    ASSERT_TRUE(WaitFor([&] {
        m_canvas->Update();
        const wxImage column = GrabClientArea(m_canvas, wxRect(130, 0, 1, 120));
        rows = 0;
        for (int y = 0; y < 120; ++y)
            rows += PixelOf(column, 0, y) == stroke;
        return rows == 20;
    })) << rows << " rows";
}

TEST_F(CanvasTest, WheelStepsStopAtTheZoomLimitsYetResizeTheCanvas)
{
    struct Case {
        int rotation;
        int steps;
        float last;  // zoom before the step that is refused
    } const cases[] = {
        {-120, 9, 0.09999993f},
        {120, 21, 3.0999992f},
        {-1, 9, 0.09999993f},  // one step per event, whatever the rotation
        {960, 21, 3.0999992f},
    };
    // Without an image the wheel zooms too, and a held button paints nothing.
    Send(wxEVT_MOUSEWHEEL, wxPoint(5, 5), kLeft, -120);
    EXPECT_EQ(m_canvas->Zoom(), 0.9f);
    EXPECT_EQ(m_canvas->LastPoint(), wxPoint(-1, -1));

    LoadTestImage(100, 60, Pattern);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        m_canvas->TestSetZoom(1.0f);
        for (int step = 0; step < c.steps; ++step)
            Wheel(c.rotation);
        EXPECT_EQ(m_canvas->Zoom(), c.last);
        m_canvas->SetSize(10, 10);
        Wheel(c.rotation);
        EXPECT_EQ(m_canvas->Zoom(), c.last);
        EXPECT_EQ(m_canvas->GetSize(),
                  wxSize(TruncateToInt(200 * c.last), TruncateToInt(60 * c.last)));
    }
}

// The seeds count as changed when a release brings a seed map that differs
// from the one of the last result; repainting seeds as they were changes
// nothing, and a new image starts afresh.
TEST_F(CanvasTest, SeedsCountAsChangedWhenAReleaseBringsNewSeedsAfterAResult)
{
    LoadTestImage(80, 50, Pattern);
    SpendFirstPress();
    Drag(kLeft, {wxPoint(10, 10), wxPoint(70, 10)});
    EXPECT_FALSE(seg_test_seeds_changed(m_canvas->Session()));
    Printed([&] { Drag(kRight, {wxPoint(10, 40), wxPoint(70, 40)}); });
    ASSERT_TRUE(m_canvas->ResultShown());
    EXPECT_FALSE(seg_test_seeds_changed(m_canvas->Session()));  // the first result

    Printed([&] { Drag(kRight, {wxPoint(10, 40), wxPoint(70, 40)}); });
    EXPECT_FALSE(seg_test_seeds_changed(m_canvas->Session()));  // the same stroke again
    Printed([&] { Drag(kRight, {wxPoint(40, 25), wxPoint(41, 25)}); });
    EXPECT_TRUE(seg_test_seeds_changed(m_canvas->Session()));

    LoadTestImage(80, 50, Pattern, "again.png");
    EXPECT_FALSE(seg_test_seeds_changed(m_canvas->Session()));
    SpendFirstPress();
    Printed([&] { Drag(kRight, {wxPoint(10, 40), wxPoint(70, 40)}); });
    EXPECT_FALSE(seg_test_seeds_changed(m_canvas->Session()));
}

TEST_F(CanvasTest, StrokesRepaintOnlyTheirOwnAreaAndMatchAFullRepaint)
{
    // Strokes on a shown result at zooms that pick pixels, enlarge and average
    // blocks: each segment repaints about its own box only, and what reaches
    // the screen equals a repaint from scratch.
    LoadTestImage(150, 100, Pattern);
    SpendFirstPress();
    // The screen is read where the canvas was laid out: the notice bar above
    // it, which would move it down once the toolkit next lays out, stays away.
    m_canvas->SetNoticeShower([](const wxString&) {});
    Printed([&] {
        Drag(kLeft, {wxPoint(5, 5), wxPoint(140, 8)});
        Drag(kRight, {wxPoint(5, 90), wxPoint(140, 95)});
    });
    ASSERT_TRUE(m_canvas->ResultShown());
    m_canvas->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
        m_damaged.Union(m_canvas->GetUpdateRegion().GetBox());
        event.Skip();
    });

    for (float zoom : {1.3000001f, 0.5f, 2.0000002f, 0.6999999f}) {
        SCOPED_TRACE(zoom);
        m_canvas->TestSetZoom(zoom);
        m_canvas->ApplyBestSize();
        m_canvas->Refresh(false);
        m_canvas->Update();
        const int width = m_canvas->Zoomed(150);
        const wxRect shown(0, 0, 2 * width, m_canvas->Zoomed(100));
        auto client = [&](wxPoint p) {
            return wxPoint(TruncateToInt(p.x * zoom), TruncateToInt(p.y * zoom));
        };

        const wxPoint path[] = {{20, 30}, {27, 35}, {60, 40}, {61, 70}, {90, 52}, {125, 33}};
        Move(client(path[0]));
        Send(wxEVT_LEFT_DOWN, client(path[0]), kLeft);
        for (const wxPoint& p : path) {
            m_canvas->Update();
            m_damaged = wxRect();
            const wxPoint from = m_canvas->LastPoint();
            Move(client(p), kLeft);
            m_canvas->Update();
            const wxPoint to = m_canvas->LastPoint();
            const int reach = m_canvas->PenSize() / 2 + 1;
            const wxRect segment(wxPoint(std::min(from.x, to.x) - reach,
                                         std::min(from.y, to.y) - reach),
                                 wxPoint(std::max(from.x, to.x) + reach,
                                         std::max(from.y, to.y) + reach));
            const wxRect allowed(client(segment.GetTopLeft()) - wxPoint(2, 2),
                                 client(segment.GetBottomRight()) + wxPoint(3, 3));
            EXPECT_FALSE(m_damaged.IsEmpty());
            EXPECT_TRUE(allowed.Contains(m_damaged))
                << "repainted " << m_damaged.x << ", " << m_damaged.y << ", " << m_damaged.width
                << " x " << m_damaged.height;
        }
        Printed([&] { Send(wxEVT_LEFT_UP, client(path[5]), kNone); });
        m_canvas->Update();
        // The release repaints everything; the strokes painted since are
        // drawn only in parts.
        Move(client(wxPoint(30, 60)));
        Send(wxEVT_RIGHT_DOWN, client(wxPoint(30, 60)), kRight);
        Move(client(wxPoint(100, 80)), kRight);
        Move(client(wxPoint(110, 20)), kRight);
        m_canvas->Update();
        const wxImage incremental = GrabClientArea(m_canvas, shown);

        m_canvas->Refresh(false);
        m_canvas->Update();
        const wxImage full = GrabClientArea(m_canvas, shown);
        EXPECT_EQ(ImageBytes(incremental), ImageBytes(full));

        // And that is the toolkit's scaling of the composite and the result,
        // once the brush outline is gone with the pointer.
        LeaveCanvas();
        const wxImage plain = GrabClientArea(m_canvas, shown);
        std::vector<unsigned char> composite(150 * 100 * 3);
        m_canvas->BuildComposite(composite.data());
        const wxImage left(150, 100, composite.data(), true);
        std::vector<unsigned char> result(m_canvas->Result(), m_canvas->Result() + 150 * 100 * 3);
        const wxImage right(150, 100, result.data(), true);
        EXPECT_TRUE(DrawnAs(plain, wxPoint(0, 0), left.Scale(width, shown.height)));
        EXPECT_TRUE(DrawnAs(plain, wxPoint(width, 0), right.Scale(width, shown.height)));
        Printed([&] { Send(wxEVT_RIGHT_UP, client(wxPoint(110, 20)), kNone); });
    }
}
