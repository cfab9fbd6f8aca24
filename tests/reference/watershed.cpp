// Watershed flooding by steepest descent, with plateaus explored as a whole.
//
// Two passes over the label map: seg_flood gives every pixel an arrow code
// (the neighbour it drains to) or, in a minimum, a new basin label;
// seg_resolve_arrows follows the arrows and writes the basin label into every
// pixel. The order in which neighbours are visited and the last-in first-out
// discipline of every stack decide which minimum an ambiguous pixel drains
// to, so both are part of the result, not an implementation detail.
#include "reference/watershed.h"

#include "engine/neighbours.h"
#include "engine/watershed/preprocess.h"
#include "reference/basin_image.h"
#include "reference/int_stack.h"
#include "engine/seg_alloc.h"

namespace {

// The image being flooded, with the flat-index offsets of its neighbours.
struct Grid {
    const uint8_t* relief;
    int32_t width;
    int32_t height;
    int32_t arrow_offset[8];  // neighbour named by arrow code -k
    int32_t scan_offset[8];   // k-th neighbour in scan order
    int32_t back_code[8];     // arrow code from the k-th scan neighbour back to the pixel

    Grid(const uint8_t* r, int32_t w, int32_t h) : relief(r), width(w), height(h)
    {
        for (int k = 0; k < 8; ++k) {
            arrow_offset[k] = kArrowDy[k] * w + kArrowDx[k];
            scan_offset[k] = kScanDy[k] * w + kScanDx[k];
            back_code[k] = seg_direction_code(kScanDx[k], kScanDy[k], 0, 0);
        }
    }
    bool inside(int32_t x, int32_t y) const
    {
        return x >= 0 && x < width && y >= 0 && y < height;
    }
    // All eight neighbours exist: the loops below skip their bounds checks.
    bool interior(int32_t x, int32_t y) const
    {
        return x > 0 && y > 0 && x < width - 1 && y < height - 1;
    }
};

// Calls f(n, k) for each neighbour n of pixel p = (x, y) inside the image, in
// scan order; k is the neighbour's position in that order.
template <typename F>
inline void for_each_neighbour(const Grid& g, int32_t p, int32_t x, int32_t y, F f)
{
    if (g.interior(x, y)) {
        for (int k = 0; k < 8; ++k)
            f(p + g.scan_offset[k], k);
    } else {
        for (int k = 0; k < 8; ++k)
            if (g.inside(x + kScanDx[k], y + kScanDy[k]))
                f(p + g.scan_offset[k], k);
    }
}

// Steepest-descent neighbour of pixel p = (x, y): the lowest neighbour not
// above p, the last in arrow-code order among equals. *code receives the
// arrow code towards it.
inline int32_t lowest_neighbour(const Grid& g, int32_t p, int32_t x, int32_t y, int32_t* code)
{
    const uint8_t* r = g.relief;
    int32_t m = r[p];
    int32_t target = SEG_NO_NEIGHBOUR;
    int32_t best = 0;
    const bool all = g.interior(x, y);
    for (int k = 0; k < 8; ++k) {
        if (!all && !g.inside(x + kArrowDx[k], y + kArrowDy[k]))
            continue;
        const int32_t n = p + g.arrow_offset[k];
        if (r[n] <= m) {  // "<=": the last of equally low neighbours wins
            target = n;
            m = r[n];
            best = k;
        }
    }
    *code = -best;
    return target;
}

// The steepest-descent neighbour if it is strictly lower than p, else none.
inline int32_t descent_target(const Grid& g, int32_t p, int32_t x, int32_t y, int32_t* code)
{
    const int32_t t = lowest_neighbour(g, p, x, y, code);
    if (t != SEG_NO_NEIGHBOUR && g.relief[t] == g.relief[p])
        return SEG_NO_NEIGHBOUR;
    return t;
}

// Initial size and growth step of the working stacks: percent of the pixel
// count. Tiny images would get a step of 0, which leaves a stack no room to
// hold or grow, so the step is at least 1.
int32_t stack_step(int32_t width, int32_t height, float percent)
{
    const float pixels = static_cast<float>(width * height);
    const int32_t step = static_cast<int32_t>(static_cast<double>(percent) *
                                              static_cast<double>(pixels) / 100.0);
    return step < 1 ? 1 : step;
}

bool stack_create(IntStack* stack, int32_t step)
{
    stack->items = static_cast<int32_t*>(seg_malloc(static_cast<size_t>(step), sizeof(int32_t)));
    stack->size = 0;
    stack->limit = step - 1;
    return stack->items != nullptr;
}

void stack_destroy(IntStack* stack)
{
    seg_free(stack->items);
    stack->items = nullptr;
    stack->size = 0;
}

// The three stacks of the flooding, released together whatever happens.
struct FloodStacks {
    IntStack plateau{};  // plateau pixels waiting to be explored
    IntStack outlet{};   // plateau exits, then pixels that received an arrow inwards
    IntStack inner{};    // plateau pixels with no lower neighbour
    ~FloodStacks()
    {
        stack_destroy(&plateau);
        stack_destroy(&outlet);
        stack_destroy(&inner);
    }
};

// Explores the plateau whose first pixels are already on stacks.plateau
// (marked SEG_PLATEAU) and drains it: through arrows towards its exits, or,
// when it has none, as one new basin. Returns false when a push fails.
bool drain_plateau(const Grid& g, int32_t* labels, uint8_t level, int32_t step,
                   FloodStacks& s, int32_t* next_label)
{
    // Exploration: classify every pixel of the plateau as an exit or inner.
    while (s.plateau.size > 0) {
        const int32_t p = seg_stack_pop(&s.plateau);
        const int32_t px = p % g.width, py = p / g.width;
        bool ok = true;
        for_each_neighbour(g, p, px, py, [&](int32_t n, int) {
            if (ok && g.relief[n] == level && labels[n] == SEG_UNVISITED) {
                labels[n] = SEG_PLATEAU;
                ok = seg_stack_push(&s.plateau, step, n) == 0;
            }
        });
        if (!ok)
            return false;
        int32_t code = 0;
        if (descent_target(g, p, px, py, &code) == SEG_NO_NEIGHBOUR) {
            if (seg_stack_push(&s.inner, step, p) != 0)
                return false;
        } else {
            labels[p] = code;
            if (seg_stack_push(&s.outlet, step, p) != 0)
                return false;
        }
    }

    if (s.outlet.size == 0) {
        // No exit: the plateau is a minimum.
        while (s.inner.size > 0)
            labels[seg_stack_pop(&s.inner)] = *next_label;
        ++*next_label;
        return true;
    }
    if (s.inner.size == 0)
        return true;  // every pixel is an exit and already has its arrow

    // Propagation inwards from the exits. The outlet stack is last-in
    // first-out, so an inner pixel points to whichever plateau pixel reached
    // it first in this order, not necessarily to the nearest exit.
    while (s.outlet.size > 0) {
        const int32_t q = seg_stack_pop(&s.outlet);
        const int32_t qx = q % g.width, qy = q / g.width;
        bool ok = true;
        for_each_neighbour(g, q, qx, qy, [&](int32_t n, int k) {
            if (ok && g.relief[n] == level && labels[n] == SEG_PLATEAU) {
                labels[n] = g.back_code[k];
                ok = seg_stack_push(&s.outlet, step, n) == 0;
            }
        });
        if (!ok)
            return false;
    }
    return true;
}

// Floods from the unvisited pixel i = (x, y): gives it an arrow or a new
// label, or, when it has neighbours of its own value, drains the whole
// plateau around it. Returns false when a push fails.
bool flood_pixel(const Grid& g, int32_t* labels, int32_t i, int32_t x, int32_t y, int32_t step,
                 FloodStacks& s, int32_t* next_label)
{
    const uint8_t level = g.relief[i];

    // First scan: collect equal neighbours (i then starts a plateau).
    bool ok = true;
    for_each_neighbour(g, i, x, y, [&](int32_t n, int) {
        if (!ok || g.relief[n] != level)
            return;
        if (s.plateau.size == 0) {
            labels[i] = SEG_PLATEAU;
            ok = seg_stack_push(&s.plateau, step, i) == 0;
        }
        labels[n] = SEG_PLATEAU;
        ok = ok && seg_stack_push(&s.plateau, step, n) == 0;
    });
    if (!ok)
        return false;

    if (s.plateau.size == 0) {
        int32_t code = 0;
        if (descent_target(g, i, x, y, &code) == SEG_NO_NEIGHBOUR)
            labels[i] = (*next_label)++;  // strict single-pixel minimum
        else
            labels[i] = code;
    } else if (!drain_plateau(g, labels, level, step, s, next_label)) {
        return false;
    }
    s.plateau.size = s.outlet.size = s.inner.size = 0;
    return true;
}

}  // namespace

