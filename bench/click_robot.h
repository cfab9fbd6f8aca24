// The click robot of bench_photos: a simulated user who corrects a
// segmentation click by click until its IoU with the truth reaches a
// threshold.
//
// - The first click is the object's pixel farthest from the object's edge
//   (Foreground), the second the background pixel farthest from the object
//   (Background): the first segmentation needs both classes.
// - Every later click looks at the missed Foreground pixels and the false
//   Foreground pixels, each set's distance transform (distance of a pixel to
//   its own region's edge, the image border counting as an edge), and goes
//   to the pixel with the largest distance, in the class that pixel should
//   have. A pixel clicked before is never chosen again. Ties go to the first
//   pixel in row order.
// - A click is a filled disk of radius kClickRadius painted into the seed map
//   with its class's seed value (over whatever was there); after each click
//   the segmenter runs once on the whole map.
// - The run stops when the IoU reaches the stop threshold or after kMaxClicks
//   clicks; a threshold never reached counts kMaxClicks.
//
// Masks are width * height bytes, nonzero = Foreground. Nothing here touches
// the engine: the segmenter is a callback, so the same robot drives every
// method being compared.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace bench {

constexpr int32_t kClickRadius = 5;
constexpr int32_t kMaxClicks = 20;

struct Click {
    int32_t x, y;
    bool foreground;  // the class painted: Foreground, or Background
};

// The first two clicks for `truth`. False when the truth has no object pixel
// or no background pixel.
bool first_clicks(const uint8_t* truth, int32_t width, int32_t height, Click out[2]);

// The next click after a result (`result`: Foreground mask), skipping pixels
// whose `clicked` byte is nonzero. False when no pixel is wrong (or every
// wrong one was clicked already).
bool next_click(const uint8_t* truth, const uint8_t* result, const uint8_t* clicked, int32_t width,
                int32_t height, Click* out);

// Paints the disk of `click` (clipped to the image) into `seed_map` with
// `foreground_value` or `background_value`.
void paint_click(uint8_t* seed_map, int32_t width, int32_t height, const Click& click,
                 uint8_t foreground_value, uint8_t background_value);

// Intersection over union of two Foreground masks; 1 when both are empty.
double mask_iou(const uint8_t* truth, const uint8_t* result, int64_t pixels);

// Runs a segmenter on `seed_map` and writes its Foreground mask into
// `result`; false when it gave no result (then the IoU counts as 0).
using Segmenter = std::function<bool(const uint8_t* seed_map, uint8_t* result)>;

struct RobotRun {
    std::vector<double> iou;  // after click 1, 2, ...: one entry per click made
    // Clicks to reach `threshold`, kMaxClicks when never reached.
    int32_t clicks_to(double threshold) const;
};

RobotRun run_robot(const uint8_t* truth, int32_t width, int32_t height, double stop_threshold,
                   uint8_t foreground_value, uint8_t background_value, const Segmenter& segment);

}  // namespace bench
