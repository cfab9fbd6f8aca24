// Process drivers: chain the watershed (once per image), the graph build or
// the seed update, the solver and the rendering, with the progress lines.
#include "reference/process.h"

#include <cstdio>

#include "engine/seg_alloc.h"
#include "reference/maxflow.h"
#include "reference/region_graph.h"
#include "reference/seed_update.h"
#include "reference/watershed.h"

int32_t seg_full_process(SegContext* ctx, uint8_t* result)
{
    printf("\n===Full Process===\n");
    if (seg_ensure_basins(ctx) < 0)
        return -1;

    // The kept basins get a new graph; the earlier one is released first.
    seg_free_graph(&ctx->graph);
    if (seg_build_graph(ctx) < 0)
        return -1;

    if (seg_cut(ctx) < 0)
        return -1;
    seg_render_result(ctx, result);
    return 0;
}

int32_t seg_half_process(SegContext* ctx, uint8_t* result)
{
    printf("\n===Half Process===\n");
    printf("NbBasins : %d\n", ctx->basin_count);
    seg_update_seeds(ctx);
    if (seg_cut(ctx) < 0)
        return -1;
    seg_render_result(ctx, result);
    return 0;
}

int32_t seg_ensure_basins(SegContext* ctx)
{
    if (ctx->basin_count != 0)
        return 0;
    printf("Watershed .....");
    fflush(stdout);

    // No basins: whatever an earlier image left is stale.
    seg_release(ctx);
    ctx->labels = static_cast<int32_t*>(seg_malloc(ctx->pixel_count, sizeof(int32_t)));
    if (!ctx->labels)
        return -1;
    if (seg_watershed(ctx) < 0) {
        seg_release(ctx);
        return -1;
    }
    printf("OK  (%d)\n", ctx->basin_count);
    return 0;
}

int32_t seg_cut(SegContext* ctx)
{
    printf("MaxFlow MinCut .....");
    fflush(stdout);
    if (maxflow_run(&ctx->graph) < 0)
        return -1;  // an incomplete cut is out of memory, not a result
    int32_t free_basins = seg_fix_free_basins(&ctx->graph);
    printf("OK (%f)\n", static_cast<double>(ctx->graph.flow));
    printf("nbNull : %d\n", free_basins);
    return 0;
}
