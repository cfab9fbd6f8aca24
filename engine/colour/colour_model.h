// Colour models of the data term.
//
// "Specified" is the region graph's own term (class histograms over seeded
// basins, seg_log_term); this unit adds the likelihood model, whose terms are
// sums over pixels. It works in one of two modes, chosen per request from
// where the strokes lie (engine/colour/stroke_reach.h):
//
// - Enclosed: the strokes of the first class (Background) surround the
//   others, which reach less than SEG_LIKELIHOOD_OPEN_SHARE of the image's
//   border. The strokes already outline the object and the boundaries cut
//   along that outline best, so the colour term acts only where the strokes'
//   colours contradict that boundary cut (the gate, below).
// - Open: the other classes' strokes reach at least that share of the
//   border; nothing but colour tells how far the unseeded areas belong to
//   them. The colour term always acts. The first class's model also counts
//   the pixels of every unseeded basin that the boundary cut (below, its
//   strays moved) gives to it or that no terminal reached in that cut (tied
//   to no stroke by any boundary): its prior, so colours no
//   stroke sampled lean towards it, but not the colours of the areas that
//   the boundaries tie to the other classes' strokes (an object colour the
//   stroke missed stays out of the first class's model).
//
// In both modes, after each colour cut the stray components of the other
// classes (engine/colour/stroke_reach.h: regions no stroke of their class
// touches) go to the first class: a colour never gives a region to a class
// none of whose strokes reach it without crossing another class's region;
// then the contrast rule (engine/colour/cut_contrast.h) moves back the
// components that a colour moved only onto look-alike neighbours across a
// boundary the boundary cut kept, and the strays move again.
//
// Class models: P(colour | class) on the fine grid of engine/colour/basin_colours.h
// (32 cells per channel), estimated from the seeded pixels, each at its own
// colour, spread over neighbouring cells by a binomial [1 4 6 4 1] kernel
// along each channel and mixed with a uniform share
// (SEG_LIKELIHOOD_UNIFORM_SHARE), so that a colour rare under every class
// costs about the same under each.
//
// Margins: per cell, margin[k][cell] = max(0, -ln P(cell | k) - min_j
// -ln P(cell | j) - SEG_LIKELIHOOD_DEAD_ZONE): what giving a pixel of that
// colour class k costs beyond its likeliest class, counted only where the
// likelihood ratio exceeds e^DEAD_ZONE. Colours that do not clearly belong to
// one class cost nothing under any.
//
// Terminal arcs: with data terms D[m][k], sums over basin m's pixels of a
// per-cell cost under class k read from the per-basin statistics (cell,
// count) made once per set of basins, the arc from an unseeded basin to
// class k carries w * (max_j D[m][j] - D[m][k]): the cut pays w * D[m][k] for
// giving m class k, less a constant per basin (left out because the solver
// joins the terminals through a basin pair by pair, so a cost common to all
// arcs would be shared out in terminal order rather than by likelihood).
// Seeded basins keep the hard link to their class (see engine/graph/graph_terms.h
// for infinity).
//
// Gate (enclosed mode): the graph is first cut with the boundary arcs alone
// (w = 0; in the open mode too, for the prior). The disagreement of that cut is, over the classes, the largest
// share of a class's pixels whose colour has a margin under that class (a
// colour clearly likelier under another class's strokes). Below
// SEG_LIKELIHOOD_GATE the boundary cut stands (the colour term is off); at or
// above it the graph is cut again with the balanced pixel energy, followed by
// the refinement passes. Lambda 0 turns the model off entirely (the session
// then runs the specified model's lambda-0 graph); sigma sets the boundary
// weights of the first cut as under the specified model.
//
// Balanced energy (whenever the colour term acts): the data term of basin m
// for class k is the sum over its pixels of the full cost -ln P(colour | k)
// in nats (no dead zone), from the class models above, weighted
// lambda_setting / 10. The boundary arc of each touching pair carries
// SEG_LIKELIHOOD_PAIR_GAMMA times its pixel-pair sum (engine/colour/pair_boundary.h)
// in the enclosed mode; in the open mode SEG_LIKELIHOOD_OPEN_PAIR_GAMMA times
// it plus SEG_LIKELIHOOD_OPEN_MU times the pair's specified weight for sigma
// (the contrast of the two basins' mean colours, which keeps regions whole
// where the pixel pairs along a long shared edge are each weak). Both terms
// are sums over pixels, so neither overwhelms the other on large or small
// basins (the one-weight-per-pair arcs of the first cut alone span many
// orders of magnitude and would either drown a data term or be drowned).
//
// Refinement (only when the colour term acts): after a cut, each class's
// model is estimated again from the pixels of the basins it won (through the
// per-basin statistics), the data terms and terminal capacities are written
// again and the graph is cut again.
//
// Every value is computed in a fixed order (doubles for the estimates and the
// sums, stored as floats, float products) so results do not depend on threads
// or on the compiler keeping wider registers.
#pragma once

#include <cstdint>

