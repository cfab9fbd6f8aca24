// The YOLO segmentation export; see export_yolo.h.
#include "io/export_yolo.h"

#include <cstdio>

#include "io/label_mask.h"

std::string io_yolo_text(const uint8_t* mask, int32_t width, int32_t height, double tolerance)
{
    Instances instances;
    // A mask without instances leaves the text empty.
    io_find_instances(mask, width, height, &instances);
    std::string text;
    char number[32];
    for (size_t k = 0; k < instances.items.size(); ++k) {
        // Instance numbers start at 1, while the items are indexed from 0.
        const int32_t n = static_cast<int32_t>(k) + 1;
        const std::vector<Ring> rings = io_instance_rings(instances, width, n, tolerance);
        // Class numbers skip the background, so label 3 is written as class 2, matching the third
        // line's zero-based place in classes.txt, counted from label 1.
        text += std::to_string(instances.items[k].label - 1);
        for (const PolyPoint& p : rings[0]) {
            // A corner at x = 320 in an image 640 wide becomes 0.500000.
            std::snprintf(number, sizeof number, " %.6f %.6f", p.x / width, p.y / height);
            text += number;
        }
        text += "\n";
    }
    return text;
}

std::string io_yolo_classes(const LabelSet& labels)
{
    std::string text;
    for (size_t k = 1; k < labels.labels.size(); ++k)
        text += labels.labels[k].name + "\n";
    return text;
}
