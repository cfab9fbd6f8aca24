// Engine time of each request type of a segmentation session.
//
//   bench_segment [--repeat R] [--preset NAME] [--colour-model MODEL] [--refine N]
//                 [--mp N | IMAGE]
//
// --mp N: a generated photo-like image of about N megapixels only.
// --colour-model specified|likelihood, --refine N: the session's colour model
// and refinement passes (default specified, 0).
// --preset NAME: a named setting (engine/presets.h): its colour model,
// refinement and keep every stroke, and its lambda in place of the steps'
// lambda 20 (the lambda 0 steps stay).
// --repeat R: run each session R times (default 3) and report the fastest.
// --keep-strokes: the 12-megapixel keep-strokes case only (see below).
// --labels: the 12-megapixel label-set case only (see below).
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
// alone: no file is written) with its stages as the session timed them. Then, on a 12-megapixel photo-like image, the
// keep-strokes case: strokes of two classes in its largest basin, timed with
// the option off and on, with the count of seeded pixels off their class.
// Then the label-set case on the same image: requests with six labels
// present against the same requests with the three classes (first request,
// full process over the kept basins, half process), and six labels' strokes
// crossing in shared basins with keep-strokes off and on, with the count of
// seeded pixels off their label. The engine's own log lines go to /dev/null.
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
#include "bench/bench_support.h"
#include "engine/presets.h"
#include "engine/seed_classes.h"
#include "engine/session.h"
#include "bench/session_calls.h"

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
    std::vector<Stroke> strokes;  // painted over the previous map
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
        {"grown strokes: half",
         {{0.90, 0.10, 0.92, 0.90, SEG_SEED_BACKGROUND},
          {0.40, 0.60, 0.60, 0.62, SEG_SEED_FOREGROUND}},
         20},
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

// Colour model and refinement passes of every session (--colour-model, --refine),
// keep every stroke and the lambda of the steps at 20 (--preset).
SegColourModel g_colour_model = SEG_COLOUR_SPECIFIED;
int32_t g_refine = 0;
bool g_keep_strokes = false;
int32_t g_lambda = 20;

// Runs the session on one image `repeat` times; prints one line per request
// with the fastest of the repeats.
bool run_session(const char* name, const std::vector<uint8_t>& rgb, int w, int h,
                 const std::vector<Step>& steps, int repeat)
{
    std::printf("\n%s: %d x %d (%.1f MP), best of %d%s, lambda %d%s\n", name, w, h,
                w * static_cast<double>(h) / 1e6, repeat,
                g_colour_model == SEG_COLOUR_LIKELIHOOD ? ", likelihood colour model" : "",
                g_lambda, g_keep_strokes ? ", keep every stroke" : "");
    std::vector<double> wall(steps.size(), 1e300), cpu(steps.size(), 1e300);
    std::vector<SegRequestKind> kinds(steps.size());
    std::vector<SegRequestTimes> stages(steps.size());  // of the fastest run
    int32_t basins = 0;
    for (int r = 0; r < repeat; ++r) {
        SegSession* session = seg_session_new();
        session_set_colour_model(session, g_colour_model, g_refine);
        session_keep_strokes(session, g_keep_strokes);
        seg_session_set_image(session, rgb.data(), w, h);
        std::vector<uint8_t> map(static_cast<size_t>(w) * h, 0);
        for (size_t i = 0; i < steps.size(); ++i) {
            for (const Stroke& s : steps[i].strokes)
                paint(map, w, h, s);
            // Engine lines to /dev/null, so the table stays readable.
            int32_t status = 0;
            clock_t c0 = 0, c1 = 0;
            std::chrono::steady_clock::time_point t0, t1;
            bench::quietly([&] {
                c0 = std::clock();
                t0 = std::chrono::steady_clock::now();
                const int lambda = steps[i].lambda == 20 ? g_lambda : steps[i].lambda;
                status = session_request(session, map.data(), lambda, 15, &kinds[i]);
                t1 = std::chrono::steady_clock::now();
                c1 = std::clock();
            });
            if (status != 0) {
                std::printf("  %-40s out of memory\n", steps[i].what);
                seg_session_free(session);
                return false;
            }
            const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
            if (ms < wall[i])
                stages[i] = seg_session_times(session);
            wall[i] = std::min(wall[i], ms);
            cpu[i] = std::min(cpu[i], 1000.0 * static_cast<double>(c1 - c0) / CLOCKS_PER_SEC);
        }
        basins = seg_session_basin_count(session);
        seg_session_free(session);
    }
    for (size_t i = 0; i < steps.size(); ++i) {
        const SegRequestTimes& t = stages[i];
        const double watershed =
            t.watershed.relief_ms + t.watershed.flood_ms + t.watershed.resolve_ms;
        std::printf("  %-40s %-5s %9.1f ms wall %9.1f ms cpu   (watershed %.1f, index %.1f, graph "
                    "%.1f, cut %.1f, result %.1f)\n",
                    steps[i].what, kind_name(kinds[i]), wall[i], cpu[i], watershed, t.index_ms,
                    t.graph_ms, t.cut_ms, t.render_ms);
    }
    std::printf("  %d basins\n", basins);
    return true;
}

