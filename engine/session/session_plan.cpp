// The plan of a request; see session_plan.h.
#include "engine/session/session_plan.h"

#include <cstring>

// Decides whether a request is skipped, runs the half process or runs in full, and which steps it
// needs. seg_plan_request records the settings in plan.graph, compares them with the kept graph's
// and lets the first matching reason fix the kind. Only a full process goes on to seg_plan_steps,
// which reads plan->graph and plan->model_cut, so both must be set before it is called. The cache
// is only read; the caller gets the new sticky flag in the plan.
bool seg_graph_settings_equal(const SegGraphSettings& a, const SegGraphSettings& b)
{
    // The counts are compared first, so one length fits both lists; bytes past class_count are
    // ignored.
    return a.class_count == b.class_count &&
           std::memcmp(a.classes, b.classes, static_cast<size_t>(a.class_count)) == 0 &&
           a.lambda == b.lambda && a.sigma == b.sigma && a.colour_model == b.colour_model &&
           a.refine == b.refine && a.label_count == b.label_count;
}

void seg_plan_steps(const SegCacheState& cache, SegPlan* plan)
{
    const bool basins = cache.basins;
    // Without indexed basins every later step is due, whatever the other keys say. With them, a
    // shape for 2 classes and a request for 3 rebuilds the shape but keeps weights of the same
    // sigma.
    const bool indexed = basins && cache.regions_indexed;
    plan->watershed = !basins;
    plan->index = !indexed;
    plan->shape = !indexed || cache.shape_classes != plan->graph.class_count;
    plan->weights = !indexed || cache.weights_sigma != plan->graph.sigma;
    plan->read_seeds = !indexed || !cache.seeds_in_hand;
    plan->model_prepare = plan->model_cut && (!indexed || !cache.model_ready);
}

SegPlan seg_plan_request(const SegCacheState& cache, const SegSurvey& survey,
                         const SegSettings& settings, SegModelNeeds model)
{
    SegPlan plan{};
    plan.kind = SEG_REQUEST_SKIPPED;
    plan.seeds_changed = cache.seeds_changed;
    SegGraphSettings& graph = plan.graph;
    graph.lambda = settings.lambda_setting;
    graph.sigma = settings.sigma_setting;
    graph.colour_model = settings.colour_model;
    graph.refine = model.refine_key;
    graph.label_count = settings.label_count;
    if (!cache.image) {
        plan.why = SEG_PLAN_NO_IMAGE;
        return plan;
    }
    std::memcpy(graph.classes, survey.classes, sizeof graph.classes);
    graph.class_count = survey.class_count;
    // The flag is only raised here: an unchanged map leaves an earlier change pending.
    if (cache.result && survey.changed)
        plan.seeds_changed = true;

    // The split can change only with the seeds or the option; with the
    // basins unsplit, only when a basin holds two classes.
    const bool split_dirty = !cache.split_trusted;
    if (!settings.keep_strokes)
        plan.split_check = cache.split_active || split_dirty;
    else if (cache.split_active || split_dirty)
        plan.split_check = survey.changed || split_dirty;
    else
        plan.split_check = !survey.seeds_read || survey.mixed;

    if (survey.class_count < 2) {
        plan.why = SEG_PLAN_FEW_CLASSES;
        return plan;
    }
    // Order matters: with lambda 0 and removed seeds, the reason given is lambda.
    if (!plan.seeds_changed)
        plan.why = SEG_PLAN_NO_CHANGE;
    else if (settings.lambda_setting == 0)
        plan.why = SEG_PLAN_LAMBDA_ZERO;
    else if (!seg_graph_settings_equal(cache.kept, graph))
        plan.why = SEG_PLAN_OTHER_GRAPH;
    else if (survey.removed)
        plan.why = SEG_PLAN_SEEDS_REMOVED;
    else if (!model.quick_update)
        plan.why = SEG_PLAN_MODEL_NEEDS_FULL;
    else
        plan.why = SEG_PLAN_SEEDS_ADDED;
    plan.kind = plan.why == SEG_PLAN_SEEDS_ADDED ? SEG_REQUEST_HALF : SEG_REQUEST_FULL;
    plan.model_cut = model.acts;
    plan.take_preparation = plan.kind == SEG_REQUEST_FULL && !cache.basins && cache.preparation;
    if (plan.kind == SEG_REQUEST_FULL) {
        // seeds_in_hand must describe the map just surveyed, so a copy carries the survey's
        // answer.
        SegCacheState now = cache;
        now.seeds_in_hand = survey.seeds_read;
        seg_plan_steps(now, &plan);
    } else {
        // The other build steps stay false from the zeroed plan, since the kept graph is reused.
        plan.read_seeds = !survey.seeds_read;
    }
    return plan;
}

const char* seg_plan_reason_text(SegPlanReason why)
{
    switch (why) {
    case SEG_PLAN_NO_IMAGE: return "no image";
    case SEG_PLAN_FEW_CLASSES: return "fewer than two classes";
    case SEG_PLAN_NO_CHANGE: return "no seed changed since the result";
    case SEG_PLAN_LAMBDA_ZERO: return "lambda 0";
    case SEG_PLAN_OTHER_GRAPH: return "no kept graph for these classes and settings";
    case SEG_PLAN_SEEDS_REMOVED: return "seeds removed";
    case SEG_PLAN_MODEL_NEEDS_FULL: return "the colour model needs the full process";
    case SEG_PLAN_SEEDS_ADDED: return "seeds added on the kept graph";
    }
    return "";
}
