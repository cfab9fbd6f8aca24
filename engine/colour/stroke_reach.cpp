// Reach of the strokes over touching basins: the open share of the border
// and the stray components of a cut.
#include "engine/colour/stroke_reach.h"

#include <cstring>

namespace {

// Floods from the basins on `stack` (`top` entries, already marked in
// `mark`) to every touching basin that enter(from, next) accepts, marking it.
template <typename Enter>
void flood(const RegionGraph* graph, uint8_t* mark, int32_t* stack, int32_t top, Enter enter)
{
    while (top > 0) {
        const GraphNode& node = graph->nodes[stack[--top]];
        const int32_t pair_arcs = node.arc_count - graph->terminal_count;
        for (int32_t i = 0; i < pair_arcs; ++i) {
            const GraphNode* next = &graph->nodes[node.arcs[i].node];
            if (mark[next->index] == 0 && enter(node, *next)) {
                mark[next->index] = 1;
                stack[top++] = next->index;
            }
        }
    }
}

}  // namespace

double seg_open_border_share(const SegContext* ctx, uint8_t* reached, int32_t* stack)
{
    const RegionGraph* graph = &ctx->graph;
    const int32_t n = graph->first_terminal;
    if (ctx->class_count < 2 || n <= 0)
        return 0.0;
    std::memset(reached, 0, static_cast<size_t>(n));
    int32_t top = 0;
    for (int32_t m = 0; m < n; ++m) {
        if (graph->nodes[m].seed_class > 1) {
            reached[m] = 1;
            stack[top++] = m;
        }
    }
    flood(graph, reached, stack, top,
          [](const GraphNode&, const GraphNode& next) { return next.seed_class != 1; });

    const int32_t w = ctx->width, h = ctx->height;
    const int32_t* labels = ctx->labels;
    int64_t hit = 0, total = 0;
    for (int32_t x = 0; x < w; ++x) {
        hit += reached[labels[x] - 1];
        hit += reached[labels[static_cast<int64_t>(h - 1) * w + x] - 1];
        total += 2;
    }
    for (int32_t y = 0; y < h; ++y) {
        hit += reached[labels[static_cast<int64_t>(y) * w] - 1];
        hit += reached[labels[static_cast<int64_t>(y) * w + w - 1] - 1];
        total += 2;
    }
    return static_cast<double>(hit) / static_cast<double>(total);
}

int32_t seg_strays_to_first_class(SegContext* ctx, uint8_t* mark, int32_t* stack)
{
    RegionGraph* graph = &ctx->graph;
    const int32_t n = graph->first_terminal;
    if (n <= 0)
        return 0;
    // Marked: reached from a seeded basin of its own class through basins of
    // that class (the arcs followed join basins in the same tree).
    std::memset(mark, 0, static_cast<size_t>(n));
    GraphNode* first = &graph->nodes[graph->first_terminal];
    int32_t top = 0;
    for (int32_t m = 0; m < n; ++m) {
        const GraphNode& node = graph->nodes[m];
        if (node.seed_class > 0 && node.tree == first + (node.seed_class - 1)) {
            mark[m] = 1;
            stack[top++] = m;
        }
    }
    flood(graph, mark, stack, top,
          [](const GraphNode& from, const GraphNode& next) { return next.tree == from.tree; });
    int32_t moved = 0;
    for (int32_t m = 0; m < n; ++m) {
        GraphNode& node = graph->nodes[m];
        if (mark[m] == 0 && node.tree && node.tree != first) {
            node.tree = first;
            node.parent = nullptr;
            ++moved;
        }
    }
    return moved;
}
