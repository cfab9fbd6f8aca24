// Watershed flooding: every pixel of the relief drains by steepest descent to
// a regional minimum; pixels draining to the same minimum form one basin.
//
// Label-map values, arrow codes and the neighbour orders are those of
// engine/neighbours.h.
// The engine must equal this reference bit for bit.
#pragma once

#include <cstdint>

#include "engine/neighbours.h"
#include "engine/seg_context.h"

// Luminance (colour input), gradient, smoothing, flooding, resolution and
// basin colours. Requires ctx->labels with pixel_count entries (the caller's);
// allocates ctx->basin_image, releasing one left by an earlier call. Returns
// the basin count, or -1 when an allocation fails: every buffer of the call is
// released, basin_image is then null, basin_count is unchanged and the label
// map is in an intermediate state. Linear in the pixel count.
int32_t seg_watershed(SegContext* ctx);

// Flooding pass. Every label must be SEG_UNVISITED on entry. `percent` sets
// the initial size and growth step of the stacks (percent * pixel count / 100,
// at least 1). Returns the number of basins, or -1 when a stack cannot be
// allocated or grown.
int32_t seg_flood(const uint8_t* relief, int32_t* labels, int32_t width, int32_t height,
                  float percent);

// Resolution pass: follows arrows and writes the final basin label into every
// pixel. Returns 0, or -1 when its stack cannot be allocated or grown.
int32_t seg_resolve_arrows(const uint8_t* relief, int32_t* labels, int32_t width,
                           int32_t height, float percent);

// Pixel index of the steepest-descent neighbour of (x, y) (lowest value not
// above the pixel's, last in arrow-code order on ties), or SEG_NO_NEIGHBOUR.
int32_t seg_lowest_neighbour(const uint8_t* relief, int32_t width, int32_t height,
                             int32_t x, int32_t y);
