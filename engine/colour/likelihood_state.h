// The likelihood model's own state over one set of regions: each basin's
// colour counts and the pixel-pair boundary sums of the graph's pair arcs
// (engine/colour/basin_colours.h, engine/colour/pair_boundary.h), made by the first
// request whose likelihood terms act and kept until the basins change.
#pragma once

#include "engine/colour/basin_colours.h"

struct SegLikelihoodState {
    BasinColours colour_stats;  // empty (basin_count 0) until made
    float* pair_sums;           // seg_malloc'ed with colour_stats; null until made
};