int32_t seg_lowest_neighbour(const uint8_t* relief, int32_t width, int32_t height,
                             int32_t x, int32_t y)
{
    int32_t code = 0;
    return lowest_neighbour(Grid(relief, width, height), y * width + x, x, y, &code);
}

int32_t seg_flood(const uint8_t* relief, int32_t* labels, int32_t width, int32_t height,
                  float percent)
{
    const Grid g(relief, width, height);
    const int32_t step = stack_step(width, height, percent);

    FloodStacks s;
    if (!stack_create(&s.plateau, step) || !stack_create(&s.outlet, step) ||
        !stack_create(&s.inner, step))
        return -1;

    int32_t next_label = 1;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t i = y * width + x;
            if (labels[i] != SEG_UNVISITED)
                continue;  // reached earlier as part of a plateau
            if (!flood_pixel(g, labels, i, x, y, step, s, &next_label))
                return -1;
        }
    }
    return next_label - 1;
}

int32_t seg_resolve_arrows(const uint8_t* /*relief*/, int32_t* labels, int32_t width,
                           int32_t height, float percent)
{
    const int32_t count = width * height;
    const int32_t step = stack_step(width, height, percent);

    // Flat-index offset of the neighbour each arrow code names.
    int32_t offset[8];
    for (int k = 0; k < 8; ++k)
        offset[k] = kArrowDy[k] * width + kArrowDx[k];

    IntStack path;
    if (!stack_create(&path, step))
        return -1;
    for (int32_t i = 0; i < count; ++i) {
        int32_t v = i;
        while (labels[v] <= 0) {
            if (seg_stack_push(&path, step, v) != 0) {
                stack_destroy(&path);
                return -1;
            }
            v += offset[-labels[v]];
        }
        // Every pixel on the path takes the label, so later paths stop here.
        const int32_t label = labels[v];
        while (path.size > 0)
            labels[seg_stack_pop(&path)] = label;
    }
    stack_destroy(&path);
    return 0;
}

