// Colour models of the data term.
//
// "Specified" is the region graph's own term (class histograms over seeded
// basins, seg_log_term); this unit adds the likelihood model and the colour
// refinement that the session runs on request.
//
// Likelihood model: P(colour | class) is estimated per class on a grid of
// SEG_LIKELIHOOD_BINS cells per channel, from the seeded pixels (each seeded
// pixel counts once, with the colour of its basin, the colour the term is
// later read at), spread over neighbouring cells by a binomial [1 4 6 4 1]
// kernel along each channel, and mixed with a uniform share so that every cell
// has a finite cost. cost[k][cell] = -ln P(cell | class k).
//
// Terminal capacities of an unseeded basin of colour cell c. A basin keeps
// the class to which it keeps the larger capacity, so:
// - with two classes the arc to k carries lambda * -ln P(c | other class):
//   a colour unlikely under the other class pulls the basin towards k;
// - with three classes the arc to k carries
//   lambda * (max_j cost[j][c] - cost[k][c]): the sum of the other classes'
//   costs (the two-class rule) less the constant sum_j cost[j][c] - max_j
//   cost[j][c] of the basin. Giving the basin class k cuts its other arcs,
//   which then carry a constant plus lambda * cost[k][c]: the cut pays the
//   usual likelihood energy. The constant is left out because the solver joins
//   the terminals through a basin pair by pair: capacities (3, 2, 2) can leave the
//   basin to the third class, since the first pair's push empties the second
//   arc and the rest of the first goes to the third. Without it the least
//   likely class carries 0 and the two others differ by the log ratio of
//   their likelihoods, which the first push settles.
// Seeded basins keep the hard link to their class and 0 to the others;
// infinity is one more than the largest sum of all of a basin's capacities
// but its hard link (see engine/region_graph.h).
//
// Refinement: after a cut, each class's model is estimated again from the
// basins it won, each weighted by its pixel count, and only the terminal
// capacities are written again; basins and boundary arcs stay.
//
// Every value is computed in a fixed order (doubles for the estimate, stored
// as floats, float sums in class order) so results do not depend on threads
// or on the compiler keeping wider registers.
#pragma once

#include <cstdint>

#include "engine/basin_index.h"
#include "engine/region_graph.h"
#include "engine/seg_context.h"

enum SegColourModel {
    SEG_COLOUR_SPECIFIED = 0,    // the region graph's own histogram term
    SEG_COLOUR_LIKELIHOOD = 1,   // -ln P(colour | other classes), above
};

constexpr int32_t SEG_LIKELIHOOD_BINS = 16;
constexpr int32_t SEG_LIKELIHOOD_CELLS =
    SEG_LIKELIHOOD_BINS * SEG_LIKELIHOOD_BINS * SEG_LIKELIHOOD_BINS;
// Largest number of refinement passes a request accepts.
constexpr int32_t SEG_REFINE_MAX = 10;

// Cell of a colour on the likelihood grid; red varies fastest.
int32_t seg_likelihood_cell(const uint8_t colour[3]);

// Turns per-class weights of each cell (class_count * SEG_LIKELIHOOD_CELLS
// doubles, modified in place as scratch) into costs -ln P(cell | class)
// (class_count * SEG_LIKELIHOOD_CELLS floats). A class without weight gets the
// uniform cost ln(SEG_LIKELIHOOD_CELLS).
void seg_likelihood_costs(double* weights, int32_t class_count, float* cost);

// Costs from the seeded pixels of ctx->seed_map (classes ctx->class_values),
// each counted at its basin's colour in `index`. Returns 0, or -1 when an
// allocation fails.
int32_t seg_likelihood_from_seeds(const SegContext* ctx, const BasinIndex* index, float* cost);

// Costs from the cut in ctx->graph: each basin's colour weighted by its pixel
// count, for the class whose terminal holds it (basins in no tree count for
// none). Returns 0, or -1 when an allocation fails.
int32_t seg_likelihood_from_cut(const SegContext* ctx, const BasinIndex* index, float* cost);

// Capacity of the arc from an unseeded basin of cell `cell` to class k (1-based).
float seg_likelihood_term(const float* cost, int32_t class_count, int32_t k, int32_t cell,
                          float lambda);

// Writes every capacity of ctx->graph (of the shape for the index, seed
// classes set as seg_graph_refill leaves them) into `capacities` in storage
// order: the boundary weights as they are, the terminal arcs from `cost` and
// ctx->lambda; sets graph->infinity and flow 0. Allocates nothing.
void seg_likelihood_fill(SegContext* ctx, const BoundaryWeights* weights, const float* cost,
                         float* capacities);
