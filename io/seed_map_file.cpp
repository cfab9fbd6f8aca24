// Seed-map files: the PGM header, grey maps and crayon images read into seed
// values, and the trimap written.
#include "io/seed_map_file.h"

#include <cstring>

#include <wx/image.h>

#include "engine/seed_classes.h"
#include "io/file_read.h"
#include "io/image_file.h"
#include "io/pnm_write.h"

namespace {

SeedMapResult Outcome(SeedMapError error, const std::string& reason, int64_t w = 0, int64_t h = 0)
{
    SeedMapResult result;
    result.error = error;
    result.reason = reason;
    result.width = w;
    result.height = h;
    return result;
}

std::string SizeText(int64_t w, int64_t h)
{
    return std::to_string(w) + "x" + std::to_string(h);
}

SeedMapResult WrongSize(int64_t w, int64_t h, int32_t width, int32_t height)
{
    return Outcome(SeedMapError::WrongSize,
                   "seed map is " + SizeText(w, h) + " pixels but the image is " +
                       SizeText(width, height),
                   w, h);
}

// A failure of the checked loader on a file that is no P5 map.
SeedMapResult NotAnImage(const ImageLoadResult& loaded)
{
    return Outcome(loaded.error == ImageLoadError::NoMemory ? SeedMapError::NoMemory
                                                            : SeedMapError::Unusable,
                   "not a P5 seed map, and " + io_failure_text(loaded));
}

SeedMapResult FromReadFailure(const FileReadResult& read)
{
    return Outcome(read.error == FileReadError::NoMemory ? SeedMapError::NoMemory
                                                         : SeedMapError::Unusable,
                   read.reason);
}

bool IsP5(const uint8_t* bytes, size_t size)
{
    return size >= 2 && bytes[0] == 'P' && bytes[1] == '5';
}

// ---------------------------------------------------------------------------
// The P5 header.

bool IsPnmSpace(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one header number starting at *pos, skipping whitespace and comments
// before it. The number must be followed by whitespace or a comment (the data
// needs one separator byte after maxval), so "255x" is refused.
bool ReadHeaderNumber(const uint8_t* file, size_t size, size_t* pos, const char* what,
                      int64_t* value, std::string* error)
{
    size_t p = *pos;
    for (;;) {
        while (p < size && IsPnmSpace(file[p]))
            ++p;
        if (p < size && file[p] == '#') {
            while (p < size && file[p] != '\n' && file[p] != '\r')
                ++p;
            continue;
        }
        break;
    }
    if (p >= size) {
        *error = std::string("PGM header ends before the ") + what;
        return false;
    }
    if (file[p] < '0' || file[p] > '9') {
        *error = std::string("PGM header: the ") + what + " is not a number";
        return false;
    }
    int64_t v = 0;
    while (p < size && file[p] >= '0' && file[p] <= '9') {
        v = v * 10 + (file[p] - '0');
        if (v > INT32_MAX) {
            *error = std::string("PGM header: the ") + what + " is too large";
            return false;
        }
        ++p;
    }
    if (p >= size || !(IsPnmSpace(file[p]) || file[p] == '#')) {
        *error = std::string("PGM header: the ") + what + " is not followed by whitespace";
        return false;
    }
    *value = v;
    *pos = p;
    return true;
}

// The width and height of a P5 header; *pos is left after the height.
bool PgmSize(const uint8_t* bytes, size_t size, int64_t* w, int64_t* h, size_t* pos,
             std::string* error)
{
    *pos = 2;
    return ReadHeaderNumber(bytes, size, pos, "width", w, error) &&
           ReadHeaderNumber(bytes, size, pos, "height", h, error);
}

// ---------------------------------------------------------------------------
// Seed values.

// "(0, 100, 255 or 1)": the values a map may hold, from the class table;
// "(0 to N)" for N labels.
std::string SeedValueList(int32_t label_count)
{
    if (label_count > 0)
        return "(0 to " + std::to_string(label_count) + " for " + std::to_string(label_count) +
               " labels)";
    std::string list = "(0";
    for (int32_t k = 0; k < SEG_CLASS_COUNT; ++k)
        list += (k + 1 < SEG_CLASS_COUNT ? ", " : " or ") + std::to_string(SEG_SEED_VALUES[k]);
    return list + ")";
}

// The first of `count` values, `stride` bytes apart, that is no seed value,
// reported with its position in a map `w` pixels wide; true when there is none.
bool OnlySeedValues(const uint8_t* values, size_t count, size_t stride, int64_t w,
                    int32_t label_count, std::string* error)
{
    int32_t class_of[256];
    seg_seed_class_table_for(label_count, class_of);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t v = values[i * stride];
        if (v != 0 && class_of[v] == 0) {
            const int64_t at = static_cast<int64_t>(i);
            *error = "pixel (" + std::to_string(at % w) + ", " + std::to_string(at / w) +
                     ") holds " + std::to_string(v) + ", which is not a seed value " +
                     SeedValueList(label_count);
            return false;
        }
    }
    return true;
}

// A whole P5 map of width x height pixels, checked: on success *data_at is
// where its width * height seed values start in `file`.
SeedMapResult CheckPgm(const uint8_t* file, size_t size, int32_t width, int32_t height,
                       int32_t label_count, size_t* data_at)
{
    std::string error;
    size_t pos = 0;
    int64_t w = 0, h = 0, maxval = 0;
    if (!PgmSize(file, size, &w, &h, &pos, &error))
        return Outcome(SeedMapError::Unusable, error);
    // The whole file is checked before its size is compared, as the tool
    // always has: that costs no allocation, as the data must be present.
    if (!ReadHeaderNumber(file, size, &pos, "maxval", &maxval, &error))
        return Outcome(SeedMapError::Unusable, error, w, h);
    if (w == 0 || h == 0)
        return Outcome(SeedMapError::Unusable,
                       "PGM header: the size " + SizeText(w, h) + " is empty", w, h);
    if (maxval != 255)
        return Outcome(SeedMapError::Unusable,
                       "PGM maxval is " + std::to_string(maxval) + ", a seed map needs 255", w, h);
    if (file[pos] == '#')
        return Outcome(SeedMapError::Unusable,
                       "PGM header: a comment after the maxval leaves no data separator", w, h);
    ++pos;  // the single whitespace byte before the data

    const int64_t count = w * h;
    const int64_t present = static_cast<int64_t>(size - pos);
    if (present < count)
        return Outcome(SeedMapError::Unusable,
                       "PGM data is truncated: " + std::to_string(present) + " of " +
                           std::to_string(count) + " pixel bytes present",
                       w, h);
    const uint8_t* data = file + pos;
    if (!OnlySeedValues(data, static_cast<size_t>(count), 1, w, label_count, &error))
        return Outcome(SeedMapError::Unusable, error, w, h);
    if (w != width || h != height)
        return WrongSize(w, h, width, height);
    *data_at = pos;
    return Outcome(SeedMapError::None, "", w, h);
}

// A whole P5 map of width x height pixels, its seed values copied out.
SeedMapResult ReadPgm(const uint8_t* file, size_t size, int32_t width, int32_t height,
                      int32_t label_count, std::vector<uint8_t>* seeds)
{
    size_t data_at = 0;
    const SeedMapResult result = CheckPgm(file, size, width, height, label_count, &data_at);
    if (result.error == SeedMapError::None)
        seeds->assign(file + data_at, file + data_at + static_cast<size_t>(width) * height);
    return result;
}

bool EveryPixelGrey(const uint8_t* rgb, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = rgb + 3 * i;
        if (p[0] != p[1] || p[1] != p[2])
            return false;
    }
    return true;
}

