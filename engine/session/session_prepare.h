// Regions of an image computed on a worker thread, before the first request
// asks for them.
//
// The regions (relief, flooding, basin colours, basin index) depend on the
// image alone, and the graph's shape and boundary weights only on them, the
// class count and sigma, so a window can compute them while the user looks at
// the picture. A preparation runs exactly the stages of the session's first
// full process (seg_make_basins with per-basin colours, seg_index_basins
// over those colours, then the graph shape and solver arrays for two classes
// and the boundary weights for the given sigma) on its own thread, into
// storage of its own, and also allocates and touches the request's result
// and seed-map buffers; it prints nothing. The session takes the result over at its first full process (the
// progress lines are printed then, as if the watershed had just run), or
// falls back to its usual path when the preparation failed.
//
// Threads: the worker reads only the image (the caller's, unchanged until
// the preparation is finished or cancelled) and writes only the
// preparation's own storage; the owner reads that storage only after the
// worker has been joined (seg_preparation_finish / seg_preparation_cancel).
// The stages keep their own parallelism (seg_parallel) inside the worker.
// A cancel is checked between stages, so it waits for at most one stage.
//
// Ownership: seg_preparation_start allocates the preparation; exactly one of
// seg_preparation_finish and seg_preparation_cancel releases it.
#pragma once

#include <cstdint>

#include "engine/graph/basin_index.h"
#include "engine/graph/region_graph.h"
#include "engine/solver/solver.h"
#include "engine/seg_context.h"
#include "engine/watershed/watershed.h"

struct SegPreparation;

// What a finished preparation hands over; every array seg_malloc'ed and the
// receiver's from then on.
struct SegPrepared {
    int32_t* labels;  // width * height basin labels 1..basin_count
    int32_t basin_count;
    uint8_t* colours;         // red, green, blue per basin
    BasinIndex index;         // of those basins and colours
    RegionGraph graph;        // the graph's shape for two classes (seg_graph_shape)
    SolverShape solver;       // the solver's arrays for that shape
    BoundaryWeights weights;  // for the sigma given at the start
    uint8_t* result;          // room for a result (width * height * 3), zeroed: its pages
                              // are already touched
    SegWatershedTimes times;  // stage times on the worker
    double index_ms;
};

// Starts preparing the regions of `rgb` (3 bytes per pixel, the caller's; it
// must stay unchanged until the preparation is finished or cancelled).
// Returns null when no thread or memory could be had: the request then
// computes the regions itself.
SegPreparation* seg_preparation_start(const uint8_t* rgb, int32_t width, int32_t height,
                                      int32_t sigma);

// Whether the worker has finished (with regions, out of memory or cancelled).
bool seg_preparation_done(const SegPreparation* preparation);

// Waits for the worker and releases the preparation. Returns 0 with the
// regions moved into *out, or -1 when the worker ran out of memory (nothing
// in *out, nothing left allocated).
int32_t seg_preparation_finish(SegPreparation* preparation, SegPrepared* out);

// Asks the worker to stop after its current stage, waits for it and releases
// everything it made. A null preparation is ignored.
void seg_preparation_cancel(SegPreparation* preparation);
