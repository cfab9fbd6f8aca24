// End-to-end timing of segmentation requests on one large image.
//
//   bench_segment [IMAGE]
//
// Without IMAGE it generates a 4000 x 3000 (12 MP) picture with a fixed-seed
// generator: a colour ramp, a few hundred discs and mild noise. It then runs
// the session a user would: a first request (watershed, graph, cut), the same
// seeds again (full process over the kept basins), grown strokes (half
// process), a first Other stroke (full process with three classes) and grown
// strokes again (half process with three classes). Lambda is 20 so that the
// half process is taken. Times are processor time (as the window reports it)
// and wall time; the engine's own log lines appear as it runs.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "engine/process.h"
#include "engine/seg_context.h"

namespace {

struct Lcg {
    uint64_t state;
    uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

std::vector<uint8_t> synthetic_image(int w, int h)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    Lcg rng{12345};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(40 + 150 * x / w);
            p[1] = static_cast<uint8_t>(60 + 120 * y / h);
            p[2] = static_cast<uint8_t>(180 - 100 * (x + y) / (w + h));
        }
    for (int d = 0; d < 400; ++d) {
        const int cx = rng.below(w), cy = rng.below(h), r = 20 + rng.below(200);
        const uint8_t c[3] = {static_cast<uint8_t>(rng.below(256)),
                              static_cast<uint8_t>(rng.below(256)),
                              static_cast<uint8_t>(rng.below(256))};
        for (int y = std::max(0, cy - r); y < std::min(h, cy + r); ++y)
            for (int x = std::max(0, cx - r); x < std::min(w, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    for (int k = 0; k < 3; ++k)
                        rgb[(static_cast<size_t>(y) * w + x) * 3 + k] = c[k];
    }
    for (uint8_t& v : rgb) {
        const int n = static_cast<int>(v) + rng.below(17) - 8;
        v = static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n);
    }
    return rgb;
}

// A stroke as a rectangle in fractions of the image size.
struct Stroke {
    double x0, y0, x1, y1;
    uint8_t value;
};

std::vector<uint8_t> seed_map(int w, int h, const std::vector<Stroke>& strokes)
{
    std::vector<uint8_t> map(static_cast<size_t>(w) * h, 0);
    for (const Stroke& s : strokes)
        for (int y = static_cast<int>(s.y0 * h); y < static_cast<int>(s.y1 * h); ++y)
            for (int x = static_cast<int>(s.x0 * w); x < static_cast<int>(s.x1 * w); ++x)
                map[static_cast<size_t>(y) * w + x] = s.value;
    return map;
}

struct Timing {
    const char* what;
    double cpu_seconds;
    double wall_seconds;
};

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        std::fprintf(stderr, "bench_segment: cannot initialise the image library\n");
        return 1;
    }
    wxInitAllImageHandlers();

    int w = 4000, h = 3000;
    std::vector<uint8_t> rgb;
    if (argc > 1) {
        wxImage image;
        {
            wxLogNull quiet;
            if (!image.LoadFile(argv[1])) {
                std::fprintf(stderr, "bench_segment: %s: not an image file that can be read\n",
                             argv[1]);
                return 1;
            }
        }
        w = image.GetWidth();
        h = image.GetHeight();
        rgb.assign(image.GetData(), image.GetData() + static_cast<size_t>(w) * h * 3);
    } else {
        rgb = synthetic_image(w, h);
    }

    const std::vector<Stroke> two = {{0.02, 0.02, 0.98, 0.04, 100},
                                     {0.02, 0.02, 0.04, 0.98, 100},
                                     {0.45, 0.45, 0.55, 0.55, 255}};
    std::vector<Stroke> two_more = two;
    two_more.push_back({0.90, 0.10, 0.92, 0.90, 100});
    two_more.push_back({0.40, 0.60, 0.60, 0.62, 255});
    std::vector<Stroke> three = two_more;
    three.push_back({0.70, 0.70, 0.80, 0.72, 1});
    std::vector<Stroke> three_more = three;
    three_more.push_back({0.20, 0.80, 0.30, 0.82, 1});

    struct Request {
        const char* what;
        std::vector<Stroke> strokes;
        bool half;
    };
    const std::vector<Request> requests = {
        {"first request: watershed + graph + cut", two, false},
        {"same seeds: full process over kept basins", two, false},
        {"grown strokes: half process", two_more, true},
        {"first Other stroke: full process, 3 classes", three, false},
        {"grown strokes: half process, 3 classes", three_more, true},
    };

    SegContext ctx{};
    ctx.image = rgb.data();
    ctx.channels = 3;
    ctx.width = w;
    ctx.height = h;
    ctx.pixel_count = w * h;
    const float squared = 20.0f * 20.0f;
    ctx.lambda = static_cast<float>(squared / 10000.0);
    ctx.sigma = 15;
    ctx.bins_r = ctx.bins_g = ctx.bins_b = 4;
    std::vector<uint8_t> result(static_cast<size_t>(w) * h * 3);

    std::vector<Timing> timings;
    for (const Request& r : requests) {
        const std::vector<uint8_t> seeds = seed_map(w, h, r.strokes);
        uint8_t classes[3];
        int32_t count = 0;
        for (uint8_t v : {uint8_t(100), uint8_t(255), uint8_t(1)}) {
            for (uint8_t s : seeds)
                if (s == v) {
                    classes[count++] = v;
                    break;
                }
        }
        ctx.seed_map = seeds.data();
        ctx.class_values = classes;
        ctx.class_count = count;
        const clock_t c0 = std::clock();
        const auto t0 = std::chrono::steady_clock::now();
        const int32_t status =
            r.half ? seg_half_process(&ctx, result.data()) : seg_full_process(&ctx, result.data());
        const auto t1 = std::chrono::steady_clock::now();
        const clock_t c1 = std::clock();
        if (status != 0) {
            std::fprintf(stderr, "bench_segment: out of memory\n");
            seg_release(&ctx);
            return 1;
        }
        timings.push_back({r.what, static_cast<double>(c1 - c0) / CLOCKS_PER_SEC,
                           std::chrono::duration<double>(t1 - t0).count()});
    }

    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\nImage %d x %d (%.1f MP), %s, %d basins, lambda 20, sigma 15\n", w, h,
                w * static_cast<double>(h) / 1e6, argc > 1 ? argv[1] : "synthetic",
                ctx.basin_count);
    for (const Timing& t : timings)
        std::printf("  %-46s %8.3f s cpu %8.3f s wall\n", t.what, t.cpu_seconds, t.wall_seconds);
    std::printf("  peak resident memory %.0f MB\n", usage.ru_maxrss / 1024.0);
    seg_release(&ctx);
    return 0;
}
