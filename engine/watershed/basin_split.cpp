// Basin split: seeded flood of the conflicting basins over the watershed's
// relief, then one basin per connected part of one class.
#include "engine/watershed/basin_split.h"

#include <cstring>

#include "engine/neighbours.h"
#include "engine/graph/region_graph.h"
#include "engine/watershed/preprocess.h"
#include "engine/seed_classes.h"
#include "engine/seg_alloc.h"

namespace {

// The watershed basin a label belongs to.
inline int32_t plain_of(const BasinSplit* split, int32_t label)
{
    return label <= split->plain_count ? label : split->parents[label - split->plain_count - 1];
}

// Calls f(n) for each neighbour n of pixel p inside the image, in scan order.
template <typename F> inline void for_each_neighbour(int32_t p, int32_t w, int32_t h, F f)
{
    const int32_t x = p % w, y = p / w;
    if (x > 0 && y > 0 && x < w - 1 && y < h - 1) {
        for (int k = 0; k < 8; ++k)
            f(p + kScanDy[k] * w + kScanDx[k]);
        return;
    }
    for (int k = 0; k < 8; ++k) {
        const int32_t nx = x + kScanDx[k], ny = y + kScanDy[k];
        if (nx >= 0 && ny >= 0 && nx < w && ny < h)
            f(p + kScanDy[k] * w + kScanDx[k]);
    }
}

// Bucket queue of pixels by level 0..255, first in first out within a
// level. Each pixel enters at most once, so `room` entries never run out.
struct LevelQueue {
    int32_t* pixel;  // entry -> pixel
    int32_t* next;   // entry -> next entry of its level, -1 = last
    int32_t head[256];
    int32_t tail[256];
    int32_t used;

    void reset()
    {
        for (int v = 0; v < 256; ++v)
            head[v] = tail[v] = -1;
        used = 0;
    }
    void push(int32_t p, int32_t level)
    {
        const int32_t e = used++;
        pixel[e] = p;
        next[e] = -1;
        if (tail[level] < 0)
            head[level] = e;
        else
            next[tail[level]] = e;
        tail[level] = e;
    }
    // Next pixel at `level`, or -1 when that level is empty.
    int32_t pop(int32_t level)
    {
        const int32_t e = head[level];
        if (e < 0)
            return -1;
        head[level] = next[e];
        if (head[level] < 0)
            tail[level] = -1;
        return pixel[e];
    }
};

// Mark of a pixel placed in a part; class numbers stop at 254.
constexpr uint8_t kPlaced = 255;

// Working storage of one resplit.
struct Work {
    int32_t* pixels = nullptr;      // pixels of the basins split or mended, row-major
    int32_t* old = nullptr;         // their labels before
    int32_t* queue_next = nullptr;  // the queue's links; the queue's pixels reuse `stack`
    int32_t* stack = nullptr;       // queue entries, then the part search's stack
    uint8_t* cls = nullptr;     // per image pixel: class reached (1..254), kPlaced once in a part
    uint8_t* region = nullptr;  // per watershed basin: 1 split or mended, 2 its first part placed
    int32_t* slot = nullptr;    // per watershed basin in the region: its colour record

