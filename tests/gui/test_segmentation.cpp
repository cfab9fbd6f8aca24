// Segmentation requests from the canvas of a real window: when the full or
// the half process runs, what they print, what happens when memory runs out,
// and a scripted session whose result follows its strokes.
#include <cmath>
#include <cstdio>
#include <random>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/uiaction.h>

#include "app/result_view.h"
#include "canvas_events.h"
#include "engine/session/session_test_access.h"

namespace {

// What one request printed: "" when nothing ran, otherwise the process.
std::string RunKind(const std::string& printed)
{
    if (printed.empty())
        return "";
    if (printed.find("===Half Process===") != std::string::npos)
        return "half";
    if (printed.find("Watershed") != std::string::npos)
        return "watershed";
    if (printed.find("===Full Process===") != std::string::npos)
        return "full";
    return "?";
}

// Three bands of nearly flat colour: quick to flood, easy to cut. Strokes
// of each class go into their own band.
wxColour Bands(int x, int y)
{
    if (x < 14)
        return wxColour(40 + y % 3, 60, 90);
    if (x < 28)
        return wxColour(90, 160 + y % 2, 70);
    return wxColour(200, 180 + x % 4, 30);
}

}  // namespace

TEST_F(CanvasTest, FullOrHalfProcessFollowsTheStrokesLambdaAndClassCount)
{
    // Steps: b, f, o paint a Background, Foreground or Other stroke (its
    // release runs the request); "-" is a middle click, a release without a
    // stroke; "L" loads a new image.
    struct Step {
        char action;
        const char* ran;  // "", "watershed", "full" or "half"
    };
    struct Sequence {
        const char* name;
        int lambda;
        std::vector<Step> steps;
    } const sequences[] = {
        {"lambda 0: always the full process, the watershed once",
         0,
         {{'b', ""}, {'f', "watershed"}, {'b', "full"}, {'-', "full"}, {'o', "full"},
          {'-', "full"}}},
        {"lambda 20: half while strokes of present classes are added",
         20,
         {{'b', ""},
          {'f', "watershed"},
          {'b', "half"},
          {'f', "half"},
          {'-', "full"},       // nothing new since the half process
          {'o', "full"},       // a third class: the graph has two terminals
          {'-', "half"},       // the full process left the change flag set
          {'-', "full"}}},
        {"lambda 20: a new image floods again and starts without changes",
         20,
         {{'f', ""}, {'o', "watershed"}, {'f', "half"}, {'L', ""}, {'b', ""}, {'o', "watershed"},
          {'o', "half"}}},
    };
    const std::regex timing(R"(^[^]*\n\d+\.\d{3} seconds\n$)");
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        LoadTestImage(40, 30, Bands);
        SpendFirstPress();
        m_canvas->SetLambda(sequence.lambda);
        int strokes = 0;
        for (const Step& step : sequence.steps) {
            SCOPED_TRACE(step.action);
            std::remove("trimap.ppm");
            if (step.action == 'L') {
                LoadTestImage(40, 30, Bands, "next.png");
                SpendFirstPress();
                continue;
            }
            const int y = 3 + 4 * (strokes++ % 6);
            const std::string printed = Printed([&] {
                switch (step.action) {
                case 'b':
                    Drag(kLeft, {wxPoint(3, y), wxPoint(9, y + 1)});
                    break;
                case 'f':
                    Drag(kRight, {wxPoint(32, y), wxPoint(36, y + 1)});
                    break;
                case 'o': {
                    ShiftKey shift;
                    Drag(kLeft, {wxPoint(18, y), wxPoint(23, y)});
                    break;
                }
                default:
                    Send(wxEVT_MIDDLE_DOWN, wxPoint(30, 30), kMiddle);
                    Send(wxEVT_MIDDLE_UP, wxPoint(30, 30), kNone);
                }
            });
            EXPECT_EQ(RunKind(printed), step.ran) << printed;
            // Every run writes the trimap first and ends with one timing line.
            const bool ran = *step.ran != '\0';
            EXPECT_EQ(wxFileExists("trimap.ppm"), ran);
            if (ran) {
                EXPECT_TRUE(std::regex_match(printed, timing)) << printed;
                EXPECT_TRUE(m_canvas->ResultShown());
            }
        }
    }
}

