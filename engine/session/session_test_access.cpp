// Test access to a session's records; see session_test_access.h.
#include "engine/session/session_test_access.h"

#include <cstring>

#include "engine/seg_alloc.h"
#include "engine/session/session_state.h"

// Copies fields out of a session's records or writes them directly, without running a request. The
// readers return plain values and leave the session unchanged. The result and region stagers size
// their buffers from the context's pixel_count, so that must be set first; the graph stager takes
// its key from the session's current settings.
SegTestGraphKey seg_test_kept_graph(const SegSession* s)
{
    const SegGraphSettings& kept = s->graph.kept;
    return SegTestGraphKey{kept.class_count, kept.lambda, kept.sigma, kept.colour_model,
                           kept.refine};
}

SegTestContext seg_test_context(const SegSession* s)
{
    const SegContext& c = s->context;
    // The image pointer is shared with the context, not a copy of the pixels.
    return SegTestContext{c.image,
                          c.channels,
                          c.pixel_count,
                          c.lambda,
                          c.sigma,
                          c.bins_r,
                          c.bins_g,
                          c.bins_b,
                          c.graph.terminal_count,
                          c.labels != nullptr,
                          c.basin_image != nullptr,
                          c.graph.nodes != nullptr};
}

bool seg_test_seeds_changed(const SegSession* s)
{
    return s->result.seeds_changed;
}

bool seg_test_preparing(const SegSession* s)
{
    return s->preparation != nullptr;
}

bool seg_test_stage_result(SegSession* s, uint8_t value)
{
    // Widened before multiplying: 800,000,000 pixels need 2,400,000,000 bytes, more than an
    // int32_t holds.
    const int64_t bytes = 3 * static_cast<int64_t>(s->context.pixel_count);
    // An existing buffer is reused, so it must already hold three bytes per pixel.
    if (!s->result.pixels)
        s->result.pixels = static_cast<uint8_t*>(seg_malloc(bytes, 1));
    if (!s->result.pixels)
        return false;
    std::memset(s->result.pixels, value, static_cast<size_t>(bytes));
    // Set only once the pixels are filled; seeds_changed keeps its earlier value.
    s->result.valid = true;
    return true;
}

void seg_test_stage_seeds_changed(SegSession* s)
{
    s->result.seeds_changed = true;
}

void seg_test_stage_kept_graph(SegSession* s, int32_t class_count)
{
    SegGraphSettings& kept = s->graph.kept;
    // Ties the key to the current labels; no graph is built here.
    s->graph.kept_for = s->labels_id;
    kept.class_count = class_count;
    kept.lambda = s->settings.lambda_setting;
    kept.sigma = s->settings.sigma_setting;
    kept.colour_model = s->settings.colour_model;
    kept.refine = s->settings.refine;
}

bool seg_test_stage_regions(SegSession* s, int32_t basin_count)
{
    SegContext* ctx = &s->context;
    seg_release(ctx);
    // pixel_count is read after seg_release, which must therefore leave it intact.
    ctx->labels = static_cast<int32_t*>(seg_malloc(ctx->pixel_count, sizeof(int32_t)));
    ctx->basin_image = static_cast<uint8_t*>(seg_calloc(ctx->pixel_count, 3));
    if (!ctx->labels || !ctx->basin_image) {
        // One of the two allocations may have succeeded.
        seg_release(ctx);
        return false;
    }
    for (int32_t p = 0; p < ctx->pixel_count; ++p)
        ctx->labels[p] = 1;
    // Only the count varies: with 5, every pixel still has label 1.
    ctx->basin_count = basin_count;
    return true;
}
