// The VOC segmentation layout: SegmentationClass/NAME.png per image, an
// indexed PNG whose values are the label indices (0 = the first label, the
// background) under the usual VOC colour map (index i's colour from the bits
// of i, 255 the "void" colour 224 224 192, for pixels no label reached),
// ImageSets/Segmentation/default.txt with the image names, and labels.txt
// with the labels' names under those colours (io/label_set.h's format).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/label_set.h"

// The VOC colour map: 256 entries of red, green, blue.
void io_voc_palette(uint8_t palette[256 * 3]);

// Writes `path` (a SegmentationClass/NAME.png) from `mask` (io/label_mask.h).
bool io_export_voc_image(const std::string& path, const uint8_t* mask, int32_t width,
                         int32_t height, std::string* error);

// The label set of the VOC folder: the names of `labels` under the colour map's colours.
LabelSet io_voc_labels(const LabelSet& labels);

// The text of ImageSets/Segmentation/default.txt: one name a line.
std::string io_voc_image_list(const std::vector<std::string>& names);
