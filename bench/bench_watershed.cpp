// Times the shipped watershed (engine/watershed/watershed.h: seg_make_basins, with a
// basin colour image as the reference seg_watershed makes) on a generated
// photo-like image or on a binary PPM/PGM.
//
//   bench_watershed [WIDTHxHEIGHT | image.ppm | image.pgm] [runs]
//
// Default: a 4000x3000 generated colour image, 3 runs. Prints the best time,
// the time per pixel, the basin count and a hash of the label map (the hash
// must not change between builds: the engine's arithmetic is reproducible).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/seg_alloc.h"
#include "engine/seg_context.h"
#include "engine/watershed/watershed.h"

namespace {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    std::vector<uint8_t> pixels;
};

// Smooth colour ramps, a few flat shapes with soft shading, and fixed-seed
// noise: large gentle areas, sharp edges and texture, as in a photograph.
Image generate(int32_t width, int32_t height)
{
    Image img{width, height, 3, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    struct Disc {
        double cx, cy, r;
        uint8_t rgb[3];
    };
    const Disc discs[] = {
        {0.30, 0.40, 0.18, {200, 60, 40}},   {0.70, 0.35, 0.12, {40, 120, 200}},
        {0.55, 0.75, 0.20, {230, 210, 90}},  {0.15, 0.80, 0.10, {30, 30, 30}},
        {0.85, 0.80, 0.08, {250, 250, 250}},
    };
    uint32_t seed = 12345;
    const double scale = std::min(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            double rgb[3] = {60 + 120 * u, 80 + 100 * v, 160 - 90 * u * v};
            for (const Disc& d : discs) {
                const double dx = (x - d.cx * width) / scale, dy = (y - d.cy * height) / scale;
                const double dist = std::sqrt(dx * dx + dy * dy);
                if (dist < d.r) {
                    const double shade = 0.75 + 0.25 * (1.0 - dist / d.r);
                    for (int c = 0; c < 3; ++c)
                        rgb[c] = d.rgb[c] * shade;
                }
            }
            // Stripes in one corner: fine texture with many small basins.
            if (u > 0.8 && v < 0.2 && (x / 6 + y / 9) % 2 == 0)
                rgb[0] = rgb[1] = rgb[2] = 20;
            uint8_t* p = &img.pixels[(static_cast<size_t>(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = static_cast<int>((seed >> 24) % 13) - 6;
                p[c] = static_cast<uint8_t>(std::clamp(static_cast<int>(rgb[c]) + noise, 0, 255));
            }
        }
    }
    return img;
}

// Reads a number from a PNM header, skipping white space and comments.
bool pnm_number(FILE* f, int32_t* out)
{
    int ch = std::fgetc(f);
    while (ch == '#' || ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
        if (ch == '#')
            while (ch != '\n' && ch != EOF)
                ch = std::fgetc(f);
        ch = std::fgetc(f);
    }
    if (ch < '0' || ch > '9')
        return false;
    int64_t v = 0;
    while (ch >= '0' && ch <= '9') {
        v = v * 10 + (ch - '0');
        if (v > INT32_MAX)
            return false;
        ch = std::fgetc(f);
    }
    *out = static_cast<int32_t>(v);
    return true;  // the one white-space byte after the number is consumed
}

bool load_pnm(const char* path, Image* img)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "bench_watershed: cannot open %s\n", path);
        return false;
    }
    char magic[2] = {0, 0};
    int32_t maxval = 0;
    bool ok = std::fread(magic, 1, 2, f) == 2 && magic[0] == 'P' &&
              (magic[1] == '5' || magic[1] == '6') && pnm_number(f, &img->width) &&
              pnm_number(f, &img->height) && pnm_number(f, &maxval) && maxval == 255 &&
              img->width > 0 && img->height > 0 &&
              static_cast<int64_t>(img->width) * img->height <= INT32_MAX;
    if (ok) {
        img->channels = magic[1] == '6' ? 3 : 1;
        img->pixels.resize(static_cast<size_t>(img->width) * img->height * img->channels);
        ok = std::fread(img->pixels.data(), 1, img->pixels.size(), f) == img->pixels.size();
    }
    std::fclose(f);
    if (!ok)
        std::fprintf(stderr, "bench_watershed: %s is not a binary 8-bit PPM/PGM\n", path);
    return ok;
}

uint64_t fnv1a(const int32_t* values, size_t count)
{
    uint64_t h = 1469598103934665603ull;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(values);
    for (size_t i = 0; i < count * sizeof(int32_t); ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

int main(int argc, char** argv)
{
    Image img;
    std::string source = "generated";
    int32_t w = 4000, h = 3000;
    if (argc > 1) {
        if (std::sscanf(argv[1], "%dx%d", &w, &h) == 2) {
            if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > INT32_MAX) {
                std::fprintf(stderr, "bench_watershed: bad size %s\n", argv[1]);
                return 1;
            }
        } else {
            if (!load_pnm(argv[1], &img))
                return 1;
            source = argv[1];
        }
    }
    if (img.pixels.empty())
        img = generate(w, h);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    const int32_t n = img.width * img.height;
    double best = 1e300;
    int32_t basins = 0;
    uint64_t hash = 0;
    for (int r = 0; r < runs; ++r) {
        SegContext ctx{};
        ctx.image = img.pixels.data();
        ctx.channels = img.channels;
        ctx.width = img.width;
        ctx.height = img.height;
        ctx.pixel_count = n;
        ctx.labels = static_cast<int32_t*>(seg_malloc(static_cast<size_t>(n), sizeof(int32_t)));
        if (!ctx.labels) {
            std::fprintf(stderr, "bench_watershed: out of memory\n");
            return 1;
        }
        const auto t0 = std::chrono::steady_clock::now();
        basins = seg_make_basins(&ctx, nullptr);
        const auto t1 = std::chrono::steady_clock::now();
        if (basins < 0) {
            std::fprintf(stderr, "bench_watershed: seg_make_basins failed\n");
            seg_release(&ctx);
            return 1;
        }
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
        hash = fnv1a(ctx.labels, static_cast<size_t>(n));
        seg_release(&ctx);
    }
    std::printf("shipped watershed (seg_make_basins), %s %dx%d (%.2f MP, %d channels): "
                "best of %d %.3f s, %.1f ns/pixel, %d basins, labels %016llx\n",
                source.c_str(), img.width, img.height, n / 1e6, img.channels, runs, best,
                best * 1e9 / n, basins, static_cast<unsigned long long>(hash));
    return 0;
}
