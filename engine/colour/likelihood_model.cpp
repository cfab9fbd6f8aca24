// The likelihood colour model behind the colour-model interface: its state
// (engine/colour/likelihood_state.h) and its cut (engine/colour/colour_model.h).
// Its terms act only with a data term (lambda not 0; lambda 0 is the same
// graph under either model), depend on every seed, so no half process serves
// it, and its refinement passes key the kept graph.
#include "engine/colour/colour_model_ops.h"
#include "engine/colour/likelihood_state.h"
#include "engine/colour/colour_model.h"
#include "engine/colour/pair_boundary.h"
#include "engine/seg_alloc.h"

namespace {

SegModelNeeds needs(int32_t lambda_setting, int32_t refine)
{
    return SegModelNeeds{lambda_setting != 0, false, refine};
}

void* state_new()
{
    return seg_calloc(1, sizeof(SegLikelihoodState));
}

void forget(void* state)
{
    SegLikelihoodState* s = static_cast<SegLikelihoodState*>(state);
    seg_free_basin_colours(&s->colour_stats);
    seg_free(s->pair_sums);
    s->pair_sums = nullptr;
    exact_memory_free(&s->cut_flows);
}

void state_free(void* state)
{
    if (!state)
        return;
    forget(state);
    seg_free(state);
}

bool ready(const void* state, const SegContext* ctx)
{
    const SegLikelihoodState* s = static_cast<const SegLikelihoodState*>(state);
    return s && s->colour_stats.basin_count == ctx->basin_count && s->pair_sums;
}

int32_t prepare(void* state, const SegContext* ctx, const BasinIndex* index)
{
    SegLikelihoodState* s = static_cast<SegLikelihoodState*>(state);
    forget(s);
    s->pair_sums =
        static_cast<float*>(seg_malloc(seg_pair_arc_count(&ctx->graph) + 1, sizeof(float)));
    if (!s->pair_sums ||
        seg_pair_boundary(ctx->image, ctx->labels, ctx->width, ctx->height, &ctx->graph,
                          s->pair_sums) < 0 ||
        seg_basin_colours(ctx->image, index, &s->colour_stats) < 0) {
        forget(s);
        return -1;
    }
    return 0;
}

int32_t cut(void* state, SegContext* ctx, const BoundaryWeights* weights, SolverShape* solver,
            int32_t lambda_setting, int32_t refine)
{
    SegLikelihoodState* s = static_cast<SegLikelihoodState*>(state);
    return seg_likelihood_cut(ctx, &s->colour_stats, weights, s->pair_sums, solver, lambda_setting,
                              refine, nullptr, &s->cut_flows);
}

}  // namespace

const SegColourModelOps SEG_LIKELIHOOD_MODEL_OPS = {
    needs, state_new, state_free, ready, forget, prepare, cut,
};
