// bench_quality: error rate of the segmentation against known masks, for the
// colour models and their settings, on generated scenes. It is a synthetic
// sanity check (every model and setting runs and gives sane results), not a
// guide for choosing settings: real photos rank the settings differently, and
// bench_photos, over photos with ground truth, is that guide.
//
// Generated scenes: textured images whose classes differ in their colour
// distribution but not in their edges (the texture inside a class has edges as
// strong as the class boundary, and the classes share part of their colour
// range), each with a known mask, seeded by synthetic scribbles drawn well
// inside each class. Every setting runs the same seeds in a fresh session;
// the error rate counts the unseeded pixels of the mask whose result is not
// their class, and the time is that of the whole request (watershed included).
//
//   bench_quality [--case IMAGE TRUTH SEEDS]... [--no-generated] [--per-case]
//
// TRUTH is an image whose grey value is the seed value of each pixel's class
// (100 Background, 255 Foreground, 1 Other; any other value is left out of the
// count); SEEDS is a seed layer in the crayon colours or a grey seed map.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "bench/bench_images.h"
#include "bench/bench_support.h"
#include "engine/seed_classes.h"
#include "engine/session.h"
#include "bench/session_calls.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Case {
    std::string name;
    int w = 0, h = 0;
    Bytes rgb;    // 3 bytes per pixel
    Bytes truth;  // class seed value per pixel; other values are not counted
    Bytes seeds;  // seed map
};

struct Setting {
    const char* name;
    SegColourModel model;
    int lambda;
    int refine;
};

// ---------------------------------------------------------------------------
// Generated scenes

// Smooth noise in [0, 1): random values on a grid `scale` pixels apart,
// interpolated bilinearly.
std::vector<float> value_noise(int w, int h, int scale, bench::Lcg& rng)
{
    const int gw = w / scale + 2, gh = h / scale + 2;
    std::vector<float> grid(static_cast<size_t>(gw) * gh);
    for (float& v : grid)
        v = static_cast<float>(rng.below(10000)) / 10000.0f;
    std::vector<float> out(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int gx = x / scale, gy = y / scale;
            const float fx = static_cast<float>(x % scale) / scale;
            const float fy = static_cast<float>(y % scale) / scale;
            const float a = grid[gy * gw + gx], b = grid[gy * gw + gx + 1];
            const float c = grid[(gy + 1) * gw + gx], d = grid[(gy + 1) * gw + gx + 1];
            const float top = a + (b - a) * fx, bottom = c + (d - c) * fx;
            out[static_cast<size_t>(y) * w + x] = top + (bottom - top) * fy;
        }
    return out;
}

// Chessboard distance of every pixel to the nearest pixel of another class
// (two passes of a chamfer transform), capped at 255.
std::vector<int> distance_to_boundary(const Bytes& truth, int w, int h)
{
    std::vector<int> d(static_cast<size_t>(w) * h, 255);
    auto at = [&](int x, int y) { return truth[static_cast<size_t>(y) * w + x]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h && at(nx, ny) != at(x, y))
                        d[static_cast<size_t>(y) * w + x] = 0;
                }
    for (int pass = 0; pass < 2; ++pass) {
        const int step = pass == 0 ? 1 : -1;
        const int y0 = pass == 0 ? 0 : h - 1, x0 = pass == 0 ? 0 : w - 1;
        for (int y = y0; y >= 0 && y < h; y += step)
            for (int x = x0; x >= 0 && x < w; x += step) {
                int& v = d[static_cast<size_t>(y) * w + x];
                for (int dy = -1; dy <= 0; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (dy == 0 && dx >= 0)
                            continue;
                        const int nx = x + dx * step, ny = y + dy * step;
                        if (nx >= 0 && ny >= 0 && nx < w && ny < h)
                            v = std::min(v, d[static_cast<size_t>(ny) * w + nx] + 1);
                    }
            }
    }
    return d;
}

