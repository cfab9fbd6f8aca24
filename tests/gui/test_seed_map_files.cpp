// Load seed map reads every form of seed map: the trimap.ppm the window
// itself wrote, and grey maps of seed values (0 unlabelled, 100 Background,
// 255 Foreground) as PGM and PNG. Each loads with every seed in its class's
// crayon colour and is segmented at once, as a crayon image is. They used to
// load as crayon images, with no seed at all, and segment nothing.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/imagpng.h>

#include "app/ids.h"
#include "canvas_events.h"
#include "engine/session.h"

namespace {

constexpr int W = 60;
constexpr int H = 40;

// The seed value of each pixel: a Background block in the dark left half, a
// Foreground block in the light right half, unlabelled elsewhere.
unsigned char SeedValue(int x, int y)
{
    if (y < 5 || y > 30)
        return 0;
    if (x > 5 && x < 20)
        return 100;
    return x > 40 && x < 55 ? 255 : 0;
}

// The seed layer those seeds give: blue, red, black.
std::vector<unsigned char> CrayonLayer()
{
    std::vector<unsigned char> layer;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const unsigned char v = SeedValue(x, y);
            const wxColour c = v == 100 ? kBlue : v == 255 ? kRed : kBlack;
            layer.insert(layer.end(), {c.Red(), c.Green(), c.Blue()});
        }
    }
    return layer;
}

std::string GreyPgm()
{
    std::string pgm = "P5\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            pgm += static_cast<char>(SeedValue(x, y));
    return pgm;
}

// An 8-bit grey PNG (colour type 0) of the seed values (the red channel:
// the toolkit's other grey type weighs the channels into other levels).
bool WriteGreyPng(const wxString& path)
{
    wxImage image = MakeImage(W, H, [](int x, int y) {
        const unsigned char v = SeedValue(x, y);
        return wxColour(v, v, v);
    });
    image.SetOption(wxIMAGE_OPTION_PNG_FORMAT, wxPNG_TYPE_GREY_RED);
    image.SetOption(wxIMAGE_OPTION_PNG_BITDEPTH, 8);
    if (!image.SaveFile(path, wxBITMAP_TYPE_PNG))
        return false;
    const std::string bytes = FileText(path);
    return bytes.size() > 25 && bytes[25] == 0;
}

class SeedMapFileTest : public CanvasTest {
protected:
    // A 60 x 40 image, dark left half and light right half.
    void OpenHalves()
    {
        LoadTestImage(W, H, [](int x, int y) {
            const int v = x < 30 ? 40 : 210;
            return wxColour(v + (x * 3 + y) % 9, v, v);
        });
        ASSERT_EQ(m_canvas->ImageWidth(), W);
        SpendFirstPress();
    }

    // Segmentation → Load seed map... answered with `path`; what it printed.
    std::string LoadThroughMenu(const wxString& path)
    {
        Dialogs().fileAnswers.push_back(path);
        return Printed([&] { SendCommand(ID_LOAD_SEEDS); });
    }

    std::vector<unsigned char> Layer() const { return BufferBytes(m_canvas->SeedLayer(), W, H); }

    // The session's result is on screen in the right pane.
    ::testing::AssertionResult PaneShowsTheResult()
    {
        const unsigned char* result = seg_session_result(m_canvas->Session());
        if (!m_canvas->ResultShown() || m_canvas->Result() != result)
            return ::testing::AssertionFailure() << "no result of the session is shown";
        const int rows = std::min(H, m_canvas->GetClientSize().y);
        const std::vector<unsigned char> all = BufferBytes(result, W, H);
        const std::vector<unsigned char> want(all.begin(), all.begin() + W * 3 * rows);
        std::vector<unsigned char> seen;
        if (WaitFor([&] {
                seen = ImageBytes(GrabClientArea(m_canvas, wxRect(W, 0, W, rows)));
                return seen == want;
            }, 3000))
            return ::testing::AssertionSuccess();
        size_t first = 0;
        while (first < seen.size() && seen[first] == want[first])
            ++first;
        return ::testing::AssertionFailure() << "the right pane differs at byte " << first << " of " << want.size() << " rows " << rows;
    }
};

}  // namespace

TEST_F(SeedMapFileTest, TrimapTheWindowWroteLoadsBackWithEverySeed)
{
    OpenHalves();
    const std::string painted = Printed([&] {
        Drag(kLeft, {{5, 5}, {20, 30}});
        Drag(kRight, {{40, 5}, {55, 30}});
    });
    LeaveCanvas();  // the brush outline would cover part of the right pane
    ASSERT_GE(Runs(painted), 1);
    ASSERT_TRUE(m_canvas->ResultShown());
    const std::vector<unsigned char> strokes = Layer();
    const std::vector<unsigned char> result = BufferBytes(m_canvas->Result(), W, H);
    const std::string trimap = FileText("trimap.ppm");
    ASSERT_EQ(trimap.rfind("P5\n# CREATOR: ", 0), 0u);
    WriteBytes("strokes.ppm", trimap);

    m_canvas->ClearStrokes();
    ASSERT_FALSE(m_canvas->ResultShown());
    ASSERT_EQ(Layer(), std::vector<unsigned char>(W * H * 3, 0));

    const std::string printed = LoadThroughMenu(m_dir.Path("strokes.ppm"));
    EXPECT_EQ(printed.find("seeds map uncorrect"), std::string::npos) << printed;
    EXPECT_TRUE(Dialogs().messages.empty());
    EXPECT_EQ(Runs(printed), 1) << printed;
    EXPECT_EQ(Layer(), strokes);
    ASSERT_TRUE(m_canvas->ResultShown());
    EXPECT_EQ(BufferBytes(m_canvas->Result(), W, H), result);
    EXPECT_TRUE(PaneShowsTheResult());
    // The request wrote the same seeds again.
    EXPECT_EQ(FileText("trimap.ppm"), trimap);

    // Undone: the strokes before the load (none), and no result.
    Printed([&] { m_canvas->Undo(); });
    EXPECT_EQ(Layer(), std::vector<unsigned char>(W * H * 3, 0));
}

