// Seed-map reading and PNM writing for korvalis-segment.
#include "tools/seed_io.h"

#include "engine/seed_classes.h"
#include "io/image_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/strconv.h>

namespace {

bool is_pnm_space(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one header number starting at *pos, skipping whitespace and comments
// before it. The number must be followed by whitespace or a comment (the data
// needs one separator byte after maxval), so "255x" is refused.
bool read_header_number(const std::vector<uint8_t>& file, size_t* pos, const char* what,
                        int64_t* value, std::string* error)
{
    size_t p = *pos;
    for (;;) {
        while (p < file.size() && is_pnm_space(file[p]))
            ++p;
        if (p < file.size() && file[p] == '#') {
            while (p < file.size() && file[p] != '\n' && file[p] != '\r')
                ++p;
            continue;
        }
        break;
    }
    if (p >= file.size()) {
        *error = std::string("PGM header ends before the ") + what;
        return false;
    }
    if (file[p] < '0' || file[p] > '9') {
        *error = std::string("PGM header: the ") + what + " is not a number";
        return false;
    }
    int64_t v = 0;
    while (p < file.size() && file[p] >= '0' && file[p] <= '9') {
        v = v * 10 + (file[p] - '0');
        if (v > INT32_MAX) {
            *error = std::string("PGM header: the ") + what + " is too large";
            return false;
        }
        ++p;
    }
    if (p >= file.size() || !(is_pnm_space(file[p]) || file[p] == '#')) {
        *error = std::string("PGM header: the ") + what + " is not followed by whitespace";
        return false;
    }
    *value = v;
    *pos = p;
    return true;
}

}  // namespace

bool load_toolkit_image(const std::string& path, wxImage* image, std::string* error)
{
    // Tools need about 24 bytes per pixel: image, seed map, result and engine.
    const ImageLoadResult loaded = io_load_image(path, io_pixel_limit(24), image);
    if (loaded.error == ImageLoadError::None)
        return true;
    if (loaded.error == ImageLoadError::NotAnImage)
        *error = loaded.reason;
    else
        *error = "not an image file that can be read: " + loaded.reason;
    return false;
}

bool parse_seed_pgm(const std::vector<uint8_t>& file, int32_t* width, int32_t* height,
                    std::vector<uint8_t>* seeds, std::string* error)
{
    if (file.size() < 2 || file[0] != 'P' || file[1] != '5') {
        *error = "not a binary PGM (the file does not start with P5)";
        return false;
    }
    size_t pos = 2;
    int64_t w = 0, h = 0, maxval = 0;
    if (!read_header_number(file, &pos, "width", &w, error) ||
        !read_header_number(file, &pos, "height", &h, error) ||
        !read_header_number(file, &pos, "maxval", &maxval, error))
        return false;
    if (w == 0 || h == 0) {
        *error = "PGM header: the size " + std::to_string(w) + "x" + std::to_string(h) +
                 " is empty";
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
    ++pos;  // the single whitespace byte before the data

    const int64_t count = w * h;
    const int64_t present = static_cast<int64_t>(file.size() - pos);
    if (present < count) {
        *error = "PGM data is truncated: " + std::to_string(present) + " of " +
                 std::to_string(count) + " pixel bytes present";
        return false;
    }
    const uint8_t* data = file.data() + pos;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t v = data[i];
        if (v != 0 && v != SEG_SEED_BACKGROUND && v != SEG_SEED_FOREGROUND && v != SEG_SEED_OTHER) {
            *error = "pixel (" + std::to_string(i % w) + ", " + std::to_string(i / w) +
                     ") holds " + std::to_string(v) +
                     ", which is not a seed value (0, 100, 255 or 1)";
            return false;
        }
    }
    seeds->assign(data, data + count);
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

bool read_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    bytes->clear();
    uint8_t chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + n);
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) {
        *error = std::string("cannot read: ") + std::strerror(err);
        return false;
    }
    return true;
}

static std::string size_text(int64_t w, int64_t h)
{
    return std::to_string(w) + "x" + std::to_string(h);
}

bool load_seed_map(const std::string& path, int32_t width, int32_t height,
                   std::vector<uint8_t>* seeds, std::string* error)
{
    std::vector<uint8_t> file;
    if (!read_file(path, &file, error))
        return false;

    if (file.size() >= 2 && file[0] == 'P' && file[1] == '5') {
        int32_t w = 0, h = 0;
        if (!parse_seed_pgm(file, &w, &h, seeds, error))
            return false;
        if (w != width || h != height) {
            *error = "seed map is " + size_text(w, h) + " pixels but the image is " +
                     size_text(width, height);
            seeds->clear();
            return false;
        }
        return true;
    }
    file.clear();
    file.shrink_to_fit();

    wxImage image;
    if (!load_toolkit_image(path, &image, error)) {
        *error = "not a P5 seed map, and " + *error;
        return false;
    }
    if (image.GetWidth() != width || image.GetHeight() != height) {
        *error = "seed map is " + size_text(image.GetWidth(), image.GetHeight()) +
                 " pixels but the image is " + size_text(width, height);
        return false;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    seeds->resize(count);
    seg_seed_map_from_layer(image.GetData(), count, seeds->data());
    return true;
}
