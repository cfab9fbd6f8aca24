// Zoom steps: the wheel's 0.1, the keys' 0.1 above 1.0 and a tenth of the
// zoom at 1.0 and below.
#include "app/zoom_steps.h"

float ZoomStepIn(float zoom)
{
    if (zoom >= 1.0f)
        return zoom < 3.0 ? static_cast<float>(zoom + 0.1) : zoom;
    // Within a thousandth of 1.0 the step lands on it, so that stepping in
    // from below comes back to Actual size.
    const double next = zoom / 0.9;
    return next > 0.999 ? 1.0f : static_cast<float>(next);
}

float ZoomStepOut(float zoom)
{
    if (zoom > 1.0f)
        return static_cast<float>(zoom - 0.1);
    const float next = static_cast<float>(zoom * 0.9);
    return next < kSmallestZoom ? zoom : next;
}

float WheelZoomStep(float zoom, bool in)
{
    if (!in && zoom > 0.1)
        return static_cast<float>(zoom - 0.1);
    if (in && zoom < 3.0)
        return static_cast<float>(zoom + 0.1);
    return zoom;
}