// Scribbles: random walks of `length` steps, 3 pixels wide, through pixels of
// class `value` at least `margin` pixels from another class.
void scribble(Case& c, uint8_t value, int count, int length, int margin, bench::Lcg& rng)
{
    const std::vector<int> dist = distance_to_boundary(c.truth, c.w, c.h);
    auto inside = [&](int x, int y) {
        if (x < 1 || y < 1 || x >= c.w - 1 || y >= c.h - 1)
            return false;
        const size_t p = static_cast<size_t>(y) * c.w + x;
        return c.truth[p] == value && dist[p] >= margin;
    };
    for (int s = 0; s < count; ++s) {
        int x = 0, y = 0, tries = 0;
        do {
            x = rng.below(c.w);
            y = rng.below(c.h);
        } while (!inside(x, y) && ++tries < 100000);
        if (!inside(x, y))
            continue;
        double angle = rng.below(628) / 100.0;
        for (int i = 0; i < length; ++i) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    c.seeds[static_cast<size_t>(y + dy) * c.w + x + dx] = value;
            angle += (rng.below(61) - 30) / 100.0;
            const int nx = x + static_cast<int>(std::lround(2 * std::cos(angle)));
            const int ny = y + static_cast<int>(std::lround(2 * std::sin(angle)));
            if (!inside(nx, ny)) {
                angle += 3.14159;
                continue;
            }
            x = nx;
            y = ny;
        }
    }
}

struct Palette {
    uint8_t a[3], b[3];  // the texture mixes these two colours
};

// One scene: a blob of Foreground (and with `three`, a blob of Other) on a
// Background, every class a texture over its own palette; palettes share
// colours, and the texture's edges are as strong as the class boundary.
Case make_scene(int index, bool three, int scribbles, bench::Lcg& rng)
{
    Case c;
    c.w = 320;
    c.h = 240;
    const size_t n = static_cast<size_t>(c.w) * c.h;
    c.rgb.assign(3 * n, 0);
    c.truth.assign(n, SEG_SEED_BACKGROUND);
    c.seeds.assign(n, 0);

    // Blob shapes: a disc with a wobbling radius.
    auto blob = [&](uint8_t value, double cx, double cy, double r) {
        const double p1 = rng.below(628) / 100.0, p2 = rng.below(628) / 100.0;
        const double a1 = 0.1 + rng.below(15) / 100.0, a2 = 0.05 + rng.below(10) / 100.0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const double dx = x - cx, dy = y - cy;
                const double t = std::atan2(dy, dx);
                const double radius =
                    r * (1 + a1 * std::sin(3 * t + p1) + a2 * std::sin(5 * t + p2));
                if (dx * dx + dy * dy <= radius * radius)
                    c.truth[static_cast<size_t>(y) * c.w + x] = value;
            }
    };
    if (three) {
        blob(SEG_SEED_FOREGROUND, 110 + rng.below(20), 120 + rng.below(20), 55 + rng.below(15));
        blob(SEG_SEED_OTHER, 230 + rng.below(20), 110 + rng.below(30), 45 + rng.below(15));
    } else {
        blob(SEG_SEED_FOREGROUND, 150 + rng.below(20), 110 + rng.below(20), 65 + rng.below(25));
    }

    // Palettes: each class mixes two colours; the Foreground shares one of
    // its colours' neighbourhood with the Background.
    auto colour = [&](uint8_t* out) {
        for (int k = 0; k < 3; ++k)
            out[k] = static_cast<uint8_t>(30 + rng.below(196));
    };
    Palette bg, fg, other;
    colour(bg.a);
    colour(bg.b);
    colour(fg.b);
    colour(other.a);
    colour(other.b);
    for (int k = 0; k < 3; ++k)  // near bg.b: the overlapping colour range
        fg.a[k] = static_cast<uint8_t>(std::clamp(bg.b[k] + rng.below(61) - 30, 0, 255));

    const int scale = 5 + (index % 3) * 4;
    const std::vector<float> t = value_noise(c.w, c.h, scale, rng);
    const std::vector<float> u = value_noise(c.w, c.h, scale * 2 + 3, rng);
    const int grain = 8 + rng.below(10);
    for (size_t p = 0; p < n; ++p) {
        const Palette& pal = c.truth[p] == SEG_SEED_FOREGROUND ? fg
                             : c.truth[p] == SEG_SEED_OTHER    ? other
                                                               : bg;
        // Mostly one colour or the other, with soft transitions: texture edges.
        float mix = 0.65f * t[p] + 0.35f * u[p];
        mix = std::clamp((mix - 0.5f) * 3.0f + 0.5f, 0.0f, 1.0f);
        for (int k = 0; k < 3; ++k) {
            const float v =
                pal.a[k] + (pal.b[k] - pal.a[k]) * mix + rng.below(2 * grain + 1) - grain;
            c.rgb[3 * p + k] = static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
        }
    }

    const int length = scribbles == 1 ? 60 : 25;
    scribble(c, SEG_SEED_BACKGROUND, scribbles, length, 8, rng);
    scribble(c, SEG_SEED_FOREGROUND, scribbles, length, 8, rng);
    if (three)
        scribble(c, SEG_SEED_OTHER, scribbles, length, 8, rng);
    char name[64];
    std::snprintf(name, sizeof name, "scene %d, %s, %d scribble%s", index,
                  three ? "3 classes" : "2 classes", scribbles, scribbles == 1 ? "" : "s");
    c.name = name;
    return c;
}

