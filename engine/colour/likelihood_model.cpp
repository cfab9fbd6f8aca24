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
    s->pending = nullptr;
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
    return s && !s->pending && s->colour_stats.basin_count == ctx->basin_count && s->pair_sums;
}

// The making itself is left to the cut that follows (the preparation and
// the cut come in one request, on the same regions), which runs it beside
// its boundary cut.
int32_t prepare(void* state, const SegContext* ctx, const BasinIndex* index)
{
    SegLikelihoodState* s = static_cast<SegLikelihoodState*>(state);
    forget(s);
    s->pair_sums =
        static_cast<float*>(seg_malloc(seg_pair_arc_count(&ctx->graph) + 1, sizeof(float)));
    if (!s->pair_sums)
        return -1;
    s->pending = index;
    return 0;
}

// The pending state's making, for the cut's thread beside its boundary cut.
struct Making {
    SegLikelihoodState* s;
    const SegContext* ctx;
    bool ran;
    int32_t status;
};

int32_t make(void* arg)
{
    Making* m = static_cast<Making*>(arg);
    const SegContext* ctx = m->ctx;
    m->ran = true;
    m->status = seg_pair_boundary(ctx->image, ctx->labels, ctx->width, ctx->height, &ctx->graph,
                                  m->s->pair_sums) < 0 ||
                        seg_basin_colours(ctx->image, m->s->pending, &m->s->colour_stats) < 0
                    ? -1
                    : 0;
    return m->status;
}

int32_t cut(void* state, SegContext* ctx, const BoundaryWeights* weights, SolverShape* solver,
            int32_t lambda_setting, int32_t refine)
{
    SegLikelihoodState* s = static_cast<SegLikelihoodState*>(state);
    Making making{s, ctx, false, 0};
    const SegBeside beside{make, &making};
    const int32_t status =
        seg_likelihood_cut(ctx, &s->colour_stats, weights, s->pair_sums, solver, lambda_setting,
                           refine, nullptr, &s->cut_flows, s->pending ? &beside : nullptr);
    if (making.ran) {
        if (making.status < 0)
            forget(s);  // made anew by the next request's preparation
        else
            s->pending = nullptr;
    }
    return status;
}

}  // namespace

const SegColourModelOps SEG_LIKELIHOOD_MODEL_OPS = {
    needs, state_new, state_free, ready, forget, prepare, cut,
};