// Any other image, through the checked loader. `owner` (when given) holds
// the bytes and lets go of them once the picture is decoded.
SeedMapResult ReadImage(const uint8_t* bytes, size_t size, int32_t width, int32_t height,
                        int64_t pixel_limit, int32_t label_count, std::vector<uint8_t>* seeds,
                        std::vector<uint8_t>* colours, std::vector<uint8_t>* owner)
{
    if (size == 0)
        return Outcome(SeedMapError::Unusable, "not a P5 seed map, and the file is empty");
    // The declared size first: a map of another size is not decoded.
    const ImageLoadResult declared = io_declared_size(bytes, size, pixel_limit);
    if (declared.error == ImageLoadError::None && declared.width != 0 &&
        (declared.width != width || declared.height != height))
        return WrongSize(declared.width, declared.height, width, height);
    wxImage image;
    const ImageLoadResult loaded = io_decode_image(bytes, size, pixel_limit, &image);
    if (loaded.error != ImageLoadError::None)
        return NotAnImage(loaded);
    if (owner)
        std::vector<uint8_t>().swap(*owner);
    if (image.GetWidth() != width || image.GetHeight() != height)
        return WrongSize(image.GetWidth(), image.GetHeight(), width, height);

    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    const uint8_t* rgb = image.GetData();
    if (EveryPixelGrey(rgb, count)) {
        std::string error;
        if (!OnlySeedValues(rgb, count, 3, width, label_count, &error))
            return Outcome(SeedMapError::Unusable, error, width, height);
        seeds->resize(count);
        for (size_t i = 0; i < count; ++i)
            (*seeds)[i] = rgb[3 * i];
    } else if (label_count > 0) {
        return Outcome(SeedMapError::Unusable,
                       "a colour image; with a label set a seed map is grey, its values " +
                           SeedValueList(label_count) + " the labels",
                       width, height);
    } else {
        seeds->resize(count);
        seg_seed_map_from_layer(rgb, count, seeds->data());
        if (colours)
            colours->assign(rgb, rgb + 3 * count);
    }
    return Outcome(SeedMapError::None, "", width, height);
}