    ~Work()
    {
        seg_free(pixels);
        seg_free(old);
        seg_free(queue_next);
        seg_free(stack);
        seg_free(cls);
        seg_free(region);
        seg_free(slot);
    }
};

struct ColourSum {
    uint64_t r, g, b;
    uint32_t count;
};

// Floods the conflicting basins from their seeds; cls gets every region
// pixel's class. Labels hold the watershed basins here.
void flood(const SegContext* ctx, const uint8_t* relief, const uint8_t* conflict, Work* work,
           LevelQueue* queue)
{
    const int32_t w = ctx->width, h = ctx->height;
    const int32_t* labels = ctx->labels;
    uint8_t* cls = work->cls;
    int32_t class_of[256];
    seg_seed_class_table_for(ctx->label_count, class_of);
    queue->reset();
    seg_for_each_seeded(ctx->seed_map, ctx->pixel_count, [&](int64_t p, uint8_t value) {
        const int32_t k = class_of[value];
        if (k && conflict[labels[p] - 1]) {
            cls[p] = static_cast<uint8_t>(k);
            queue->push(static_cast<int32_t>(p), relief[p]);
        }
    });
    for (int32_t level = 0; level < 256; ++level) {
        for (int32_t p = queue->pop(level); p >= 0; p = queue->pop(level)) {
            const int32_t basin = labels[p];
            const uint8_t k = cls[p];
            for_each_neighbour(p, w, h, [&](int32_t n) {
                if (labels[n] == basin && cls[n] == 0) {
                    cls[n] = k;
                    queue->push(n, relief[n] > level ? relief[n] : level);
                }
            });
        }
    }
}

// Gives each 8-connected part of one class of a conflicting basin its
// label, parts taken in the row-major order of their first pixels; returns
// the number of new labels, handed out from `first_new`.
int32_t label_parts(SegContext* ctx, const uint8_t* conflict, Work* work, int32_t count,
                    int32_t first_new)
{
    const int32_t w = ctx->width, h = ctx->height;
    int32_t* labels = ctx->labels;
    uint8_t* cls = work->cls;
    int32_t next = first_new;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t p = work->pixels[i];
        const int32_t basin = labels[p];
        if (cls[p] == kPlaced || !conflict[basin - 1])
            continue;
        const uint8_t k = cls[p];
        const int32_t label = work->region[basin - 1] == 2 ? next++ : basin;
        work->region[basin - 1] = 2;
        int32_t top = 0;
        work->stack[top++] = p;
        cls[p] = kPlaced;
        labels[p] = label;
        while (top > 0) {
            const int32_t q = work->stack[--top];
            for_each_neighbour(q, w, h, [&](int32_t n) {
                if (labels[n] == basin && cls[n] == k) {
                    cls[n] = kPlaced;
                    labels[n] = label;
                    work->stack[top++] = n;
                }
            });
        }
    }
    return next - first_new;
}

}  // namespace

void seg_free_basin_split(BasinSplit* split)
{
    seg_free(split->parents);
    *split = BasinSplit{};
}

int32_t seg_split_relief(const SegContext* ctx, uint8_t* relief)
{
    const size_t pixels = static_cast<size_t>(ctx->pixel_count);
    uint8_t* gradient = static_cast<uint8_t*>(seg_malloc(pixels, 1));
    uint8_t* luma = ctx->channels >= 3 ? static_cast<uint8_t*>(seg_malloc(pixels, 1)) : nullptr;
    int32_t status = -1;
    if (gradient && (luma || ctx->channels < 3)) {
        if (luma) {
            seg_luma(ctx->image, luma, ctx->pixel_count, ctx->channels);
            seg_sobel(luma, gradient, ctx->width, ctx->height, 1);
        } else {
            seg_sobel(ctx->image, gradient, ctx->width, ctx->height, 1);
        }
        status = seg_gauss_smooth(gradient, relief, ctx->width, ctx->height, 1, 2);
    }
    seg_free(gradient);
    seg_free(luma);
    return status;
}

int32_t seg_split_conflicts(const SegContext* ctx, const BasinSplit* split, uint8_t* conflict)
{
    const int32_t n = split->plain_count;
    uint8_t* first = static_cast<uint8_t*>(seg_calloc(n, 1));
    if (!first)
        return -1;
    std::memset(conflict, 0, static_cast<size_t>(n));
    int32_t class_of[256];
    seg_seed_class_table_for(ctx->label_count, class_of);
    int32_t found = 0;
    seg_for_each_seeded(ctx->seed_map, ctx->pixel_count, [&](int64_t p, uint8_t value) {
        const int32_t k = class_of[value];
        if (!k)
            return;
        const int32_t b = plain_of(split, ctx->labels[p]) - 1;
        if (!first[b]) {
            first[b] = static_cast<uint8_t>(k);
        } else if (first[b] != k && !conflict[b]) {
            conflict[b] = 1;
            ++found;
        }
    });
    seg_free(first);
    return found;
}

