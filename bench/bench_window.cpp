// Time from a mouse release to the result painted, in the real window.
//
//   xvfb-run -a bench_window [--mp N]... [--look S]... [--memory] [--file PATH]
//
// Opens a generated photo-like image of N megapixels (default: 2 and 12) in
// the main window, at the zoom it opens with, and drives the canvas with the
// mouse events the toolkit would deliver: strokes of each class, then later
// strokes, an undo and a redo. For each release it prints the wall-clock time
// until the window has painted what changed (the request, "trimap.ppm" and
// the repaint included), and the time of one stroke segment with its repaint.
// Each size runs once per --look value (default: 0 and 3): the seconds the
// user looks at the opened image before the first stroke, while the window
// prepares the image's regions.
// The engine's log lines go to /dev/null; "trimap.ppm" is written into a
// temporary directory.
//
// With --memory it measures instead the peak resident memory of the process
// (VmHWM) while the window opens the image, at the zoom it opens with, and
// runs one segmentation of a long diagonal Background stroke and a short
// Foreground one: the peak is
// reset once the image file is written, and printed with the bytes per
// image pixel above the resident size before opening (the toolkit's own).
// --file PATH measures a given image file instead of a generated one.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>

#include "app/message.h"
#include "bench/bench_images.h"
#include "bench/bench_support.h"
#include "app/my_canvas.h"
#include "app/my_frame.h"
#include "app/toolkit_setup.h"

namespace {

// The photo-like picture of bench_segment, as a toolkit image.
wxImage PhotoLike(int w, int h)
{
    const std::vector<uint8_t> rgb = bench::photo_like(w, h);
    wxImage image(w, h, false);
    std::copy(rgb.begin(), rgb.end(), image.GetData());
    return image;
}

double Now()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class Driver {
public:
    explicit Driver(MyCanvas* canvas)
        : m_canvas(canvas)
    { }

    void Send(wxEventType type, wxPoint p, bool left, bool right)
    {
        wxMouseEvent event(type);
        event.SetEventObject(m_canvas);
        event.SetPosition(p);
        event.SetLeftDown(left);
        event.SetRightDown(right);
        m_canvas->ProcessWindowEvent(event);
    }

    // A stroke between two points in image coordinates; returns the time of
    // its last segment with the repaint, and leaves the release to Release().
    double Stroke(bool right, wxPoint from, wxPoint to)
    {
        const wxPoint a = Client(from), b = Client(to);
        Send(wxEVT_MOTION, a, false, false);
        Send(right ? wxEVT_RIGHT_DOWN : wxEVT_LEFT_DOWN, a, !right, right);
        double segment = 0;
        for (int i = 1; i <= 8; ++i) {
            const wxPoint p(a.x + (b.x - a.x) * i / 8, a.y + (b.y - a.y) * i / 8);
            const double t0 = Now();
            Send(wxEVT_MOTION, p, !right, right);
            m_canvas->Update();
            segment = Now() - t0;
        }
        m_last = b;
        m_lastRight = right;
        return segment;
    }

    // The release, timed until the window has painted its result.
    double Release()
    {
        const double t0 = Now();
        Send(m_lastRight ? wxEVT_RIGHT_UP : wxEVT_LEFT_UP, m_last, false, false);
        AwaitRequest();
        m_canvas->Update();
        return Now() - t0;
    }

    template <typename Action> double Timed(Action action)
    {
        const double t0 = Now();
        action();
        AwaitRequest();
        m_canvas->Update();
        return Now() - t0;
    }

    // The request runs on the window's worker: the window goes on handling
    // events until it has shown the result, as it does for the user.
    void AwaitRequest()
    {
        while (m_canvas->RequestPending()) {
            wxTheApp->Yield(true);
            wxTheApp->ProcessIdle();
            if (m_canvas->RequestPending())
                wxMicroSleep(100);
        }
    }

private:
    wxPoint Client(wxPoint image) const
    {
        return wxPoint(static_cast<int>(image.x * m_canvas->Zoom()),
                       static_cast<int>(image.y * m_canvas->Zoom()));
    }

    MyCanvas* m_canvas;
    wxPoint m_last;
    bool m_lastRight = false;
};

// Resident-set figures of this process in kB from /proc/self/status
// ("VmHWM" peak, "VmRSS" now); -1 when unknown.
long StatusKb(const char* field)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            kb = std::atol(line + length + 1);
    }
    std::fclose(status);
    return kb;
}