// Engine lines of `f` go to /dev/null; returns f's status and its wall time.
template <typename F> int32_t quietly(F f, double* ms)
{
    int32_t status = 0;
    bench::quietly([&] {
        const auto t0 = std::chrono::steady_clock::now();
        status = f();
        *ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                  .count();
    });
    return status;
}

// Seeded pixels whose result is not their class.
int64_t off_class(const SegSession* s, const std::vector<uint8_t>& map)
{
    const uint8_t* result = seg_session_result(s);
    int64_t n = 0;
    for (size_t p = 0; p < map.size(); ++p)
        n += map[p] && result[3 * p] != map[p];
    return n;
}

// Keep strokes on a photo-like image: a Background and a Foreground stroke
// in the largest basin (first and last rows of it), the option off and on.
// Requests, each timed (best of `repeat`):
//   no conflict      a stroke added away from the basin (half process)
//   conflict         the two strokes in the largest basin
//   same split       a stroke added away from it again
bool run_keep_strokes(const std::vector<uint8_t>& rgb, int w, int h, int repeat)
{
    std::printf("\nkeep strokes, photo-like: %d x %d (%.1f MP), best of %d\n", w, h,
                w * static_cast<double>(h) / 1e6, repeat);
    std::vector<uint8_t> base(static_cast<size_t>(w) * h, 0);
    for (const Stroke& s : session_steps()[0].strokes)
        paint(base, w, h, s);
    // The largest basin, from a plain first request.
    std::vector<int32_t> labels;
    {
        SegSession* s = seg_session_new();
        seg_session_set_image(s, rgb.data(), w, h);
        SegRequestKind kind;
        double ms;
        if (quietly([&] { return session_request(s, base.data(), 20, 15, &kind); }, &ms) != 0)
            return false;
        labels.assign(seg_session_labels(s), seg_session_labels(s) + base.size());
        std::printf("  first request (watershed) %.1f ms, %d basins\n", ms,
                    seg_session_basin_count(s));
        seg_session_free(s);
    }
    std::vector<int64_t> size;
    for (int32_t l : labels) {
        if (static_cast<size_t>(l) >= size.size())
            size.resize(l + 1, 0);
        ++size[l];
    }
    const int32_t big =
        static_cast<int32_t>(std::max_element(size.begin(), size.end()) - size.begin());
    int64_t first = -1, last = -1;
    for (size_t p = 0; p < labels.size(); ++p) {
        if (labels[p] == big) {
            last = static_cast<int64_t>(p);
            if (first < 0)
                first = last;
        }
    }
    std::printf("  largest basin %d: %.2f MP\n", big, size[big] / 1e6);
    // 21 x 21 squares around the basin's first and last pixels, on its pixels only.
    auto square = [&](std::vector<uint8_t>& map, int64_t centre, uint8_t value) {
        const int cx = static_cast<int>(centre % w), cy = static_cast<int>(centre / w);
        for (int y = std::max(0, cy - 10); y <= std::min(h - 1, cy + 10); ++y)
            for (int x = std::max(0, cx - 10); x <= std::min(w - 1, cx + 10); ++x)
                if (labels[static_cast<size_t>(y) * w + x] == big)
                    map[static_cast<size_t>(y) * w + x] = value;
    };
    std::vector<uint8_t> apart = base, conflict, again;
    paint(apart, w, h, {0.90, 0.10, 0.92, 0.90, SEG_SEED_BACKGROUND});
    conflict = apart;
    square(conflict, first, SEG_SEED_BACKGROUND);
    square(conflict, last, SEG_SEED_FOREGROUND);
    again = conflict;
    paint(again, w, h, {0.40, 0.60, 0.60, 0.62, SEG_SEED_FOREGROUND});
    const std::vector<uint8_t>* maps[] = {&apart, &conflict, &again};
    const char* names[] = {"no conflict: stroke added", "conflict: two classes in a basin",
                           "same split: stroke added"};

    for (const bool keep : {false, true}) {
        double best[3] = {1e300, 1e300, 1e300};
        SegRequestKind kinds[3];
        int64_t wrong[3] = {0, 0, 0};
        int32_t basins = 0;
        for (int r = 0; r < repeat; ++r) {
            SegSession* s = seg_session_new();
            seg_session_set_image(s, rgb.data(), w, h);
            session_keep_strokes(s, keep);
            SegRequestKind kind;
            double ms;
            if (quietly([&] { return session_request(s, base.data(), 20, 15, &kind); }, &ms) != 0)
                return false;
            for (int i = 0; i < 3; ++i) {
                if (quietly([&] { return session_request(s, maps[i]->data(), 20, 15, &kinds[i]); },
                            &ms) != 0) {
                    std::printf("  out of memory\n");
                    seg_session_free(s);
                    return false;
                }
                best[i] = std::min(best[i], ms);
                wrong[i] = off_class(s, *maps[i]);
            }
            basins = seg_session_basin_count(s);
            seg_session_free(s);
        }
        for (int i = 0; i < 3; ++i)
            std::printf(
                "  option %-3s %-34s %-5s %9.1f ms wall  seeded pixels off their class %lld\n",
                keep ? "on" : "off", names[i], kind_name(kinds[i]), best[i],
                static_cast<long long>(wrong[i]));
        std::printf("  option %-3s %d basins at the end\n", keep ? "on" : "off", basins);
    }
    return true;
}

