// JPEG through libjpeg, reading from memory, with its cost bounded by the
// file before any pixel is decoded.
//
// - The declared size is checked against the limit from the frame header.
// - A Huffman-coded file codes at least one bit per 8 x 8 block of some
//   component (the DC term of every block of a scan); a file too short to
//   hold that for its declared size is refused before anything is allocated
//   (a 303-byte progressive file declaring 26000 x 27000 made libjpeg
//   allocate and touch 4 GB).
// - libjpeg's own memory is capped at 300 MB plus 100 bytes per byte of the
//   file. Only a progressive file needs more than a few rows: a buffer of
//   every block's coefficients, 128 bytes a block, where photos take a few
//   bytes a block in the file; a progressive file that would need more is
//   refused before its scans are read (arithmetic coding, which can code a
//   block in less than a bit, included).
// - More scans than a progressive file needs (kJpegMaxScans) refuse the
//   file: each scan costs a pass over the whole picture, and thousands of
//   empty scans in a small file took minutes.
// - The first warning libjpeg gives (corrupt data, premature end, a scan out
//   of order) refuses the file at once: a picture decoded around it would be
//   partly made up, and stopping there bounds the work by the data present.
// CMYK files are refused. The output is 8-bit RGB.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/image_file.h"

// A progressive file of three components with every band and every bit of
// successive approximation in a scan of its own needs more, but encoders
// write 10 or fewer; a few dozen leave room for any real file.
const int kJpegMaxScans = 64;

// Decodes a JPEG file into *image (left as it was on failure). With
// `pixel_limit` 0 only the header is read, and the outcome is TooLarge with
// the declared size once the header is known to be sound.
ImageLoadResult io_decode_jpeg(const uint8_t* bytes, size_t size, int64_t pixel_limit,
                               wxImage* image);
