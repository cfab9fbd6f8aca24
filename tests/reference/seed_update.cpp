// Seed update of the half process over the whole seed map, with the steps of
// engine/graph/seed_update.h.
#include "reference/seed_update.h"

#include <cstdint>

namespace {

// Gives each seeded basin the class of its last seeded pixel in scan order,
// marking the basins whose class changed at any point of the scan. A basin
// whose pixels carry two classes therefore changes (and is marked) on every
// update, while a basin without seeds keeps the class it had.
void apply_seed_map(const SegContext* ctx, GraphNode* nodes)
{
    const int64_t pixels = static_cast<int64_t>(ctx->width) * ctx->height;
    const int32_t k_count = ctx->class_count;
    for (int64_t p = 0; p < pixels; ++p) {
        const uint8_t seed = ctx->seed_map[p];
        GraphNode& node = nodes[ctx->labels[p] - 1];
        for (int32_t k = 1; k <= k_count; ++k) {
            if (ctx->class_values[k - 1] == seed && node.seed_class != k) {
                node.seed_class = k;
                node.seed_touched = 1;
            }
        }
    }
}

}  // namespace

void seg_update_seeds(SegContext* ctx)
{
    RegionGraph* graph = &ctx->graph;
    const int32_t n = ctx->basin_count;

    seg_detach_basins(graph, n);
    apply_seed_map(ctx, graph->nodes);
    for (int32_t m = 0; m < n; ++m) {
        if (graph->nodes[m].seed_touched == 1)
            seg_relink_basin(graph->arcs, &graph->nodes[m], ctx->class_count, graph->infinity);
    }
    graph->flow = 0.0f;
}
