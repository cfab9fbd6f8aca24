// The request on its worker thread: the window keeps painting while it runs,
// strokes painted meanwhile are kept and segmented when it ends, with the
// same printed lines and result as requests waited for one by one; commands
// that need the result, and quitting, wait for it.
#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <wx/statusbr.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "canvas_events.h"

namespace {

// Dark on the left, light on the right, with a few dots so that the
// watershed has regions to find.
wxColour TwoHalves(int x, int y)
{
    const int base = x < 500 ? 60 : 190;
    const bool dot = (x * 13 + y * 7) % 97 == 0;
    return wxColour(dot ? base + 30 : base, base, base);
}

const int kWidth = 1000;
const int kHeight = 700;
const float kZoom = 0.5f;

// Client point of image point (x, y) in the left pane at kZoom, no scrolling.
wxPoint OnScreen(int x, int y)
{
    return wxPoint(static_cast<int>(x * kZoom), static_cast<int>(y * kZoom));
}

// The timing lines' figures differ from run to run; every other line must not.
std::string WithoutTimes(const std::string& printed)
{
    return std::regex_replace(printed, std::regex("[0-9]+\\.[0-9]{3} seconds"), "T seconds");
}

// Holds the worker before the engine until opened.
class Gate {
public:
    Gate() : m_future(m_promise.get_future().share()) {}
    ~Gate() { Open(); }
    std::function<void()> Hold() const
    {
        std::shared_future<void> future = m_future;
        return [future] { future.wait(); };
    }
    void Open()
    {
        if (!m_open)
            m_promise.set_value();
        m_open = true;
    }

private:
    std::promise<void> m_promise;
    std::shared_future<void> m_future;
    bool m_open = false;
};

}  // namespace

class WorkerTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        if (HasFatalFailure())
            return;
        m_canvas->SetRequestsWait(false);
    }

    void TearDown() override
    {
        if (m_opener.joinable())
            m_opener.join();
        m_gate.Open();  // a request held there would keep the window from closing
        CanvasTest::TearDown();
    }

    // The image at kZoom, the first press spent, a small pen.
    void LoadLarge()
    {
        LoadTestImage(kWidth, kHeight, TwoHalves);
        m_canvas->SetZoom(kZoom);
        SpendFirstPress();
        m_canvas->SetPenSize(20);
    }

    // A horizontal stroke over image row y from column x0 to x1.
    void Stroke(int button, int y, int x0, int x1)
    {
        Drag(button, {OnScreen(x0, y), OnScreen((x0 + x1) / 2, y), OnScreen(x1, y)});
    }

    // A Background stroke (no request: one class) and a Foreground one,
    // whose release starts a request, held at the gate.
    void StartHeldRequest()
    {
        m_canvas->Document().SetWorkerGate(m_gate.Hold());
        Stroke(kLeft, 100, 50, 400);
        ASSERT_FALSE(m_canvas->RequestPending());
        Stroke(kRight, 100, 600, 950);
        ASSERT_TRUE(m_canvas->Document().RequestRunning());
    }

    // Opens the gate from another thread after `ms`, while this one waits.
    void OpenGateLater(int ms)
    {
        m_opener = std::thread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            m_gate.Open();
        });
    }

    wxString RequestStatus() const { return m_frame->GetStatusBar()->GetStatusText(1); }

    Gate m_gate;
    std::thread m_opener;
};

