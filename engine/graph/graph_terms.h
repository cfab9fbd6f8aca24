// Terms of the region graph, shared by every builder of it: the colour cell
// of a basin, the boundary weight between two basins, the log term and the
// data-term search of the class histograms, the arc wiring, and the capacity
// fill with its infinity rule.
//
// infinity is one more than the largest capacity sum of a basin, where a
// basin's sum adds every capacity of its arc list except its own-class link,
// in list order: arcs to lower-index neighbours (ascending), arcs to
// higher-index neighbours, then its terminal arcs; a NaN weight (sigma 0
// between equal colours) is skipped. Whatever flow reaches a seeded basin
// through its other arcs is at most that sum, so its link never saturates
// and it always keeps its class.
//
// Every capacity is a single-precision value; each intermediate that the
// formulas name is stored into a float before the next step, and the maths
// library is called in double precision, so results do not depend on the
// compiler keeping values in wider registers.
#pragma once

#include <cstdint>

#include "engine/seg_context.h"

// Data term of basin m for class index j (0-based) when m's own cell in that
// class histogram is empty: the sum over the nearest non-empty shell of cells
// (skipping the grey diagonal) of -ln(v) * lambda / h^2. `histograms` holds
// class_count tables of bins_r * bins_g * bins_b floats.
float seg_data_term_search(const SegContext* ctx, int32_t m, int32_t j,
                           const float* const* histograms, const GraphNode* nodes);

// The same search for a cell given by its channel indices, over one class
// histogram: the search depends on the basin only through its cell.
float seg_data_term_cell_search(const SegContext* ctx, int32_t ir, int32_t ig, int32_t ib,
                                const float* table);

// Formulas of the build, shared with the graph refill of the session layer.
// Histogram index of one colour component: component / (256 / bins).
int32_t seg_channel_index(uint8_t component, uint8_t bins);
// Cell of a colour in the class histograms; red varies fastest.
int32_t seg_colour_cell(const SegContext* ctx, const uint8_t colour[3]);
// exp(-d^2 / (2 sigma^2)) between two basin colours, in single precision.
float seg_boundary_weight(const uint8_t a[3], const uint8_t b[3], int32_t sigma);
// -ln(v) * lambda, the logarithm stored as a float before the product.
float seg_log_term(float v, float lambda);
// One step of a basin's capacity sum: sum + capacity in single precision,
// or sum unchanged when the capacity is NaN (an arc the solver never follows).
inline float seg_add_capacity(float sum, float capacity)
{
    return capacity == capacity ? sum + capacity : sum;
}

// Wiring of the build, shared with the graph shape of the session layer.
// Arc `at` of `arcs` between basin `low` and basin `high` (low < high),
// appended to both arc lists.
inline void seg_join_basins(GraphArc* arcs, int32_t at, GraphNode* low, GraphNode* high)
{
    arcs[at].node_a = low->index;
    arcs[at].node_b = high->index;
    low->arcs[low->arc_count++] = GraphListEntry{high->index, at};
    high->arcs[high->arc_count++] = GraphListEntry{low->index, at};
}
// Arc `at` of `arcs`, of basin m to a terminal: appended to the basin's list,
// entry m of the terminal's.
inline void seg_join_terminal(GraphArc* arcs, int32_t at, GraphNode* basin, int32_t m,
                              GraphNode* terminal)
{
    arcs[at].node_a = basin->index;
    arcs[at].node_b = terminal->index;
    basin->arcs[basin->arc_count++] = GraphListEntry{terminal->index, at};
    terminal->arcs[m] = GraphListEntry{basin->index, at};
    ++terminal->arc_count;
}

struct BoundaryWeights {
    int32_t sigma;    // sigma the weights are for
    int64_t count;    // entries of weights: one per touching pair; -1 = not computed
    float* weights;   // per pair arc, in arc storage order
    float* sums;      // per basin: its weights to all its neighbours in arc-list order (lower-index
                      // ones ascending, then higher-index ones in list order), NaN skipped
    int32_t* higher;  // per basin: how many of its neighbours have a higher index
};

// Writes every capacity of `graph` in arc storage order through
// set(arc, value): each basin's boundary weights, then its arcs to the
// terminals (term(basin, k) for k = 1..terminal_count on an unseeded basin,
// 0 on a seeded one), and last each seeded basin's arc to its class:
// infinity, the largest sum of all of a basin's other capacities (in arc-list
// order, as seg_build_graph adds them: weights->sums, then its terminal arcs)
// plus one. Returns infinity. Every capacity but those is a weight
// or a data term, never negative, which is why infinity is known only at the
// end and the hard links can be set then.
template <typename Term, typename Set>
float seg_fill_capacities(const RegionGraph* graph, const BoundaryWeights* weights, Term term,
                          Set set)
{
    const GraphNode* nodes = graph->nodes;
    const int32_t n = graph->first_terminal;
    const int32_t k_count = graph->terminal_count;
    int64_t next = 0;
    int64_t pair = 0;
    float largest = 0.0f;
    for (int32_t m = 0; m < n; ++m) {
        const GraphNode& basin = nodes[m];
        for (const int64_t end = pair + weights->higher[m]; pair < end;)
            set(next++, weights->weights[pair++]);
        float sum = weights->sums[m];
        for (int32_t k = 1; k <= k_count; ++k) {
            float capacity = 0.0f;
            if (basin.seed_class == 0) {
                capacity = term(basin, k);
                sum = seg_add_capacity(sum, capacity);
            }
            set(next++, capacity);
        }
        if (sum > largest)
            largest = sum;
    }
    const float infinity = largest + 1.0f;
    for (int32_t m = 0; m < n; ++m) {
        const GraphNode& basin = nodes[m];
        if (basin.seed_class > 0)
            set(basin.arcs[basin.arc_count - k_count + basin.seed_class - 1].arc, infinity);
    }
    return infinity;
}
