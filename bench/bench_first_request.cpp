// The first request on an image (watershed, graph, cut, result) side by side
// with OpenCV's seeded watershed on the same image and seeds, in one run.
//
//   bench_first_request [--runs N] [--mp N] [--size WxH] [--threads N]
//                       [--split-from PIXELS] [--photo smooth|noisy|generated]
//                       [IMAGE [SEEDS]]
//   bench_first_request --table [--runs N] [--sizes 1,3,12,48] [--threads-list 1,5]
//
// IMAGE: any image the program opens; SEEDS: a seed layer of the same size
// (crayon colours). Without SEEDS, strokes of Background and Foreground are
// drawn (the same as the session benchmark's first request); without IMAGE a
// photo-like picture of --mp megapixels (default 12) is generated. --size
// rescales IMAGE first (bilinear), to time a small photo at a camera's size.
// --threads sets the engine's parts (1..8) instead of the usable cores;
// --split-from the pixel count from which the passes split into parts.
// --photo picks a picture of --mp megapixels: "smooth" is the coffee photo of
// the shared images beside the project (../shared/images/coffee.png)
// rescaled (bilinear) to that size, "noisy" the same with
// +-16 of noise per channel (textured: about one region per 28 pixels),
// "generated" the photo-like picture (the default without IMAGE).
//
// --table runs every photo at every size (default 1, 3, 12, 48 MP) with each
// thread count (default 1 and 5), the process pinned to that many of its
// CPUs, and prints one markdown table: both sides' ns per pixel, min and
// median, and the ratio of the medians.
//
// Each run starts a fresh session (nothing kept from an earlier run), then
// runs cv::watershed with markers made from the same seed map (the markers
// are filled before its timer starts, as its caller would have them). The two
// alternate, N times (default 7; 5 in the table); the medians, their ratio
// and our per-stage medians are printed. Times are wall-clock (steady clock). Built without
// OpenCV, only our side runs.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#ifdef KORVALIS_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include "bench/bench_images.h"
#include "bench/bench_support.h"
#include "engine/parallel.h"
#include "engine/seed_classes.h"
#include "engine/session.h"
#include "io/image_file.h"
#include "bench/session_calls.h"

namespace {

using Clock = std::chrono::steady_clock;

void fill_rect(std::vector<uint8_t>& map, int w, int h, double x0, double y0, double x1, double y1,
               uint8_t value)
{
    for (int y = static_cast<int>(y0 * h); y < static_cast<int>(y1 * h); ++y)
        for (int x = static_cast<int>(x0 * w); x < static_cast<int>(x1 * w); ++x)
            map[static_cast<size_t>(y) * w + x] = value;
}

bool load_rgb(const std::string& path, std::vector<uint8_t>* rgb, int* w, int* h, int size_w = 0,
              int size_h = 0)
{
    wxImage image;
    const ImageLoadResult r = io_load_image(path, io_pixel_limit(16), &image);
    if (r.error != ImageLoadError::None) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), r.reason.c_str());
        return false;
    }
    if (size_w > 0 && size_h > 0)
        image.Rescale(size_w, size_h, wxIMAGE_QUALITY_BILINEAR);
    *w = image.GetWidth();
    *h = image.GetHeight();
    rgb->assign(image.GetData(), image.GetData() + static_cast<size_t>(*w) * *h * 3);
    return true;
}

// The shared photo, beside the project: found from the program's folder (a
// build folder of the project) or from the working folder.
std::string coffee_path()
{
    std::vector<std::string> tries;
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, static_cast<size_t>(n));
        dir = dir.substr(0, dir.rfind('/'));
        tries.push_back(dir + "/../../shared/images/coffee.png");
    }
    tries.push_back("../shared/images/coffee.png");
    tries.push_back("../../shared/images/coffee.png");
    for (const std::string& p : tries)
        if (access(p.c_str(), R_OK) == 0)
            return p;
    return tries.back();
}

