// Release of the engine-owned storage of a SegContext.
#include "engine/seg_context.h"

#include "engine/seg_alloc.h"

void seg_free_graph(RegionGraph* graph)
{
    // With list_block set, the nodes' lists lie inside that one block, so freeing them singly
    // would hand free an interior pointer. Either way the lists go before the node array they are
    // reached through.
    if (graph->list_block) {
        seg_free(graph->list_block);
    } else if (graph->nodes) {
        for (int32_t i = 0; i < graph->node_count; ++i) {
            if (graph->nodes[i].arc_count > 0)
                seg_free(graph->nodes[i].arcs);
        }
    }
    seg_free(graph->nodes);
    seg_free(graph->arcs);
    *graph = RegionGraph{};
}

void seg_release(SegContext* ctx)
{
    seg_free_graph(&ctx->graph);
    seg_free(ctx->labels);
    seg_free(ctx->basin_image);
    ctx->labels = nullptr;
    ctx->basin_image = nullptr;
    ctx->basin_count = 0;
}
