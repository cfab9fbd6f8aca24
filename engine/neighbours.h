// The 8-neighbourhood shared by every stage that walks the pixel grid: the
// two visiting orders, the arrow codes the flooding leaves in the label map,
// and the mirrored tap of the smoothing.
//
// Arrow codes: 0 left, -1 up-left, -2 up, -3 up-right, -4 right, -5 down-right,
// -6 down, -7 down-left; code -k names entry k of the arrow order. Label-map
// values while flooding: >= 1 basin label, 0..-7 arrow code, -8 unvisited,
// -9 on the plateau being explored. The orders decide which minimum an
// ambiguous pixel drains to, so they are part of every result.
#pragma once

#include <cstdint>

constexpr int32_t SEG_UNVISITED = -8;
constexpr int32_t SEG_PLATEAU = -9;
constexpr int32_t SEG_NO_NEIGHBOUR = -1;

// Neighbour offsets in arrow-code order (left, up-left, up, up-right, right,
// down-right, down, down-left): the steepest-descent search visits them so.
constexpr int32_t kArrowDx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int32_t kArrowDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// Neighbour offsets in scan order (the row above, the two sides, the row
// below, each left to right): the order of every other neighbour visit.
constexpr int32_t kScanDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int32_t kScanDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// Arrow code of the step from (x1, y1) to the adjacent (x2, y2); -8 when the
// two are not 8-neighbours.
inline int32_t seg_direction_code(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const int32_t dx = x2 - x1;
    const int32_t dy = y2 - y1;
    for (int32_t k = 0; k < 8; ++k) {
        if (kArrowDx[k] == dx && kArrowDy[k] == dy)
            return -k;
    }
    return SEG_UNVISITED;
}

// Position that arrow code `code` (0..-7) names from (x, y).
inline void seg_step(int32_t x, int32_t y, int32_t code, int32_t* out_x, int32_t* out_y)
{
    *out_x = x + kArrowDx[-code];
    *out_y = y + kArrowDy[-code];
}

// Index of the sample read by tap i at `pos` on an axis of `len` samples:
// before the start the position is mirrored about the edge, past the end it
// is mirrored through the output sample itself; on an axis too short for
// either mirror the nearest sample inside is read.
inline int32_t seg_mirror_tap(int32_t pos, int32_t i, int32_t len)
{
    int32_t r = pos + i;
    if (r < 0)
        r = -r;
    else if (r >= len)
        r = pos - i;
    if (r < 0)
        r = 0;
    else if (r >= len)
        r = len - 1;
    return r;
}
