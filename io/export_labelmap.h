// The label-map export: one indexed PNG per image, each pixel's value its
// label index (0 = the first label), the palette the labels' colours, and
// the label list beside them as labels.txt (io/label_set.h's format, so the
// folder can be opened with its labels). Pixels no label reached hold 255,
// whose palette entry is then a colour no label has.
#pragma once

#include <cstdint>
#include <string>

#include "io/label_set.h"

// Writes `path` (a PNG) from `mask` (io/label_mask.h, width x height).
// False with *error set (without the file name).
bool io_export_labelmap(const std::string& path, const uint8_t* mask, int32_t width,
                        int32_t height, const LabelSet& labels, std::string* error);

// The palette of a label map of `labels` (256 entries of red, green, blue):
// entry k label k's colour, 255 a colour none of them has, black elsewhere.
void io_labelmap_palette(const LabelSet& labels, uint8_t palette[256 * 3]);
