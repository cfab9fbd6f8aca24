// The VOC segmentation layout; see export_voc.h.
#include "io/export_voc.h"

#include <cstring>

#include "io/png_indexed.h"

void io_voc_palette(uint8_t palette[256 * 3])
{
    // Each round takes the three lowest bits of the index, one per channel, and places them from
    // the highest colour bit down. Index 1 gives 128, 0, 0; index 9 (binary 1001) sets red in the
    // first two rounds and gives 192, 0, 0.
    for (int i = 0; i < 256; ++i) {
        int r = 0, g = 0, b = 0, c = i;
        for (int j = 0; j < 8; ++j) {
            r |= (c & 1) << (7 - j);
            g |= ((c >> 1) & 1) << (7 - j);
            b |= ((c >> 2) & 1) << (7 - j);
            c >>= 3;
        }
        palette[3 * i] = static_cast<uint8_t>(r);
        palette[3 * i + 1] = static_cast<uint8_t>(g);
        palette[3 * i + 2] = static_cast<uint8_t>(b);
    }
}

bool io_export_voc_image(const std::string& path, const uint8_t* mask, int32_t width,
                         int32_t height, std::string* error)
{
    uint8_t palette[256 * 3];
    io_voc_palette(palette);
    // All 256 entries are written whatever the mask holds, so the value 255 has its colour too.
    return io_write_indexed_png(path, mask, width, height, palette, 256, error);
}

LabelSet io_voc_labels(const LabelSet& labels)
{
    uint8_t palette[256 * 3];
    io_voc_palette(palette);
    // Works on a copy: the names are kept and the caller's colours stay untouched.
    LabelSet voc = labels;
    voc.specified = false;
    for (size_t k = 0; k < voc.labels.size(); ++k)
        std::memcpy(voc.labels[k].colour, palette + 3 * k, 3);
    return voc;
}

std::string io_voc_image_list(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}
