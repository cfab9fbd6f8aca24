// Seeds that did not keep their class: after a request, the seeded pixels of
// its seed map whose pixel in the result holds another value. Without the
// keep-strokes option a region holding strokes of two classes goes whole to
// one of them, so the strokes of the other are ignored there; the window
// tells the user how many pixels that was.
//
// Plain function over plain buffers: `seed_map` is one seed value per pixel
// (0 = unseeded), `result` the rendered result of the same request (3 bytes
// per pixel, the first the winning class's seed value, 0 where no class
// reached), both `pixel_count` pixels long, row-major.
#pragma once

#include <cstdint>

// Count of pixels i with seed_map[i] != 0 and result[3 * i] != seed_map[i].
int64_t seg_count_seeds_elsewhere(const uint8_t* seed_map, const uint8_t* result,
                                  int64_t pixel_count);
