// Seed update between two solver runs on the same graph. Only the terminal
// arcs of basins that gain a class are rewritten; everything else keeps the
// residual capacities of the previous run, which is what makes the half
// process cheaper than a rebuild.
#include "engine/seed_update.h"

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
            seg_relink_basin(&graph->nodes[m], ctx->class_count, graph->infinity);
    }
    graph->flow = 0.0f;
}

// Ties a basin to its class: the others get S, S being what its terminal
// arcs hold now, and the own-class arc infinity plus all the others hold.
// The new link therefore outweighs everything that can flow into the basin.
void seg_relink_basin(GraphNode* node, int32_t k_count, float infinity)
{
    GraphArc** terminal_arcs = node->arcs + (node->arc_count - k_count);
    float held = 0.0f;
    for (int32_t k = 0; k < k_count; ++k)
        held = held + terminal_arcs[k]->capacity;
    float others = held;
    for (int32_t k = 2; k < k_count; ++k)
        others = others + held;
    const float own = infinity + others;
    for (int32_t k = 0; k < k_count; ++k)
        terminal_arcs[k]->capacity = (k == node->seed_class - 1) ? own : held;
}

// Every basin leaves the search trees; terminals stay their own roots.
void seg_detach_basins(RegionGraph* graph, int32_t basin_count)
{
    for (int32_t m = 0; m < basin_count; ++m) {
        GraphNode& node = graph->nodes[m];
        node.tree = nullptr;
        node.parent = nullptr;
        node.seed_touched = 0;
    }
}
