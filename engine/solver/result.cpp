// Free-basin fix-up and rendering; see result.h.
#include "engine/solver/result.h"

int32_t seg_fix_free_basins(RegionGraph* graph)
{
    // Index order matters: a basin settled here can settle a later basin whose
    // first arc leads to it, but not an earlier one.
    int32_t found = 0;
    for (int32_t i = 0; i < graph->first_terminal; ++i) {
        GraphNode* node = &graph->nodes[i];
        if (node->tree)
            continue;
        ++found;
        if (node->arc_count > 0)
            node->tree = graph->nodes[node->arcs[0].node].tree;
    }
    return found;
}

void seg_render_result(const SegContext* ctx, uint8_t* result)
{
    const RegionGraph& graph = ctx->graph;
    const GraphNode* terminals = graph.nodes + graph.first_terminal;
    const int32_t classes = graph.node_count - graph.first_terminal;
    for (int32_t i = 0; i < ctx->pixel_count; ++i) {
        const GraphNode* tree = graph.nodes[ctx->labels[i] - 1].tree;
        uint8_t value = 0;
        for (int32_t k = 0; k < classes; ++k) {
            if (tree == &terminals[k]) {
                value = ctx->class_values[k];
                break;
            }
        }
        result[3 * i] = value;
        result[3 * i + 1] = value;
        result[3 * i + 2] = value;
    }
}
