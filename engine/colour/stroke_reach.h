// Reach of the strokes over touching basins: flood fills over the region
// graph's basin-to-basin arcs, for the likelihood model.
//
// Open share: how much of the image's border the strokes of the classes
// after the first (in class order: Foreground and Other beside Background)
// reach through basins holding no stroke of the first class. When the first
// class's strokes surround the others (a loop around the object, with the
// image's border closing it where the object leaves the photo), little of
// the border is reached; when they leave the others free to spread (a few
// strokes here and there), most of it is.
//
// Stray components: after a cut, a connected set of touching basins that
// one class other than the first holds and that holds none of that class's
// seeded basins: a region the strokes of its class never touched.
//
// Both read the graph's seed classes (GraphNode::seed_class) and the
// basins' arcs, never the pixels' seeds; the flood goes breadth first from
// the seeded basins in index order with an explicit queue, so results do not
// depend on threads.
#pragma once

#include <cstdint>

#include "engine/seg_context.h"

// Both take scratch from the caller: `mark`, one byte per basin, and
// `stack`, one int32 per basin, the flood's queue (graph->first_terminal
// entries each); they allocate nothing and cannot fail.

// Share in [0, 1] of the image's border pixels (each pixel of the outer rows
// and columns counted once per side it lies on) whose basin is reached from
// the basins seeded with a class after the first through basins not seeded
// with the first class. 0 when only one class is seeded.
double seg_open_border_share(const SegContext* ctx, uint8_t* mark, int32_t* stack);

// Gives every stray component of the cut in ctx->graph (see above) to the
// first class: its basins' trees become the first terminal (parent none).
// Returns the number of basins moved.
int32_t seg_strays_to_first_class(SegContext* ctx, uint8_t* mark, int32_t* stack);