int32_t seg_watershed(SegContext* ctx)
{
    const int32_t count = ctx->pixel_count;
    const size_t pixels = static_cast<size_t>(count);
    const bool colour = ctx->channels >= 3;

    // basin_image is engine-owned: a stale one from an earlier call is replaced.
    seg_free(ctx->basin_image);
    ctx->basin_image = static_cast<uint8_t*>(
        seg_malloc(static_cast<size_t>(ctx->channels) * pixels, 1));
    uint8_t* gradient = nullptr;
    uint8_t* luma = nullptr;
    uint8_t* relief = nullptr;
    int32_t basins = -1;

    do {
        if (!ctx->basin_image)
            break;
        gradient = static_cast<uint8_t*>(seg_malloc(pixels, 1));
        if (!gradient)
            break;
        if (colour) {
            luma = static_cast<uint8_t*>(seg_malloc(pixels, 1));
            if (!luma)
                break;
            seg_luma(ctx->image, luma, count, ctx->channels);
            seg_sobel(luma, gradient, ctx->width, ctx->height, 1);
        } else {
            seg_sobel(ctx->image, gradient, ctx->width, ctx->height, 1);
        }
        relief = static_cast<uint8_t*>(seg_malloc(pixels, 1));
        if (!relief || seg_gauss_smooth(gradient, relief, ctx->width, ctx->height, 1, 2) != 0)
            break;

        for (int32_t i = 0; i < count; ++i)
            ctx->labels[i] = SEG_UNVISITED;
        const int32_t found = seg_flood(relief, ctx->labels, ctx->width, ctx->height, 25.0f);
        if (found < 0 ||
            seg_resolve_arrows(relief, ctx->labels, ctx->width, ctx->height, 25.0f) != 0 ||
            seg_basin_image(ctx->image, ctx->labels, ctx->basin_image, count, ctx->channels,
                            found) != 0)
            break;
        basins = found;
    } while (false);

    seg_free(gradient);
    seg_free(luma);
    seg_free(relief);
    if (basins < 0) {
        seg_free(ctx->basin_image);
        ctx->basin_image = nullptr;
        return -1;
    }
    ctx->basin_count = basins;
    return basins;
}
