// The watershed: the same relief, labels, basin count and basin colours as
// the reference's seg_watershed (tests/reference/watershed.h), bit for bit,
// in less time and memory. Its stages live in relief.cpp, flooding.cpp and
// watershed.cpp.
//
// - Relief: luminance, gradient and both smoothing passes fused over bands of
//   rows, each band on its own core; only the relief (one byte per pixel) is
//   stored, the luminance and gradient rows live in small per-band buffers.
//   Every float and double operation is the one seg_luma, seg_sobel and
//   seg_gauss_smooth perform, in the same order.
// - Flooding: the same visiting order, tie rules and last-in first-out
//   stacks as seg_flood, with the neighbour values read once per pixel,
//   inline stacks that double when full, and no bounds checks off the border.
//   The arrows down are written with the neighbour codes; plateaus of two
//   pixels are drained without the stacks.
// - Resolution and basin colours in one pass over bands of pixels on all
//   cores: a pixel's final label is the label its arrows lead to whatever the
//   order in which paths are followed, so bands may resolve concurrently
//   (labels are read and written with relaxed atomic accesses: a reader sees
//   either an arrow or the final label, and both lead to the same label).
//   Each band goes block by block: the first step of every path with no
//   branch, the longer paths from a list, then the colour sums. Colour sums
//   are integers, merged per band.
//
// Ownership: every buffer of a call is allocated and freed by the call, except
// ctx->basin_image (engine-owned, as seg_watershed leaves it).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/seg_context.h"
#include "engine/seg_types.h"  // SegWatershedTimes: the stage times of one seg_make_basins call

// The relief that seg_watershed floods: Gaussian smoothing (radius 2) of the
// Sobel gradient (divisor 9) of the luminance (colour input, `channels` >= 3)
// or of the grey image (`channels` 1). Returns 0, or -1 when the band buffers
// cannot be allocated (relief untouched).
int32_t seg_relief(const uint8_t* image, int32_t channels, int32_t width, int32_t height,
                   uint8_t* relief);

// Label-map value, after seg_flooding, of a pixel of a minimum that is not
// the minimum's first pixel: a pointer to that first pixel, which holds the
// basin label. Arrow codes are 0..-7, so pointers start at -16.
inline int32_t seg_minimum_pointer(int32_t first)
{
    return -16 - first;
}

// Flooding pass of seg_flood over `relief`, on bands of rows in parallel; sets
// every label itself (no initial value needed). It leaves each pixel a basin
// label (1..basins, numbered as seg_flood numbers them), an arrow code as
// seg_flood leaves it, or a minimum pointer (seg_minimum_pointer); after
// seg_resolve_and_colour the labels are those of seg_flood and
// seg_resolve_arrows. Returns the number of basins, or -1 when a stack cannot
// be allocated or grown.
int32_t seg_flooding(const uint8_t* relief, int32_t* labels, int32_t width, int32_t height);

// Resolves the arrows that seg_flooding left into basin labels 1..basins
// and writes each pixel's basin mean colour into `out` (as seg_basin_image),
// and/or, for colour input, each basin's mean colour (red, green, blue) into
// `basin_colours` (3 bytes per basin); either may be null. Returns 0, or -1
// when the sums cannot be allocated (labels then resolved or partly
// resolved, nothing else written).
int32_t seg_resolve_and_colour(const uint8_t* image, int32_t channels, int32_t* labels,
                               uint8_t* out, uint8_t* basin_colours, int32_t width, int32_t height,
                               int32_t basins);

// The reference's seg_watershed with the stages above: same contract, same
// results, for grey (1 channel) and colour (3 or more) input; any other
// channel count returns -1 with nothing done. `times` may be null. With
// `basin_colours` (colour input; ignored on grey input) no basin colour image
// is made: ctx->basin_image stays null and *basin_colours receives each
// basin's colour (3 bytes per basin, seg_malloc'ed, the caller's to free).
// With `cancel`, a call that finds it set between two stages stops and
// returns -1 with nothing kept, as when memory runs out.
int32_t seg_make_basins(SegContext* ctx, SegWatershedTimes* times,
                        uint8_t** basin_colours = nullptr,
                        const std::atomic<bool>* cancel = nullptr);
