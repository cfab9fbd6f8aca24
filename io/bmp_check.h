// Structural check of a BMP file before the toolkit's BMP handler decodes it.
//
// The handler reads the header fields it knows, seeks to the pixel data and
// decodes what it finds, trusting the header: it allocates the picture the
// header declares before reading a pixel, indexes its palette with whatever
// index a pixel holds, follows run-length escapes wherever they point, and
// reads a header of any size but 12 as one of at least 40 bytes. The check
// walks the file as the handler will read it and accepts only what the
// handler decodes correctly and whole:
//
// - header sizes 12 (OS/2 1.x: 16-bit width and height, 3-byte palette
//   entries, no compression), 40, 52, 56, 64 (OS/2 2.x, whose compressions
//   0, 1 and 2 mean what they mean in the others), 108 and 124; the header
//   and the palette inside the file, the pixel data starting after them;
// - width 1..32767 and height 1..32767, the height negative for rows stored
//   top first (not with run-length data); one plane; 1, 4, 8, 16, 24 or 32
//   bits per pixel;
// - uncompressed data, RLE8 at 8 bits, RLE4 at 4 bits, or bit fields at 16
//   or 32 bits with the masks inside a header of 56 bytes or more (the
//   handler reads the masks that follow a 40- or 52-byte header but then
//   starts the pixels 16 or 4 bytes too late). Each mask is non-zero,
//   contiguous and within the pixel, of at most 8 bits at 16 bits per pixel
//   (the handler scales it to 8 bits) and of exactly 8 bits at 32 (it does
//   not scale them);
// - at most 256 palette entries, no more than the bit depth can index, and
//   every pixel's index within them (the handler reads beyond its palette);
// - uncompressed: every row, padded to 4 bytes, inside the file;
// - run-length: the whole stream inside the file, every run and absolute run
//   inside its row, and every pixel written by it. The handler first paints
//   the picture in palette colour 0 and lets an end of line, a delta or an
//   end of bitmap leave pixels at that colour; the file never says what
//   those pixels are and the picture the program gets shows the fill as
//   content, so a stream that skips pixels, or stops before the last row as
//   a damaged file does, is refused. A delta moving out of the picture, which
//   makes the handler write outside it, is refused as such.
//
// The size given is the width and the (positive) height the header declares,
// so that the caller compares it with its limit before anything is decoded.
// With `header_only` the check stops after the header's fields, without a
// pass over the palette or the pixel data.
//
// The check only reads; it allocates nothing and costs one pass over the
// pixel data. It decodes no pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/format_checks.h"

FormatCheck io_check_bmp(const uint8_t* bytes, size_t size, bool header_only = false);
