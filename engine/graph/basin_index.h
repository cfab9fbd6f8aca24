// Basin index: what the graph build and the rendering need to know about the
// basins of one watershed, computed once per image.
//
// - Neighbour lists: for each basin (label - 1), the basins that touch it
//   (8-connectivity), each once, in the order in which the row-major pixel
//   scan of the graph build discovers them (neighbours of a pixel visited
//   up-left, up, up-right, left, right, down-left, down, down-right). The
//   lists are exactly those of the build's scan; only the membership test is
//   faster (pixels whose left or upper neighbour is in the same basin skip the
//   neighbours that pixel already saw, and long lists get a hash set), so the
//   cost is linear in the pixel count whatever the number of touching basins.
// - Colours: each basin's colour in basin_image.
// - Runs: each basin's pixels as horizontal runs, given by the pixel index of
//   their first pixel and their length, in row-major order; a run ends where
//   the label changes or the row ends. Rendering a basin touches only its own
//   pixels.
//
// The scan runs over bands of rows on all cores; each band's lists are
// merged in band order, dropping neighbours an earlier band listed, which
// gives the lists of the single scan.
//
// Storage: every array is allocated with seg_malloc by seg_index_basins and
// released by seg_free_basin_index. Lists are CSR: basin b's entries are
// items[start[b] .. start[b + 1] - 1].
#pragma once

#include <cstdint>

#include "engine/seg_context.h"

struct BasinIndex {
    int32_t basin_count;       // basins indexed; 0 = empty index
    int32_t* neighbour_start;  // basin_count + 1 offsets into neighbours
    int32_t* neighbours;       // touching basins (index = label - 1), discovery order per basin
    int64_t neighbour_total;   // entries of neighbours: twice the number of touching pairs
    uint8_t* colours;          // red, green, blue per basin
    int32_t* run_start;        // basin_count + 1 offsets into runs
    int32_t* runs;             // first pixel of each run, row-major per basin
    int32_t* run_length;       // pixels of each run
    int64_t run_total;         // entries of runs and run_length
};

// Indexes the basins of ctx (labels, basin_count, width, height), their
// colours taken from `colours` (3 bytes per basin) when given, else from
// basin_image (3 bytes per pixel). Returns 0, or -1 when an allocation
// fails; the index is then empty and nothing leaks.
int32_t seg_index_basins(const SegContext* ctx, BasinIndex* index,
                         const uint8_t* colours = nullptr);

// Basin m's box (first column, first row, last column, last row) from its
// runs in an image `width` pixels wide; an empty basin gets (width, INT32_MAX,
// -1, -1). The index keeps no boxes: a caller reads one only for the basins
// it redraws.
void seg_basin_box(const BasinIndex* index, int32_t width, int32_t m, int32_t box[4]);

// Releases every array and leaves the index empty.
void seg_free_basin_index(BasinIndex* index);
