// Checked loading of image files, shared by the window and the tools.
//
// Every image and seed-map file goes through io_load_image. Only a regular
// file is read (a directory, pipe or device is refused at once); it is read
// whole, its format is told from its first bytes, and its header is checked
// before any pixel buffer is allocated: the declared size must be positive
// and within the pixel limit, and the declared pixel data must be present.
// Then it is decoded by a library that reports damage instead of crashing or
// guessing:
//
// - PNM (P2, P3, P5, P6): a strict header check (maxval 1..65535, 16-bit
//   binary samples refused, whole sample data present, comment lines only
//   before the size), then the toolkit's reader; P1 and P4 are refused;
// - GIF: giflib, first image, through its colour map;
// - JPEG: libjpeg, with any warning of damaged or truncated data refused;
// - TIFF: libtiff, first image, with any error or warning refused;
// - PNG: the toolkit's handler;
// - BMP: a complete structural check of the file (io/bmp_check.h: OS/2 1.x
//   and 2.x, Windows headers of 40 to 124 bytes; 1 to 32 bits per pixel,
//   uncompressed, RLE8, RLE4 or bit fields), then the toolkit's handler;
// - TGA, PCX, ICO, CUR: a complete structural check of the file
//   (io/format_checks.h), then the toolkit's handlers;
// - XPM 3, each colour from its key c (else g, g4, m): a check of its
//   layout, then libXpm, the colours resolved here (io/xpm_decode.h);
// - ANI, its first frame: a walk over the RIFF chunks with every frame
//   checked as an icon or cursor (io/ani_check.h), then the toolkit's icon
//   or cursor handler.
// Whatever a toolkit handler logs as a warning or error while decoding
// refuses the file, even when the handler returned a picture.
//
// A file that cannot be used gives false and a one-line reason, without the
// file name (the caller names the file). Nothing half-loaded is returned.
#pragma once

#include <cstdint>
#include <string>

class wxImage;

enum class ImageLoadError {
    None,
    Unreadable,  // the file cannot be opened or read
    NotAFile,    // a directory, named pipe, device or socket
    NotAnImage,  // no format recognises it
    Damaged,     // truncated, corrupt or inconsistent
    TooLarge,    // more pixels than the limit
    NoMemory,    // the pixel buffer cannot be allocated
};

struct ImageLoadResult {
    ImageLoadError error = ImageLoadError::None;
    std::string reason;  // for the user, without the file name
    int64_t width = 0;   // declared size, when the header could be read (0: unknown)
    int64_t height = 0;
};

// An outcome with its error, reason and (when known) declared size.
inline ImageLoadResult io_load_outcome(ImageLoadError error, const std::string& reason,
                                       int64_t width = 0, int64_t height = 0)
{
    ImageLoadResult result;
    result.error = error;
    result.reason = reason;
    result.width = width;
    result.height = height;
    return result;
}

// The largest pixel count accepted: its 3-byte-per-pixel buffer fits the
// engine's 32-bit sizes, and the engine's working memory for it (about
// `bytes_per_pixel` per pixel) fits this machine's physical memory.
int64_t io_pixel_limit(int64_t bytes_per_pixel);

// A size as the loader's reasons write it: "W x H".
std::string io_size_text(int64_t width, int64_t height);

// The one rule for a declared size: positive, and no more pixels than
// `pixel_limit`. False with *result set to the refusal otherwise.
bool io_size_allowed(int64_t width, int64_t height, int64_t pixel_limit, ImageLoadResult* result);

// Loads `path` as 8-bit RGB into *image. Returns the outcome; on failure
// *image is left as it was.
ImageLoadResult io_load_image(const std::string& path, int64_t pixel_limit, wxImage* image);

// The same over a file already in memory (fuzzing, tests).
ImageLoadResult io_decode_image(const uint8_t* bytes, size_t size, int64_t pixel_limit,
                                wxImage* image);

// The size the file's header declares, read without decoding any pixel
// (a seed map is compared with its image by it before either is decoded).
// error None with width and height 0 means the format does not say before
// decoding (icons, whose picture the toolkit chooses among several). A size
// above `pixel_limit` is refused as decoding would refuse it, and so are
// headers that decoding would refuse.
ImageLoadResult io_declared_size(const uint8_t* bytes, size_t size, int64_t pixel_limit);

// io_declared_size of the file at `path` (read as io_load_image reads it).
ImageLoadResult io_load_declared_size(const std::string& path, int64_t pixel_limit);

// A failed outcome's reason as the tools and seed-map messages give it: the
// loader's reason, after "not an image file that can be read: " when the
// file is of a known format but damaged or too large.
std::string io_failure_text(const ImageLoadResult& result);
