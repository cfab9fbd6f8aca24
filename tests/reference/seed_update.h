// Seed update of the half process over the whole seed map (see
// engine/graph/seed_update.h for the rule and its steps).
// The engine must equal this reference bit for bit.
#pragma once

#include "engine/graph/seed_update.h"

// Requires a graph built over the current basins with terminal_count == class_count.
void seg_update_seeds(SegContext* ctx);
