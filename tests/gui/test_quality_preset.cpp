// Segmentation > "Best quality": one command sets the preset's colour model,
// lambda (slider and label too), refinement and keep every stroke, the
// colour menus' radio items follow, sigma keeps its value, the check mark is
// on exactly while the settings hold the preset, and a shown result is
// segmented again into the session's result under the same settings.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/slider.h>

#include "app/colour_menu.h"
#include "app/ids.h"
#include "canvas_events.h"
#include "engine/presets.h"
#include "engine/session.h"
#include "bench/session_calls.h"

namespace {

// Three flat vertical stripes of 16 x 24 pixels, one basin each: blue, red
// and a blue like the first; Background in the first, Foreground in the
// second, the third unseeded. At sigma 0 no boundary ties the third stripe,
// and without colour it takes the Foreground beside it.
constexpr int W = 48;
constexpr int H = 24;
const unsigned char kStripes[3][3] = {{20, 40, 160}, {200, 30, 30}, {24, 40, 160}};

wxColour Stripes(int x, int)
{
    const unsigned char* c = kStripes[x / 16];
    return wxColour(c[0], c[1], c[2]);
}

std::vector<unsigned char> Seeds()
{
    std::vector<unsigned char> map(W * H, 0);
    for (int y = 4; y < 20; ++y)
        for (int x = 4; x < 12; ++x) {
            map[y * W + x] = 100;
            map[y * W + x + 16] = 255;
        }
    return map;
}

bool MenuItemChecked(MyFrame* frame, int id)
{
    // The menus' update handlers set the check marks, as when a menu opens.
    frame->GetMenuBar()->UpdateMenus();
    return frame->GetMenuBar()->FindItem(id)->IsChecked();
}

// The session's result for the stripes and `seeds` under `settings`.
std::vector<unsigned char> SessionResult(const std::vector<unsigned char>& seeds,
                                         const SegSettings& settings)
{
    std::vector<unsigned char> rgb(W * H * 3);
    for (int p = 0; p < W * H; ++p)
        for (int c = 0; c < 3; ++c)
            rgb[3 * p + c] = kStripes[(p % W) / 16][c];
    SegSession* session = seg_session_new();
    seg_session_set_image(session, rgb.data(), W, H);
    seg_session_set_settings(session, &settings);
    SegRequestKind kind;
    testing::internal::CaptureStdout();
    EXPECT_EQ(seg_session_request(session, seeds.data(), &kind), SEG_STATUS_OK);
    testing::internal::GetCapturedStdout();
    const unsigned char* result = seg_session_result(session);
    std::vector<unsigned char> out;
    if (result)
        out.assign(result, result + W * H * 3);
    seg_session_free(session);
    return out;
}

class BestQualityTest : public CanvasTest {
protected:
    void OpenStripes()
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
    }
    wxSlider* LambdaSlider() { return wxDynamicCast(m_frame->FindWindow(ID_LAMBDA), wxSlider); }
    int RefineId(int32_t passes)
    {
        for (int id = ID_REFINE_FIRST; id <= ID_REFINE_LAST; ++id)
            if (kRefineChoices[id - ID_REFINE_FIRST] == passes)
                return id;
        return -1;
    }
};

}  // namespace

TEST_F(BestQualityTest, SetsThePresetsValuesTogetherAndIsCheckedWhileTheyHold)
{
    const SegPreset& best = SEG_PRESET_BEST;
    wxMenuItem* item = m_frame->GetMenuBar()->FindItem(ID_BEST_QUALITY);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemLabel(), "Best quality");
    EXPECT_EQ(item->GetKind(), wxITEM_CHECK);
    ASSERT_NE(LambdaSlider(), nullptr);
    ASSERT_NE(RefineId(best.refine), -1) << "the preset's refinement is one of the menu's choices";
    // The defaults are not the preset.
    EXPECT_FALSE(MenuItemChecked(m_frame, ID_BEST_QUALITY));

    m_canvas->SetSigma(40);
    SendCommand(ID_BEST_QUALITY);
    const SegSettings on = seg_session_settings(m_canvas->Session());
    EXPECT_EQ(on.colour_model, best.colour_model);
    EXPECT_EQ(on.lambda_setting, best.lambda_setting);
    EXPECT_EQ(on.refine, best.refine);
    EXPECT_EQ(on.keep_strokes, best.keep_strokes);
    EXPECT_EQ(on.sigma_setting, 40);
    EXPECT_EQ(m_canvas->Lambda(), best.lambda_setting);
    EXPECT_EQ(LambdaSlider()->GetValue(), best.lambda_setting);
    EXPECT_TRUE(MenuItemChecked(m_frame, ID_BEST_QUALITY));
    EXPECT_TRUE(MenuItemChecked(m_frame, ID_KEEP_STROKES));
    EXPECT_TRUE(MenuItemChecked(m_frame, best.colour_model == SEG_COLOUR_LIKELIHOOD
                                             ? ID_COLOUR_LIKELIHOOD
                                             : ID_COLOUR_SPECIFIED));
    EXPECT_TRUE(MenuItemChecked(m_frame, RefineId(best.refine)));

    // Any one value changed takes the check mark off; the command again
    // puts every value back (a second click does not turn it off).
    const struct {
        const char* what;
        int id;  // a menu command, or 0 for the lambda slider
    } changes[] = {
        {"lambda", 0},
        {"keep every stroke", ID_KEEP_STROKES},
        {"colour model", ID_COLOUR_SPECIFIED},
        {"refinement", RefineId(best.refine) == ID_REFINE_LAST ? ID_REFINE_FIRST : ID_REFINE_LAST},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        if (change.id == 0) {
            m_canvas->SetLambda(best.lambda_setting + 1);
        } else {
            m_frame->GetMenuBar()->Check(change.id, !MenuItemChecked(m_frame, change.id));
            SendCommand(change.id);
        }
        EXPECT_FALSE(MenuItemChecked(m_frame, ID_BEST_QUALITY));
        SendCommand(ID_BEST_QUALITY);
        EXPECT_TRUE(MenuItemChecked(m_frame, ID_BEST_QUALITY));
        SendCommand(ID_BEST_QUALITY);
        EXPECT_TRUE(MenuItemChecked(m_frame, ID_BEST_QUALITY));
        EXPECT_TRUE(seg_settings_match_preset(seg_session_settings(m_canvas->Session()), best));
    }
}

TEST_F(BestQualityTest, AShownResultIsSegmentedAgainUnderThePreset)
{
    OpenStripes();
    m_canvas->SetLambda(0);
    m_canvas->SetSigma(0);
    Printed([&] { m_canvas->RunSegmentation(); });
    ASSERT_TRUE(m_canvas->ResultShown());
    const std::vector<unsigned char> plain(m_canvas->Result(), m_canvas->Result() + W * H * 3);

    const std::string printed = Printed([&] { SendCommand(ID_BEST_QUALITY); });
    EXPECT_NE(printed.find("===Full Process==="), std::string::npos) << printed;
    const std::vector<unsigned char> shown(m_canvas->Result(), m_canvas->Result() + W * H * 3);
    SegSettings settings = seg_session_settings(m_canvas->Session());
    EXPECT_EQ(settings.sigma_setting, 0);
    seg_apply_preset(SEG_PRESET_BEST, &settings);
    EXPECT_EQ(shown, SessionResult(Seeds(), settings));
    // Colour sends the unseeded blue stripe to the blue stroke's class.
    const int unseeded = 3 * (12 * W + 40);
    EXPECT_EQ(plain[unseeded], 255);
    EXPECT_EQ(shown[unseeded], 100);
}
