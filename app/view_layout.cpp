// Canvas size and scrolling for a zoomed image pair.
#include "app/view_layout.h"

#include <algorithm>
#include <cmath>

CanvasLayout LayOutCanvas(const wxSize& full, const wxSize& room, const wxSize& border,
                          const wxSize& bars)
{
    CanvasLayout layout;
    bool scrollX = full.x > room.x;
    bool scrollY = full.y > room.y;
    // A bar in one direction narrows the other; at most one more round.
    if (scrollX && !scrollY && full.y + bars.y > room.y)
        scrollY = true;
    if (scrollY && !scrollX && full.x + bars.x > room.x)
        scrollX = true;
    layout.scrollX = scrollX;
    layout.scrollY = scrollY;
    if (!scrollX && !scrollY) {
        layout.outer = full;
        layout.scrolled = wxSize(0, 0);
        return layout;
    }
    const int clientX = scrollX ? std::max(1, room.x - (scrollY ? bars.x : 0)) : full.x;
    const int clientY = scrollY ? std::max(1, room.y - (scrollX ? bars.y : 0)) : full.y;
    layout.outer = wxSize(clientX + border.x + (scrollY ? bars.x : 0),
                          clientY + border.y + (scrollX ? bars.y : 0));
    layout.scrolled = wxSize(scrollX ? full.x : 0, scrollY ? full.y : 0);
    return layout;
}

wxPoint ZoomedOrigin(const wxPoint& origin, const wxPoint& anchor, float from, float to,
                     const wxSize& scrolledSize, const wxSize& clientSize)
{
    // The scrolled-area point under the anchor, in image pixels, stays under it.
    auto along = [&](int o, int a, int scrolled, int client) {
        const double image = (static_cast<double>(o) + a) / from;
        const double wanted = std::floor(image * to - a + 0.5);
        const double last = std::max(0, scrolled - client);
        return static_cast<int>(std::min(std::max(wanted, 0.0), last));
    };
    return wxPoint(along(origin.x, anchor.x, scrolledSize.x, clientSize.x),
                   along(origin.y, anchor.y, scrolledSize.y, clientSize.y));
}
