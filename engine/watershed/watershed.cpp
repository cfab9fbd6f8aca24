// Resolution with basin colours, and the watershed's driver; see
// watershed.h for what each keeps exact.
#include "engine/watershed/watershed.h"

#include <chrono>
#include <cstring>

#include "engine/neighbours.h"
#include "engine/parallel.h"
#include "engine/seg_alloc.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline int32_t load(const int32_t* p)
{
    return __atomic_load_n(p, __ATOMIC_RELAXED);
}

inline void store(int32_t* p, int32_t v)
{
    __atomic_store_n(p, v, __ATOMIC_RELAXED);
}

// Pixels resolved together: their first steps, then their longer paths, then
// their colour sums, while they are in the cache.
constexpr int64_t kResolveChunk = int64_t{1} << 14;

struct ColourSum {
    uint64_t r, g, b;
    uint64_t count;
};

}  // namespace

int32_t seg_resolve_and_colour(const uint8_t* image, int32_t channels, int32_t* labels,
                               uint8_t* out, uint8_t* basin_colours, int32_t width, int32_t height,
                               int32_t basins)
{
    const int64_t count = static_cast<int64_t>(width) * height;
    const int32_t parts = seg_parallel_parts(count);
    const size_t n = static_cast<size_t>(basins);
    // One part touches every basin's sums: zeroed here rather than by calloc,
    // as from seg_malloc a large block gets huge pages. Several parts each
    // touch mostly their own basins' sums, and calloc's untouched pages cost
    // nothing.
    const size_t sum_count = n * static_cast<size_t>(parts);
    ColourSum* sums =
        static_cast<ColourSum*>(parts == 1 ? seg_malloc(sum_count, sizeof(ColourSum))
                                           : seg_calloc(sum_count, sizeof(ColourSum)));
    if (sums && parts == 1)
        std::memset(sums, 0, sum_count * sizeof(ColourSum));
    // Each basin's mean colour (3 bytes: a mean of bytes is a byte): in
    // basin_colours when the caller wants them, else in a block of its own.
    const bool colour = channels >= 3;
    uint8_t* means =
        basin_colours && colour ? basin_colours : static_cast<uint8_t*>(seg_malloc(n, 3));
    int32_t* pendings = static_cast<int32_t*>(seg_malloc(kResolveChunk * parts, sizeof(int32_t)));
    if (!sums || !means || !pendings) {
        seg_free(sums);
        if (means != basin_colours)
            seg_free(means);
        seg_free(pendings);
        return -1;
    }
    int32_t offset[8];
    for (int k = 0; k < 8; ++k) {
        int32_t dx = 0, dy = 0;
        seg_step(0, 0, -k, &dx, &dy);
        offset[k] = dy * width + dx;
    }
    const size_t stride = static_cast<size_t>(channels);
    seg_parallel(parts, [&](int32_t part) {
        int64_t begin, end;
        seg_part_range(count, parts, part, &begin, &end);
        ColourSum* sum = sums + n * static_cast<size_t>(part);
        int32_t* pending = pendings + kResolveChunk * part;
        int32_t* const lab = labels;
        int32_t off[8];
        for (int k = 0; k < 8; ++k)
            off[k] = offset[k];
        for (int64_t from = begin; from < end; from += kResolveChunk) {
            const int64_t to = end - from < kResolveChunk ? end : from + kResolveChunk;
            // The first step of every path at once: a pixel whose next pixel
            // is labelled takes that label, the others are listed (a labelled
            // pixel reads itself). The choices are masks: as branches they
            // would go either way at random on textured images. A label that
            // another band's walk stored here meanwhile may be overwritten by
            // the arrow read before it; the pixel is then listed and walked
            // again, to the same label.
            int64_t listed = 0;
            for (int64_t i = from; i < to; ++i) {
                const int32_t value = load(lab + i);
                const int64_t arrow = i + off[(-value) & 7];
                const int64_t pointer = seg_minimum_pointer(value);
                const int64_t is_arrow = -static_cast<int64_t>(value > -8);
                const int64_t is_label = -static_cast<int64_t>(value > 0);
                const int64_t walked = (arrow & is_arrow) | (pointer & ~is_arrow);
                const int64_t next = (i & is_label) | (walked & ~is_label);
                const int32_t there = load(lab + next);
                const int32_t take = -static_cast<int32_t>((value <= 0) & (there > 0));
                const int32_t label = (there & take) | (value & ~take);
                store(lab + i, label);
                pending[listed] = static_cast<int32_t>(i);
                listed += label <= 0;
            }
            // The longer paths, walked twice: to the label, then giving it to
            // every pixel of the path. The pixel a label-map value leads to
            // is an arrow's neighbour, or the first pixel of a minimum (a
            // pointer is its own inverse: -16 - (-16 - first) = first).
            auto next_of = [&off](int64_t p, int32_t value) -> int64_t {
                return value > -8 ? p + off[-value]
                                  : static_cast<int64_t>(seg_minimum_pointer(value));
            };
            for (int64_t k = 0; k < listed; ++k) {
                const int64_t i = pending[k];
                int32_t label;
                int64_t v = i;
                while ((label = load(lab + v)) <= 0)
                    v = next_of(v, label);
                int64_t u = i;
                int32_t code;
                while ((code = load(lab + u)) <= 0) {
                    store(lab + u, label);
                    u = next_of(u, code);
                }
            }
            for (int64_t i = from; i < to; ++i) {
                ColourSum& s = sum[load(lab + i) - 1];
                const uint8_t* p = image + static_cast<size_t>(i) * stride;
                s.r += p[0];
                if (colour) {
                    s.g += p[1];
                    s.b += p[2];
                }
                ++s.count;
            }
        }
    });
    for (size_t b = 0; b < n; ++b) {
        ColourSum total = sums[b];
        for (int32_t part = 1; part < parts; ++part) {
            const ColourSum& s = sums[n * static_cast<size_t>(part) + b];
            total.r += s.r;
            total.g += s.g;
            total.b += s.b;
            total.count += s.count;
        }
        means[3 * b] = total.count ? static_cast<uint8_t>(total.r / total.count) : 0;
        means[3 * b + 1] = total.count ? static_cast<uint8_t>(total.g / total.count) : 0;
        means[3 * b + 2] = total.count ? static_cast<uint8_t>(total.b / total.count) : 0;
    }
    seg_free(sums);
    seg_free(pendings);
    if (out) {
        seg_parallel(parts, [&](int32_t part) {
            int64_t begin, end;
            seg_part_range(count, parts, part, &begin, &end);
            for (int64_t i = begin; i < end; ++i) {
                const uint8_t* m = means + 3 * static_cast<size_t>(labels[i] - 1);
                uint8_t* o = out + static_cast<size_t>(i) * stride;
                o[0] = m[0];
                if (colour) {
                    o[1] = m[1];
                    o[2] = m[2];
                    if (channels > 3)
                        o[3] = image[static_cast<size_t>(i) * stride + 3];  // alpha stays per pixel
                }
            }
        });
    }
    if (means != basin_colours)
        seg_free(means);
    return 0;
}

