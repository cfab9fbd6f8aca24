// Segmentation session, inside: the records it keeps between requests and
// the rule it plans by. Only engine sources (and engine tests) include this;
// callers use engine/session.h. It owns the SegContext of one image and
// decides, request by request, what the engine runs:
//
// - a request takes a seed map (one seed value per pixel) under the
//   session's settings (engine/session.h); the class list is the seed
//   classes present in the map, in class order; with fewer than two classes
//   nothing runs;
// - what runs is planned by engine/session/session_plan.h from the keys of the
//   caches below: the half process when the seeds changed since a result
//   exists (sticky until a half process), lambda is not 0, a graph from an
//   earlier full process exists for the same set of classes and the same
//   lambda and sigma, and no pixel seeded in the last request that ran is
//   unseeded now (the half process only models added or changed seeds);
//   otherwise the full process, with the watershed only when the image has
//   no basins.
// - the colour model and the refinement passes (seg_session_set_settings)
//   belong to the kept graph like lambda and sigma: a change makes the next
//   request a full process over the kept basins. The model itself
//   (engine/colour/colour_model_ops.h) says whether its terms act, whether
//   the half process may serve it, and which of its settings key the kept
//   graph; it keeps its own state over the regions, and cuts the graph its
//   way when its terms act.
// - with the keep-strokes option on (off by default), every basin whose
//   seeded pixels hold two or more classes is split before the graph is
//   built (engine/watershed/basin_split.h), so every seeded pixel ends in its class.
//   The split is recomputed from the watershed's basins whenever the seeds
//   or the option change; a request whose split changed the basins is a full
//   process over them (index and graph shape rebuilt), one whose split came
//   out the same may still take the half process. With no basin holding two
//   classes the option costs a look at each basin's survey flags.
//
// Output is that of the reference's seg_full_process / seg_half_process on
// the same context (basins, result, log lines), but later requests cost time
// in proportion to what they change: the basins' neighbours, colours and pixel runs are indexed
// once per watershed, the graph's shape is kept per class count and its
// boundary weights per sigma, the seeds are read from the seeded pixels only,
// and the result is redrawn only where a basin's class changed.
//
// Ownership: the session allocates and frees everything it holds (release
// with seg_session_release, or seg_session_free for one from
// seg_session_new); the image stays the caller's and must outlive its use. The result (width * height * 3 bytes, as seg_render_result writes
// it) is the session's and changes only when a request succeeds. Once the
// basins are indexed context.basin_image is released (null): the session
// keeps each basin's colour, and seg_session_basin_colour_row gives the image's
// rows; a split of basins rebuilds it for as long as it needs it. That keeps
// a 12-megapixel request under 16 bytes per pixel.
//
// Cost of a later request: a pass over the seed map (compared with the last
// one, each basin's seeds read on the way), the graph's capacities, the
// solver, and the redraw of the basins whose class changed. Memory beyond the
// engine's context: the index's pixel runs and colours (a redrawn basin's box
// comes from its runs; its neighbour lists go once the graph's lists stand
// for them), the previous seed map as spans of equal seeds, the result, the boundary
// weights, and the solver's arrays and its memory of the last run.
#pragma once

#include <cstdint>

#include "engine/graph/basin_index.h"
#include "engine/watershed/basin_split.h"
#include "engine/graph/region_graph.h"
#include "engine/seg_context.h"
#include "engine/session.h"
#include "engine/session/session_plan.h"
#include "engine/session/session_prepare.h"
#include "engine/session/session_survey.h"
#include "engine/solver/solver.h"
#include "engine/watershed/watershed.h"

// The state is grouped by what it caches. Each cache is valid for a key:
// most are made for one set of labels (SegSession::labels_id, which every
// change of context.labels renews), some also for a class count or a sigma.
// Which change drops what is decided in one place, invalidate() in
// session.cpp; the plan reads the keys through cache_state() there.

// Generation of context.labels: 0 = none; each watershed, taken preparation
// or split that changes the basins gives a new one.
typedef uint32_t SegLabelsId;

