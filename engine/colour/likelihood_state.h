// The likelihood model's own state over one set of regions: each basin's
// colour counts and the pixel-pair boundary sums of the graph's pair arcs
// (engine/colour/basin_colours.h, engine/colour/pair_boundary.h), made by the first
// request whose likelihood terms act (during its cut, beside the boundary
// cut, which reads nothing of them) and kept until the basins change, and
// the flows of the last colour cut, from which the next one starts where
// that gives the same labels (engine/solver/exact_cut.h).
#pragma once

#include "engine/colour/basin_colours.h"
#include "engine/solver/exact_cut.h"

struct SegLikelihoodState {
    BasinColours colour_stats;  // empty (basin_count 0) until made
    float* pair_sums;           // seg_malloc'ed with colour_stats; null until made
    ExactMemory cut_flows;      // the last colour cut's flows, for the next one
    const BasinIndex* pending;  // regions whose colour counts and pair sums the next
                                // cut makes beside its boundary cut; null once made
};
