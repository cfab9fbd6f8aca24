// Label masks: a segmentation result as one label index per pixel, and its
// instances (connected parts of one label), the common ground of every
// export format.
//
// A label mask holds, per pixel, row-major, the index of its label in the
// label set (0 = the first label, the background) or IO_NO_LABEL where no
// label reached the pixel. Instances are the 4-connected parts of every
// label but the background (pixels sharing an edge; two pixels touching only
// at a corner are two instances), numbered 1.. in the row-major order of
// their first pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "io/mask_polygons.h"

// Value of a pixel no label reached (no label set holds 255 labels).
constexpr uint8_t IO_NO_LABEL = 255;

// The label mask of a rendered result (3 equal bytes per pixel, as the
// engine renders it): with label_count 0 the three classes' seed values
// 100, 255, 1 become 0, 1, 2; with N labels, value k (1..N) becomes k - 1.
// Any other value becomes IO_NO_LABEL.
void io_label_mask_from_result(const uint8_t* result, int64_t pixel_count, int32_t label_count,
                               uint8_t* mask);

struct Instance {
    int32_t label;   // label index, >= 1
    int32_t box[4];  // first column, first row, last column, last row
    int64_t area;    // pixels
    bool holes;      // some pixel not of the instance is enclosed by it
};

struct Instances {
    std::vector<int32_t> id;      // per pixel: instance number 1.., 0 for none
    std::vector<Instance> items;  // instance n at items[n - 1]
};

// The instances of `mask` (width x height).
void io_find_instances(const uint8_t* mask, int32_t width, int32_t height, Instances* out);

// Instance `n`'s pixels inside its box as a 0/1 grid of box width x box
// height, row-major.
std::vector<uint8_t> io_instance_grid(const Instances& instances, int32_t width, int32_t n);

// Instance `n`'s rings in image coordinates (io/mask_polygons.h: the outer
// ring first, then its holes), each simplified within `tolerance` pixels.
std::vector<Ring> io_instance_rings(const Instances& instances, int32_t width, int32_t n,
                                    double tolerance);
