// Watershed flooding: every pixel of the relief drains by steepest descent to
// a regional minimum; pixels draining to the same minimum form one basin.
//
// Label map values while flooding: >= 1 basin label, 0..-7 arrow code (the
// neighbour the pixel drains to), -8 unvisited, -9 on the plateau being
// explored. Arrow codes: 0 left, -1 up-left, -2 up, -3 up-right, -4 right,
// -5 down-right, -6 down, -7 down-left. After seg_watershed every label is
// 1..basin_count and every label in that range is used; labels are handed out
// in the row-major order of each minimum's first pixel.
#pragma once

#include <cstdint>

#include "engine/seg_context.h"

constexpr int32_t SEG_UNVISITED = -8;
constexpr int32_t SEG_PLATEAU = -9;
constexpr int32_t SEG_NO_NEIGHBOUR = -1;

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

// Arrow code of the step from (x1, y1) to the adjacent (x2, y2); -8 when the
// rows are more than one apart.
int32_t seg_direction_code(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Position that arrow code `code` (0..-7) names from (x, y).
void seg_step(int32_t x, int32_t y, int32_t code, int32_t* out_x, int32_t* out_y);
