// One interface over the colour models of the data term, so that the session
// plans and runs a request without naming any of them.
//
// A model says what a request asks of it (whether its own terms act, whether
// the half process may serve it, and which of its settings key the kept
// graph), keeps its own state over one set of regions (made once per set,
// dropped when the basins change), and, when its terms act, fills the
// graph's capacities its way and cuts it, printing the engine's lines.
// When its terms do not act the session cuts the graph the region graph's
// own refill made (seg_graph_refill), which is the specified model.
//
// The models: engine/colour/specified_model.cpp (the region graph's own
// histogram term: no state, never acts on its own, any request may take the
// half process) and engine/colour/likelihood_model.cpp (engine/colour/colour_model.h).
#pragma once

#include <cstdint>

#include "engine/graph/basin_index.h"
#include "engine/graph/region_graph.h"
#include "engine/seg_context.h"
#include "engine/seg_types.h"
#include "engine/solver/solver.h"

// What a request asks of the colour model.
struct SegModelNeeds {
    bool acts;           // its own terms act (otherwise the plain cut of the region graph)
    bool quick_update;   // a half process may serve it
    int32_t refine_key;  // refinement passes in the kept graph's key (0 when they do nothing)
};

struct SegColourModelOps {
    // What a request under these settings asks of the model.
    SegModelNeeds (*needs)(int32_t lambda_setting, int32_t refine);
    // Its state: null for a model that keeps none. Made on first use
    // (seg_malloc'ed; null when memory ran out), freed with the session.
    void* (*state_new)();
    void (*state_free)(void* state);
    // Whether the per-region part of `state` (null: none) was made for the
    // basins of ctx; drops it (the basins changed).
    bool (*ready)(const void* state, const SegContext* ctx);
    void (*forget)(void* state);
    // Once per set of regions, after the graph's shape: what its cut needs
    // from the image. Returns 0, or -1 when memory ran out (nothing kept).
    int32_t (*prepare)(void* state, const SegContext* ctx, const BasinIndex* index);
    // When its terms act, after seg_graph_refill: its capacities and cut of
    // ctx->graph (seed map and class list lent to ctx). Returns 0, or -1
    // when memory ran out before any cut.
    int32_t (*cut)(void* state, SegContext* ctx, const BoundaryWeights* weights,
                   SolverShape* solver, int32_t lambda_setting, int32_t refine);
};

// The model of SegColourModel `model` (0..SEG_COLOUR_MODEL_COUNT - 1).
const SegColourModelOps* seg_colour_model_ops(int32_t model);

// The operations of each model, for seg_colour_model_ops.
extern const SegColourModelOps SEG_SPECIFIED_MODEL_OPS;
extern const SegColourModelOps SEG_LIKELIHOOD_MODEL_OPS;