// What the current basins are indexed into, valid for labels `made_for`;
// `colours`, when not null, are always those of the current labels, so the
// basin colour image can go.
struct SegSessionRegions {
    uint8_t* colours;  // each basin's colour (3 bytes per basin), seg_malloc'ed
    BasinIndex index;  // neighbours, colours and pixel runs of the basins
    SegLabelsId made_for;
    bool taken;  // taken over from a preparation; its watershed lines are
                 // printed by the next full process
};

// Each colour model's own state (engine/colour/colour_model_ops.h), by
// SegColourModel; null until the model first needs it. A model keeps what it
// makes per set of regions until the basins change.
struct SegSessionColour {
    void* state[SEG_COLOUR_MODEL_COUNT];
};

// Each basin's seeds in the map of the planned request, the one shape in
// which the graph reads seeds: read for labels `read_for` by the survey of
// seg_session_plan or by the run in one pass. The room is made with the
// index, for its labels.
struct SegSessionSeeds {
    BasinSeeds basins;  // per basin: first, last and mixed seed values
    SegLabelsId room_for;
    SegLabelsId read_for;
};

// The graph over the current basins, each part valid for its own key: the
// shape in context.graph and the solver's arrays for `shape_classes` classes
// over labels `shape_for`; the boundary weights for weights.sigma over labels
// `weights_for`; the kept graph (the one the last full process cut and a
// half process may cut again) for its settings over labels `kept_for`.
struct SegSessionGraph {
    SolverShape solver;  // the solver's arrays, and the capacities' one home
    SegLabelsId shape_for;
    SegLabelsId lists_for;  // labels whose basins context.graph's arc lists join, with or
                            // without the solver's arrays: where the index's neighbour
                            // lists come back from once they went (region_graph.h)
    int32_t shape_classes;
    BoundaryWeights weights;
    SegLabelsId weights_for;
    SegGraphSettings kept;
    SegLabelsId kept_for;
};

// The split of the watershed's basins for keep-strokes, valid for the seeds
// of the last request that succeeded while `trusted` (a request that began to
// resplit and then failed leaves it untrusted, so the next one checks again).
// The relief is the image's and goes with it, not with the split.
struct SegSessionSplit {
    BasinSplit basins;  // parts of the current basins cut from the watershed's
    uint8_t* relief;    // the watershed's relief, kept once a split needed it
    uint8_t* conflict;  // per watershed basin: split in the split in place (null = unknown)
    bool trusted;
};

// The result and what the next request compares with. `pixels` holds a result
// of this image once `valid` (a request succeeded); `shown` follows it per
// basin of labels `shown_for` (other labels: every pixel is redrawn);
// `last_map` is the map of the last request that ran. Dropped with the image.
struct SegSessionResult {
    uint8_t* pixels;  // width * height * 3; null before the first request
    bool valid;
    uint8_t* shown;  // per basin, the value drawn in pixels
    SegLabelsId shown_for;
    int32_t redrawn[4];        // pixels the last request redrew: first column, first row,
                               // last column, last row; empty when the last is below the first
    KeptMap last_map;          // not held before the first request
    bool seeds_changed;        // the map changed while a result existed; cleared by a half process
    SegRequestKind last_kind;  // what the last seg_session_run ran
};

// One request: its plan and the data that travel with it to the run.
struct SegRequest {
    SegPlan plan;
    const uint8_t* seed_map;  // the caller's map; must stay as it is until the run
    int64_t first_diff;       // bytes [first_diff, end_diff) differ from the last run's map
    int64_t end_diff;
};

struct SegSession {
    SegContext context;     // image fields, basins and graph; engine storage owned here
    SegSettings settings;   // for the requests planned from now on; they outlive an image
    SegLabelsId labels_id;  // of context.labels
    SegSessionRegions regions;
    SegSessionSeeds seeds;
    SegSessionGraph graph;
    SegSessionSplit split;
    SegSessionResult result;
    SegSessionColour colour;
    SegRequestTimes times;        // of the last request that ran
    SegPreparation* preparation;  // regions of the image being computed off-thread; null = none
    SegRequest planned;           // the request seg_session_plan planned last, for seg_session_run
};

// An empty session without an image, with the default settings (a session
// held by value, as engine tests hold one).
void seg_session_init(SegSession* session);

// Releases everything the session holds; it is then as after seg_session_init.
void seg_session_release(SegSession* session);