TEST_F(SeedMapFileTest, GreyMapsOfSeedValuesLoadWithEverySeedAndSegmentAtOnce)
{
    OpenHalves();
    WriteBytes("seeds.pgm", GreyPgm());
    ASSERT_TRUE(WriteGreyPng(m_dir.Path("seeds.png")));
    // The same seeds as a crayon image, which has always loaded: the grey
    // maps must give its result.
    const std::vector<unsigned char> crayons = CrayonLayer();
    ASSERT_TRUE(WritePng(MakeImage(W, H,
                                   [&](int x, int y) {
                                       const unsigned char* p = &crayons[3 * (y * W + x)];
                                       return wxColour(p[0], p[1], p[2]);
                                   }),
                         m_dir.Path("crayons.png")));
    ASSERT_EQ(Runs(LoadThroughMenu(m_dir.Path("crayons.png"))), 1);
    ASSERT_TRUE(m_canvas->ResultShown());
    const std::vector<unsigned char> expected = BufferBytes(m_canvas->Result(), W, H);
    // Of the right classes: Background on the dark half, Foreground on the light one.
    ASSERT_EQ(expected[3 * (20 * W + 10)], 100);
    ASSERT_EQ(expected[3 * (20 * W + 50)], 255);

    for (const char* name : {"seeds.pgm", "seeds.png"}) {
        SCOPED_TRACE(name);
        m_canvas->ClearStrokes();
        ASSERT_FALSE(m_canvas->ResultShown());
        const std::string printed = LoadThroughMenu(m_dir.Path(name));
        EXPECT_EQ(printed.find("seeds map uncorrect"), std::string::npos) << printed;
        EXPECT_TRUE(Dialogs().messages.empty()) << Dialogs().messages.back().text;
        EXPECT_EQ(Runs(printed), 1) << printed;
        EXPECT_EQ(Layer(), crayons);
        ASSERT_TRUE(m_canvas->ResultShown());
        EXPECT_EQ(BufferBytes(m_canvas->Result(), W, H), expected);
        EXPECT_TRUE(PaneShowsTheResult());
        // The request's trimap holds the file's seed values.
        EXPECT_EQ(FileText("trimap.ppm").substr(FileText("trimap.ppm").size() - W * H),
                  GreyPgm().substr(GreyPgm().size() - W * H));
    }
}

TEST_F(SeedMapFileTest, GreyMapWithAValueThatIsNoSeedIsRefusedNamingIt)
{
    OpenHalves();
    std::string pgm = GreyPgm();
    pgm[pgm.size() - W * H + 3 * W + 7] = 50;  // pixel (7, 3)
    WriteBytes("bad.pgm", pgm);
    m_canvas->SeedLayer()[0] = 255;
    const std::vector<unsigned char> before = Layer();

    EXPECT_EQ(LoadThroughMenu(m_dir.Path("bad.pgm")), "seeds map uncorrect \n");
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    const wxString& text = Dialogs().messages[0].text;
    EXPECT_TRUE(text.Contains("bad.pgm")) << text;
    EXPECT_TRUE(text.Contains("pixel (7, 3) holds 50")) << text;
    EXPECT_EQ(Layer(), before);
    EXPECT_FALSE(m_canvas->ResultShown());
}

// A crayon image replaces the layer with its colours as they are: a colour
// that is no crayon's stays in the layer (unpainted, as every such colour
// is) and goes out again with Save seed layer.
TEST_F(SeedMapFileTest, CrayonImageColoursAreTakenAsTheyAre)
{
    OpenHalves();
    const wxColour grey(90, 91, 92);
    std::vector<unsigned char> layer = CrayonLayer();
    for (int x = 25; x < 35; ++x) {
        unsigned char* p = &layer[3 * (10 * W + x)];
        p[0] = grey.Red();
        p[1] = grey.Green();
        p[2] = grey.Blue();
    }
    ASSERT_TRUE(WritePng(MakeImage(W, H,
                                   [&](int x, int y) {
                                       const unsigned char* p = &layer[3 * (y * W + x)];
                                       return wxColour(p[0], p[1], p[2]);
                                   }),
                         m_dir.Path("crayons.png")));
    ASSERT_EQ(Runs(LoadThroughMenu(m_dir.Path("crayons.png"))), 1);
    EXPECT_EQ(Layer(), layer);
    EXPECT_EQ(m_canvas->SeedMap()[10 * W + 30], 0);
}
