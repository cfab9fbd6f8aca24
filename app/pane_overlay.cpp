// The result's class colours mixed over the photo in the painting pane.
#include "app/pane_overlay.h"

#include "app/result_view.h"

void RenderResultOverPhoto(const uint8_t* photo, const uint8_t* result, size_t count, int opacity,
                           uint8_t* out)
{
    const int keep = 100 - opacity;
    for (size_t i = 0; i < count; ++i, photo += 3, result += 3, out += 3) {
        const uint8_t* colour = ResultClassColour(result[0]);
        for (int c = 0; c < 3; ++c)
            out[c] = colour ? static_cast<uint8_t>((photo[c] * keep + colour[c] * opacity) / 100)
                            : photo[c];
    }
}
