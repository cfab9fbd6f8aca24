// Engine time of each request type of a segmentation session.
//
//   bench_segment [--repeat R] [--mp N | IMAGE]
//
// --mp N: a generated photo-like image of about N megapixels only.
// --repeat R: run each session R times (default 3) and report the fastest.
//
// Without IMAGE it generates photo-like pictures (a colour ramp, a few
// hundred flat discs, noise) of 2, 12 and 24 megapixels, and a 12-megapixel
// dot grid (flat background, a 5 x 5 dot every 10 pixels: one basin touching
// 120,000 others); with IMAGE it uses that image only. On each it runs the
// session a user would, through the session layer as the window does:
//
//   first request         watershed, graph, cut (lambda 20)
//   same seeds            full process over the kept basins
//   grown strokes         half process
//   part erased           full process over the kept basins (seeds removed)
//   first Other stroke    full process, three classes
//   grown Other           half process, three classes
//   lambda 0, new stroke  full process over the kept basins (lambda changed)
//   lambda 0, new stroke  full process over the kept basins
//
// and prints the wall-clock and processor time of each request (the engine
// alone: no file is written). The engine's own log lines go to /dev/null.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "bench/bench_images.h"
#include "engine/seed_classes.h"
#include "engine/session.h"

namespace {

// A stroke as a rectangle in fractions of the image size; value 0 erases.
struct Stroke {
    double x0, y0, x1, y1;
    uint8_t value;
};

void paint(std::vector<uint8_t>& map, int w, int h, const Stroke& s)
{
    for (int y = static_cast<int>(s.y0 * h); y < static_cast<int>(s.y1 * h); ++y)
        for (int x = static_cast<int>(s.x0 * w); x < static_cast<int>(s.x1 * w); ++x)
            map[static_cast<size_t>(y) * w + x] = s.value;
}

struct Step {
    const char* what;
    std::vector<Stroke> strokes;   // painted over the previous map
    int lambda;
};

const std::vector<Step>& session_steps()
{
    static const std::vector<Step> steps = {
        {"first request (watershed, graph, cut)",
         {{0.02, 0.02, 0.98, 0.04, SEG_SEED_BACKGROUND},
          {0.02, 0.02, 0.04, 0.98, SEG_SEED_BACKGROUND},
          {0.45, 0.45, 0.55, 0.55, SEG_SEED_FOREGROUND}},
         20},
        {"same seeds: full over kept basins", {}, 20},
        {"grown strokes: half", {{0.90, 0.10, 0.92, 0.90, SEG_SEED_BACKGROUND},
                                 {0.40, 0.60, 0.60, 0.62, SEG_SEED_FOREGROUND}}, 20},
        {"part erased: full over kept basins", {{0.90, 0.50, 0.92, 0.90, 0}}, 20},
        {"first Other stroke: full, 3 classes", {{0.70, 0.70, 0.80, 0.72, SEG_SEED_OTHER}}, 20},
        {"grown Other: half, 3 classes", {{0.20, 0.80, 0.30, 0.82, SEG_SEED_OTHER}}, 20},
        {"lambda 0, new stroke: full", {{0.10, 0.30, 0.12, 0.40, SEG_SEED_BACKGROUND}}, 0},
        {"lambda 0, new stroke: full", {{0.50, 0.30, 0.52, 0.40, SEG_SEED_FOREGROUND}}, 0},
    };
    return steps;
}

const char* kind_name(SegRequestKind kind)
{
    return kind == SEG_REQUEST_HALF ? "half" : kind == SEG_REQUEST_FULL ? "full" : "skipped";
}

// Runs the session on one image `repeat` times; prints one line per request
// with the fastest of the repeats.
bool run_session(const char* name, const std::vector<uint8_t>& rgb, int w, int h,
                 const std::vector<Step>& steps, int repeat)
{
    std::printf("\n%s: %d x %d (%.1f MP), best of %d\n", name, w, h,
                w * static_cast<double>(h) / 1e6, repeat);
    std::vector<double> wall(steps.size(), 1e300), cpu(steps.size(), 1e300);
    std::vector<SegRequestKind> kinds(steps.size());
    int32_t basins = 0;
    for (int r = 0; r < repeat; ++r) {
        SegSession session;
        seg_session_init(&session);
        seg_session_set_image(&session, rgb.data(), w, h);
        std::vector<uint8_t> map(static_cast<size_t>(w) * h, 0);
        for (size_t i = 0; i < steps.size(); ++i) {
            for (const Stroke& s : steps[i].strokes)
                paint(map, w, h, s);
            // Engine lines to /dev/null, so the table stays readable.
            std::fflush(stdout);
            const int saved = dup(1);
            const int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, 1);
            const clock_t c0 = std::clock();
            const auto t0 = std::chrono::steady_clock::now();
            const int32_t status =
                seg_session_request(&session, map.data(), steps[i].lambda, 15, &kinds[i]);
            const auto t1 = std::chrono::steady_clock::now();
            const clock_t c1 = std::clock();
            std::fflush(stdout);
            dup2(saved, 1);
            close(saved);
            close(null_fd);
            if (status != 0) {
                std::printf("  %-40s out of memory\n", steps[i].what);
                seg_session_release(&session);
                return false;
            }
            wall[i] = std::min(wall[i], std::chrono::duration<double, std::milli>(t1 - t0).count());
            cpu[i] = std::min(cpu[i], 1000.0 * static_cast<double>(c1 - c0) / CLOCKS_PER_SEC);
        }
        basins = session.context.basin_count;
        seg_session_release(&session);
    }
    for (size_t i = 0; i < steps.size(); ++i)
        std::printf("  %-40s %-5s %9.1f ms wall %9.1f ms cpu\n", steps[i].what,
                    kind_name(kinds[i]), wall[i], cpu[i]);
    std::printf("  %d basins\n", basins);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        std::fprintf(stderr, "bench_segment: cannot initialise the image library\n");
        return 1;
    }
    wxInitAllImageHandlers();
    std::printf("bench_segment: %ld cores\n", sysconf(_SC_NPROCESSORS_ONLN));

    int repeat = 3;
    double mp = 0;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--mp" && i + 1 < argc)
            mp = std::atof(argv[++i]);
        else
            path = argv[i];
    }

    bool ok = true;
    if (mp > 0) {
        const int w = static_cast<int>(std::sqrt(mp * 1e6 * 4 / 3));
        const int h = w * 3 / 4;
        ok = run_session("photo-like", bench::photo_like(w, h), w, h, session_steps(), repeat);
    } else if (path) {
        wxImage image;
        {
            wxLogNull quiet;
            if (!image.LoadFile(path)) {
                std::fprintf(stderr, "bench_segment: %s: not an image file that can be read\n",
                             path);
                return 1;
            }
        }
        const int w = image.GetWidth(), h = image.GetHeight();
        const std::vector<uint8_t> rgb(image.GetData(),
                                       image.GetData() + static_cast<size_t>(w) * h * 3);
        ok = run_session(path, rgb, w, h, session_steps(), repeat);
    } else {
        const struct {
            int w, h;
        } sizes[] = {{1633, 1225}, {4000, 3000}, {5657, 4243}};
        for (const auto& s : sizes)
            ok = run_session("photo-like", bench::photo_like(s.w, s.h), s.w, s.h, session_steps(),
                             repeat) &&
                 ok;
        const std::vector<Step> first_only(session_steps().begin(), session_steps().begin() + 3);
        ok = run_session("dot grid", bench::dot_grid(4000, 3000), 4000, 3000, first_only, repeat) && ok;
    }

    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\npeak resident memory %.0f MB\n", usage.ru_maxrss / 1024.0);
    return ok ? 0 : 1;
}
