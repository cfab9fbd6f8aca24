// Process drivers of the literal pipeline: the whole-image watershed, the
// graph build, the queued/array solver, the free-basin fix-up and the
// rendering, with the progress lines on standard output.
// The engine must equal this reference bit for bit.
//
// Full process: watershed when no basins exist, graph build, max-flow,
// free-basin fix-up, rendering. Half process: seed update of the kept graph,
// then max-flow, fix-up and rendering. The result buffer (width * height * 3
// bytes) is allocated by the caller (see engine/solver/result.h).
#pragma once

#include <cstdint>

#include "engine/solver/result.h"
#include "engine/seg_context.h"

// Returns 0 when the result was written, -1 when memory ran out (nothing
// rendered; engine storage left consistent for a later call).
int32_t seg_full_process(SegContext* ctx, uint8_t* result);

// Requires a full process on the same image before, with the same class count.
// Returns 0, or -1 when memory ran out in the solver (nothing rendered).
int32_t seg_half_process(SegContext* ctx, uint8_t* result);

// Watershed step: when the context has no basins, prints "Watershed .....",
// floods a fresh label map with seg_watershed (releasing the graph and any
// stale basins) and prints the basin count. Returns 0, or -1 when memory ran
// out (no basins left).
int32_t seg_ensure_basins(SegContext* ctx);
// Cut: prints the solver line, runs maxflow_run and the free-basin fix-up on
// ctx->graph and prints the flow and the number of free basins. Returns 0, or
// -1 when the solver could not allocate a list cell (nothing more printed).
int32_t seg_cut(SegContext* ctx);