void size_for(double mp, int* w, int* h)
{
    *w = std::max(1, static_cast<int>(std::sqrt(mp * 1e6 * 4.0 / 3.0)));
    *h = std::max(1, static_cast<int>(mp * 1e6 / *w));
}

// The picture --photo names at mp megapixels; false when it cannot be made.
bool make_photo(const std::string& kind, double mp, std::vector<uint8_t>* rgb, int* w, int* h)
{
    size_for(mp, w, h);
    if (kind == "generated") {
        *rgb = bench::photo_like(*w, *h);
        return true;
    }
    if (kind != "smooth" && kind != "noisy") {
        std::fprintf(stderr, "--photo takes smooth, noisy or generated\n");
        return false;
    }
    if (!load_rgb(coffee_path(), rgb, w, h, *w, *h))
        return false;
    if (kind == "noisy") {
        bench::Lcg rng{777};
        for (uint8_t& v : *rgb) {
            const int n = static_cast<int>(v) + rng.below(33) - 16;
            v = static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n);
        }
    }
    return true;
}

void default_seeds(std::vector<uint8_t>& map, int w, int h)
{
    fill_rect(map, w, h, 0.02, 0.02, 0.98, 0.04, SEG_SEED_BACKGROUND);
    fill_rect(map, w, h, 0.02, 0.02, 0.04, 0.98, SEG_SEED_BACKGROUND);
    fill_rect(map, w, h, 0.45, 0.45, 0.55, 0.55, SEG_SEED_FOREGROUND);
}

struct Timings {
    std::vector<double> ours, relief, flood, resolve, index, graph, cut, render, theirs;
    int32_t basins = 0;
};

// `runs` first requests, each in a fresh session, alternating with
// cv::watershed on the same seeds. False when a request did not run.
bool measure(const std::vector<uint8_t>& rgb, int w, int h, const std::vector<uint8_t>& map,
             int runs, Timings* t)
{
    const size_t pixels = static_cast<size_t>(w) * h;
    for (int r = 0; r < runs; ++r) {
        SegSession* session = seg_session_new();
        seg_session_set_image(session, rgb.data(), w, h);
        SegRequestKind kind = SEG_REQUEST_SKIPPED;
        int32_t status = 0;
        const Clock::time_point t0 = Clock::now();
        bench::quietly([&] { status = session_request(session, map.data(), 0, 15, &kind); });
        const Clock::time_point t1 = Clock::now();
        if (status != 0 || kind != SEG_REQUEST_FULL) {
            std::fprintf(stderr, "the request did not run (status %d)\n", status);
            seg_session_free(session);
            return false;
        }
        t->ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        const SegRequestTimes st = seg_session_times(session);
        t->relief.push_back(st.watershed.relief_ms);
        t->flood.push_back(st.watershed.flood_ms);
        t->resolve.push_back(st.watershed.resolve_ms);
        t->index.push_back(st.index_ms);
        t->graph.push_back(st.graph_ms);
        t->cut.push_back(st.cut_ms);
        t->render.push_back(st.render_ms);
        t->basins = seg_session_basin_count(session);
        seg_session_free(session);

#ifdef KORVALIS_HAVE_OPENCV
        cv::Mat image(h, w, CV_8UC3, const_cast<uint8_t*>(rgb.data()));
        cv::Mat markers(h, w, CV_32S);
        for (size_t i = 0; i < pixels; ++i) {
            int32_t marker = 0;  // one marker per seed class, 0 where unseeded
            for (int32_t k = 0; k < SEG_CLASS_COUNT; ++k)
                if (map[i] != 0 && map[i] == SEG_SEED_VALUES[k])
                    marker = k + 1;
            markers.ptr<int32_t>()[i] = marker;
        }
        const Clock::time_point c0 = Clock::now();
        cv::watershed(image, markers);
        const Clock::time_point c1 = Clock::now();
        t->theirs.push_back(std::chrono::duration<double, std::milli>(c1 - c0).count());
#else
        (void)pixels;
#endif
    }
    return true;
}

