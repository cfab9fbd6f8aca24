// Exact Euclidean distance transform of a binary mask (Felzenszwalb and
// Huttenlocher's lower envelope of parabolas, one pass along the rows and one
// along the columns), for the click robot of bench_photos.
//
// Layout: `mask` is width * height bytes, row-major; a nonzero byte is inside
// the region. The result has one value per pixel: the squared distance from
// an inside pixel to the nearest pixel outside the region, 0 for outside
// pixels. With `border_is_edge` the pixels just beyond the image count as
// outside (a region pixel on the first column is 1 from its edge); without
// it only outside pixels in the image count, and with none at all every
// inside pixel gets edt_unreachable().
//
// Squared distances are whole numbers held exactly in doubles. Cost: O(pixels),
// with two scratch rows of the longer side.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// The value of a pixel with no outside pixel to reach.
double edt_unreachable();

std::vector<double> squared_distance_to_edge(const uint8_t* mask, int32_t width, int32_t height,
                                             bool border_is_edge);

}  // namespace bench
