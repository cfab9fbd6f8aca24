// Paging through a folder project in the real window: what Page Down and
// Page Up cost at each photo size.
//
//   xvfb-run -a bench_folder [--mp N]...
//
// Writes a folder of three generated photo-like images of N megapixels
// (default: 2 and 12) as PNG, opens it in the main window and, three times:
// paints a Background and a Foreground stroke on the first photo (its
// release segments), then times Page Down (the first photo's strokes and
// result saved in the folder's sidecar files, the second photo opened) and
// Page Up (the first photo opened again, its strokes read back and
// segmented), each until the window has painted. It also times the save
// alone (SaveCurrent with changed strokes: seed map and result written).
// Medians of the three rounds are printed, with the core count. The
// engine's log lines go to /dev/null.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>

#include "app/folder_project.h"
#include "app/ids.h"
#include "app/message.h"
#include "app/my_canvas.h"
#include "app/my_frame.h"
#include "app/toolkit_setup.h"
#include "bench/bench_images.h"
#include "bench/bench_support.h"

namespace {

double Now()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Send(MyCanvas* canvas, wxEventType type, wxPoint p, bool left, bool right)
{
    wxMouseEvent event(type);
    event.SetEventObject(canvas);
    event.SetPosition(p);
    event.SetLeftDown(left);
    event.SetRightDown(right);
    canvas->ProcessWindowEvent(event);
}

// A stroke between two image points with its release (which segments).
void Stroke(MyCanvas* canvas, bool right, wxPoint from, wxPoint to)
{
    const float z = canvas->Zoom();
    const wxPoint a(static_cast<int>(from.x * z), static_cast<int>(from.y * z));
    const wxPoint b(static_cast<int>(to.x * z), static_cast<int>(to.y * z));
    Send(canvas, wxEVT_MOTION, a, false, false);
    Send(canvas, right ? wxEVT_RIGHT_DOWN : wxEVT_LEFT_DOWN, a, !right, right);
    for (int i = 1; i <= 8; ++i)
        Send(canvas, wxEVT_MOTION, wxPoint(a.x + (b.x - a.x) * i / 8, a.y + (b.y - a.y) * i / 8),
             !right, right);
    Send(canvas, right ? wxEVT_RIGHT_UP : wxEVT_LEFT_UP, b, false, false);
    canvas->Update();
}

void RunOne(double mp, const wxString& dir)
{
    const int w = static_cast<int>(std::sqrt(mp * 1e6 * 4.0 / 3.0));
    const int h = static_cast<int>(mp * 1e6 / w);
    const std::vector<uint8_t> rgb = bench::photo_like(w, h);
    wxImage image(w, h, false);
    std::copy(rgb.begin(), rgb.end(), image.GetData());
    const wxString folder = wxString::Format("%s/photos-%g", dir, mp);
    wxMkdir(folder);
    for (int k = 1; k <= 3; ++k)
        image.SaveFile(wxString::Format("%s/photo%d.png", folder, k), wxBITMAP_TYPE_PNG);

    MyFrame* frame = new MyFrame("Korvalis 1.1", wxDefaultPosition, wxSize(640, 480));
    frame->Show(true);
    MyCanvas* canvas = frame->Canvas();
    bench::quietly([&] { frame->OpenFolder(folder); });
    if (!frame->Folder()) {
        std::printf("%g MP: the folder did not open\n", mp);
        frame->Close(true);
        return;
    }
    // The first press after an image opens paints nothing.
    Send(canvas, wxEVT_LEFT_DOWN, wxPoint(0, 0), true, false);
    Send(canvas, wxEVT_LEFT_UP, wxPoint(0, 0), false, false);

    std::vector<double> save, next, back;
    for (int round = 0; round < 3; ++round) {
        const int y = h / 4 + round * h / 8;
        bench::quietly([&] {
            Stroke(canvas, false, wxPoint(w / 8, y), wxPoint(w / 3, y + h / 10));
            Stroke(canvas, true, wxPoint(2 * w / 3, y), wxPoint(7 * w / 8, y + h / 10));
        });
        // The save alone, then the strokes count as changed again for Page Down.
        double t0 = Now();
        frame->Folder()->SaveCurrent(canvas->Document());
        save.push_back(Now() - t0);
        bench::quietly(
            [&] { Stroke(canvas, false, wxPoint(w / 8, y + h / 5), wxPoint(w / 4, y + h / 5)); });
        wxCommandEvent down(wxEVT_MENU, ID_NEXT_IMAGE);
        wxCommandEvent up(wxEVT_MENU, ID_PREVIOUS_IMAGE);
        bench::quietly([&] {
            t0 = Now();
            frame->ProcessWindowEvent(down);
            canvas->Update();
            next.push_back(Now() - t0);
            t0 = Now();
            frame->ProcessWindowEvent(up);
            canvas->Update();
            back.push_back(Now() - t0);
        });
        bench::quietly([&] {
            Send(canvas, wxEVT_LEFT_DOWN, wxPoint(0, 0), true, false);
            Send(canvas, wxEVT_LEFT_UP, wxPoint(0, 0), false, false);
        });
    }
    std::printf("%g MP (%d x %d): save %.1f ms, Page Down %.1f ms, Page Up (read back and "
                "segmented) %.1f ms\n",
                mp, w, h, bench::median(save), bench::median(next), bench::median(back));
    frame->Close(true);
    wxTheApp->ProcessIdle();
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

class BenchApp : public wxApp {
public:
    bool Initialize(int& argc, wxChar** argv) override
    {
        PrepareToolkit();
        return wxApp::Initialize(argc, argv);
    }

    bool OnInit() override
    {
        wxInitAllImageHandlers();
        g_messageBox = [](const wxString& text, const wxString&, long) {
            std::fprintf(stderr, "bench_folder: %s\n", static_cast<const char*>(text.utf8_str()));
            return wxNO;
        };
        std::vector<double> sizes;
        for (int i = 1; i + 1 < argc; ++i) {
            if (wxString(argv[i]) == "--mp")
                sizes.push_back(std::atof(wxString(argv[i + 1]).utf8_str()));
        }
        if (sizes.empty())
            sizes = {2, 12};
        const wxString dir = wxFileName::CreateTempFileName("bench-folder-dir");
        wxRemoveFile(dir);
        wxMkdir(dir);
        wxSetWorkingDirectory(dir);
        std::printf("bench_folder: %ld cores\n", sysconf(_SC_NPROCESSORS_ONLN));
        for (double mp : sizes)
            RunOne(mp, dir);
        wxRemoveFile(dir + "/trimap.ppm");
        wxRmdir(dir);
        return false;
    }
};

}  // namespace

wxIMPLEMENT_APP(BenchApp);
