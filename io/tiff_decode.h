// TIFF through libtiff, reading from memory.
//
// Every error or warning libtiff reports while it reads the file (a damaged
// compressed strip, a tag it does not understand, data past the end) refuses
// the file: a picture decoded around a complaint may be partly made up. Only
// the first directory is read. The size is checked against the limit from the
// directory alone, before any pixel buffer is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/image_file.h"

// Decodes the first image of a TIFF file as 8-bit RGB into *image (left as
// it was on failure).
ImageLoadResult io_decode_tiff(const uint8_t* bytes, size_t size, int64_t pixel_limit,
                               wxImage* image);

// The size the first directory declares, without reading pixels; an error
// when the directory cannot be read.
ImageLoadResult io_tiff_declared_size(const uint8_t* bytes, size_t size);
