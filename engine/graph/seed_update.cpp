// The seed update between two solver runs on the same graph, and its steps
// shared with the reference: the basins leave the trees, and a basin that
// gains a class is tied to it. Everything else keeps the residual capacities of the
// previous run, which is what makes the half process cheaper than a rebuild.
#include "engine/graph/seed_update.h"

#include <cstdint>

#include "engine/graph/region_graph.h"

// Ties a basin to its class: the others get S, S being what its terminal
// arcs hold now, and the own-class arc infinity plus all the others hold.
// The new link therefore outweighs everything that can flow into the basin.
void seg_relink_basin(GraphArc* arcs, GraphNode* node, int32_t k_count, float infinity)
{
    const GraphListEntry* terminal_arcs = node->arcs + (node->arc_count - k_count);
    float held = 0.0f;
    for (int32_t k = 0; k < k_count; ++k)
        held = held + arcs[terminal_arcs[k].arc].capacity;
    float others = held;
    for (int32_t k = 2; k < k_count; ++k)
        others = others + held;
    const float own = infinity + others;
    for (int32_t k = 0; k < k_count; ++k)
        arcs[terminal_arcs[k].arc].capacity = (k == node->seed_class - 1) ? own : held;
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

namespace {

// seg_relink_basin over the solver's capacities: the same sums in the same
// order.
void relink_in(const RegionGraph* graph, const GraphNode& node, int32_t k_count, float* capacities)
{
    const GraphListEntry* terminal_arcs = node.arcs + (node.arc_count - k_count);
    float held = 0.0f;
    for (int32_t k = 0; k < k_count; ++k)
        held = held + capacities[terminal_arcs[k].arc];
    float others = held;
    for (int32_t k = 2; k < k_count; ++k)
        others = others + held;
    const float own = graph->infinity + others;
    for (int32_t k = 0; k < k_count; ++k)
        capacities[terminal_arcs[k].arc] = (k == node.seed_class - 1) ? own : held;
}

}  // namespace

void seg_update_basin_seeds(SegContext* ctx, const BasinSeeds* seeds, float* capacities)
{
    RegionGraph* graph = &ctx->graph;
    GraphNode* nodes = graph->nodes;
    const int32_t n = ctx->basin_count;
    seg_detach_basins(graph, n);

    // The last seeded pixel of a basin decides its class; a basin is marked
    // when any of its seeded pixels differs from its class at that point,
    // that is when any of them differs from the class it had.
    int32_t class_of[256];
    seg_request_class_table(ctx, class_of);
    for (int32_t m = 0; m < n; ++m) {
        if (!seeds->first[m])
            continue;
        if (seeds->mixed[m] || class_of[seeds->first[m]] != nodes[m].seed_class) {
            nodes[m].seed_class = class_of[seeds->last[m]];
            nodes[m].seed_touched = 1;
        }
    }
    const int32_t k_count = ctx->class_count;
    for (int32_t m = 0; m < n; ++m) {
        if (nodes[m].seed_touched == 1)
            relink_in(graph, nodes[m], k_count, capacities);
    }
    graph->flow = 0.0f;
}
