// Region graph: one node per basin plus one terminal per seed class, an arc
// between every two touching basins (boundary weight from their colour
// distance and sigma) and an arc from every basin to every terminal (data
// term from the class colour histograms and lambda; `infinity` for a
// seeded basin's own class, 0 for other classes).
//
// infinity is one more than the largest capacity sum of a basin, where a
// basin's sum adds every capacity of its arc list except its own-class link,
// in list order: arcs to lower-index neighbours (ascending), arcs to
// higher-index neighbours, then its terminal arcs; a NaN weight (sigma 0
// between equal colours) is skipped. Whatever flow reaches a seeded basin
// through its other arcs is at most that sum, so its link never saturates
// and it always keeps its class.
//
// Basin arc list: arcs to lower-index neighbours (ascending), arcs to
// higher-index neighbours (neighbour-list order), then class_count terminal
// arcs in class order. Terminal k's list: entry i is basin i's arc to it.
#pragma once

#include <cstdint>

#include "engine/seg_context.h"

// Builds ctx->graph from labels, basin_image, seed_map, class_values and the
// parameters. The caller releases any earlier graph first. Returns 0, or -1
// when an allocation fails; the graph is then left empty and nothing leaks.
int32_t seg_build_graph(SegContext* ctx);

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
// An arc between basin `low` and basin `high` (low < high), appended to both
// arc lists.
inline void seg_join_basins(GraphArc* arc, GraphNode* low, GraphNode* high)
{
    arc->node_a = low;
    arc->node_b = high;
    low->arcs[low->arc_count++] = arc;
    high->arcs[high->arc_count++] = arc;
}
// The arc of basin m to a terminal: appended to the basin's list, entry m of
// the terminal's.
inline void seg_join_terminal(GraphArc* arc, GraphNode* basin, int32_t m, GraphNode* terminal)
{
    arc->node_a = basin;
    arc->node_b = terminal;
    basin->arcs[basin->arc_count++] = arc;
    terminal->arcs[m] = arc;
    ++terminal->arc_count;
}
