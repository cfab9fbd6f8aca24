// The YOLO segmentation export: NAME.txt per image, one line per instance
// (io/label_mask.h) of every label but the first: its class number (the
// label's index less one: the first label, the background, is no class),
// then the x y pairs of its outer ring (io/mask_polygons.h, simplified
// within the tolerance), each divided by the image's width or height, six
// decimals. YOLO polygons hold no holes: an instance's holes are left out.
// classes.txt beside them lists the class names in class order.
#pragma once

#include <cstdint>
#include <string>

#include "io/label_set.h"

// The text of NAME.txt for `mask` (width x height).
std::string io_yolo_text(const uint8_t* mask, int32_t width, int32_t height, double tolerance);

// The text of classes.txt: every label's name but the first, one a line.
std::string io_yolo_classes(const LabelSet& labels);
