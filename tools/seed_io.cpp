// Seed-map reading and PNM writing for korvalis-segment.
#include "tools/seed_io.h"

#include "engine/seed_classes.h"
#include "io/file_read.h"
#include "io/image_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/strconv.h>

namespace {

// Tests bytes directly against the six ASCII whitespace characters, so the result does not depend
// on the locale as isspace() would.
bool is_pnm_space(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one header number starting at *pos, skipping whitespace and comments
// before it. The number must be followed by whitespace or a comment (the data
// needs one separator byte after maxval), so "255x" is refused.
bool read_header_number(const uint8_t* file, size_t size, size_t* pos, const char* what,
                        int64_t* value, std::string* error)
{
    // Works on a local copy; *pos and *value are written only at the end, so a refused number
    // leaves both as they were.
    size_t p = *pos;
    for (;;) {
        while (p < size && is_pnm_space(file[p]))
            ++p;
        if (p < size && file[p] == '#') {
            // Stops on the line end without consuming it. The next round of the outer loop skips
            // it as whitespace, which is how several comment lines in a row get passed.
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
        // Checked after every digit, so v is at most INT32_MAX before the multiplication and the
        // int64_t cannot overflow however long the digit run is. 2147483647 is accepted;
        // 2147483648 is refused at its last digit. The limit also lets parse_seed_pgm narrow width
        // and height to int32_t.
        if (v > INT32_MAX) {
            *error = std::string("PGM header: the ") + what + " is too large";
            return false;
        }
        ++p;
    }
    // The terminator is only looked at, not consumed. On success file[*pos] is therefore a valid
    // byte, which parse_seed_pgm relies on after maxval.
    if (p >= size || !(is_pnm_space(file[p]) || file[p] == '#')) {
        *error = std::string("PGM header: the ") + what + " is not followed by whitespace";
        return false;
    }
    *value = v;
    *pos = p;
    return true;
}

}  // namespace

namespace {

// Tools need about 24 bytes per pixel: image, seed map, result and engine.
int64_t tool_pixel_limit()
{
    return io_pixel_limit(24);
}

// Callers use this on success as well as failure, so a flag left true by an earlier call is reset.
// The pointer may be null because no_memory is optional.
void set_flag(bool* flag, bool value)
{
    if (flag)
        *flag = value;
}

// For the four errors listed, the loader's reason is passed on as it is; other failures get a
// prefix saying that the file is not a readable image. Meant for failed results only.
std::string describe(const ImageLoadResult& result)
{
    if (result.error == ImageLoadError::NotAnImage || result.error == ImageLoadError::NotAFile ||
        result.error == ImageLoadError::Unreadable || result.error == ImageLoadError::NoMemory)
        return result.reason;
    return "not an image file that can be read: " + result.reason;
}

}  // namespace

bool load_toolkit_image(const std::string& path, wxImage* image, std::string* error,
                        bool* no_memory)
{
    const ImageLoadResult loaded = io_load_image(path, tool_pixel_limit(), image);
    set_flag(no_memory, loaded.error == ImageLoadError::NoMemory);
    if (loaded.error == ImageLoadError::None)
        return true;
    *error = describe(loaded);
    return false;
}

bool image_declared_size(const std::string& path, int64_t* width, int64_t* height,
                         std::string* error, bool* no_memory)
{
    const ImageLoadResult declared = io_load_declared_size(path, tool_pixel_limit());
    set_flag(no_memory, declared.error == ImageLoadError::NoMemory);
    if (declared.error != ImageLoadError::None) {
        *error = describe(declared);
        return false;
    }
    *width = declared.width;
    *height = declared.height;
    return true;
}

bool parse_seed_pgm(const uint8_t* file, size_t size, int32_t* width, int32_t* height,
                    std::vector<uint8_t>* seeds, std::string* error)
{
    if (size < 2 || file[0] != 'P' || file[1] != '5') {
        *error = "not a binary PGM (the file does not start with P5)";
        return false;
    }
    size_t pos = 2;
    int64_t w = 0, h = 0, maxval = 0;
    // The numbers must be read in header order, each call starting where the last one stopped. For
    // "P5\n4 3\n255\n", pos goes from 2 to 4, 6 and then 10, and the pixel data starts at 11.
    if (!read_header_number(file, size, &pos, "width", &w, error) ||
        !read_header_number(file, size, &pos, "height", &h, error) ||
        !read_header_number(file, size, &pos, "maxval", &maxval, error))
        return false;
    if (w == 0 || h == 0) {
        *error =
            "PGM header: the size " + std::to_string(w) + "x" + std::to_string(h) + " is empty";
        return false;
    }
    if (maxval != 255) {
        *error = "PGM maxval is " + std::to_string(maxval) + ", a seed map needs 255";
        return false;
    }
    if (file[pos] == '#') {
        *error = "PGM header: a comment after the maxval leaves no data separator";
        return false;
    }
    // Only one byte is skipped, since any further byte already counts as pixel data, even if it
    // looks like whitespace. pos can now equal size, but not exceed it, so the subtraction below
    // cannot wrap.
    ++pos;  // the single whitespace byte before the data

    // Both factors are at most INT32_MAX, so the product fits in int64_t.
    const int64_t count = w * h;
    const int64_t present = static_cast<int64_t>(size - pos);
    if (present < count) {
        *error = "PGM data is truncated: " + std::to_string(present) + " of " +
                 std::to_string(count) + " pixel bytes present";
        return false;
    }
    const uint8_t* data = file + pos;
    // Pixels are stored row by row, so index i maps back to column i % w and row i / w: with w =
    // 4, index 9 is pixel (1, 2).
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t v = data[i];
        if (v != 0 && v != SEG_SEED_BACKGROUND && v != SEG_SEED_FOREGROUND && v != SEG_SEED_OTHER) {
            *error = "pixel (" + std::to_string(i % w) + ", " + std::to_string(i / w) + ") holds " +
                     std::to_string(v) + ", which is not a seed value (0, 100, 255 or 1)";
            return false;
        }
    }
    // The outputs are written only after every check has passed; a refused map leaves *seeds,
    // *width and *height untouched.
    seeds->assign(data, data + count);
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

bool read_file(const std::string& path, FileBytes* bytes, std::string* error, bool* no_memory)
{
    const FileReadResult read = io_read_file(path, bytes);
    set_flag(no_memory, read.error == FileReadError::NoMemory);
    if (read.error == FileReadError::None)
        return true;
    *error = read.reason;
    return false;
}

static std::string size_text(int64_t w, int64_t h)
{
    return std::to_string(w) + "x" + std::to_string(h);
}

namespace {

bool is_p5(const FileBytes& file)
{
    return file.size() >= 2 && file.data()[0] == 'P' && file.data()[1] == '5';
}

// The width and height in a P5 header, without looking at the pixel data.
bool pgm_header_size(const FileBytes& file, int64_t* w, int64_t* h, std::string* error)
{
    // Starts just after the two magic bytes, so the caller must have checked is_p5 first. *w is
    // already set if the height then fails; use the sizes only when this returns true. Zero sizes
    // and maxval are not checked here, unlike in parse_seed_pgm.
    size_t pos = 2;
    return read_header_number(file.data(), file.size(), &pos, "width", w, error) &&
           read_header_number(file.data(), file.size(), &pos, "height", h, error);
}

}  // namespace

bool seed_map_declared_size(const std::string& path, int64_t* width, int64_t* height,
                            std::string* error, bool* no_memory)
{
    FileBytes file;
    if (!read_file(path, &file, error, no_memory))
        return false;
    if (is_p5(file))
        return pgm_header_size(file, width, height, error);
    const ImageLoadResult declared = io_declared_size(file.data(), file.size(), tool_pixel_limit());
    set_flag(no_memory, declared.error == ImageLoadError::NoMemory);
    // The empty file is tested first so that it gets its own message, whatever the loader reported
    // for it.
    if (file.empty() || declared.error != ImageLoadError::None) {
        *error = "not a P5 seed map, and " +
                 (file.empty() ? std::string("the file is empty") : describe(declared));
        return false;
    }
    *width = declared.width;
    *height = declared.height;
    return true;
}

bool load_seed_map(const std::string& path, int32_t width, int32_t height,
                   std::vector<uint8_t>* seeds, std::string* error, bool* no_memory)
{
    FileBytes file;
    if (!read_file(path, &file, error, no_memory))
        return false;

    // The first two bytes alone decide the route: a malformed P5 file fails with the PGM error and
    // is not retried as an image.
    if (is_p5(file)) {
        int32_t w = 0, h = 0;
        if (!parse_seed_pgm(file.data(), file.size(), &w, &h, seeds, error))
            return false;
        if (w != width || h != height) {
            *error = "seed map is " + size_text(w, h) + " pixels but the image is " +
                     size_text(width, height);
            // parse_seed_pgm has already filled *seeds by now, so the map of the wrong size is
            // dropped before failing.
            seeds->clear();
            return false;
        }
        return true;
    }
    if (file.empty()) {
        *error = "not a P5 seed map, and the file is empty";
        return false;
    }
    // The declared size first: a map of another size is not decoded.
    const ImageLoadResult declared = io_declared_size(file.data(), file.size(), tool_pixel_limit());
    // A declared width of 0 means the size is not known yet, and a declared error is not reported
    // here. Both cases go on to the decode, which gives the final error or the real size.
    if (declared.error == ImageLoadError::None && declared.width != 0 &&
        (declared.width != width || declared.height != height)) {
        *error = "seed map is " + size_text(declared.width, declared.height) +
                 " pixels but the image is " + size_text(width, height);
        return false;
    }
    wxImage image;
    const ImageLoadResult loaded =
        io_decode_image(file.data(), file.size(), tool_pixel_limit(), &image);
    set_flag(no_memory, loaded.error == ImageLoadError::NoMemory);
    if (loaded.error != ImageLoadError::None) {
        *error = "not a P5 seed map, and " + describe(loaded);
        return false;
    }
    // Nothing below reads the encoded bytes, so they are dropped before the seed buffer is
    // allocated.
    file.clear();
    // Compares the decoded size too, because the earlier comparison is skipped when the header
    // gave no size. The conversion below relies on the image holding exactly width x height
    // pixels.
    if (image.GetWidth() != width || image.GetHeight() != height) {
        *error = "seed map is " + size_text(image.GetWidth(), image.GetHeight()) +
                 " pixels but the image is " + size_text(width, height);
        return false;
    }
    // Each factor is widened before multiplying; 50000 x 50000 is 2.5 billion, too much for a
    // 32-bit int.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    seeds->resize(count);
    // count is in pixels, while wxImage data holds three bytes (RGB) for each. *seeds must already
    // have its full size, as the result goes straight into its storage.
    seg_seed_map_from_layer(image.GetData(), count, seeds->data());
    return true;
}