int32_t seg_resplit_basins(SegContext* ctx, const uint8_t* relief, const uint8_t* conflict,
                           BasinSplit* split)
{
    const int32_t plain = split->plain_count;
    const int64_t pixel_count = ctx->pixel_count;
    int32_t* labels = ctx->labels;
    Work work;

    // The region: basins to split now or split before (to be mended).
    work.region = static_cast<uint8_t*>(seg_malloc(plain, 1));
    work.slot = static_cast<int32_t*>(seg_malloc(plain, sizeof(int32_t)));
    if (!work.region || !work.slot)
        return -1;
    for (int32_t b = 0; b < plain; ++b)
        work.region[b] = conflict[b] ? 1 : 0;
    for (int32_t j = 0; j < split->part_count; ++j)
        work.region[split->parents[j] - 1] = 1;
    int32_t region_basins = 0;
    for (int32_t b = 0; b < plain; ++b) {
        if (work.region[b])
            work.slot[b] = region_basins++;
    }
    if (region_basins == 0)
        return 0;
    int64_t count = 0;
    for (int64_t p = 0; p < pixel_count; ++p)
        count += work.region[plain_of(split, labels[p]) - 1];

    const size_t room = static_cast<size_t>(count);
    work.pixels = static_cast<int32_t*>(seg_malloc(room, sizeof(int32_t)));
    work.old = static_cast<int32_t*>(seg_malloc(room, sizeof(int32_t)));
    work.queue_next = static_cast<int32_t*>(seg_malloc(room, sizeof(int32_t)));
    work.stack = static_cast<int32_t*>(seg_malloc(room, sizeof(int32_t)));
    work.cls = static_cast<uint8_t*>(seg_calloc(static_cast<size_t>(pixel_count), 1));
    if (!work.pixels || !work.old || !work.queue_next || !work.stack || !work.cls)
        return -1;

    // Mend: every pixel of the region back in its watershed basin.
    int32_t at = 0;
    for (int64_t p = 0; p < pixel_count; ++p) {
        const int32_t basin = plain_of(split, labels[p]);
        if (!work.region[basin - 1])
            continue;
        work.pixels[at] = static_cast<int32_t>(p);
        work.old[at++] = labels[p];
        labels[p] = basin;
    }

    LevelQueue queue;
    queue.pixel = work.stack;
    queue.next = work.queue_next;
    flood(ctx, relief, conflict, &work, &queue);
    const int32_t parts = label_parts(ctx, conflict, &work, at, plain + 1);

    bool changed = false;
    for (int32_t i = 0; i < at && !changed; ++i)
        changed = labels[work.pixels[i]] != work.old[i];
    if (!changed)
        return 0;

    // From here on a failed allocation puts the old labels back.
    auto restore = [&]() {
        for (int32_t i = 0; i < at; ++i)
            labels[work.pixels[i]] = work.old[i];
        return -1;
    };
    int32_t* parents =
        parts > 0 ? static_cast<int32_t*>(seg_malloc(parts, sizeof(int32_t))) : nullptr;
    ColourSum* sums = static_cast<ColourSum*>(
        seg_calloc(static_cast<size_t>(region_basins) + parts, sizeof(ColourSum)));
    if ((parts > 0 && !parents) || !sums) {
        seg_free(parents);
        seg_free(sums);
        return restore();
    }
    auto slot_of = [&](int32_t label) {
        return label <= plain ? work.slot[label - 1] : region_basins + (label - plain - 1);
    };
    const size_t stride = static_cast<size_t>(ctx->channels);
    for (int32_t i = 0; i < at; ++i) {
        const int32_t p = work.pixels[i];
        const int32_t label = labels[p];
        const uint8_t* rgb = ctx->image + static_cast<size_t>(p) * stride;
        ColourSum& s = sums[slot_of(label)];
        s.r += rgb[0];
        s.g += rgb[1];
        s.b += rgb[2];
        ++s.count;
    }
    for (int32_t i = 0; i < at; ++i) {
        const int32_t p = work.pixels[i];
        const int32_t label = labels[p];
        if (label > plain)  // the old label says which watershed basin the pixel is in
            parents[label - plain - 1] = plain_of(split, work.old[i]);
        const ColourSum& s = sums[slot_of(label)];
        uint8_t* out = ctx->basin_image + static_cast<size_t>(p) * stride;
        out[0] = static_cast<uint8_t>(s.r / s.count);
        out[1] = static_cast<uint8_t>(s.g / s.count);
        out[2] = static_cast<uint8_t>(s.b / s.count);
    }
    seg_free(sums);
    seg_free(split->parents);
    split->parents = parents;
    split->part_count = parts;
    ctx->basin_count = plain + parts;
    return 1;
}