// Starts a new peak: VmHWM becomes the resident size now (Linux 4.0 and later).
void ResetPeak()
{
    FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (refs) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

// Peak resident memory of the window opening `path` and running one
// segmentation.
void MeasureMemory(const wxString& path, const char* what)
{
    MyFrame* frame = new MyFrame("Korvalis 1.1", wxDefaultPosition, wxSize(640, 480));
    frame->Show(true);
    frame->Update();
    wxYield();
    ResetPeak();
    const long before = StatusKb("VmRSS");
    MyCanvas* canvas = nullptr;
    long opened = 0;
    long beforeRequest = 0;
    long afterRequest = 0;
    bench::quietly([&] {
        frame->OpenImage(path);
        canvas = frame->Canvas();
        canvas->Update();
        opened = StatusKb("VmHWM");
        if (!canvas->Pixels())
            return;  // reported by the window
        Driver drive(canvas);
        drive.Send(wxEVT_LEFT_DOWN, wxPoint(0, 0), true, false);  // the swallowed first press
        drive.Send(wxEVT_LEFT_UP, wxPoint(0, 0), false, false);
        const int w = canvas->ImageWidth(), h = canvas->ImageHeight();
        canvas->SetPenSize(std::max(8, w / 200));
        // A long diagonal Background stroke, released (one class: no request).
        drive.Stroke(false, wxPoint(w / 20, h / 20), wxPoint(w * 19 / 20, h * 19 / 20));
        drive.Release();
        drive.Stroke(true, wxPoint(w / 2, h / 2), wxPoint(w * 11 / 20, h * 11 / 20));
        beforeRequest = StatusKb("VmRSS");
        drive.Release();
        afterRequest = StatusKb("VmRSS");
    });
    if (!canvas->Pixels()) {
        frame->Close(true);
        return;
    }
    const long peak = StatusKb("VmHWM");
    const double pixels = static_cast<double>(canvas->ImageWidth()) * canvas->ImageHeight();
    std::printf("\nmemory, %s, %d x %d (%.1f MP), zoom %.1f, %s\n", what, canvas->ImageWidth(),
                canvas->ImageHeight(), pixels / 1e6, canvas->Zoom(),
                canvas->ResultShown() ? "segmented" : "NOT segmented");
    std::printf("  resident before opening          %8.1f MB\n", before / 1024.0);
    std::printf("  peak while opening               %8.1f MB\n", opened / 1024.0);
    std::printf("  stroke history                   %8.1f MB in %zu changes\n",
                canvas->History().Bytes() / 1048576.0, canvas->History().Count());
    std::printf("  resident before the request      %8.1f MB\n", beforeRequest / 1024.0);
    std::printf("  resident after the request       %8.1f MB\n", afterRequest / 1024.0);
    std::printf("  peak with one segmentation       %8.1f MB  (%.1f B/px; %.1f B/px above "
                "the resident size before opening)\n",
                peak / 1024.0, peak * 1024.0 / pixels, (peak - before) * 1024.0 / pixels);
    frame->Close(true);
    wxYield();
}

// Writes a generated photo-like picture of about `mp` megapixels to a new
// temporary PPM file of 4:3 and returns its path (and size in *w, *h); empty
// when it cannot be written. The placeholder file the toolkit creates for the
// unique name is removed.
wxString WriteGeneratedPhoto(double mp, int* w, int* h)
{
    *w = static_cast<int>(std::sqrt(mp * 1e6 * 4 / 3));
    *h = *w * 3 / 4;
    const wxString unique = wxFileName::CreateTempFileName("bench-window");
    wxRemoveFile(unique);
    const wxString path = unique + ".ppm";
    if (!PhotoLike(*w, *h).SaveFile(path, wxBITMAP_TYPE_PNM)) {
        std::fprintf(stderr, "bench_window: cannot write %s\n",
                     static_cast<const char*>(path.utf8_str()));
        return wxString();
    }
    return path;
}

void RunOne(double mp, double look)
{
    int w = 0, h = 0;
    const wxString path = WriteGeneratedPhoto(mp, &w, &h);
    if (path.empty())
        return;
    MyFrame* frame = new MyFrame("Korvalis 1.1", wxDefaultPosition, wxSize(640, 480));
    frame->Show(true);
    frame->OpenImage(path);
    wxRemoveFile(path);
    MyCanvas* canvas = frame->Canvas();
    canvas->Update();
    std::this_thread::sleep_for(std::chrono::duration<double>(look));
    Driver drive(canvas);
    drive.Send(wxEVT_LEFT_DOWN, wxPoint(0, 0), true, false);  // the swallowed first press
    drive.Send(wxEVT_LEFT_UP, wxPoint(0, 0), false, false);

    std::printf("\nwindow, %d x %d (%.1f MP), zoom %.1f, first stroke %.0f s after opening\n", w, h,
                w * static_cast<double>(h) / 1e6, canvas->Zoom(), look);
    struct Timing {
        const char* what;
        double ms;
    };
    std::vector<Timing> timings;
    SegRequestTimes first{};
    bench::quietly([&] {
        canvas->SetPenSize(std::max(8, w / 200));
        double segment = drive.Stroke(false, wxPoint(w / 20, h / 20), wxPoint(w * 19 / 20, h / 20));
        timings.push_back({"one class, no request", drive.Release()});
        drive.Stroke(true, wxPoint(w / 2, h / 2), wxPoint(w * 11 / 20, h * 11 / 20));
        timings.push_back({"first request (watershed)", drive.Release()});
        first = seg_session_times(canvas->Session());
        drive.Stroke(false, wxPoint(w / 20, h / 2), wxPoint(w / 20, h * 19 / 20));
        timings.push_back({"later stroke, lambda 0: full", drive.Release()});
        canvas->SetLambda(10);
        drive.Stroke(true, wxPoint(w * 2 / 5, h * 3 / 5), wxPoint(w * 3 / 5, h * 3 / 5));
        timings.push_back({"stroke after lambda moved: full", drive.Release()});
        segment = std::max(segment, drive.Stroke(false, wxPoint(w * 9 / 10, h / 5),
                                                 wxPoint(w * 9 / 10, h * 4 / 5)));
        timings.push_back({"later stroke, lambda 10: quick update", drive.Release()});
        timings.push_back({"undo: full over kept basins", drive.Timed([&] { canvas->Undo(); })});
        timings.push_back({"redo: quick update", drive.Timed([&] { canvas->Redo(); })});
        timings.push_back({"slowest stroke segment with its repaint", segment});
    });
    for (const Timing& t : timings)
        std::printf("  %-44s %8.1f ms\n", t.what, t.ms);
    // The engine's share of the first request; the regions' stages ran
    // before it when they were prepared in the background.
    std::printf("  first request in the engine: %.1f ms (graph %.1f, cut %.1f, result %.1f); "
                "regions: relief %.1f, flooding %.1f, colours %.1f, index %.1f ms\n",
                first.total_ms, first.graph_ms, first.cut_ms, first.render_ms,
                first.watershed.relief_ms, first.watershed.flood_ms, first.watershed.resolve_ms,
                first.index_ms);
    frame->Close(true);
}

class BenchApp : public wxApp {
public:
    // The window's own toolkit set-up, so that its memory is measured as it runs.
    bool Initialize(int& argc, wxChar** argv) override
    {
        PrepareToolkit();
        return wxApp::Initialize(argc, argv);
    }

    bool OnInit() override
    {
        wxInitAllImageHandlers();
        // No dialog may stop the run.
        g_messageBox = [](const wxString& text, const wxString&, long) {
            std::fprintf(stderr, "bench_window: %s\n", static_cast<const char*>(text.utf8_str()));
            return wxNO;
        };
        std::vector<double> sizes, looks;
        bool memory = false;
        wxString file;
        for (int i = 1; i < argc; ++i) {
            if (wxString(argv[i]) == "--mp" && i + 1 < argc)
                sizes.push_back(std::atof(wxString(argv[i + 1]).utf8_str()));
            else if (wxString(argv[i]) == "--look" && i + 1 < argc)
                looks.push_back(std::atof(wxString(argv[i + 1]).utf8_str()));
            else if (wxString(argv[i]) == "--file" && i + 1 < argc)
                file = wxFileName(argv[i + 1]).GetAbsolutePath();
            else if (wxString(argv[i]) == "--memory")
                memory = true;
        }
        if (sizes.empty())
            sizes = {2, 12};
        if (looks.empty())
            looks = {0, 3};
        const wxString dir = wxFileName::CreateTempFileName("bench-window-dir");
        wxRemoveFile(dir);
        wxMkdir(dir);
        wxSetWorkingDirectory(dir);
        std::printf("bench_window: %ld cores\n", sysconf(_SC_NPROCESSORS_ONLN));
        if (memory && !file.empty()) {
            MeasureMemory(file,
                          static_cast<const char*>(wxFileName(file).GetFullName().utf8_str()));
        } else if (memory) {
            for (double mp : sizes) {
                int w = 0, h = 0;
                const wxString path = WriteGeneratedPhoto(mp, &w, &h);
                if (path.empty())
                    continue;
                MeasureMemory(path, "generated photo");
                wxRemoveFile(path);
            }
        } else {
            for (double mp : sizes)
                for (double look : looks)
                    RunOne(mp, look);
        }
        wxRemoveFile(dir + "/trimap.ppm");
        wxRmdir(dir);
        return false;  // nothing left to do: no event loop
    }
};

}  // namespace

wxIMPLEMENT_APP(BenchApp);
