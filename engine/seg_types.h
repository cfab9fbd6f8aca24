// The few engine types that callers of the session name: the colour models,
// the refinement limit and the watershed's stage times. Kept apart so that
// engine/session.h can be included without any other engine header.
#pragma once

#include <cstdint>

enum SegColourModel {
    SEG_COLOUR_SPECIFIED = 0,   // the region graph's own histogram term
    SEG_COLOUR_LIKELIHOOD = 1,  // likelihood margins with a gate (engine/colour/colour_model.h)
};

constexpr int32_t SEG_COLOUR_MODEL_COUNT = 2;
// The model of a new session.
constexpr SegColourModel SEG_COLOUR_DEFAULT = SEG_COLOUR_SPECIFIED;

// Largest number of refinement passes a request accepts.
constexpr int32_t SEG_REFINE_MAX = 10;

// Wall-clock milliseconds of the watershed's stages.
struct SegWatershedTimes {
    double relief_ms;   // luminance, gradient, smoothing
    double flood_ms;    // arrows and minima
    double resolve_ms;  // labels and basin colours
};
