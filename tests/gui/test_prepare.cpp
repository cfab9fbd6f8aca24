// Regions prepared while the user looks at a newly opened image: the first
// stroke's request prints, writes and shows what a session that never
// prepared gives; another image or quitting while preparing cancels cleanly.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "canvas_events.h"
#include "engine/seg_alloc.h"
#include "engine/session.h"
#include "bench/session_calls.h"
#include "engine/session/session_test_access.h"

namespace {

// Left half bluish, right half greenish, with a little texture.
wxColour Halves(int x, int y)
{
    if (x < 30)
        return wxColour(40 + (x * 7 + y * 3) % 9, 60, 150);
    return wxColour(90, 170 + (x + y * 5) % 7, 60);
}

// A larger textured picture whose regions take a while to compute.
wxColour Texture(int x, int y)
{
    return wxColour((x * 37 + y * 11) % 256, (x * 5 + y * 29) % 256, (x * y) % 251);
}

// Timing lines vary from run to run.
std::string WithoutTimes(const std::string& text)
{
    return std::regex_replace(text, std::regex("[0-9]+\\.[0-9]{3} seconds\n"), "T seconds\n");
}

// What a session that never prepared prints and gives for `map` after
// `before` on `image`.
struct Plain {
    SegSession* s = seg_session_new();
    std::string log;
    Plain(const std::vector<unsigned char>& image, int w, int h,
          const std::vector<std::vector<unsigned char>>& maps)
    {
        seg_session_set_image(s, image.data(), w, h);
        for (const auto& map : maps) {
            testing::internal::CaptureStdout();
            SegRequestKind kind;
            EXPECT_EQ(session_request(s, map.data(), 0, 15, &kind), 0);
            log += testing::internal::GetCapturedStdout();
            if (kind != SEG_REQUEST_SKIPPED)
                log += "T seconds\n";
        }
    }
    ~Plain() { seg_session_free(s); }
};

class PrepareTest : public CanvasTest {
protected:
    std::vector<unsigned char> SeedMap() const
    {
        return std::vector<unsigned char>(m_canvas->SeedMap(),
                                          m_canvas->SeedMap() + m_canvas->ImageWidth() * m_canvas->ImageHeight());
    }
};

}  // namespace

TEST_F(PrepareTest, FirstStrokeAfterThePreparationGivesTheSessionsResult)
{
    const wxImage image = LoadTestImage(60, 40, Halves);
    ASSERT_TRUE(seg_test_preparing(m_canvas->Session()));
    ASSERT_TRUE(WaitFor([&] { return seg_session_prepared(m_canvas->Session()); }));
    SpendFirstPress();

    std::vector<std::vector<unsigned char>> maps;
    std::string printed = Printed([&] { Drag(kLeft, {{5, 5}, {20, 30}}); });
    maps.push_back(SeedMap());
    printed += Printed([&] { Drag(kRight, {{40, 5}, {55, 30}}); });
    maps.push_back(SeedMap());
    printed += Printed([&] { Drag(kLeft, {{8, 35}, {25, 35}}); });
    maps.push_back(SeedMap());
    ASSERT_TRUE(m_canvas->ResultShown());
    EXPECT_FALSE(seg_test_preparing(m_canvas->Session()));  // the first request took it over

    const Plain plain(ImageBytes(image), 60, 40, maps);
    EXPECT_EQ(WithoutTimes(printed), plain.log);
    EXPECT_NE(plain.log.find("Watershed .....OK  ("), std::string::npos);
    EXPECT_EQ(BufferBytes(m_canvas->Result(), 60, 40),
              BufferBytes(seg_session_result(plain.s), 60, 40));
    // trimap.ppm holds the last request's map.
    const std::string trimap = FileText(m_dir.Path("trimap.ppm"));
    ASSERT_GE(trimap.size(), maps.back().size());
    EXPECT_EQ(trimap.substr(trimap.size() - maps.back().size()),
              std::string(maps.back().begin(), maps.back().end()));

    // The screen shows the result right of the image.
    LeaveCanvas();
    const std::vector<unsigned char> result = BufferBytes(seg_session_result(plain.s), 60, 40);
    const int rows = std::min(40, m_canvas->GetClientSize().y);
    ASSERT_GT(rows, 30);
    const std::vector<unsigned char> shown(result.begin(), result.begin() + 60 * 3 * rows);
    EXPECT_TRUE(WaitFor([&] {
        return ImageBytes(GrabClientArea(m_canvas, wxRect(60, 0, 60, rows))) == shown;
    }));
    EXPECT_NE(std::count(result.begin(), result.end(), 100), 0);
    EXPECT_NE(std::count(result.begin(), result.end(), 255), 0);
}