TEST_F(CanvasTest, RequestFillsTheContextFromTheStrokesAndParameters)
{
    struct Case {
        int lambda;
        float expected;
    } const cases[] = {{0, 0.0f}, {20, 0.04f}, {7, 0.0049f}};
    LoadTestImage(40, 30, Bands);
    // Background and Other strokes only: the class list is 100, 1.
    m_canvas->SeedLayer()[0] = 0;
    m_canvas->SeedLayer()[1] = 0;
    m_canvas->SeedLayer()[2] = 255;
    unsigned char* other = m_canvas->SeedLayer() + 3 * (29 * 40 + 39);
    other[0] = other[1] = 255;
    m_canvas->SeedLayerChanged(wxRect(0, 0, 40, 30));
    m_canvas->SetSigma(31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lambda);
        m_canvas->SetLambda(c.lambda);
        Printed([&] { m_canvas->RunSegmentation(); });
        EXPECT_EQ(seg_test_context(m_canvas->Session()).lambda, c.expected);
        EXPECT_EQ(seg_test_context(m_canvas->Session()).sigma, 31);
        EXPECT_EQ(seg_session_class_count(m_canvas->Session()), 2);
        EXPECT_EQ(seg_test_context(m_canvas->Session()).pixel_count, 1200);
        EXPECT_EQ(seg_test_context(m_canvas->Session()).image, m_canvas->Pixels());
        EXPECT_EQ(seg_test_context(m_canvas->Session()).channels, 3);
        EXPECT_EQ(seg_test_context(m_canvas->Session()).bins_r, 4);
        EXPECT_EQ(seg_test_context(m_canvas->Session()).bins_g, 4);
        EXPECT_EQ(seg_test_context(m_canvas->Session()).bins_b, 4);
        // The graph was built for two terminals: 100 and 1.
        EXPECT_EQ(seg_test_context(m_canvas->Session()).terminal_count, 2);
        EXPECT_EQ(m_canvas->Result()[0], 100);
        EXPECT_EQ(m_canvas->Result()[3 * 1199], 1);
    }
}

