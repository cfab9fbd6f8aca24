// The plan of a request: what a run will do and why, as a pure function of
// what the session has cached, what the seed map holds and the settings.
//
// Every cache of the session is valid for a key, and the plan reads only
// these (SegCacheState, filled by the session from its records):
//
// - the basins and what is indexed from them (neighbours, colours, runs,
//   per-basin room) are valid for one set of labels: a watershed, a taken
//   preparation or a split that changed the basins gives new labels;
// - the graph's shape for a class count over those labels, its boundary
//   weights for a sigma, the colour model's per-region state for the labels;
// - the kept graph (the one the last full process cut) for its settings:
//   class list, lambda, sigma, colour model, refinement passes;
// - the split of the basins for the seeds of the last request that
//   succeeded (not trusted after a request that failed while resplitting).
//
// The request rule: nothing runs without an image or with fewer than two
// classes. The half process runs when the seeds changed since a result
// exists (sticky until a half process), lambda is not 0, the kept graph has
// the request's settings, no seeded pixel of the last request that ran is
// unseeded now, and the colour model lets a quick update serve it; otherwise
// the full process runs. The steps of a full process follow from the keys
// once its basins are settled (seg_plan_steps), which the run asks again
// after a watershed, a taken preparation or a split changed them.
#pragma once

#include <cstdint>

#include "engine/colour/colour_model_ops.h"
#include "engine/seed_classes.h"
#include "engine/seg_types.h"
#include "engine/session.h"

// The settings a graph is built and cut for.
struct SegGraphSettings {
    uint8_t classes[SEG_LABEL_MAX];  // class list: seed values of the classes, in class order
    int32_t class_count;             // 0 = no graph
    int32_t lambda;       // lambda and sigma settings
    int32_t sigma;
    int32_t colour_model;  // colour model and refinement passes
    int32_t refine;
    int32_t label_count = 0;  // how seed values name classes (SegSettings::label_count)
};

bool seg_graph_settings_equal(const SegGraphSettings& a, const SegGraphSettings& b);

// What the session holds, as the plan reads it.
struct SegCacheState {
    bool image;             // an image with pixels
    bool basins;            // the image has basins
    bool preparation;       // a preparation was started and not taken over or cancelled
    bool regions_indexed;   // the index and the per-basin room are for the current basins
    int32_t shape_classes;  // class count of the graph shape over them; 0 = none
    int32_t weights_sigma;  // sigma of the boundary weights over them; -1 = none
    bool model_ready;       // the colour model's per-region state is for them
    bool seeds_in_hand;     // each basin's seeds in the planned map are read, for them
    SegGraphSettings kept;  // the kept graph's settings; class_count 0 = none
    bool result;            // a result of this image exists
    bool seeds_changed;     // the map changed since that result (sticky until a half process)
    bool split_active;      // the basins are split now
    bool split_trusted;     // the split in place is the last successful request's
};

// What the survey found in the seed map.
struct SegSurvey {
    uint8_t classes[SEG_LABEL_MAX];  // seed values of the classes present, in class order
    int32_t class_count;
    bool changed;     // the map differs from the last request's (or there was none)
    bool removed;     // a pixel seeded then is unseeded now
    bool seeds_read;  // each basin's seeds were read on the way (indexed basins)
    bool mixed;       // with seeds_read: some basin holds two seed values
};

// Why a request runs what it runs.
enum SegPlanReason {
    SEG_PLAN_NO_IMAGE = 0,      // skipped: no image
    SEG_PLAN_FEW_CLASSES,       // skipped: fewer than two classes
    SEG_PLAN_NO_CHANGE,         // full: no seed changed since the result (or there is none)
    SEG_PLAN_LAMBDA_ZERO,       // full: the half process needs a data term
    SEG_PLAN_OTHER_GRAPH,       // full: no kept graph for these classes and settings
    SEG_PLAN_SEEDS_REMOVED,     // full: a seeded pixel was unseeded
    SEG_PLAN_MODEL_NEEDS_FULL,  // full: the colour model's terms depend on every seed
    SEG_PLAN_SEEDS_ADDED,       // half: seeds added or changed on the kept graph
};

struct SegPlan {
    SegRequestKind kind;
    SegPlanReason why;
    SegGraphSettings graph;  // the settings the run builds or cuts its graph for
    bool seeds_changed;      // the sticky flag once this survey is noted
    // Steps; those after split_check hold for the basins in place and are
    // planned again when the run changes the basins.
    bool take_preparation;  // the first full process takes over a preparation
    bool split_check;       // the split of the basins is recomputed first
    bool watershed;         // the image has no basins: flood it
    bool index;             // index the basins, with per-basin room
    bool shape;             // build the graph's shape for the class count
    bool weights;           // compute the boundary weights for sigma
    bool read_seeds;        // read each basin's seeds from the map (the survey did not)
    bool model_prepare;     // the colour model's once-per-regions step
    bool model_cut;         // the colour model cuts (otherwise the plain cut)
};

// The request rule and the steps for the cache as it is.
SegPlan seg_plan_request(const SegCacheState& cache, const SegSurvey& survey,
                         const SegSettings& settings, SegModelNeeds model);

// The steps of a full process over the basins in `cache` for plan->graph
// (watershed, index, shape, weights, seeds, colour-model steps); the rest of
// the plan stays.
void seg_plan_steps(const SegCacheState& cache, SegPlan* plan);

// A short phrase for the reason, for logs of benchmarks and tests.
const char* seg_plan_reason_text(SegPlanReason why);