// ---------------------------------------------------------------------------
// Cases from files

bool load_rgb(const char* path, wxImage* image)
{
    wxLogNull quiet;
    if (!image->LoadFile(path)) {
        std::fprintf(stderr, "bench_quality: %s: not an image file that can be read\n", path);
        return false;
    }
    return true;
}

bool load_case(const char* image_path, const char* truth_path, const char* seeds_path, Case* c)
{
    wxImage image, truth, seeds;
    if (!load_rgb(image_path, &image) || !load_rgb(truth_path, &truth) ||
        !load_rgb(seeds_path, &seeds))
        return false;
    c->w = image.GetWidth();
    c->h = image.GetHeight();
    if (truth.GetWidth() != c->w || truth.GetHeight() != c->h || seeds.GetWidth() != c->w ||
        seeds.GetHeight() != c->h) {
        std::fprintf(stderr, "bench_quality: %s: the three files differ in size\n", image_path);
        return false;
    }
    const size_t n = static_cast<size_t>(c->w) * c->h;
    c->name = image_path;
    c->rgb.assign(image.GetData(), image.GetData() + 3 * n);
    c->truth.resize(n);
    for (size_t p = 0; p < n; ++p)
        c->truth[p] = truth.GetData()[3 * p];
    c->seeds.resize(n);
    bool grey = true;
    const uint8_t* s = seeds.GetData();
    for (size_t p = 0; grey && p < n; ++p)
        grey = s[3 * p] == s[3 * p + 1] && s[3 * p] == s[3 * p + 2];
    if (grey) {
        for (size_t p = 0; p < n; ++p)
            c->seeds[p] = s[3 * p];
    } else {
        seg_seed_map_from_layer(s, n, c->seeds.data());
    }
    return true;
}

// ---------------------------------------------------------------------------
// Runs

struct Outcome {
    double error;  // share of the counted unseeded pixels given the wrong class
    double ms;     // wall time of the request
};