TEST_F(CanvasTest, OutOfMemoryKeepsThePreviousResultAndTellsTheUser)
{
    // Fails each allocation of a request in turn: the canvas's own buffers
    // and every one inside the engine. A failed request keeps what was shown,
    // tells the user, and does not count as the first full process.
    const wxImage seeds = MakeImage(40, 30, [](int x, int y) {
        if (y == 2 && x > 2 && x < 12)
            return wxColour(0, 0, 255);
        if (y == 25 && x > 30 && x < 38)
            return wxColour(255, 0, 0);
        if (y == 15 && x > 16 && x < 25)
            return wxColour(255, 255, 0);
        return wxColour(0, 0, 0);
    });
    ASSERT_TRUE(WritePng(seeds, m_dir.Path("seeds.png")));
    const wxImage twoClasses = MakeImage(40, 30, [&](int x, int y) {
        const wxColour c = PixelOf(seeds, x, y);
        return c == kYellow ? kBlack : c;
    });
    ASSERT_TRUE(WritePng(twoClasses, m_dir.Path("two.png")));

    auto request = [&](long failing) {
        Dialogs().messages.clear();
        const long before = seg_alloc_calls();
        seg_alloc_fail_at(failing);
        Printed([&] {
            Send(wxEVT_MIDDLE_DOWN, wxPoint(5, 5), kMiddle);
            Send(wxEVT_MIDDLE_UP, wxPoint(5, 5), kNone);
        });
        seg_alloc_fail_at(-1);
        return seg_alloc_calls() - before > failing;  // the failure happened
    };
    auto checkReported = [&] {
        ASSERT_EQ(Dialogs().messages.size(), 1u);
        EXPECT_EQ(Dialogs().messages[0].text,
                  "The image is too large to segment with the memory available.");
        EXPECT_EQ(Dialogs().messages[0].caption, "Message");
        EXPECT_EQ(Dialogs().messages[0].style, wxOK | wxCENTRE);
    };

    // First request of the canvas: every attempt starts from a fresh image,
    // so each allocation of the watershed is reached.
    int reported = 0;
    for (long failing = 0;; ++failing) {
        SCOPED_TRACE(failing);
        LoadTestImage(40, 30, Bands);
        // The request computes the regions itself (their preparation in the
        // background has its own test), so each allocation is the request's.
        seg_session_cancel_prepare(m_canvas->Session());
        PutSeedLayer(twoClasses);
        if (!request(failing))
            break;
        if (!Dialogs().messages.empty()) {
            ++reported;
            checkReported();
            EXPECT_FALSE(m_canvas->ResultShown());
            EXPECT_EQ(m_canvas->Result(), nullptr);
            EXPECT_EQ(seg_test_kept_graph(m_canvas->Session()).class_count, 0);
        }
    }
    EXPECT_GE(reported, 3);  // seed map, result buffer, label map at least
    ASSERT_TRUE(m_canvas->ResultShown());
    EXPECT_EQ(seg_test_kept_graph(m_canvas->Session()).class_count, 2);

    // With a result shown, a third class needs a new graph; failing requests
    // keep the two-class result on screen.
    PutSeedLayer(seeds);
    reported = 0;
    for (long failing = 0;; ++failing) {
        SCOPED_TRACE(failing);
        const unsigned char* shown = m_canvas->Result();
        const std::vector<unsigned char> before = BufferBytes(shown, 40, 30);
        if (!request(failing))
            break;
        if (!Dialogs().messages.empty()) {
            ++reported;
            checkReported();
            EXPECT_TRUE(m_canvas->ResultShown());
            EXPECT_EQ(m_canvas->Result(), shown);
            EXPECT_EQ(BufferBytes(m_canvas->Result(), 40, 30), before);
        }
    }
    EXPECT_GE(reported, 3);  // seed map, result buffer, graph
    EXPECT_EQ(m_canvas->Result()[3 * (15 * 40 + 20)], 1);  // the Other class now shows
}

namespace {

// A test photograph: a shaded sky, an orange ball and a striped green box,
// with fixed-seed noise.
const wxPoint kBallCentre(55, 65);
const int kBallRadius = 28;
const wxRect kBox(100, 30, 46, 66);

wxImage Photo()
{
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> noise(-6, 6);
    return MakeImage(160, 120, [&](int x, int y) {
        auto channel = [&](int value) { return std::clamp(value + noise(random), 0, 255); };
        const double ball = std::hypot(x - kBallCentre.x, y - kBallCentre.y);
        if (ball < kBallRadius) {
            const int shade = static_cast<int>(40 * ball / kBallRadius);
            return wxColour(channel(230 - shade), channel(110 - shade), channel(40));
        }
        if (kBox.Contains(x, y)) {
            const int stripe = (x / 4) % 2 ? 12 : -12;
            return wxColour(channel(60), channel(150 + stripe), channel(70));
        }
        return wxColour(channel(90 + y / 3), channel(140 + y / 4), channel(210 - y / 5));
    });
}

}  // namespace

