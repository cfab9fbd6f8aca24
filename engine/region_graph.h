// Region graph: one node per basin plus one terminal per seed class, an arc
// between every two touching basins (boundary weight from their colour
// distance and sigma) and an arc from every basin to every terminal (data
// term from the class colour histograms and lambda; `infinity` for a
// seeded basin's own class, 0 for other classes).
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
