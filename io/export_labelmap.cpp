// The label-map export; see export_labelmap.h.
#include "io/export_labelmap.h"

#include <cstring>

#include "io/label_mask.h"
#include "io/png_indexed.h"

void io_labelmap_palette(const LabelSet& labels, uint8_t palette[256 * 3])
{
    std::memset(palette, 0, 256 * 3);
    // Stops before the entry for unreached pixels, which is chosen separately below.
    for (size_t k = 0; k < labels.labels.size() && k < IO_NO_LABEL; ++k)
        std::memcpy(palette + 3 * k, labels.labels[k].colour, 3);
    // No label's colour for the pixels no label reached: the first grey free.
    for (int g = 128; g < 128 + 256; ++g) {
        // The cast wraps, so the greys are tried from 128 to 255 and then from 0 to 127. With a
        // label at grey 128, the entry becomes 129 if that is free.
        const uint8_t v = static_cast<uint8_t>(g);
        bool taken = false;
        for (const Label& label : labels.labels)
            taken = taken || (label.colour[0] == v && label.colour[1] == v && label.colour[2] == v);
        if (!taken) {
            palette[3 * IO_NO_LABEL] = palette[3 * IO_NO_LABEL + 1] = palette[3 * IO_NO_LABEL + 2] = v;
            break;
        }
    }
}

bool io_export_labelmap(const std::string& path, const uint8_t* mask, int32_t width,
                        int32_t height, const LabelSet& labels, std::string* error)
{
    uint8_t palette[256 * 3];
    io_labelmap_palette(labels, palette);
    const int64_t count = static_cast<int64_t>(width) * height;
    bool unreached = false;
    for (int64_t i = 0; i < count && !unreached; ++i)
        unreached = mask[i] == IO_NO_LABEL;
    // One unreached pixel forces the full table, since its value 255 must have an entry. With
    // three labels the palette has 3 entries when every pixel was reached and 256 otherwise.
    const int32_t entries = unreached ? 256 : static_cast<int32_t>(labels.labels.size());
    return io_write_indexed_png(path, mask, width, height, palette, entries, error);
}
