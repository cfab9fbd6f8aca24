// The contrast rule: moved components found by flood fill, each judged by
// the mean colour distances to its two kinds of neighbour and, for a move
// out of the first class, by its share of pairs with the class it joined.
#include "engine/colour/cut_contrast.h"

#include <cmath>
#include <cstring>

namespace {

// Terminals sit in the node array after the basins, in class order, so a tree's index less
// first_terminal is its class: with first_terminal 100, a tree at index 102 gives class 2.
uint8_t class_of(const RegionGraph* graph, const GraphNode& node)
{
    return node.tree ? static_cast<uint8_t>(node.tree->index - graph->first_terminal)
                     : SEG_CUT_NO_CLASS;
}

double colour_distance(const GraphNode& a, const GraphNode& b)
{
    double sum = 0.0;
    for (int32_t c = 0; c < 3; ++c) {
        const double d = static_cast<double>(a.colour[c]) - static_cast<double>(b.colour[c]);
        sum = sum + d * d;
    }
    return std::sqrt(sum);
}

}  // namespace

// Reads the trees as they stand, so it has to run before another cut replaces them; `classes`
// needs room for first_terminal entries.
void seg_record_cut_classes(const RegionGraph* graph, uint8_t* classes)
{
    for (int32_t m = 0; m < graph->first_terminal; ++m)
        classes[m] = class_of(graph, graph->nodes[m]);
}

int32_t seg_undo_contrast_moves(SegContext* ctx, const uint8_t* first, double ratio,
                                double contact_share, int32_t* component, int32_t* members, uint8_t* undo)
{
    RegionGraph* graph = &ctx->graph;
    const int32_t n = graph->first_terminal;
    if (n <= 0)
        return 0;
    // A basin counts as moved only if it is unseeded, has a class in both cuts and the two differ;
    // `now` is written either way.
    auto moved = [&](int32_t m, uint8_t* now) {
        const GraphNode& node = graph->nodes[m];
        *now = class_of(graph, node);
        return node.seed_class == 0 && first[m] != SEG_CUT_NO_CLASS && *now != SEG_CUT_NO_CLASS &&
               *now != first[m];
    };
    std::memset(undo, 0, static_cast<size_t>(n));
    for (int32_t m = 0; m < n; ++m)
        component[m] = -1;
    // members[] holds each component's basins in the order found; the same
    // array serves as the flood's stack from its far end.
    for (int32_t start = 0; start < n; ++start) {
        uint8_t joined = 0;
        if (component[start] >= 0 || !moved(start, &joined))
            continue;
        const uint8_t left = first[start];
        // Found basins fill members[] from the front while the stack grows down from n. A basin is
        // labelled before it is pushed, so it enters once and the two ends never overlap.
        int32_t count = 0, top = n;
        component[start] = start;
        members[--top] = start;
        while (top < n) {
            const int32_t m = members[top++];
            members[count++] = m;
            const GraphNode& node = graph->nodes[m];
            // Leaves out the terminal arcs, one per class, which come after the pair arcs; so q is
            // a basin and a valid index into component[] and first[].
            const int32_t pair_arcs = node.arc_count - graph->terminal_count;
            for (int32_t i = 0; i < pair_arcs; ++i) {
                const int32_t q = node.arcs[i].node;
                uint8_t now = 0;
                if (component[q] < 0 && moved(q, &now) && first[q] == left && now == joined) {
                    component[q] = start;
                    members[--top] = q;
                }
            }
        }
        double to_left = 0.0, to_joined = 0.0;
        int64_t left_pairs = 0, joined_pairs = 0;
        for (int32_t i = 0; i < count; ++i) {
            const GraphNode& node = graph->nodes[members[i]];
            const int32_t pair_arcs = node.arc_count - graph->terminal_count;
            for (int32_t j = 0; j < pair_arcs; ++j) {
                const GraphNode& next = graph->nodes[node.arcs[j].node];
                // Pairs inside the component say nothing about its surroundings. Basins of other
                // components count under the class the colour cut gave them.
                if (component[next.index] == start)
                    continue;
                const uint8_t k = class_of(graph, next);
                if (k == left) {
                    to_left = to_left + colour_distance(node, next);
                    ++left_pairs;
                } else if (k == joined) {
                    to_joined = to_joined + colour_distance(node, next);
                    ++joined_pairs;
                }
            }
        }
        // With a share of 0.3, 1 joined pair against 4 left is thin (1 < 1.5), while 2 against 3
        // is not.
        const bool thin = left == 0 && static_cast<double>(joined_pairs) <
                                           contact_share * static_cast<double>(left_pairs + joined_pairs);
        // Both counts must be positive, which also guards the divisions. Means of 40 and 20 at
        // ratio 1.6 give 40 > 32, so the component is marked.
        if (left_pairs > 0 && joined_pairs > 0 &&
            (thin || to_left / static_cast<double>(left_pairs) >
                         ratio * (to_joined / static_cast<double>(joined_pairs)))) {
            for (int32_t i = 0; i < count; ++i)
                undo[members[i]] = 1;
        }
    }
    // Trees change only now, since class_of reads them while components are being judged.
    int32_t back = 0;
    for (int32_t m = 0; m < n; ++m) {
        if (!undo[m])
            continue;
        GraphNode& node = graph->nodes[m];
        // first[m] is a real class here, because moved() rejected SEG_CUT_NO_CLASS. The parent is
        // cleared as it belonged to the tree being left.
        node.tree = &graph->nodes[graph->first_terminal + first[m]];
        node.parent = nullptr;
        ++back;
    }
    return back;
}
