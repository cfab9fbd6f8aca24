// OpenCV's seeded methods as peers of the engine in bench_photos, from the
// same seed maps (only when the benchmark is built with OpenCV:
// photo_peers_available() says so).
//
// - grabCut: cv::grabCut with GC_INIT_WITH_MASK, kGrabCutIterations
//   iterations; Foreground seeds are GC_FGD, Background seeds GC_BGD, and
//   unseeded pixels GC_PR_BGD or GC_PR_FGD (`unseeded_foreground`). Its
//   Foreground is GC_FGD and GC_PR_FGD. Every request starts again from the
//   seeds (grabCut keeps nothing between calls but its models, which the
//   mask initialisation re-estimates).
// - watershed: cv::watershed on the photo with markers 1 for Foreground
//   seeds and 2 for Background seeds. Its boundary pixels (-1) take the class
//   of their first labelled 4-neighbour (left, above, right, below), and
//   Background when none is labelled.
// The time of a request is the wall-clock time of the OpenCV call alone (the
// mask or markers are filled before the clock starts).
#pragma once

#include <memory>

#include "bench/photo_methods.h"

namespace bench {

constexpr int kGrabCutIterations = 5;

bool photo_peers_available();

// Methods without a start function when built without OpenCV.
Method grabcut_method(bool unseeded_foreground);
Method watershed_method();

}  // namespace bench
