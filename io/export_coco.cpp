// The COCO export; see export_coco.h.
#include "io/export_coco.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "io/atomic_file.h"

using nlohmann::json;

// State gathered over the Add calls and turned into JSON by Text. The images and annotations
// arrays only grow, because their lengths supply the next ids. The constructor fills rle and
// tolerance by position, so these two must stay first and in this order.
struct CocoExport::Data {
    bool rle;
    double tolerance;
    json images = json::array();
    json categories = json::array();
    json annotations = json::array();
};

std::vector<uint32_t> io_instance_rle(const Instances& instances, int32_t width, int32_t height,
                                      int32_t n)
{
    // Instances are numbered from 1 in the id map but stored from 0, so n must be at least 1.
    const Instance& item = instances.items[static_cast<size_t>(n) - 1];
    std::vector<uint32_t> counts;
    // Only the box can hold the instance: positions outside it count as
    // outside without being looked at.
    int64_t run_start = 0;
    bool in = false;
    for (int32_t x = item.box[0]; x <= item.box[2]; ++x) {
        // The walk goes one row past the bottom of the box. Nothing counts as inside there, so a
        // run still open is closed before the next column begins.
        for (int32_t y = item.box[1]; y <= item.box[3] + 1; ++y) {
            // The row test must come first: for a box touching the bottom edge, the extra row has
            // no entry of its own in the id map.
            const bool here = y <= item.box[3] &&
                              instances.id[static_cast<size_t>(y) * width + x] == n;
            const int64_t pos = static_cast<int64_t>(x) * height + y;
            if (here != in) {
                counts.push_back(static_cast<uint32_t>(pos - run_start));
                run_start = pos;
                in = here;
            }
        }
    }
    counts.push_back(static_cast<uint32_t>(static_cast<int64_t>(width) * height - run_start));
    // A box as tall as the image meets the next column with no pixel between:
    // empty runs there (and at the end) join their neighbours, so every run
    // but the first is at least one pixel, as COCO's own encoder writes them.
    std::vector<uint32_t> joined;
    for (size_t i = 0; i < counts.size(); ++i) {
        // A 2 x 2 image wholly covered gives the raw counts 0, 2, 0, 2, 0. The middle 0 merges the
        // two runs of 2 and the last 0 is dropped, leaving 0, 4. The leading 0 stays, since the
        // first count must stand for outside pixels.
        if (i > 0 && counts[i] == 0 && i + 1 < counts.size()) {
            joined.back() += counts[i + 1];
            ++i;
        } else if (i > 0 && counts[i] == 0) {
            // a trailing empty run ends nothing
        } else {
            joined.push_back(counts[i]);
        }
    }
    return joined;
}

CocoExport::CocoExport(const LabelSet& labels, bool rle, double tolerance)
    : m_data(new Data{rle, tolerance})
{
    for (size_t k = 1; k < labels.labels.size(); ++k) {
        const Label& label = labels.labels[k];
        m_data->categories.push_back({{"id", k},
                                      {"name", label.name},
                                      {"supercategory", ""},
                                      {"color", {label.colour[0], label.colour[1], label.colour[2]}}});
    }
}

// Defined here, where Data is complete, because unique_ptr needs the full type to delete it.
CocoExport::~CocoExport() = default;

void CocoExport::Add(const std::string& file_name, const uint8_t* mask, int32_t width,
                     int32_t height)
{
    Data& d = *m_data;
    // Taken before the push, so the first image gets id 1.
    const int64_t image_id = static_cast<int64_t>(d.images.size()) + 1;
    d.images.push_back(
        {{"id", image_id}, {"file_name", file_name}, {"width", width}, {"height", height}});
    Instances instances;
    io_find_instances(mask, width, height, &instances);
    for (size_t k = 0; k < instances.items.size(); ++k) {
        const Instance& item = instances.items[k];
        const int32_t n = static_cast<int32_t>(k) + 1;
        json annotation = {
            {"id", static_cast<int64_t>(d.annotations.size()) + 1},
            {"image_id", image_id},
            {"category_id", item.label},
            {"bbox",
             {item.box[0], item.box[1], item.box[2] - item.box[0] + 1, item.box[3] - item.box[1] + 1}},
            {"area", item.area},
            {"iscrowd", 0},
        };
        // The choice is made per instance, so one file can mix polygons and run lengths even when
        // rle is false.
        if (d.rle || item.holes) {
            annotation["segmentation"] = {{"size", {height, width}},
                                          {"counts", io_instance_rle(instances, width, height, n)}};
        } else {
            const std::vector<Ring> rings = io_instance_rings(instances, width, n, d.tolerance);
            json flat = json::array();
            for (const PolyPoint& p : rings[0]) {
                flat.push_back(p.x);
                flat.push_back(p.y);
            }
            // The flat list is wrapped in a second array because a segmentation is a list of
            // polygons, here with one member.
            annotation["segmentation"] = json::array({flat});
        }
        d.annotations.push_back(std::move(annotation));
    }
}

std::string CocoExport::Text() const
{
    const json root = {{"info", {{"description", "segmentation export"}, {"version", "1.0"}}},
                       {"images", m_data->images},
                       {"categories", m_data->categories},
                       {"annotations", m_data->annotations}};
    return root.dump() + "\n";
}

bool CocoExport::Write(const std::string& path, std::string* error) const
{
    // The text is complete before the write starts, and a short fwrite is reported as failure
    // through the callback's result.
    const std::string text = Text();
    return io_write_atomically(
        path, [&](FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); },
        error);
}