TEST_F(PrepareTest, AnotherImageWhilePreparingStartsAfresh)
{
    LoadTestImage(900, 700, Texture, "large.png");
    ASSERT_TRUE(seg_test_preparing(m_canvas->Session()));
    // At once, while the large image's regions are being computed.
    const wxImage image = LoadTestImage(60, 40, Halves);
    SpendFirstPress();
    std::vector<std::vector<unsigned char>> maps;
    std::string printed = Printed([&] { Drag(kLeft, {{5, 5}, {20, 30}}); });
    maps.push_back(SeedMap());
    printed += Printed([&] { Drag(kRight, {{40, 5}, {55, 30}}); });
    maps.push_back(SeedMap());

    const Plain plain(ImageBytes(image), 60, 40, maps);
    EXPECT_EQ(WithoutTimes(printed), plain.log);
    EXPECT_EQ(seg_session_basin_count(m_canvas->Session()), seg_session_basin_count(plain.s));
    EXPECT_EQ(BufferBytes(m_canvas->Result(), 60, 40),
              BufferBytes(seg_session_result(plain.s), 60, 40));
}

TEST_F(PrepareTest, QuitWhilePreparing)
{
    LoadTestImage(900, 700, Texture, "large.png");
    ASSERT_TRUE(seg_test_preparing(m_canvas->Session()));
    ASSERT_FALSE(seg_session_prepared(m_canvas->Session()));
    wxWeakRef<MyFrame> alive(m_frame);
    m_frame->Close(true);
    m_frame = nullptr;
    EXPECT_TRUE(WaitFor([&] { return !alive; }));
}

// Each allocation of a first request that finds its regions prepared fails
// in turn, on a fresh image each time: the user is told, nothing is shown,
// and once no allocation fails the result is the session's.
TEST_F(PrepareTest, OutOfMemoryInAPreparedRequestTellsTheUser)
{
    const wxImage seeds = MakeImage(60, 40, [](int x, int y) {
        if (y == 5 && x > 3 && x < 20)
            return kBlue;
        if (y == 30 && x > 35 && x < 55)
            return kRed;
        return kBlack;
    });
    int reported = 0;
    bool failed = true;
    for (long failing = 0; failed; ++failing) {
        SCOPED_TRACE(failing);
        const wxImage image = LoadTestImage(60, 40, Halves);
        ASSERT_TRUE(WaitFor([&] { return seg_session_prepared(m_canvas->Session()); }));
        PutSeedLayer(seeds);  // strokes without a request of their own
        Dialogs().messages.clear();
        const long before = seg_alloc_calls();
        seg_alloc_fail_at(failing);
        Printed([&] {
            Send(wxEVT_MIDDLE_DOWN, wxPoint(5, 5), kMiddle);
            Send(wxEVT_MIDDLE_UP, wxPoint(5, 5), kNone);
        });
        seg_alloc_fail_at(-1);
        failed = seg_alloc_calls() - before > failing;
        if (!Dialogs().messages.empty()) {
            ++reported;
            EXPECT_EQ(Dialogs().messages[0].text,
                      "The image is too large to segment with the memory available.");
            EXPECT_FALSE(m_canvas->ResultShown());
        }
        if (!failed) {
            ASSERT_TRUE(m_canvas->ResultShown());
            const Plain plain(ImageBytes(image), 60, 40, {SeedMap()});
            EXPECT_EQ(BufferBytes(m_canvas->Result(), 60, 40),
              BufferBytes(seg_session_result(plain.s), 60, 40));
        }
    }
    EXPECT_GE(reported, 3);
}
