// Pixel-pair boundary sums of the region graph's touching basin pairs.
//
// For each touching pair (a, b) the sum over the 8-neighbour pixel pairs
// (p, q) with p in one basin and q in the other of
// exp(-beta * |c_p - c_q|^2) / dist(p, q), dist 1 for a side neighbour and
// sqrt 2 for a diagonal one, with beta = 1 / (2 * the mean of |c_p - c_q|^2
// over every 8-neighbour pixel pair of the image) (0 on an image without
// any colour difference, where every term is then 1 / dist).
//
// Sums are indexed like BoundaryWeights::weights: one entry per pair arc of
// the graph, in arc storage order. Each pair arc's terms are added in double
// precision in row-major order of the pixel pairs, then stored as floats, so
// the result does not depend on threads or on the compiler: the pairs are
// found over bands of rows on the cores, the term of each comes from a table
// of exp(-beta * d) for every squared difference d (the same doubles), and
// the terms are added band after band.
#pragma once

#include <cstdint>

#include "engine/graph/graph_terms.h"
#include "engine/seg_context.h"

// beta of the image `rgb` (3 bytes per pixel, width * height pixels).
double seg_pair_beta(const uint8_t* rgb, int32_t width, int32_t height);

// Writes the sum of each pair arc of `graph` (built over `labels`, basin
// label 1..basin_count per pixel) into `sums` (as many floats as the graph
// has pair arcs). Pixel pairs of basins the graph does not join are
// ignored. Returns 0, or -1 when an allocation fails.
int32_t seg_pair_boundary(const uint8_t* rgb, const int32_t* labels, int32_t width, int32_t height,
                          const RegionGraph* graph, float* sums);

// Number of pair arcs of `graph`.
int64_t seg_pair_arc_count(const RegionGraph* graph);

// Boundary weights gamma * sums + mu * base's weight of the same pair (a NaN
// base weight counting 0; with mu 0 the weights are exactly gamma * sums),
// one per pair arc (seg_pair_arc_count entries of `weights`), and each
// basin's sum of them in arc-list order, as seg_fill_capacities reads them
// (`basin_sums`, one per basin); *out takes those arrays and base's `higher`.
void seg_pair_weights(const RegionGraph* graph, const BoundaryWeights* base, const float* sums,
                      float gamma, float mu, float* weights, float* basin_sums,
                      BoundaryWeights* out);
