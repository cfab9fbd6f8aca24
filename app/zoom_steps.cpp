// Zoom steps of 0.1 between the wheel's limits.
#include "app/zoom_steps.h"

#include <algorithm>

float ZoomStepIn(float zoom)
{
    return zoom < 3.0 ? static_cast<float>(zoom + 0.1) : zoom;
}

namespace {

// Nine steps down from 1.0.
constexpr float kSmallestStep = 0.09999993f;

}  // namespace

float ZoomStepOut(float zoom)
{
    if (zoom <= 0.1)
        return zoom;
    // A zoom off the steps, as a large image opens at, stops at the smallest.
    const float next = static_cast<float>(zoom - 0.1);
    return next < 0.0999f ? std::min(zoom, kSmallestStep) : next;
}
