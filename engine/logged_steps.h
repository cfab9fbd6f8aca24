// The two engine steps that print progress lines (through engine/seg_log.h):
// the watershed when the image has no basins yet, and the cut with its
// free-basin fix-up. Shared by the session and the colour models.
#pragma once

#include <cstdint>

#include "engine/seg_context.h"
#include "engine/solver/exact_cut.h"
#include "engine/solver/solver.h"
#include "engine/watershed/watershed.h"

// When the context has no basins: prints "Watershed .....", floods a fresh
// label map with seg_make_basins (releasing the graph and any stale
// basins), *times receiving its stage times and *basin_colours each basin's
// colour (see seg_make_basins), and prints the basin count. Returns 0, or
// -1 when memory ran out (no basins left).
int32_t seg_flood_basins(SegContext* ctx, SegWatershedTimes* times, uint8_t** basin_colours);

// Prints the solver line, runs maxflow_solve over `shape` (the
// capacities already in shape->capacity) and the free-basin fix-up on
// ctx->graph, and prints the flow and the number of free basins. With
// `unreached` (one byte per basin) it first marks there, 1 or 0, the basins
// that no terminal reached before the fix-up. Allocates nothing, so it
// cannot fail.
void seg_solve_cut(SegContext* ctx, SolverShape* shape, uint8_t* unreached = nullptr);

// The same lines around the exact cut (engine/solver/exact_cut.h) of the
// capacities in shape->capacity, which stay as they are; the flow printed is
// the cut's energy and no basin is left free. Returns 0, or -1 when memory
// ran out (the graph unchanged, the first line printed). `memory`, when
// given, carries the cut's flows to the next one (same labels either way).
int32_t seg_solve_exact_cut(SegContext* ctx, const SolverShape* shape,
                            ExactMemory* memory = nullptr);
