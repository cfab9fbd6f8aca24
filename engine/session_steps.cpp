// The printing steps of a request; see session_steps.h.
#include "engine/session_steps.h"

#include <cstdio>

#include "engine/result.h"
#include "engine/seg_alloc.h"

// Runs the watershed and the cut of a request between progress lines, and on a failed watershed
// leaves the context released.
int32_t seg_flood_basins(SegContext* ctx, SegWatershedTimes* times, uint8_t** basin_colours)
{
    if (ctx->basin_count != 0)
        return 0;
    printf("Watershed .....");
    // The line has no newline yet, so without the flush it could stay buffered during the long
    // step.
    fflush(stdout);

    // No basins: whatever an earlier image left is stale.
    seg_release(ctx);
    ctx->labels = static_cast<int32_t*>(seg_malloc(ctx->pixel_count, sizeof(int32_t)));
    if (!ctx->labels)
        return -1;
    if (seg_make_basins(ctx, times, basin_colours) < 0) {
        seg_release(ctx);
        return -1;
    }
    printf("OK  (%d)\n", ctx->basin_count);
    return 0;
}

void seg_solve_cut(SegContext* ctx, SolverShape* shape)
{
    printf("MaxFlow MinCut .....");
    fflush(stdout);
    maxflow_solve(&ctx->graph, shape);
    // Must follow the solve, which writes the trees back into the graph.
    const int32_t free_basins = seg_fix_free_basins(&ctx->graph);
    printf("OK (%f)\n", static_cast<double>(ctx->graph.flow));
    printf("nbNull : %d\n", free_basins);
}
