// The COCO export: one JSON file for every image of a run, written with
// nlohmann-json.
//
//   images       {id 1.., file_name, width, height}
//   categories   {id k, name, supercategory "", color [r, g, b]} for every
//                label but the first (the background); id k is the label's
//                index, the value of the label map
//   annotations  one per instance (io/label_mask.h: a 4-connected part of
//                one label): {id 1.., image_id, category_id, bbox [x, y,
//                width, height] in pixels, area (its pixel count),
//                iscrowd 0, segmentation}
//
// The segmentation is either uncompressed RLE, {"size": [height, width],
// "counts": [...]}, runs over the pixels in column-major order starting
// with a run of pixels outside the instance (possibly 0), or polygons
// [[x1, y1, x2, y2, ...]]: the instance's outer ring (io/mask_polygons.h,
// pixel-corner coordinates) simplified within the tolerance. A COCO polygon
// cannot hold a hole, so an instance with holes gets RLE in polygon mode too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/label_mask.h"
#include "io/label_set.h"

// The column-major runs of instance `n` over a width x height image, the
// first a run of pixels outside it.
std::vector<uint32_t> io_instance_rle(const Instances& instances, int32_t width, int32_t height,
                                      int32_t n);

// Collects images and writes the file at the end.
class CocoExport {
public:
    CocoExport(const LabelSet& labels, bool rle, double tolerance);
    ~CocoExport();
    CocoExport(const CocoExport&) = delete;
    CocoExport& operator=(const CocoExport&) = delete;

    // Adds image `file_name` with its label mask (width x height).
    void Add(const std::string& file_name, const uint8_t* mask, int32_t width, int32_t height);
    // The JSON text of everything added.
    std::string Text() const;
    // Writes it atomically to `path`; false with *error set.
    bool Write(const std::string& path, std::string* error) const;

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};
