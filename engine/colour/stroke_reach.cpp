// Reach of the strokes over touching basins: the open share of the border
// and the stray components of a cut.
#include "engine/colour/stroke_reach.h"

namespace {

// A basin's byte in the floods' marks once it is reached.
constexpr uint8_t kReached = 255;

// Floods from the basins in `queue` (`count` entries, already kReached in
// `mark`) to every touching basin whose byte in `mark` equals want(node),
// marking it kReached and queueing it. The reached set does not depend on
// the order of the visits, so they go breadth first: a basin waits in the
// queue long after it is found, and its node and arc list are fetched from
// memory meanwhile (the flood's time is in those reads, not in the work).
template <typename Want>
void flood(const RegionGraph* graph, uint8_t* mark, int32_t* queue, int32_t count, Want want)
{
    const GraphNode* nodes = graph->nodes;
    const int32_t terminals = graph->terminal_count;
    constexpr int32_t kAhead = 8;  // queue entries whose arc lists are fetched ahead
    for (int32_t head = 0; head < count; ++head) {
        if (head + kAhead < count)
            __builtin_prefetch(nodes[queue[head + kAhead]].arcs);
        const GraphNode& node = nodes[queue[head]];
        const uint8_t enter = want(node);
        const GraphListEntry* arcs = node.arcs;
        const int32_t pair_arcs = node.arc_count - terminals;
        for (int32_t i = 0; i < pair_arcs; ++i) {
            const int32_t next = arcs[i].node;
            if (mark[next] == enter) {
                mark[next] = kReached;
                queue[count++] = next;
                __builtin_prefetch(&nodes[next]);
                __builtin_prefetch(&nodes[next].arc_count);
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
    // 0: may be entered; 1: seeded with the first class, never entered.
    int32_t top = 0;
    for (int32_t m = 0; m < n; ++m) {
        const int32_t seed = graph->nodes[m].seed_class;
        reached[m] = seed > 1 ? kReached : static_cast<uint8_t>(seed == 1);
        if (seed > 1)
            stack[top++] = m;
    }
    flood(graph, reached, stack, top, [](const GraphNode&) { return uint8_t{0}; });

    const int32_t w = ctx->width, h = ctx->height;
    const int32_t* labels = ctx->labels;
    int64_t hit = 0, total = 0;
    auto at = [&](int64_t p) { return static_cast<int64_t>(reached[labels[p] - 1] == kReached); };
    for (int32_t x = 0; x < w; ++x) {
        hit += at(x);
        hit += at(static_cast<int64_t>(h - 1) * w + x);
        total += 2;
    }
    for (int32_t y = 0; y < h; ++y) {
        hit += at(static_cast<int64_t>(y) * w);
        hit += at(static_cast<int64_t>(y) * w + w - 1);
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
    // Each basin's byte: its tree's class (1..class_count, 0 for none) until
    // it is reached from a seeded basin of its own class through basins of
    // that class (the arcs followed join basins in the same tree).
    GraphNode* first = &graph->nodes[graph->first_terminal];
    int32_t top = 0;
    for (int32_t m = 0; m < n; ++m) {
        const GraphNode& node = graph->nodes[m];
        const int32_t tree = node.tree ? static_cast<int32_t>(node.tree - first) + 1 : 0;
        if (node.seed_class > 0 && tree == node.seed_class) {
            mark[m] = kReached;
            stack[top++] = m;
        } else {
            mark[m] = static_cast<uint8_t>(tree);
        }
    }
    flood(graph, mark, stack, top, [first](const GraphNode& from) {
        return static_cast<uint8_t>(from.tree - first + 1);
    });
    int32_t moved = 0;
    for (int32_t m = 0; m < n; ++m) {
        GraphNode& node = graph->nodes[m];
        if (mark[m] != kReached && node.tree && node.tree != first) {
            node.tree = first;
            node.parent = nullptr;
            ++moved;
        }
    }
    return moved;
}