// Strokes of every label: label 1 a frame strip, the others vertical strips;
// `crossing` adds a horizontal strip of each label over all of them, so
// basins hold strokes of several labels.
std::vector<uint8_t> label_map(int w, int h, int labels, const uint8_t* values, bool crossing)
{
    std::vector<uint8_t> map(static_cast<size_t>(w) * h, 0);
    paint(map, w, h, {0.02, 0.02, 0.98, 0.04, values[0]});
    paint(map, w, h, {0.02, 0.02, 0.04, 0.98, values[0]});
    for (int k = 1; k < labels; ++k) {
        const double x = 0.1 + 0.8 * k / labels;
        paint(map, w, h, {x, 0.3, x + 0.01, 0.7, values[k]});
        if (crossing)
            paint(map, w, h, {0.1, 0.3 + 0.05 * k, 0.9, 0.3 + 0.05 * k + 0.003, values[k]});
    }
    return map;
}

// Label sets against the three classes on one image, and keep-strokes with
// six labels; see the header.
bool run_labels(const std::vector<uint8_t>& rgb, int w, int h, int repeat)
{
    std::printf("\nlabel sets, photo-like: %d x %d (%.1f MP), best of %d\n", w, h,
                w * static_cast<double>(h) / 1e6, repeat);
    const uint8_t classes[3] = {SEG_SEED_BACKGROUND, SEG_SEED_FOREGROUND, SEG_SEED_OTHER};
    const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
    const char* steps[3] = {"first request (watershed, graph, cut)",
                            "full process over kept basins", "half process (strokes grown)"};
    double best[2][3] = {{1e300, 1e300, 1e300}, {1e300, 1e300, 1e300}};
    SegRequestTimes stages[2][3] = {};
    SegRequestKind kinds[2][3] = {};
    int32_t counts[2] = {0, 0};
    for (int set = 0; set < 2; ++set) {
        const int labels = set == 0 ? 3 : 6;
        const std::vector<uint8_t> map = label_map(w, h, labels, set == 0 ? classes : six, false);
        std::vector<uint8_t> grown = map;
        paint(grown, w, h, {0.5, 0.8, 0.6, 0.82, set == 0 ? classes[1] : six[3]});
        for (int r = 0; r < repeat; ++r) {
            SegSession* s = seg_session_new();
            seg_session_set_image(s, rgb.data(), w, h);
            session_set_colour_model(s, g_colour_model, g_refine);
            SegSettings settings = seg_session_settings(s);
            settings.label_count = set == 0 ? 0 : 6;
            seg_session_set_settings(s, &settings);
            const std::vector<uint8_t>* maps[3] = {&map, &map, &grown};
            const int lambdas[3] = {10, 20, 20};
            for (int i = 0; i < 3; ++i) {
                double ms;
                if (quietly([&] {
                        return session_request(s, maps[i]->data(), lambdas[i], 15, &kinds[set][i]);
                    },
                            &ms) != 0) {
                    std::printf("  out of memory\n");
                    seg_session_free(s);
                    return false;
                }
                if (ms < best[set][i]) {
                    best[set][i] = ms;
                    stages[set][i] = seg_session_times(s);
                }
            }
            counts[set] = seg_session_class_count(s);
            seg_session_free(s);
        }
    }
    for (int i = 0; i < 3; ++i)
        std::printf("  %-40s 3 classes %-5s %9.1f ms   6 labels %-5s %9.1f ms   ratio %.2f\n",
                    steps[i], kind_name(kinds[0][i]), best[0][i], kind_name(kinds[1][i]),
                    best[1][i], best[1][i] / best[0][i]);
    for (int i = 0; i < 3; ++i)
        for (int set = 0; set < 2; ++set) {
            const SegRequestTimes& t = stages[set][i];
            std::printf("    %-38s %-9s graph %7.1f  cut %7.1f  render %6.1f ms\n",
                        set == 0 ? steps[i] : "", set == 0 ? "3 classes" : "6 labels",
                        t.graph_ms, t.cut_ms, t.render_ms);
        }
    std::printf("  classes present: %d and %d\n", counts[0], counts[1]);

    // Six labels crossing: basins hold strokes of several labels.
    const std::vector<uint8_t> crossing = label_map(w, h, 6, six, true);
    for (const bool keep : {false, true}) {
        SegSession* s = seg_session_new();
        seg_session_set_image(s, rgb.data(), w, h);
        session_set_colour_model(s, g_colour_model, g_refine);
        SegSettings settings = seg_session_settings(s);
        settings.label_count = 6;
        settings.keep_strokes = keep;
        seg_session_set_settings(s, &settings);
        SegRequestKind kind;
        double ms;
        if (quietly([&] { return session_request(s, crossing.data(), 20, 15, &kind); }, &ms) !=
            0) {
            seg_session_free(s);
            return false;
        }
        std::printf("  6 labels crossing, keep strokes %-3s %-5s %9.1f ms  seeded pixels off "
                    "their label %lld\n",
                    keep ? "on" : "off", kind_name(kind), ms,
                    static_cast<long long>(off_class(s, crossing)));
        seg_session_free(s);
    }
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
    std::printf("bench_segment: the shipped engine through its session (engine/session.h), "
                "%ld cores\n",
                sysconf(_SC_NPROCESSORS_ONLN));

    int repeat = 3;
    double mp = 0;
    const char* path = nullptr;
    bool keep_only = false;
    bool labels_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep-strokes")
            keep_only = true;
        else if (arg == "--labels")
            labels_only = true;
        else if (arg == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--mp" && i + 1 < argc)
            mp = std::atof(argv[++i]);
        else if (arg == "--colour-model" && i + 1 < argc)
            g_colour_model = std::string(argv[++i]) == "likelihood" ? SEG_COLOUR_LIKELIHOOD
                                                                    : SEG_COLOUR_SPECIFIED;
        else if (arg == "--refine" && i + 1 < argc)
            g_refine = std::atoi(argv[++i]);
        else if (arg == "--preset" && i + 1 < argc) {
            const SegPreset* preset = seg_find_preset(argv[++i]);
            if (!preset) {
                std::fprintf(stderr, "bench_segment: no preset named %s\n", argv[i]);
                return 2;
            }
            g_colour_model = preset->colour_model;
            g_refine = preset->refine;
            g_keep_strokes = preset->keep_strokes;
            g_lambda = preset->lambda_setting;
        } else
            path = argv[i];
    }

    bool ok = true;
    if (keep_only) {
        ok = run_keep_strokes(bench::photo_like(4000, 3000), 4000, 3000, repeat);
    } else if (labels_only) {
        ok = run_labels(bench::photo_like(4000, 3000), 4000, 3000, repeat);
    } else if (mp > 0) {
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
        ok = run_session("dot grid", bench::dot_grid(4000, 3000), 4000, 3000, first_only, repeat) &&
             ok;
        ok = run_keep_strokes(bench::photo_like(4000, 3000), 4000, 3000, repeat) && ok;
        ok = run_labels(bench::photo_like(4000, 3000), 4000, 3000, repeat) && ok;
    }

    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\npeak resident memory %.0f MB\n", usage.ru_maxrss / 1024.0);
    return ok ? 0 : 1;
}