bool run_case(const Case& c, const Setting& s, Outcome* out)
{
    SegSession* session = seg_session_new();
    session_set_colour_model(session, s.model, s.refine);
    seg_session_set_image(session, c.rgb.data(), c.w, c.h);
    SegRequestKind kind;
    int32_t status = 0;
    std::chrono::steady_clock::time_point t0, t1;
    bench::quietly([&] {
        t0 = std::chrono::steady_clock::now();
        status = session_request(session, c.seeds.data(), s.lambda, 15, &kind);
        t1 = std::chrono::steady_clock::now();
    });
    if (status != 0 || kind != SEG_REQUEST_FULL) {
        seg_session_free(session);
        return false;
    }
    int64_t counted = 0, wrong = 0;
    const size_t n = static_cast<size_t>(c.w) * c.h;
    for (size_t p = 0; p < n; ++p) {
        const uint8_t t = c.truth[p];
        if (c.seeds[p] != 0 ||
            (t != SEG_SEED_BACKGROUND && t != SEG_SEED_FOREGROUND && t != SEG_SEED_OTHER))
            continue;
        ++counted;
        wrong += seg_session_result(session)[3 * p] != t;
    }
    out->error = counted ? static_cast<double>(wrong) / counted : 0.0;
    out->ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    seg_session_free(session);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        std::fprintf(stderr, "bench_quality: cannot initialise the image library\n");
        return 1;
    }
    wxInitAllImageHandlers();

    std::vector<Case> cases;
    bool generated = true;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--case" && i + 3 < argc) {
            Case c;
            if (!load_case(argv[i + 1], argv[i + 2], argv[i + 3], &c))
                return 1;
            cases.push_back(c);
            i += 3;
        } else if (arg == "--per-case") {
            verbose = true;
        } else if (arg == "--no-generated") {
            generated = false;
        } else {
            std::fprintf(stderr, "usage: bench_quality [--case IMAGE TRUTH SEEDS]... "
                                 "[--no-generated] [--per-case]\n");
            return 2;
        }
    }
    if (generated) {
        bench::Lcg rng{2024};
        for (int index = 0; index < 8; ++index) {
            const bool three = index >= 6;
            for (int scribbles : {1, 3})
                cases.push_back(make_scene(index, three, scribbles, rng));
        }
    }

    const Setting settings[] = {
        {"lambda 0", SEG_COLOUR_SPECIFIED, 0, 0},
        {"specified, lambda 5", SEG_COLOUR_SPECIFIED, 5, 0},
        {"specified, lambda 10", SEG_COLOUR_SPECIFIED, 10, 0},
        {"specified, lambda 20", SEG_COLOUR_SPECIFIED, 20, 0},
        {"likelihood, lambda 5", SEG_COLOUR_LIKELIHOOD, 5, 0},
        {"likelihood, lambda 10", SEG_COLOUR_LIKELIHOOD, 10, 0},
        {"likelihood, lambda 14", SEG_COLOUR_LIKELIHOOD, 14, 0},
        {"likelihood, lambda 20", SEG_COLOUR_LIKELIHOOD, 20, 0},
        {"likelihood, lambda 10, refine 2", SEG_COLOUR_LIKELIHOOD, 10, 2},
        {"likelihood, lambda 14, refine 2", SEG_COLOUR_LIKELIHOOD, 14, 2},
        {"likelihood, lambda 20, refine 2", SEG_COLOUR_LIKELIHOOD, 20, 2},
        {"likelihood, lambda 20, refine 5", SEG_COLOUR_LIKELIHOOD, 20, 5},
    };

    const size_t setting_count = sizeof settings / sizeof settings[0];
    std::vector<std::vector<double>> table(setting_count);
    std::printf("bench_quality: the shipped engine through its session, %zu cases, sigma 15; "
                "error over unseeded pixels\n",
                cases.size());
    std::printf("A synthetic sanity check, not a guide for settings: real photos rank them "
                "differently (bench_photos measures those).\n");
    std::printf("%-34s %8s %8s %8s %10s\n", "setting", "mean", "median", "worst", "median ms");
    for (size_t si = 0; si < setting_count; ++si) {
        const Setting& s = settings[si];
        std::vector<double>& errors = table[si];
        std::vector<double> times;
        for (const Case& c : cases) {
            Outcome o;
            if (!run_case(c, s, &o)) {
                std::fprintf(stderr, "bench_quality: %s: %s did not run\n", c.name.c_str(), s.name);
                return 1;
            }
            errors.push_back(o.error);
            times.push_back(o.ms);
        }
        double sum = 0;
        for (double e : errors)
            sum += e;
        std::printf("%-34s %7.2f%% %7.2f%% %7.2f%% %10.1f\n", s.name, 100 * sum / errors.size(),
                    100 * bench::median(errors),
                    100 * *std::max_element(errors.begin(), errors.end()), bench::median(times));
    }
    if (verbose) {
        std::printf("\nper case (columns: settings in the order above)\n");
        for (size_t ci = 0; ci < cases.size(); ++ci) {
            std::printf("%-34s", cases[ci].name.c_str());
            for (size_t si = 0; si < setting_count; ++si)
                std::printf(" %5.1f", 100 * table[si][ci]);
            std::printf("\n");
        }
    }
    return 0;
}
