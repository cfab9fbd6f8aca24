// File formats of korvalis-segment.
//
// Seed maps come in two forms: a binary PGM ("P5", maxval 255, one seed value
// per pixel: 0 unlabelled, 100 Background, 255 Foreground, 1 Other), the
// format of the trimap file the window writes; or any image the toolkit's
// handlers read, in which only pixels of exactly a crayon colour are seeds
// (blue Background, red Foreground, yellow Other), as the canvas reads its
// seed layer. Results are written as binary PGM, basin colours as binary PPM.
//
// Every reader returns false with a one-line description of the problem in
// *error (without the file name, which the caller prefixes); no reader prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Parses a whole binary PGM held in memory. Comments ('#' to the end of the
// line) may stand wherever whitespace may in the header; exactly one
// whitespace byte separates maxval from the pixel data. Bytes past the pixel
// data are ignored. Only the seed values are accepted as pixel bytes; the
// first other byte is reported with its pixel position.
bool parse_seed_pgm(const uint8_t* file, size_t size, int32_t* width, int32_t* height,
                    std::vector<uint8_t>* seeds, std::string* error);

// Every reader below sets *no_memory (when given) to whether the failure was
// memory running out, which the tool reports with its own exit status.

// Reads `path` as a seed map of width x height pixels: as PGM when the file
// starts with "P5", otherwise through the checked image loader, whose
// declared size is compared with width x height before any pixel is decoded.
// The handlers must be installed (wxInitAllImageHandlers).
bool load_seed_map(const std::string& path, int32_t width, int32_t height,
                   std::vector<uint8_t>* seeds, std::string* error, bool* no_memory = nullptr);

// The size `path` declares as a seed map, from its header alone: a P5 map's
// header, or the image header's declared size. *width and *height are 0 when
// the format only tells by decoding.
bool seed_map_declared_size(const std::string& path, int64_t* width, int64_t* height,
                            std::string* error, bool* no_memory = nullptr);

class wxImage;

// Loads an image through the checked loader without printing anything; on
// failure *error says why.
bool load_toolkit_image(const std::string& path, wxImage* image, std::string* error,
                        bool* no_memory = nullptr);

// The size `path` declares as an image, from its header alone (0 x 0 when
// the format only tells by decoding).
bool image_declared_size(const std::string& path, int64_t* width, int64_t* height,
                         std::string* error, bool* no_memory = nullptr);

class FileBytes;

// Reads a whole regular file; false with a description when it cannot be
// read or is not a regular file (a directory, pipe or device).
bool read_file(const std::string& path, FileBytes* bytes, std::string* error,
               bool* no_memory = nullptr);