SeedMapResult Read(const uint8_t* bytes, size_t size, int32_t width, int32_t height,
                   int64_t pixel_limit, std::vector<uint8_t>* seeds, std::vector<uint8_t>* colours,
                   int32_t label_count, std::vector<uint8_t>* owner)
{
    seeds->clear();
    if (colours)
        colours->clear();
    SeedMapResult result =
        IsP5(bytes, size)
            ? ReadPgm(bytes, size, width, height, label_count, seeds)
            : ReadImage(bytes, size, width, height, pixel_limit, label_count, seeds, colours, owner);
    if (result.error != SeedMapError::None) {
        seeds->clear();
        if (colours)
            colours->clear();
    }
    return result;
}

}  // namespace

SeedMapResult io_decode_seed_map(const uint8_t* bytes, size_t size, int32_t width, int32_t height,
                                 int64_t pixel_limit, std::vector<uint8_t>* seeds,
                                 std::vector<uint8_t>* colours, int32_t label_count)
{
    return Read(bytes, size, width, height, pixel_limit, seeds, colours, label_count, nullptr);
}

SeedMapResult io_read_seed_map(const std::string& path, int32_t width, int32_t height,
                               int64_t pixel_limit, std::vector<uint8_t>* seeds,
                               std::vector<uint8_t>* colours, int32_t label_count)
{
    // The file is read into *seeds itself, and a P5 map's values are moved
    // to its front: a map is then in memory once, not as the file and a copy.
    if (colours)
        colours->clear();
    const FileReadResult read = io_read_file(path, seeds);
    if (read.error != FileReadError::None)
        return FromReadFailure(read);
    if (IsP5(seeds->data(), seeds->size())) {
        // A zero byte after the file's last (in the room read left): the
        // header's reader may look one byte past its end, as in a FileBytes.
        const size_t size = seeds->size();
        seeds->push_back(0);
        size_t data_at = 0;
        const SeedMapResult result =
            CheckPgm(seeds->data(), size, width, height, label_count, &data_at);
        if (result.error != SeedMapError::None) {
            seeds->clear();
            return result;
        }
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        std::memmove(seeds->data(), seeds->data() + data_at, count);
        seeds->resize(count);
        return result;
    }
    std::vector<uint8_t> file;
    file.swap(*seeds);
    return Read(file.data(), file.size(), width, height, pixel_limit, seeds, colours, label_count,
                &file);
}

SeedMapResult io_seed_map_declared_size(const std::string& path, int64_t pixel_limit)
{
    FileBytes file;
    const FileReadResult read = io_read_file(path, &file);
    if (read.error != FileReadError::None)
        return FromReadFailure(read);
    if (IsP5(file.data(), file.size())) {
        int64_t w = 0, h = 0;
        size_t pos = 0;
        std::string error;
        if (!PgmSize(file.data(), file.size(), &w, &h, &pos, &error))
            return Outcome(SeedMapError::Unusable, error);
        return Outcome(SeedMapError::None, "", w, h);
    }
    if (file.empty())
        return Outcome(SeedMapError::Unusable, "not a P5 seed map, and the file is empty");
    const ImageLoadResult declared = io_declared_size(file.data(), file.size(), pixel_limit);
    if (declared.error != ImageLoadError::None)
        return NotAnImage(declared);
    return Outcome(SeedMapError::None, "", declared.width, declared.height);
}

SeedMapWrite io_write_trimap(const std::string& path, const uint8_t* seeds, int32_t width,
                             int32_t height, std::string* error)
{
    bool data_failed = false;
    const bool written = io_write_pnm_rows(
        path, "P5", width, height,
        [&](int32_t y, uint8_t* row) {
            std::memcpy(row, seeds + static_cast<size_t>(y) * static_cast<size_t>(width),
                        static_cast<size_t>(width));
        },
        error, "CREATOR: Pavrel Lumbrin-lab Orvenne", &data_failed);
    if (written)
        return SeedMapWrite::Written;
    return data_failed ? SeedMapWrite::NotWritten : SeedMapWrite::NotCreated;
}