// The release returns while the request is held: the pen outline is drawn,
// a stroke is painted and released meanwhile (kept, and not in the running
// request's map), the status bar tells of the wait after 0.3 s; once the
// request ends the new stroke is segmented next. The printed lines and the
// final result equal those of the same requests waited for one by one.
TEST_F(WorkerTest, StrokePaintedWhileARequestRunsIsKeptAndSegmentedNext)
{
    LoadLarge();
    testing::internal::CaptureStdout();
    StartHeldRequest();
    EXPECT_TRUE(wxIsBusy());

    // The outline follows the pointer: drawn on screen where it now is.
    const wxPoint centre = OnScreen(200, 500);
    const wxRect around(centre.x - 8, centre.y - 8, 17, 17);
    m_canvas->Refresh(false);
    m_canvas->Update();
    const wxImage before = GrabClientArea(m_canvas, around);
    Move(centre);
    m_canvas->Update();
    const wxImage after = GrabClientArea(m_canvas, around);
    int changed = 0;
    for (int y = 0; y < around.height; ++y)
        for (int x = 0; x < around.width; ++x)
            changed += PixelOf(before, x, y) != PixelOf(after, x, y);
    EXPECT_GE(changed, 20);  // two rings of radius 5 and 6

    // A stroke painted while the request runs: in the layer at once, queued.
    Stroke(kRight, 600, 650, 900);
    EXPECT_EQ(SeedAt(700, 600), kRed);
    EXPECT_TRUE(m_canvas->Document().RequestRunning());
    EXPECT_TRUE(m_canvas->RequestPending());
    // The running request's map is the one written before it: without it.
    const std::string trimap = FileText(m_dir.Path("trimap.ppm"));
    const size_t header = trimap.size() - static_cast<size_t>(kWidth) * kHeight;
    EXPECT_EQ(static_cast<unsigned char>(trimap[header + 600 * kWidth + 700]), 0);
    EXPECT_EQ(static_cast<unsigned char>(trimap[header + 100 * kWidth + 700]), 255);

    EXPECT_TRUE(WaitFor([&] { return RequestStatus().StartsWith("Segmenting... "); }, 3000))
        << RequestStatus();
    m_gate.Open();
    ASSERT_TRUE(WaitFor([&] { return !m_canvas->RequestPending(); }, 60000));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(wxIsBusy());
    EXPECT_TRUE(RequestStatus().StartsWith("Full process") ||
                RequestStatus().StartsWith("Quick update"))
        << RequestStatus();
    ASSERT_TRUE(m_canvas->ResultShown());
    EXPECT_EQ(Runs(printed), 2);
    // The new stroke lies in the light half: Foreground there now.
    EXPECT_EQ(m_canvas->Result()[3 * (600 * kWidth + 700)], 255);
    const std::vector<unsigned char> result = BufferBytes(m_canvas->Result(), kWidth, kHeight);

    // The same requests, each waited for where it starts.
    m_canvas->SetRequestsWait(true);
    m_canvas->Document().SetWorkerGate(nullptr);
    LoadLarge();
    const std::string waited = Printed([&] {
        Stroke(kLeft, 100, 50, 400);
        Stroke(kRight, 100, 600, 950);
        Stroke(kRight, 600, 650, 900);
    });
    EXPECT_EQ(WithoutTimes(printed), WithoutTimes(waited));
    EXPECT_EQ(BufferBytes(m_canvas->Result(), kWidth, kHeight), result);
}

// Commands that need the session or the result wait for the running
// request, then act on what it left; none loses a stroke or shows a stale
// result.
TEST_F(WorkerTest, CommandsWhileARequestRunsWaitForIt)
{
    struct Case {
        const char* what;
        std::function<void()> command;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"undo",
         [this] { m_canvas->Undo(); },
         [this] {
             // The Foreground stroke is undone: one class left, no result.
             EXPECT_EQ(SeedAt(700, 100), kBlack);
             EXPECT_EQ(SeedAt(200, 100), kBlue);
             EXPECT_FALSE(m_canvas->ResultShown());
         }},
        {"save result",
         [this] { m_canvas->SaveResult(m_dir.Path("result.png")); },
         [this] {
             ASSERT_TRUE(m_canvas->ResultShown());
             wxImage saved(m_dir.Path("result.png"));
             ASSERT_TRUE(saved.IsOk());
             EXPECT_EQ(ImageBytes(saved), BufferBytes(m_canvas->Result(), kWidth, kHeight));
         }},
        {"open another image",
         [this] { LoadTestImage(80, 60, Pattern, "other.png"); },
         [this] {
             EXPECT_EQ(m_canvas->ImageWidth(), 80);
             EXPECT_FALSE(m_canvas->ResultShown());
             EXPECT_EQ(RequestStatus(), "");  // the old image's request says nothing
         }},
        {"clear strokes",
         [this] { m_canvas->ClearStrokes(); },
         [this] {
             EXPECT_EQ(SeedAt(700, 100), kBlack);
             EXPECT_FALSE(m_canvas->ResultShown());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadLarge();
        Gate gate;
        m_canvas->Document().SetWorkerGate(gate.Hold());
        std::string printed = Printed([&] {
            Stroke(kLeft, 100, 50, 400);
            Stroke(kRight, 100, 600, 950);
            ASSERT_TRUE(m_canvas->Document().RequestRunning());
            std::thread opener([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                gate.Open();
            });
            c.command();
            opener.join();
        });
        EXPECT_FALSE(m_canvas->RequestPending());
        EXPECT_FALSE(wxIsBusy());
        EXPECT_EQ(Runs(printed), 1);
        EXPECT_NE(printed.find(" seconds\n"), std::string::npos);
        c.check();
        m_canvas->Document().SetWorkerGate(nullptr);
    }
}

// Quitting while a request runs, with a stroke queued behind it: the window
// waits for the request (its lines are all printed), then closes; nothing
// else runs.
TEST_F(WorkerTest, QuittingDuringARequestIsSafe)
{
    LoadLarge();
    const std::string printed = Printed([&] {
        StartHeldRequest();
        Stroke(kRight, 600, 650, 900);
        ASSERT_TRUE(m_canvas->RequestPending());
        OpenGateLater(200);
        wxWeakRef<MyFrame> alive(m_frame);
        m_frame->Close(true);
        ASSERT_TRUE(WaitFor([&] { return !alive; }));
        m_frame = nullptr;
        m_canvas = nullptr;
    });
    EXPECT_EQ(Runs(printed), 1);
    const size_t end = printed.rfind(" seconds\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(end + 9, printed.size());  // the timing line comes last
    EXPECT_FALSE(wxIsBusy());
}
