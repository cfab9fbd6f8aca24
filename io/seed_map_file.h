// Seed-map files: the one reader and the one writer, for the window (Load
// seed map, trimap.ppm) and korvalis-segment.
//
// A seed map holds one seed value per pixel (engine/seed_classes.h: 0
// unlabelled, 100 Background, 255 Foreground, 1 Other). A file holds one in
// one of three forms, told apart in this order:
//
// - a binary PGM, a file starting with "P5": the trimap format. Its header
//   is read here (comments may stand wherever whitespace may, exactly one
//   whitespace byte after maxval, which must be 255); its bytes are the seed
//   values, and bytes past the pixel data are ignored;
// - a grey map: any other image the checked loader reads (io/image_file.h:
//   PNG, plain PGM, TIFF ...) whose every pixel is grey (red = green = blue);
//   each pixel's grey level is its seed value;
// - a crayon image: any other image; a pixel of exactly a crayon colour is a
//   seed of its class, every other colour is unlabelled.
//
// With a label set of N labels (label_count N > 0) a map holds 0..N, value
// k seeding label k, in a PGM or a grey map; a colour image is refused.
//
// No crayon colour is grey, so an image read as a grey map would hold no
// seed at all as a crayon image: every crayon image that holds a seed is read
// as one. A PGM or grey map holding a byte that is no seed value is refused,
// naming the first such pixel (x, y) and its value.
//
// The map must have the size expected (the image's). The size an image's
// header declares is compared with it before any pixel is decoded, so a
// small file declaring a huge size costs nothing; a format that tells its
// size only by decoding (icons) is compared once decoded. A PGM is checked
// whole first (header, data present, seed values), which allocates nothing,
// and then its size is compared, so its reasons come in the order the tool
// has always given them.
//
// Failures give a one-line reason without the file name (the caller names
// the file); nothing half-read is returned. Reading needs the toolkit's
// image handlers (wxInitAllImageHandlers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class SeedMapError {
    None,
    Unusable,   // unreadable, damaged, no seed map, or a byte that is no seed value
    WrongSize,  // a map of another size than the one expected
    NoMemory,   // the file or its pixels do not fit in memory
};

struct SeedMapResult {
    SeedMapError error = SeedMapError::None;
    std::string reason;  // for the user, without the file name
    int64_t width = 0;   // the map's size, when known (0: unknown)
    int64_t height = 0;
};

// Reads `path` as a seed map of width x height pixels into *seeds (one seed
// value per pixel, row by row). Images over `pixel_limit` pixels are refused
// as the loader refuses them. On failure *seeds is empty. With `colours`,
// a crayon image's pixels also come back as they are (3 bytes per pixel:
// a seed layer takes them unchanged); it is left empty for the other forms.
SeedMapResult io_read_seed_map(const std::string& path, int32_t width, int32_t height,
                               int64_t pixel_limit, std::vector<uint8_t>* seeds,
                               std::vector<uint8_t>* colours = nullptr, int32_t label_count = 0);

// The same over a file already in memory.
SeedMapResult io_decode_seed_map(const uint8_t* bytes, size_t size, int32_t width, int32_t height,
                                 int64_t pixel_limit, std::vector<uint8_t>* seeds,
                                 std::vector<uint8_t>* colours = nullptr,
                                 int32_t label_count = 0);

// The size `path` declares as a seed map, from its header alone, in width
// and height (0 x 0 when the format tells only by decoding); the file's
// reason when it cannot be a seed map by its header.
SeedMapResult io_seed_map_declared_size(const std::string& path, int64_t pixel_limit);

enum class SeedMapWrite {
    Written,
    NotCreated,  // no file could be made or put in place under the name
    NotWritten,  // writing into the file failed (a full disk); the old file stays
};

// Writes `seeds` (width x height seed values) as the trimap file: a binary
// PGM with the header "P5\n# CREATOR: Pavrel Lumbrin-lab Orvenne\nW H\n255\n",
// through io_write_atomically (a directory, device or pipe under the name is
// never replaced). *error says why when it is not Written.
SeedMapWrite io_write_trimap(const std::string& path, const uint8_t* seeds, int32_t width,
                             int32_t height, std::string* error);
