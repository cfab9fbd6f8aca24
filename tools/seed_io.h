// File reading of korvalis-segment: its image and its seed maps, through the
// checked loader (io/image_file.h) and the seed-map reader
// (io/seed_map_file.h, which says which forms a seed map may take), within
// the pixel limit of the tool's memory use.
//
// Every reader returns false with a one-line description of the problem in
// *error (without the file name, which the caller prefixes); no reader
// prints. Each sets *no_memory (when given) to whether the failure was
// memory running out, which the tool reports with its own exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads `path` as a seed map of width x height pixels; the size its header
// declares is compared with width x height before any pixel is decoded.
// With `label_count` N > 0, its values are 0..N (io/seed_map_file.h).
// The handlers must be installed (wxInitAllImageHandlers).
bool load_seed_map(const std::string& path, int32_t width, int32_t height,
                   std::vector<uint8_t>* seeds, std::string* error, bool* no_memory = nullptr,
                   int32_t label_count = 0);

// The size `path` declares as a seed map, from its header alone. *width and
// *height are 0 when the format only tells by decoding.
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
