// Regions of an image computed on a worker thread.
#include "engine/session/session_prepare.h"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <new>

#include "engine/seed_classes.h"
#include "engine/seg_alloc.h"

struct SegPreparation {
    pthread_t thread;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    int32_t status = -1;  // set by the worker: 0 regions ready, -1 out of memory or cancelled
    SegContext ctx{};     // image fields; labels and basin_count filled by the worker
    uint8_t* colours = nullptr;
    BasinIndex index{};
    SolverShape solver{};
    BoundaryWeights weights{0, -1, nullptr, nullptr, nullptr};
    int32_t sigma = 0;
    uint8_t* result = nullptr;
    SegWatershedTimes times{};
    double index_ms = 0.0;
};

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void drop_regions(SegPreparation* p)
{
    seg_free(p->ctx.labels);
    p->ctx.labels = nullptr;
    p->ctx.basin_count = 0;
    seg_free(p->colours);
    p->colours = nullptr;
    seg_free_basin_index(&p->index);
    seg_free_graph(&p->ctx.graph);
    maxflow_shape_free(&p->solver);
    seg_free_boundary_weights(&p->weights);
    seg_free(p->result);
    p->result = nullptr;
}

// The basins with per-basin colours (as the session's first full process
// makes them), the basin index, then what the first two-class request builds;
// a cancel stops between stages.
int32_t prepare(SegPreparation* p)
{
    SegContext* ctx = &p->ctx;
    auto cancelled = [p] { return p->cancel.load(std::memory_order_relaxed); };
    const size_t pixels = static_cast<size_t>(ctx->pixel_count);
    ctx->labels = static_cast<int32_t*>(seg_malloc(pixels, sizeof(int32_t)));
    if (!ctx->labels || seg_make_basins(ctx, &p->times, &p->colours, &p->cancel) < 0)
        return -1;
    const Clock::time_point start = Clock::now();
    if (seg_index_basins(ctx, &p->index, p->colours) < 0)
        return -1;
    p->index_ms = ms_since(start);
    // What the first request with two classes at this sigma builds next.
    if (cancelled() || seg_graph_shape(ctx, &p->index) < 0 || cancelled() ||
        maxflow_shape_build(&ctx->graph, &p->solver) < 0 || cancelled() ||
        seg_boundary_weights(&p->index, p->sigma, &p->weights) < 0 || cancelled())
        return -1;
    // What the session keeps of the index (region_graph.h, session_state.h):
    // no neighbour lists once the shape and weights are made.
    seg_drop_neighbours(&p->index);
    // The request's result buffer, with its pages faulted in here rather
    // than during the request.
    p->result = static_cast<uint8_t*>(seg_malloc(pixels, 3));
    if (!p->result)
        return -1;
    std::memset(p->result, 0, 3 * pixels);
    return 0;
}

void* run_worker(void* raw)
{
    SegPreparation* p = static_cast<SegPreparation*>(raw);
    p->status = prepare(p);
    if (p->status != 0)
        drop_regions(p);
    p->done.store(true, std::memory_order_release);
    return nullptr;
}

}  // namespace

SegPreparation* seg_preparation_start(const uint8_t* rgb, int32_t width, int32_t height,
                                      int32_t sigma)
{
    if (!rgb || width <= 0 || height <= 0)
        return nullptr;
    SegPreparation* p = new (std::nothrow) SegPreparation;
    if (!p)
        return nullptr;
    p->ctx.image = rgb;
    p->ctx.channels = 3;
    p->ctx.width = width;
    p->ctx.height = height;
    p->ctx.pixel_count = width * height;
    p->ctx.class_count = 2;
    p->ctx.bins_r = p->ctx.bins_g = p->ctx.bins_b = SEG_HISTOGRAM_BINS;
    p->sigma = sigma;
    if (pthread_create(&p->thread, nullptr, run_worker, p) != 0) {
        delete p;
        return nullptr;
    }
    return p;
}

bool seg_preparation_done(const SegPreparation* p)
{
    return p->done.load(std::memory_order_acquire);
}

int32_t seg_preparation_finish(SegPreparation* p, SegPrepared* out)
{
    pthread_join(p->thread, nullptr);
    const int32_t status = p->status;
    if (status == 0) {
        *out = SegPrepared{p->ctx.labels, p->ctx.basin_count, p->colours, p->index,
                           p->ctx.graph,  p->solver,          p->weights, p->result,
                           p->times,      p->index_ms};
        p->result = nullptr;
        p->ctx.labels = nullptr;
        p->colours = nullptr;
        p->index = BasinIndex{};
        p->ctx.graph = RegionGraph{};
        p->solver = SolverShape{};
        p->weights = BoundaryWeights{0, -1, nullptr, nullptr, nullptr};
    }
    drop_regions(p);
    delete p;
    return status == 0 ? 0 : -1;
}

void seg_preparation_cancel(SegPreparation* p)
{
    if (!p)
        return;
    p->cancel.store(true, std::memory_order_relaxed);
    pthread_join(p->thread, nullptr);
    drop_regions(p);
    delete p;
}
