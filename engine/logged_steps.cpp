// The engine steps that print progress lines; see logged_steps.h.
#include "engine/logged_steps.h"

#include "engine/solver/exact_cut.h"
#include "engine/solver/result.h"
#include "engine/seg_alloc.h"
#include "engine/seg_log.h"

// With basins already present it returns 0 at once, printing nothing and leaving *times and
// *basin_colours unwritten, so a caller must not read them as fresh results.
int32_t seg_flood_basins(SegContext* ctx, SegWatershedTimes* times, uint8_t** basin_colours)
{
    if (ctx->basin_count != 0)
        return 0;
    seg_log("Watershed .....");
    seg_log_flush();

    // No basins: whatever an earlier image left is stale.
    seg_release(ctx);
    // pixel_count is read after seg_release, so the release has to leave the image size in the
    // context.
    ctx->labels = static_cast<int32_t*>(seg_malloc(ctx->pixel_count, sizeof(int32_t)));
    if (!ctx->labels)
        return -1;
    if (seg_make_basins(ctx, times, basin_colours) < 0) {
        // Gives back the label map allocated above too, so a failed flood leaves no half-filled
        // labels behind.
        seg_release(ctx);
        return -1;
    }
    seg_log("OK  (%d)\n", ctx->basin_count);
    return 0;
}

void seg_solve_cut(SegContext* ctx, SolverShape* shape, uint8_t* unreached)
{
    seg_log("MaxFlow MinCut .....");
    seg_log_flush();
    maxflow_solve(&ctx->graph, shape);
    // A null tree marks a basin outside every terminal's search tree; basins are the nodes below
    // first_terminal. This has to be read before the fix-up deals with those basins.
    if (unreached)
        for (int32_t m = 0; m < ctx->graph.first_terminal; ++m)
            unreached[m] = ctx->graph.nodes[m].tree ? 0 : 1;
    const int32_t free_basins = seg_fix_free_basins(&ctx->graph);
    seg_log("OK (%f)\n", static_cast<double>(ctx->graph.flow));
    seg_log("nbNull : %d\n", free_basins);
}

int32_t seg_solve_exact_cut(SegContext* ctx, const SolverShape* shape, ExactMemory* memory)
{
    seg_log("MaxFlow MinCut .....");
    seg_log_flush();
    // Failure skips the fix-up and leaves the progress line without its ending.
    if (seg_exact_cut(&ctx->graph, shape, memory) < 0)
        return -1;
    const int32_t free_basins = seg_fix_free_basins(&ctx->graph);
    seg_log("OK (%f)\n", static_cast<double>(ctx->graph.flow));
    seg_log("nbNull : %d\n", free_basins);
    return 0;
}
