// The result's class colours mixed over the photo in the painting pane.
#include "app/pane_overlay.h"

#include "engine/seed_classes.h"

namespace {

// Crayon colour of a result value's class, null when no class reached it;
// a table, as it is asked once per painted pixel.
const uint8_t* ClassColour(uint8_t value)
{
    static const struct Table {
        const uint8_t* colour[256];
        Table()
        {
            int32_t class_of[256];
            seg_seed_class_table(class_of);
            for (int v = 0; v < 256; ++v)
                colour[v] = class_of[v] ? SEG_CRAYON_COLOURS[class_of[v] - 1] : nullptr;
        }
    } table;
    return table.colour[value];
}

}  // namespace

void RenderResultOverPhoto(const uint8_t* photo, const uint8_t* result, size_t count, int opacity,
                           uint8_t* out)
{
    const int keep = 100 - opacity;
    for (size_t i = 0; i < count; ++i, photo += 3, result += 3, out += 3) {
        const uint8_t* colour = ClassColour(result[0]);
        for (int c = 0; c < 3; ++c)
            out[c] = colour ? static_cast<uint8_t>((photo[c] * keep + colour[c] * opacity) / 100)
                            : photo[c];
    }
}
