// Region graph: one node per basin plus one terminal per seed class, an arc
// between every two touching basins (boundary weight from their colour
// distance and sigma) and an arc from every basin to every terminal (data
// term from the class colour histograms and lambda; `infinity` for a
// seeded basin's own class, 0 for other classes).
//
// infinity and the terms are those of engine/graph/graph_terms.h.
//
// Basin arc list: arcs to lower-index neighbours (ascending), arcs to
// higher-index neighbours (neighbour-list order), then class_count terminal
// arcs in class order. Terminal k's list: entry i is basin i's arc to it.
// The engine must equal this reference bit for bit.
#pragma once

#include <cstdint>

#include "engine/graph/graph_terms.h"
#include "engine/seg_context.h"

// Builds ctx->graph from labels, basin_image, seed_map, class_values and the
// parameters. The caller releases any earlier graph first. Returns 0, or -1
// when an allocation fails; the graph is then left empty and nothing leaks.
int32_t seg_build_graph(SegContext* ctx);