#include "engine/colour/basin_colours.h"
#include "engine/graph/basin_index.h"
#include "engine/graph/region_graph.h"
#include "engine/seg_context.h"
#include "engine/seg_types.h"
#include "engine/solver/exact_cut.h"
#include "engine/solver/solver.h"

// Share of the uniform distribution in every class model.
constexpr double SEG_LIKELIHOOD_UNIFORM_SHARE = 0.7;
// Log likelihood ratio (nats) below which a colour costs nothing.
constexpr float SEG_LIKELIHOOD_DEAD_ZONE = 3.0f;
// Disagreement of the boundary cut at and above which the colour term acts.
constexpr double SEG_LIKELIHOOD_GATE = 0.25;
// Weight of the pixel-pair boundary sums against nats in the balanced cut.
constexpr float SEG_LIKELIHOOD_PAIR_GAMMA = 400.0f;
// Share of the image's border that the other classes' strokes reach at and
// above which a request is in the open mode.
constexpr double SEG_LIKELIHOOD_OPEN_SHARE = 0.5;
// Open mode: weights of the pixel-pair sums and of the specified pair weights.
constexpr float SEG_LIKELIHOOD_OPEN_PAIR_GAMMA = 25.0f;
constexpr float SEG_LIKELIHOOD_OPEN_MU = 2000.0f;

// Turns per-class weights of each grid cell (class_count * SEG_COLOUR_GRID_CELLS
// doubles, modified in place as scratch) into costs -ln P(cell | class)
// (class_count * SEG_COLOUR_GRID_CELLS floats), with `scratch` room for
// SEG_COLOUR_GRID_CELLS doubles. A class without weight gets the uniform
// cost ln(SEG_COLOUR_GRID_CELLS).
void seg_likelihood_costs(double* weights, int32_t class_count, double* scratch, float* cost);

// Turns those costs into margins in place (see above).
void seg_likelihood_margins(float* cost, int32_t class_count);

// Class weights of each cell (class_count * SEG_COLOUR_GRID_CELLS doubles,
// zeroed here) from the seeded pixels of ctx->seed_map (classes
// ctx->class_values), each at its own colour in ctx->image.
void seg_seed_colour_weights(const SegContext* ctx, double* weights);

// Class weights of each cell from the cut in ctx->graph: every basin's
// statistics for the class whose terminal holds it (basins in no tree count
// for none).
void seg_cut_colour_weights(const SegContext* ctx, const BasinColours* stats, double* weights);

// Adds the statistics of every unseeded basin that the cut in ctx->graph
// gives to the first class, or that `unreached` (one byte per basin) marks,
// to `weights` (SEG_COLOUR_GRID_CELLS entries): the open mode's prior of the
// first class.
void seg_first_class_prior_weights(const SegContext* ctx, const BasinColours* stats,
                                   const uint8_t* unreached, double* weights);

// Data terms D[m * class_count + k] of every basin from its statistics.
void seg_basin_data_terms(const BasinColours* stats, const float* margin, int32_t class_count,
                          float* data);

// Disagreement of the cut in ctx->graph with the margins (see above), in [0, 1].
double seg_cut_disagreement(const SegContext* ctx, const BasinColours* stats, const float* margin);

// Capacity of the arc from an unseeded basin with data terms `data` (one per
// class) to class k (1-based).
float seg_likelihood_term(const float* data, int32_t class_count, int32_t k, float weight);

// Writes every capacity of ctx->graph (of the shape for the index, seed
// classes set as seg_graph_refill leaves them) into `capacities` in storage
// order: the boundary weights as they are, the terminal arcs from the data
// terms and the weight; sets graph->infinity and flow 0. Allocates nothing.
void seg_likelihood_fill(SegContext* ctx, const BoundaryWeights* weights, const float* data,
                         float weight, float* capacities);

// The likelihood model's part of a full process, after seg_graph_refill:
// the mode; the boundary cut; in the enclosed mode the models from the seeds
// and the gate, in the open mode the prior; when the colour term acts, the
// balanced cut (pair_sums: the graph's pixel-pair sums, see
// engine/colour/pair_boundary.h) and `refine` refinement passes (each
// printing "Refine colours N"), each followed by the strays' move and the
// contrast rule.
// *colour_on (when given) tells whether the colour term acted. The boundary
// cut is the region graph's own solver (its unreached basins feed the
// prior); every colour cut is the exact one (engine/solver/exact_cut.h).
// `beside`, when given, is work that makes what the colour terms read
// (`stats` and `pair_sums`) and needs nothing the boundary cut writes: it
// runs on its own thread beside the mode and the boundary cut, and the cut
// fails when it does.
// Returns 0, or -1 when an allocation fails (no usable cut then).
struct SegBeside {
    int32_t (*run)(void* arg);  // 0, or -1 when it failed
    void* arg;
};
int32_t seg_likelihood_cut(SegContext* ctx, const BasinColours* stats,
                           const BoundaryWeights* weights, const float* pair_sums,
                           SolverShape* solver, int32_t lambda_setting, int32_t refine,
                           bool* colour_on = nullptr, ExactMemory* memory = nullptr,
                           const SegBeside* beside = nullptr);
