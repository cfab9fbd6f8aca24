// Segmentation > "Keep every stroke": the check item follows the option, a
// shown result is segmented again when it is toggled, and the result is the
// session's with the option on over the same strokes (korvalis-segment
// --keep-strokes is checked against the same session on the same strokes).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "canvas_events.h"
#include "engine/session.h"
#include "bench/session_calls.h"

namespace {

// Three flat vertical stripes of 16 x 24 pixels: one basin each.
constexpr int W = 48;
constexpr int H = 24;
const unsigned char kStripes[3][3] = {{20, 40, 160}, {200, 30, 30}, {230, 220, 40}};

wxColour Stripes(int x, int)
{
    const unsigned char* c = kStripes[x / 16];
    return wxColour(c[0], c[1], c[2]);
}

// Background at (1..3, 8..10) and Foreground at (12..14, 14..16), both in
// the blue stripe, and Foreground at (36..39, 8..11) in the yellow one.
std::vector<unsigned char> Seeds()
{
    std::vector<unsigned char> map(W * H, 0);
    auto square = [&](int x0, int y0, int size, unsigned char value) {
        for (int y = y0; y < y0 + size; ++y)
            for (int x = x0; x < x0 + size; ++x)
                map[y * W + x] = value;
    };
    square(1, 8, 3, 100);
    square(12, 14, 3, 255);
    square(36, 8, 4, 255);
    return map;
}

bool MenuItemChecked(MyFrame* frame, int id)
{
    wxMenu* menu = nullptr;
    wxMenuItem* item = frame->GetMenuBar()->FindItem(id, &menu);
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, menu);
    open.SetEventObject(frame);
    frame->ProcessWindowEvent(open);
    return item->IsChecked();
}

// The session's result (3 bytes per pixel) for the stripes and `seeds`.
std::vector<unsigned char> SessionResult(const std::vector<unsigned char>& seeds, bool keep)
{
    std::vector<unsigned char> rgb(W * H * 3);
    for (int p = 0; p < W * H; ++p)
        for (int c = 0; c < 3; ++c)
            rgb[3 * p + c] = kStripes[(p % W) / 16][c];
    SegSession* session = seg_session_new();
    seg_session_set_image(session, rgb.data(), W, H);
    session_keep_strokes(session, keep);
    SegRequestKind kind;
    testing::internal::CaptureStdout();
    EXPECT_EQ(session_request(session, seeds.data(), 0, 15, &kind), 0);
    testing::internal::GetCapturedStdout();
    const unsigned char* result = seg_session_result(session);
    std::vector<unsigned char> out;
    if (result)
        out.assign(result, result + W * H * 3);
    seg_session_free(session);
    return out;
}

}  // namespace

TEST_F(CanvasTest, KeepEveryStrokeSegmentsAgainAndKeepsEveryStroke)
{
    LoadTestImage(W, H, Stripes);
    const std::vector<unsigned char> seeds = Seeds();
    for (int p = 0; p < W * H; ++p) {
        unsigned char* layer = m_canvas->SeedLayer() + 3 * p;
        layer[0] = seeds[p] == 255 ? 255 : 0;
        layer[1] = 0;
        layer[2] = seeds[p] == 100 ? 255 : 0;
    }
    m_canvas->SeedLayerChanged(wxRect(0, 0, W, H));
    m_canvas->SetLambda(0);
    m_canvas->SetSigma(15);
    EXPECT_FALSE(MenuItemChecked(m_frame, ID_KEEP_STROKES));

    // Off: the blue stripe is one region and takes one class.
    Printed([&] { m_canvas->RunSegmentation(); });
    ASSERT_TRUE(m_canvas->ResultShown());
    auto shown = [&] {
        return std::vector<unsigned char>(m_canvas->Result(), m_canvas->Result() + W * H * 3);
    };
    const std::vector<unsigned char> plain = shown();
    EXPECT_EQ(plain, SessionResult(seeds, false));
    EXPECT_EQ(plain[3 * (9 * W + 2)], plain[3 * (15 * W + 13)]);

    // On: segmented again at once, each stroke keeps its class.
    const std::string printed = Printed([&] { SendCommand(ID_KEEP_STROKES); });
    EXPECT_NE(printed.find("===Full Process==="), std::string::npos) << printed;
    EXPECT_TRUE(MenuItemChecked(m_frame, ID_KEEP_STROKES));
    EXPECT_TRUE(seg_session_settings(m_canvas->Session()).keep_strokes);
    const std::vector<unsigned char> kept = shown();
    EXPECT_EQ(kept, SessionResult(seeds, true));
    for (int p = 0; p < W * H; ++p) {
        if (seeds[p]) {
            ASSERT_EQ(kept[3 * p], seeds[p]) << "pixel " << p;
        }
    }

    // Off again: the first result comes back.
    Printed([&] { SendCommand(ID_KEEP_STROKES); });
    EXPECT_FALSE(MenuItemChecked(m_frame, ID_KEEP_STROKES));
    EXPECT_EQ(shown(), plain);
}

TEST_F(CanvasTest, KeepEveryStrokeWithoutAResultRunsNothing)
{
    LoadTestImage(W, H, Stripes);
    const std::string printed = Printed([&] { SendCommand(ID_KEEP_STROKES); });
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(m_canvas->KeepsStrokes());
    EXPECT_FALSE(m_canvas->ResultShown());
}
