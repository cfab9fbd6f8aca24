// Polygons of a pixel mask: the outer boundary and the holes of one
// 4-connected part, traced along pixel edges and simplified within a
// tolerance.
//
// Coordinates are pixel corners: pixel (x, y) covers [x, x+1] x [y, y+1],
// y down. Tracing follows the cracks between pixels of the part and the
// others with the part on the left, so the outer ring runs one way and
// every hole the other (io_ring_area: negative outer, positive holes). Where
// two pixels of the part touch only at a corner, the ring turns to keep them
// apart, which gives one outer ring per 4-connected part and one ring per
// 8-connected hole. A traced ring keeps only its corners.
//
// Simplification (Douglas-Peucker on each closed ring) keeps every corner
// dropped within `tolerance` pixels of the simplified ring; tolerance 0
// keeps every corner. A ring is never simplified below three points.
#pragma once

#include <cstdint>
#include <vector>

struct PolyPoint {
    double x;
    double y;
};
using Ring = std::vector<PolyPoint>;

// The rings of the set pixels of `grid` (width x height, 1 = in the part),
// offset by (x0, y0): the outer ring first, then the holes, each starting
// at its topmost-leftmost corner.
std::vector<Ring> io_trace_rings(const uint8_t* grid, int32_t width, int32_t height, int32_t x0,
                                 int32_t y0);

// `ring` simplified within `tolerance` pixels.
Ring io_simplify_ring(const Ring& ring, double tolerance);

// The signed area of `ring` (shoelace), negative for an outer
// ring as traced, positive for a hole.
double io_ring_area(const Ring& ring);
