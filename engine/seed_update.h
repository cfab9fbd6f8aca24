// Seed update of the half process: frees every basin from the search trees,
// gives basins seeded with a new class that class (the last seeded pixel in
// row-major order wins), and ties each such basin to its class with capacity
// infinity + S, S being the sum of its current terminal capacities (its other
// terminal arcs get S). Nothing else of the graph changes. Allocates nothing.
#pragma once

#include "engine/seg_context.h"

// Requires a graph built over the current basins with terminal_count == class_count.
void seg_update_seeds(SegContext* ctx);
