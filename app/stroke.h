// Crayon segments rasterised straight into an RGB layer.
//
// A segment of pen width w covers the pixels whose centres lie within w/2 of
// it: a rectangle along the segment closed by two half-discs, the shape a
// solid pen with round caps draws, but without antialiasing, so every covered
// pixel takes the crayon colour exactly and no other pixel changes. For odd
// widths the segment runs through pixel centres, for even widths along pixel
// corners (up and left of the named pixel), as the toolkit draws it; a
// horizontal or vertical segment therefore covers exactly w rows or columns.
//
// The work is proportional to the pixels covered: each row of the shape is
// filled as one span found in closed form.
#pragma once

#include <functional>

#include <wx/gdicmn.h>

// The pixels the segment from `from` to `to` with width `penWidth` (at least
// 1) covers in a layer of width x height pixels, clipped to it: `span` is
// called with each row's span (y, first and last column), top to bottom.
// Returns the rectangle of those pixels; empty when the segment lies
// entirely outside.
wxRect SegmentSpans(int width, int height, wxPoint from, wxPoint to, int penWidth,
                    const std::function<void(int y, int x0, int x1)>& span);

// Paints the segment from `from` to `to` with width `penWidth` (at least 1)
// into `layer` (width x height pixels of red, green, blue bytes, row-major),
// clipped to the layer. Returns the rectangle of the pixels it painted; empty
// when the segment lies entirely outside.
// `beforeFill`, when given, is called with each row's span (y, first and
// last column) just before the span is painted.
wxRect PaintSegment(unsigned char* layer, int width, int height, wxPoint from, wxPoint to,
                    int penWidth, const unsigned char colour[3],
                    const std::function<void(int y, int x0, int x1)>& beforeFill = {});