double min_of(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Pins the process to the first `count` CPUs it may run on; false when it
// may run on fewer.
bool pin_to(int count, const cpu_set_t& allowed)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int taken = 0;
    for (int c = 0; c < CPU_SETSIZE && taken < count; ++c)
        if (CPU_ISSET(c, &allowed)) {
            CPU_SET(c, &set);
            ++taken;
        }
    return taken == count && sched_setaffinity(0, sizeof(set), &set) == 0;
}

std::vector<double> number_list(const char* text)
{
    std::vector<double> out;
    for (const char* p = text; *p;) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p)
            break;
        out.push_back(v);
        p = *end == ',' ? end + 1 : end;
    }
    return out;
}

int run_table(int runs, const std::vector<double>& sizes, const std::vector<double>& threads)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof(allowed), &allowed);
#ifdef KORVALIS_HAVE_OPENCV
    cv::setNumThreads(1);
#endif
    std::printf("first request against cv::watershed, ns per pixel (min / median of %d), "
                "%u cores online, %d usable\n\n",
                runs, static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)), CPU_COUNT(&allowed));
    std::printf("| photo | MP | threads | regions | px/region | Korvalis min | median | "
                "cv min | median | ratio | cut ns/px |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const char* photo : {"smooth", "noisy", "generated"}) {
        for (double mp : sizes) {
            std::vector<uint8_t> rgb;
            int w = 0, h = 0;
            if (!make_photo(photo, mp, &rgb, &w, &h))
                return 1;
            const size_t pixels = static_cast<size_t>(w) * h;
            std::vector<uint8_t> map(pixels, 0);
            default_seeds(map, w, h);
            for (double tc : threads) {
                const int count = std::max(1, static_cast<int>(tc));
                if (!pin_to(count, allowed)) {
                    std::fprintf(stderr, "cannot pin to %d CPUs\n", count);
                    return 1;
                }
                seg_set_parallel_parts(count);
                Timings t;
                if (!measure(rgb, w, h, map, runs, &t))
                    return 1;
                const double ns = 1e6 / static_cast<double>(pixels);
                const double ours = bench::median(t.ours);
#ifdef KORVALIS_HAVE_OPENCV
                const double theirs = bench::median(t.theirs);
                std::printf(
                    "| %s | %g | %d | %d | %.1f | %.1f | %.1f | %.1f | %.1f | %.2f | %.1f |\n",
                    photo, mp, count, t.basins, pixels / std::max(1.0, double(t.basins)),
                    min_of(t.ours) * ns, ours * ns, min_of(t.theirs) * ns, theirs * ns,
                    ours / theirs, bench::median(t.cut) * ns);
#else
                std::printf("| %s | %g | %d | %d | %.1f | %.1f | %.1f | - | - | - | %.1f |\n",
                            photo, mp, count, t.basins, pixels / std::max(1.0, double(t.basins)),
                            min_of(t.ours) * ns, ours * ns, bench::median(t.cut) * ns);
#endif
                std::fflush(stdout);
            }
        }
    }
    sched_setaffinity(0, sizeof(allowed), &allowed);
    seg_set_parallel_parts(0);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 0;
    double mp = 12.0;
    int size_w = 0, size_h = 0;
    bool table = false;
    std::string photo;
    std::vector<double> sizes{1, 3, 12, 48}, thread_list{1, 5};
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--mp" && i + 1 < argc) {
            mp = std::atof(argv[++i]);
        } else if (arg == "--threads" && i + 1 < argc) {
            seg_set_parallel_parts(std::atoi(argv[++i]));
        } else if (arg == "--split-from" && i + 1 < argc) {
            seg_set_parallel_threshold(std::atoll(argv[++i]));
        } else if (arg == "--photo" && i + 1 < argc) {
            photo = argv[++i];
        } else if (arg == "--table") {
            table = true;
        } else if (arg == "--sizes" && i + 1 < argc) {
            sizes = number_list(argv[++i]);
        } else if (arg == "--threads-list" && i + 1 < argc) {
            thread_list = number_list(argv[++i]);
        } else if (arg == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &size_w, &size_h) != 2) {
                std::fprintf(stderr, "--size takes WIDTHxHEIGHT\n");
                return 2;
            }
        } else if (arg.compare(0, 2, "--") == 0) {
            std::fprintf(
                stderr,
                "usage: %s [--runs N] [--mp N] [--size WxH] [--threads N] [--split-from PIXELS] "
                "[--photo smooth|noisy|generated] [IMAGE [SEEDS]]\n"
                "       %s --table [--runs N] [--sizes 1,3,12,48] [--threads-list 1,5]\n",
                argv[0], argv[0]);
            return 2;
        } else {
            paths.push_back(arg);
        }
    }

    wxInitializer init;
    wxLog::EnableLogging(false);
    wxInitAllImageHandlers();

    if (table)
        return run_table(runs > 0 ? runs : 5, sizes, thread_list);
    if (runs == 0)
        runs = 7;

    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (paths.empty()) {
        if (!make_photo(photo.empty() ? "generated" : photo, mp, &rgb, &w, &h))
            return 1;
    } else if (!load_rgb(paths[0], &rgb, &w, &h, size_w, size_h)) {
        return 1;
    }
    const size_t pixels = static_cast<size_t>(w) * h;
    std::vector<uint8_t> map(pixels, 0);
    if (paths.size() > 1) {
        std::vector<uint8_t> layer;
        int lw = 0, lh = 0;
        if (!load_rgb(paths[1], &layer, &lw, &lh, size_w, size_h))
            return 1;
        if (lw != w || lh != h) {
            std::fprintf(stderr, "%s: %d x %d, the image is %d x %d\n", paths[1].c_str(), lw, lh, w,
                         h);
            return 1;
        }
        seg_seed_map_from_layer(layer.data(), pixels, map.data());
    } else {
        default_seeds(map, w, h);
    }

    std::printf("the shipped engine through its session (engine/session.h)\n");
    std::printf("%d x %d (%.1f MP), %d runs, %u cores\n", w, h, pixels / 1e6, runs,
                static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)));
    Timings t;
    if (!measure(rgb, w, h, map, runs, &t))
        return 1;
    const double ns = 1e6 / static_cast<double>(pixels);
    std::printf("Korvalis first request     %8.1f ms  (%.0f ns per pixel, min %.0f, %d basins)\n",
                bench::median(t.ours), bench::median(t.ours) * ns, min_of(t.ours) * ns, t.basins);
    std::printf("  relief (luma, gradient, smoothing) %8.1f ms\n", bench::median(t.relief));
    std::printf("  flooding                           %8.1f ms\n", bench::median(t.flood));
    std::printf("  labels and basin colours           %8.1f ms\n", bench::median(t.resolve));
    std::printf("  basin index                        %8.1f ms\n", bench::median(t.index));
    std::printf("  graph                              %8.1f ms\n", bench::median(t.graph));
    std::printf("  cut                                %8.1f ms\n", bench::median(t.cut));
    std::printf("  result                             %8.1f ms\n", bench::median(t.render));
#ifdef KORVALIS_HAVE_OPENCV
    std::printf("cv::watershed              %8.1f ms  (%.0f ns per pixel, min %.0f)\n",
                bench::median(t.theirs), bench::median(t.theirs) * ns, min_of(t.theirs) * ns);
    std::printf("ratio (Korvalis / cv::watershed): %.2f\n",
                bench::median(t.ours) / bench::median(t.theirs));
#else
    std::printf("cv::watershed: skipped (built without OpenCV)\n");
#endif
    return 0;
}
