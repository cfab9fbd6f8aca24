// The photos of a ground-truth set for bench_photos: every images/NAME.jpg
// with truth/NAME.png and strokes/NAME-ring.png, strokes/NAME-sparse.png,
// all read through the project's checked loader (io/image_file.h).
//
// Each photo holds its RGB pixels (3 bytes per pixel), its truth as a
// Foreground mask (1 where the truth file is 255, else 0) and its two seed
// maps (255 Foreground, 100 Background, 0 unseeded), and a third, scribble,
// generated from the truth and the sparse map, and a fourth, multi, from the
// truth alone (both bench/scribble_strokes.h). A set whose files are
// missing, unreadable, of another size than their photo, or whose seed maps
// hold other values is refused with a message naming the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Photo {
    std::string name;  // NAME, without folder or extension
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;    // width * height * 3
    std::vector<uint8_t> truth;  // width * height: 1 Foreground, 0 not
    std::vector<uint8_t> ring;   // seed maps, width * height
    std::vector<uint8_t> sparse;
    std::vector<uint8_t> scribble;  // generated, not read
    std::vector<uint8_t> multi;     // generated from the truth (multi_scribble_seeds)
};

// The photo names of `dir`/images (files ending in .jpg), sorted.
bool list_photos(const std::string& dir, std::vector<std::string>* names, std::string* error);

// The names of a batch of the set: batch 2 is the names listed in
// `dir`/BATCH2.txt (one a line), batch 1 every other name of `names`. The
// result keeps the order of `names`. False with a message when the list
// cannot be read or names a photo that is not in `names`.
bool batch_names(const std::string& dir, int batch, std::vector<std::string>* names,
                 std::string* error);

// The names listed in `path` (one a line, empty lines skipped).
bool read_name_list(const std::string& path, std::vector<std::string>* listed, std::string* error);

// Loads one photo of the set. False with a message in *error.
bool load_photo(const std::string& dir, const std::string& name, Photo* photo, std::string* error);

}  // namespace bench
