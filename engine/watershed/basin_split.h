// Basin split: cuts the basins whose pixels carry seeds of more than one
// class, so that every seeded pixel lies in a basin of its own class.
//
// A conflicting basin is flooded from its seeded pixels over the relief the
// watershed floods (the smoothed gradient): lowest relief first, and among
// pixels reached at the same level first come, first served, the seeds
// themselves entering in row-major order. A pixel reached from a pixel at
// level v enters at level max(v, its relief), neighbours are visited in scan
// order (up-left, up, up-right, left, right, down-left, down, down-right) and
// the flood never leaves the basin. Each pixel takes the class of the seed
// whose flood reaches it first; seeded pixels keep their own class.
//
// Each 8-connected part of one class then becomes a basin: the part holding
// the basin's first pixel (row-major) keeps the basin's label, the others get
// new labels after every label in use, in the row-major order of their first
// pixels. Every basin of a split basin gets the mean colour of its pixels,
// computed as the basin colour image computes it (integer means, rounded
// down). Basins with seeds of one class or none are not touched.
//
// The split is recomputed from the watershed's basins: BasinSplit records
// which labels are parts cut from which watershed basin, so the next split
// first puts the parts back together. Labels 1 .. plain_count are the
// watershed's, plain_count + 1 .. plain_count + part_count are parts.
//
// Cost: a pass over the label map to find the pixels of the basins to split
// or mend, and work in proportion to those pixels. Working memory, released
// before return: 16 bytes per such pixel, 1 byte per image pixel and 6 bytes
// per watershed basin. Allocation failure returns -1 with everything as it
// was.
#pragma once

#include <cstdint>

#include "engine/seg_context.h"

struct BasinSplit {
    int32_t plain_count;  // basins of the watershed; 0 = not known yet
    int32_t part_count;   // parts in use: labels plain_count + 1 .. plain_count + part_count
    int32_t*
        parents;  // per part (label - plain_count - 1): the watershed basin's label; seg_malloc'ed
};

// Releases the parents and leaves the record empty (plain_count 0).
void seg_free_basin_split(BasinSplit* split);

// The relief the watershed floods, recomputed from ctx->image (luminance for
// colour input, gradient, smoothing of radius 2) into `relief` (pixel_count
// bytes). Returns 0, or -1 when the working images cannot be allocated.
int32_t seg_split_relief(const SegContext* ctx, uint8_t* relief);

// Marks in `conflict` (plain_count bytes, written in full) the watershed
// basins whose seeded pixels in ctx->seed_map hold more than one class
// (only the classes' seed values count). Returns how many, or -1 when
// memory ran out.
int32_t seg_split_conflicts(const SegContext* ctx, const BasinSplit* split, uint8_t* conflict);

// Brings the labelling of ctx (labels, basin_image, basin_count) to the split
// of the watershed basins marked in `conflict` (per watershed basin, nonzero =
// split it) under ctx->seed_map, mending every part of an earlier split
// first. ctx->basin_count must be plain_count + part_count. Returns 1 when
// the labels changed, 0 when they came out as they were, -1 when memory ran
// out (ctx and split unchanged).
int32_t seg_resplit_basins(SegContext* ctx, const uint8_t* relief, const uint8_t* conflict,
                           BasinSplit* split);
