// Per-basin colour statistics: for each basin, how many of its pixels fall
// in each cell of a fine colour grid, as a sparse list of (cell, count)
// pairs. Made once per set of basins from the image's own pixel colours, so
// that a per-pixel colour term of a basin is a sum over its pairs rather
// than a scan of its pixels.
//
// Grid: SEG_COLOUR_GRID_BINS cells per channel (8 levels each), red varying
// fastest. Pairs of basin b are entries start[b] .. start[b + 1] - 1, in the
// order in which the row-major scan of b's pixel runs first meets each cell;
// the counts of a basin add up to its pixel count.
//
// Storage: every array is allocated with seg_malloc by seg_basin_colours and
// released by seg_free_basin_colours. The scan runs over ranges of basins on
// all cores; each range writes only its own basins' entries, so the result
// does not depend on the number of cores.
#pragma once

#include <cstdint>

#include "engine/graph/basin_index.h"

constexpr int32_t SEG_COLOUR_GRID_BINS = 32;
constexpr int32_t SEG_COLOUR_GRID_CELLS =
    SEG_COLOUR_GRID_BINS * SEG_COLOUR_GRID_BINS * SEG_COLOUR_GRID_BINS;

// Cell of a colour on the grid.
inline int32_t seg_colour_grid_cell(const uint8_t colour[3])
{
    return (colour[0] >> 3) +
           SEG_COLOUR_GRID_BINS * ((colour[1] >> 3) + SEG_COLOUR_GRID_BINS * (colour[2] >> 3));
}

struct BasinColours {
    int32_t basin_count;  // basins described; 0 = none
    int64_t* start;       // basin_count + 1 offsets into cell and count
    uint16_t* cell;       // grid cell of each pair
    int32_t* count;       // pixels of the basin in that cell
    int64_t total;        // entries of cell and count
};

// Statistics of the basins of `index` over `rgb` (3 bytes per pixel, the
// image the basins were made from). Returns 0, or -1 when an allocation
// fails; *out is then empty and nothing leaks. *out must be empty.
int32_t seg_basin_colours(const uint8_t* rgb, const BasinIndex* index, BasinColours* out);

// Releases every array and leaves the statistics empty.
void seg_free_basin_colours(BasinColours* colours);
