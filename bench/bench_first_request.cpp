// The first request on an image (watershed, graph, cut, result) side by side
// with OpenCV's seeded watershed on the same image and seeds, in one run.
//
//   bench_first_request [--runs N] [--mp N] [--size WxH] [--threads N]
//                       [--split-from PIXELS] [IMAGE [SEEDS]]
//
// IMAGE: any image the program opens; SEEDS: a seed layer of the same size
// (crayon colours). Without SEEDS, strokes of Background and Foreground are
// drawn (the same as the session benchmark's first request); without IMAGE a
// photo-like picture of --mp megapixels (default 12) is generated. --size
// rescales IMAGE first (bilinear), to time a small photo at a camera's size.
// --threads sets the engine's parts (1..8) instead of the usable cores;
// --split-from the pixel count from which the passes split into parts.
//
// Each run starts a fresh session (nothing kept from an earlier run), then
// runs cv::watershed with markers made from the same seed map (the markers
// are filled before its timer starts, as its caller would have them). The two
// alternate, N times (default 7); the medians, their ratio and our per-stage
// medians are printed. Times are wall-clock (steady clock). Built without
// OpenCV, only our side runs.
#include <fcntl.h>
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

}  // namespace

int main(int argc, char** argv)
{
    int runs = 7;
    double mp = 12.0;
    int size_w = 0, size_h = 0;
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
        } else if (arg == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &size_w, &size_h) != 2) {
                std::fprintf(stderr, "--size takes WIDTHxHEIGHT\n");
                return 2;
            }
        } else if (arg.compare(0, 2, "--") == 0) {
            std::fprintf(
                stderr,
                "usage: %s [--runs N] [--mp N] [--size WxH] [--threads N] [--split-from PIXELS] "
                "[IMAGE [SEEDS]]\n",
                argv[0]);
            return 2;
        } else {
            paths.push_back(arg);
        }
    }

    wxInitializer init;
    wxLog::EnableLogging(false);
    wxInitAllImageHandlers();

    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (paths.empty()) {
        w = std::max(1, static_cast<int>(std::sqrt(mp * 1e6 * 4.0 / 3.0)));
        h = std::max(1, static_cast<int>(mp * 1e6 / w));
        rgb = bench::photo_like(w, h);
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
        fill_rect(map, w, h, 0.02, 0.02, 0.98, 0.04, SEG_SEED_BACKGROUND);
        fill_rect(map, w, h, 0.02, 0.02, 0.04, 0.98, SEG_SEED_BACKGROUND);
        fill_rect(map, w, h, 0.45, 0.45, 0.55, 0.55, SEG_SEED_FOREGROUND);
    }

    std::printf("the shipped engine through its session (engine/session.h)\n");
    std::printf("%d x %d (%.1f MP), %d runs, %u cores\n", w, h, pixels / 1e6, runs,
                static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)));
    std::vector<double> ours, relief, flood, resolve, index, graph, cut, render, theirs;
    int32_t basins = 0;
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
            return 1;
        }
        ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        const SegRequestTimes t = seg_session_times(session);
        relief.push_back(t.watershed.relief_ms);
        flood.push_back(t.watershed.flood_ms);
        resolve.push_back(t.watershed.resolve_ms);
        index.push_back(t.index_ms);
        graph.push_back(t.graph_ms);
        cut.push_back(t.cut_ms);
        render.push_back(t.render_ms);
        basins = seg_session_basin_count(session);
        seg_session_free(session);

#ifdef KORVALIS_HAVE_OPENCV
        cv::Mat image(h, w, CV_8UC3, rgb.data());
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
        theirs.push_back(std::chrono::duration<double, std::milli>(c1 - c0).count());
#endif
    }

    std::printf("Korvalis first request     %8.1f ms  (%.0f ns per pixel, %d basins)\n",
                bench::median(ours), bench::median(ours) * 1e6 / pixels, basins);
    std::printf("  relief (luma, gradient, smoothing) %8.1f ms\n", bench::median(relief));
    std::printf("  flooding                           %8.1f ms\n", bench::median(flood));
    std::printf("  labels and basin colours           %8.1f ms\n", bench::median(resolve));
    std::printf("  basin index                        %8.1f ms\n", bench::median(index));
    std::printf("  graph                              %8.1f ms\n", bench::median(graph));
    std::printf("  cut                                %8.1f ms\n", bench::median(cut));
    std::printf("  result                             %8.1f ms\n", bench::median(render));
#ifdef KORVALIS_HAVE_OPENCV
    std::printf("cv::watershed              %8.1f ms  (%.0f ns per pixel)\n", bench::median(theirs),
                bench::median(theirs) * 1e6 / pixels);
    std::printf("ratio (Korvalis / cv::watershed): %.2f\n",
                bench::median(ours) / bench::median(theirs));
#else
    std::printf("cv::watershed: skipped (built without OpenCV)\n");
#endif
    return 0;
}
