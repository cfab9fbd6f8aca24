// The end of every request: the free-basin fix-up after the cut and the
// rendering of the result.
//
// The result buffer (width * height * 3 bytes) is allocated by the caller;
// every pixel's three bytes are the seed value of the class that won its
// basin, or 0.
#pragma once

#include <cstdint>

#include "engine/seg_context.h"

// Gives every free basin (in index order) the tree of the other end of its
// first arc; returns how many basins were found free.
int32_t seg_fix_free_basins(RegionGraph* graph);

// Writes class_values[k - first_terminal] (or 0) into the three bytes of each pixel.
void seg_render_result(const SegContext* ctx, uint8_t* result);