int32_t seg_make_basins(SegContext* ctx, SegWatershedTimes* times, uint8_t** basin_colours,
                        const std::atomic<bool>* cancel)
{
    auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    if (ctx->channels == 2 || ctx->channels <= 0)
        return -1;  // grey (1 byte per pixel) or colour (3 or more) input only
    if (ctx->channels < 3)
        basin_colours = nullptr;  // grey input has no basin colours: a basin colour image instead
    SegWatershedTimes local{};
    SegWatershedTimes* t = times ? times : &local;
    *t = SegWatershedTimes{};
    const size_t pixels = static_cast<size_t>(ctx->pixel_count);

    // The basin colours are allocated after the flooding, whose buffers are
    // gone by then: the peak is the larger of the two, not their sum.
    seg_free(ctx->basin_image);
    ctx->basin_image = nullptr;
    uint8_t* relief = static_cast<uint8_t*>(seg_malloc(pixels, 1));
    uint8_t* colours = nullptr;
    int32_t basins = -1;
    do {
        if (!relief)
            break;
        Clock::time_point start = Clock::now();
        if (seg_relief(ctx->image, ctx->channels, ctx->width, ctx->height, relief) != 0 ||
            cancelled())
            break;
        t->relief_ms = ms_since(start);
        start = Clock::now();
        const int32_t found = seg_flooding(relief, ctx->labels, ctx->width, ctx->height);
        t->flood_ms = ms_since(start);
        if (found < 0 || cancelled())
            break;
        seg_free(relief);
        relief = nullptr;
        if (basin_colours) {
            colours = static_cast<uint8_t*>(seg_malloc(found > 0 ? found : 1, 3));
            if (!colours)
                break;
        } else {
            ctx->basin_image =
                static_cast<uint8_t*>(seg_malloc(static_cast<size_t>(ctx->channels) * pixels, 1));
            if (!ctx->basin_image)
                break;
        }
        start = Clock::now();
        if (seg_resolve_and_colour(ctx->image, ctx->channels, ctx->labels, ctx->basin_image,
                                   colours, ctx->width, ctx->height, found) != 0 ||
            cancelled())
            break;
        t->resolve_ms = ms_since(start);
        basins = found;
    } while (false);
    seg_free(relief);
    if (basins < 0) {
        seg_free(ctx->basin_image);
        ctx->basin_image = nullptr;
        seg_free(colours);
        return -1;
    }
    if (basin_colours)
        *basin_colours = colours;
    ctx->basin_count = basins;
    return basins;
}
