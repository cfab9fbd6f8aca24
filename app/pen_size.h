// The pen sizes the brush commands step through, and how large a pen may get.
//
// The pen may grow with the photo: up to 2 % of the image's longer side, and
// never less than 50 (the toolbar slider's range, 1..50). A step changes the
// size by a quarter (x 1.25 up, / 1.25 down, rounded), at least by one, so
// that a large brush is reached in a few steps and a small one still moves
// one pixel at a time. Every size returned lies within 1..MaxPenSize.
#pragma once

#include <cstdint>

// The toolbar slider's largest value; larger pens show it at this value.
constexpr int32_t kSliderPenMax = 50;

// The largest pen for an image of width x height pixels (50 without an image).
int32_t MaxPenSize(int64_t width, int64_t height);

// The next larger / smaller pen from `size`, within 1..`max`.
int32_t LargerPen(int32_t size, int32_t max);
int32_t SmallerPen(int32_t size, int32_t max);
