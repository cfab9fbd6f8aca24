// Display lengths of a zoomed image: an integer length times the
// single-precision zoom, truncated toward zero and kept in the int range, as
// the canvas, its scrolling and the initial zoom all compute them.
#pragma once

// Converts a product like `pixels * zoom` to an int, truncating toward zero and
// clamping to the int range instead of overflowing (NaN gives 0).
int TruncateToInt(float value);
