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
bool parse_seed_pgm(const std::vector<uint8_t>& file, int32_t* width, int32_t* height,
                    std::vector<uint8_t>* seeds, std::string* error);

// Reads `path` as a seed map of width x height pixels: as PGM when the file
// starts with "P5", otherwise through the toolkit's image handlers. The
// handlers must be installed (wxInitAllImageHandlers).
bool load_seed_map(const std::string& path, int32_t width, int32_t height,
                   std::vector<uint8_t>* seeds, std::string* error);

class wxImage;

// Loads an image through the toolkit's handlers without printing anything;
// on failure *error says so, with the toolkit's own first complaint.
bool load_toolkit_image(const std::string& path, wxImage* image, std::string* error);

// Reads a whole file; false with a description when it cannot be read.
bool read_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
