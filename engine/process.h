// Process drivers: the engine's two entry points and the rendering.
//
// Full process: watershed when no basins exist, graph build, max-flow,
// free-basin fix-up, rendering. Half process: seed update of the kept graph,
// then max-flow, fix-up and rendering. Both print their progress lines on
// standard output. The result buffer (width * height * 3 bytes) is allocated
// by the caller; every pixel's three bytes are the seed value of the class
// that won its basin, or 0.
#pragma once

#include <cstdint>

#include "engine/seg_context.h"
#include "engine/watershed_fast.h"

// Returns 0 when the result was written, -1 when memory ran out (nothing
// rendered; engine storage left consistent for a later call).
int32_t seg_full_process(SegContext* ctx, uint8_t* result);

// Requires a full process on the same image before, with the same class count.
// Returns 0, or -1 when memory ran out in the solver (nothing rendered).
int32_t seg_half_process(SegContext* ctx, uint8_t* result);

// Steps shared with the session layer. Watershed step of a full process:
// when the context has no basins, prints "Watershed .....", floods a fresh
// label map (releasing the graph and any stale basins) and prints the basin
// count. Returns 0, or -1 when memory ran out (no basins left). With `fast`
// the basins come from seg_watershed_fast (same basins) and *fast receives
// its stage times; with `basin_colours` too, each basin's colour goes there
// instead of a basin colour image (see seg_watershed_fast).
int32_t seg_ensure_basins(SegContext* ctx, SegWatershedTimes* fast = nullptr,
                          uint8_t** basin_colours = nullptr);
// Cut: prints the solver line, runs the solver (maxflow_run, or
// maxflow_run_compact over `compact` when given, with the capacities already
// in it when `loaded`) and the free-basin fix-up on ctx->graph and prints the
// flow and the number of free basins. Returns 0, or -1 when the solver could
// not allocate a list cell (the cut is incomplete; nothing more is printed).
struct MaxflowShape;
int32_t seg_cut(SegContext* ctx, MaxflowShape* compact, bool loaded);

// Gives every free basin (in index order) the tree of the other end of its
// first arc; returns how many basins were found free.
int32_t seg_fix_free_basins(RegionGraph* graph);

// Writes class_values[k - first_terminal] (or 0) into the three bytes of each pixel.
void seg_render_result(const SegContext* ctx, uint8_t* result);