TEST_F(CanvasTest, ScriptedSessionOnAPhotoGivesAResultThatFollowsTheStrokes)
{
    // Real pointer and keyboard events through the X server, as a user makes them.
    const wxImage photo = Photo();
    ASSERT_TRUE(WritePng(photo, m_dir.Path("photo.png")));
    m_canvas->LoadImage(m_dir.Path("photo.png"));
    ASSERT_TRUE(WaitFor([&] { return m_canvas->IsShownOnScreen(); }));
    wxUIActionSimulator user;
    auto moveTo = [&](wxPoint p) {
        user.MouseMove(m_canvas->ClientToScreen(p));
        return WaitFor([&] { return m_canvas->LastPoint() == p; });
    };
    auto stroke = [&](int button, const std::vector<wxPoint>& path, auto released) {
        ASSERT_TRUE(moveTo(path.front()));
        user.MouseDown(button);
        for (const wxPoint& p : path)
            ASSERT_TRUE(moveTo(p));
        user.MouseUp(button);
        ASSERT_TRUE(WaitFor(released));
    };

    testing::internal::CaptureStdout();
    // The first click after loading paints nothing.
    ASSERT_TRUE(moveTo(wxPoint(80, 5)));
    user.MouseClick(wxMOUSE_BTN_LEFT);
    ASSERT_TRUE(WaitFor([&] { return seg_session_width(m_canvas->Session()) == 160; }));
    EXPECT_EQ(SeedAt(80, 5), kBlack);

    stroke(wxMOUSE_BTN_LEFT, {{10, 10}, {90, 8}, {150, 12}, {152, 110}, {20, 112}},
           [&] { return seg_session_class_count(m_canvas->Session()) == 1; });
    stroke(wxMOUSE_BTN_RIGHT, {{40, 58}, {62, 70}, {70, 60}},
           [&] { return m_canvas->ResultShown(); });
    {
        ShiftKey shift;
        stroke(wxMOUSE_BTN_LEFT, {{112, 45}, {132, 85}},
               [&] { return seg_session_class_count(m_canvas->Session()) == 3; });
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    // Two requests reached the engine: the Foreground and the Other stroke's.
    size_t runs = 0;
    for (size_t at = printed.find(" seconds\n"); at != std::string::npos;
         at = printed.find(" seconds\n", at + 1))
        ++runs;
    EXPECT_EQ(runs, 2u) << printed;

    // Each class wins its own region, apart from a rim along the borders.
    int hits[3] = {0, 0, 0}, counts[3] = {0, 0, 0};
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            const double ball = std::hypot(x - kBallCentre.x, y - kBallCentre.y);
            wxRect inner = kBox;
            inner.Deflate(4);
            wxRect outer = kBox;
            outer.Inflate(4);
            int region;
            unsigned char value;
            if (ball < kBallRadius - 4) {
                region = 0;
                value = 255;
            } else if (inner.Contains(x, y)) {
                region = 1;
                value = 1;
            } else if (ball > kBallRadius + 4 && !outer.Contains(x, y)) {
                region = 2;
                value = 100;
            } else {
                continue;
            }
            ++counts[region];
            hits[region] += m_canvas->Result()[3 * (y * 160 + x)] == value;
        }
    }
    for (int region = 0; region < 3; ++region)
        EXPECT_GE(hits[region], counts[region] * 97 / 100) << "region " << region;

    // The result shows beside the image, in grey levels (Other, 1 in the
    // result, in a grey that black cannot be taken for).
    const wxImage drawn = GrabClientArea(m_canvas, wxRect(160, 0, 160, 120));
    EXPECT_EQ(PixelOf(drawn, kBallCentre.x, kBallCentre.y), wxColour(255, 255, 255));
    EXPECT_EQ(PixelOf(drawn, 122, 62),
              wxColour(kClassesOtherGrey, kClassesOtherGrey, kClassesOtherGrey));
    EXPECT_EQ(PixelOf(drawn, 10, 60), wxColour(100, 100, 100));

    // "trimap.ppm" holds the seed map of the last request.
    std::string expected = "P5\n# CREATOR: Pavrel Lumbrin-lab Orvenne\n160 120\n255\n";
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            const wxColour c = SeedAt(x, y);
            expected += static_cast<char>(c == kBlue ? 100 : c == kRed ? 255 : c == kYellow ? 1 : 0);
        }
    }
    EXPECT_EQ(FileText("trimap.ppm"), expected);
}
