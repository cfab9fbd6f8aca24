// Steps of the seed update between two solver runs on the same graph, shared
// by every seed update: the basins leave the trees, and a basin that gains a
// class is tied to it. Everything else keeps the residual capacities of the
// previous run, which is what makes the half process cheaper than a rebuild.
#include "engine/seed_update.h"

#include <cstdint>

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
