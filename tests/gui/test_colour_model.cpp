// The Segmentation menu's colour-model choices: the radio items, what they
// set, and the result they give, which is that of a session with the same
// settings and what korvalis-segment gives for the same options.
#include <gtest/gtest.h>
#include <wx/menu.h>

#include "app/colour_menu.h"
#include "app/ids.h"
#include "canvas_events.h"
#include "engine/session.h"
#include "bench/session_calls.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The tool test's scene: eleven flat stripes 8 pixels wide and 16 high, a
// green X seeded Background four times, Foreground once (four pixels of it)
// beside a purple Y seeded Foreground, unseeded last; light Z stripes between.
constexpr int kW = 88;
constexpr int kH = 16;

wxColour StripeColour(int x, int)
{
    static const wxColour X(60, 150, 60), Y(150, 40, 150), Z(230, 230, 230);
    static const wxColour order[11] = {X, Z, X, Z, X, Z, X, Y, X, Z, X};
    return order[x / 8];
}

wxColour SeedColour(int x, int y)
{
    static const wxColour none(0, 0, 0), bg(0, 0, 255), fg(255, 0, 0);
    static const wxColour order[11] = {bg, none, bg, none, bg, none, bg, fg, fg, none, none};
    return x / 8 == 8 && (y > 0 || x >= 68) ? none : order[x / 8];
}

class ColourMenuTest : public CanvasTest {
protected:
    void OpenScene()
    {
        ASSERT_TRUE(WritePng(MakeImage(kW, kH, StripeColour), m_dir.Path("stripes.png")));
        m_frame->OpenImage(m_dir.Path("stripes.png"));
        ASSERT_EQ(m_canvas->ImageWidth(), kW);
        ASSERT_TRUE(WritePng(MakeImage(kW, kH, SeedColour), m_dir.Path("seeds.png")));
        m_canvas->LoadSeedMap(m_dir.Path("seeds.png"));
        m_canvas->SetLambda(20);
        m_canvas->SetSigma(0);
    }

    // Picks a radio item as the menu does: checks it and sends its command.
    void Choose(int id)
    {
        m_frame->GetMenuBar()->Check(id, true);
        SendCommand(id);
    }

    bool Checked(int id) { return m_frame->GetMenuBar()->IsChecked(id); }

    Bytes SessionResult(SegColourModel model, int32_t refine)
    {
        SegSession* session = seg_session_new();
        session_set_colour_model(session, model, refine);
        seg_session_set_image(session, m_canvas->Pixels(), kW, kH);
        const Bytes map(m_canvas->SeedMap(), m_canvas->SeedMap() + kW * kH);
        SegRequestKind kind;
        testing::internal::CaptureStdout();
        EXPECT_EQ(session_request(session, map.data(), 20, 0, &kind), 0);
        testing::internal::GetCapturedStdout();
        const unsigned char* shown = seg_session_result(session);
        Bytes result = shown ? Bytes(shown, shown + kW * kH * 3) : Bytes();
        seg_session_free(session);
        return result;
    }
};

TEST_F(ColourMenuTest, RadioItemsStartAtSpecifiedWithoutRefinement)
{
    wxMenuBar* bar = m_frame->GetMenuBar();
    const struct {
        int id;
        const char* label;
    } items[] = {{ID_COLOUR_SPECIFIED, "Specified"}, {ID_COLOUR_LIKELIHOOD, "Likelihood"},
                 {ID_REFINE_FIRST, "0 (off)"},       {ID_REFINE_FIRST + 1, "1"},
                 {ID_REFINE_FIRST + 2, "2"},         {ID_REFINE_FIRST + 3, "3"},
                 {ID_REFINE_LAST, "5"}};
    for (const auto& item : items) {
        wxMenuItem* found = bar->FindItem(item.id);
        ASSERT_NE(found, nullptr) << item.label;
        EXPECT_EQ(found->GetItemLabel(), item.label);
        EXPECT_EQ(found->GetKind(), wxITEM_RADIO);
    }
    EXPECT_TRUE(Checked(ID_COLOUR_SPECIFIED));
    EXPECT_TRUE(Checked(ID_REFINE_FIRST));
    EXPECT_EQ(seg_session_settings(m_canvas->Session()).colour_model, SEG_COLOUR_SPECIFIED);
    EXPECT_EQ(seg_session_settings(m_canvas->Session()).refine, 0);

    Choose(ID_COLOUR_LIKELIHOOD);
    Choose(ID_REFINE_LAST);
    EXPECT_EQ(seg_session_settings(m_canvas->Session()).colour_model, SEG_COLOUR_LIKELIHOOD);
    EXPECT_EQ(seg_session_settings(m_canvas->Session()).refine, 5);
    EXPECT_FALSE(Checked(ID_COLOUR_SPECIFIED));
    Choose(ID_COLOUR_SPECIFIED);
    Choose(ID_REFINE_FIRST + 1);
    EXPECT_EQ(seg_session_settings(m_canvas->Session()).colour_model, SEG_COLOUR_SPECIFIED);
    EXPECT_EQ(seg_session_settings(m_canvas->Session()).refine, 1);
}

// Each choice is followed by Apply: a full process (the choice changed the
// graph's settings) whose result is the session's for the same settings, and
// whose last stripe is what the tool gives for the same options.
TEST_F(ColourMenuTest, ChoicesGiveTheSessionsResultForTheSameSettings)
{
    OpenScene();
    const struct {
        int model_id;
        int refine_id;
        SegColourModel model;
        int32_t refine;
        uint8_t last_stripe;
    } steps[] = {
        {ID_COLOUR_SPECIFIED, ID_REFINE_FIRST, SEG_COLOUR_SPECIFIED, 0, 255},
        {ID_COLOUR_LIKELIHOOD, ID_REFINE_FIRST, SEG_COLOUR_LIKELIHOOD, 0, 100},
        {ID_COLOUR_LIKELIHOOD, ID_REFINE_FIRST + 2, SEG_COLOUR_LIKELIHOOD, 2, 100},
        {ID_COLOUR_SPECIFIED, ID_REFINE_FIRST + 2, SEG_COLOUR_SPECIFIED, 2, 255},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "model " << step.model << ", refine " << step.refine);
        Choose(step.model_id);
        Choose(step.refine_id);
        const std::string out = Printed([&] { SendCommand(ID_APPLY); });
        EXPECT_NE(out.find("===Full Process==="), std::string::npos) << out;
        EXPECT_EQ(out.find("Refine colours 2") != std::string::npos,
                  step.model == SEG_COLOUR_LIKELIHOOD && step.refine == 2)
            << out;
        ASSERT_NE(m_canvas->Result(), nullptr);
        const Bytes shown(m_canvas->Result(), m_canvas->Result() + kW * kH * 3);
        EXPECT_EQ(shown, SessionResult(step.model, step.refine));
        EXPECT_EQ(shown[3 * (8 * kW + 84)], step.last_stripe);
    }
}

}  // namespace
