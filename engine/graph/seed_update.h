// Seed update of the half process: frees every basin from the search trees,
// gives basins seeded with a new class that class (the last seeded pixel in
// row-major order wins), and ties each such basin to its class with capacity
// infinity + (K - 1) S, S being the sum of its current terminal capacities
// (its K - 1 other terminal arcs get S each). Nothing else of the graph
// changes. Allocates nothing.
//
// Why (K - 1) S: what can still flow into the basin is at most what its
// other arcs hold, (K - 1) S through its other terminal arcs and less than
// infinity through its boundary arcs (the solver only lowers capacities, and
// infinity exceeds the sum of a basin's boundary weights). With two classes
// this is infinity + S; with three, infinity + S alone could be run dry
// when S holds the link of a class the basin had before.
#pragma once

#include "engine/seg_context.h"

struct BasinSeeds;

// Step 1 of the update: every basin leaves the search trees (tree, parent
// null) and is unmarked (seed_touched 0); terminals stay their own roots.
void seg_detach_basins(RegionGraph* graph, int32_t basin_count);

// Step 3 for one basin: S = the sum of its terminal arcs' capacities (the last
// k_count entries of its list); its own class's arc gets infinity plus S
// added k_count - 1 times, the others S.
void seg_relink_basin(GraphArc* arcs, GraphNode* node, int32_t k_count, float infinity);

// The engine's seed update: the reference seg_update_seeds over each basin's
// seeds (BasinSeeds, region_graph.h) and the solver's capacities: a basin is
// marked when one of its seeded pixels holds another class than the basin
// has, and then takes its last pixel's class; its terminal capacities are
// read from and rewritten in `capacities` (arc_count floats, storage order,
// the residual capacities of the last cut), not in the arcs.
void seg_update_basin_seeds(SegContext* ctx, const BasinSeeds* seeds, float* capacities);
