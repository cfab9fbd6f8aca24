// Zoom of a newly loaded image.
#include "app/initial_zoom.h"

#include <algorithm>
#include <cmath>

#include <wx/display.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "app/zoom_steps.h"
#include "app/zoomed_length.h"

namespace {

// Display sizes are computed exactly as the canvas computes them (an integer
// length times the single-precision zoom, truncated).
bool Fits(int64_t width, int64_t height, float zoom, const wxSize& room)
{
    return TruncateToInt(static_cast<float>(2 * width) * zoom) <= room.x &&
           TruncateToInt(static_cast<float>(height) * zoom) <= room.y;
}

}  // namespace

float InitialZoom(int64_t width, int64_t height, const wxSize& room)
{
    if (Fits(width, height, 1.0f, room) || width < 1 || height < 1)
        return 1.0f;
    // The largest single-precision zoom at which the pair fits, found from
    // the ratio of room to size and nudged down where truncation disagrees;
    // never below kSmallestZoom.
    float zoom = static_cast<float>(std::min(std::max(0, room.x) / (2.0 * width),
                                             std::max(0, room.y) / static_cast<double>(height)));
    zoom = std::min(zoom, 1.0f);
    while (zoom > kSmallestZoom && !Fits(width, height, zoom, room))
        zoom = std::nextafter(zoom, 0.0f);
    return std::max(zoom, kSmallestZoom);
}

float FitZoom(int64_t width, int64_t height, const wxSize& room)
{
    float zoom = InitialZoom(width, height, room);
    if (zoom != 1.0f)
        return zoom;
    // The wheel's step up: double-precision 0.1 added while the zoom is below 3.0.
    while (zoom < 3.0) {
        const float next = static_cast<float>(zoom + 0.1);
        if (!Fits(width, height, next, room))
            break;
        zoom = next;
    }
    return zoom;
}

wxSize CanvasRoomOnScreen(const wxWindow* canvas)
{
    const wxWindow* frame = wxGetTopLevelParent(const_cast<wxWindow*>(canvas));
    if (!frame)
        frame = canvas;
    const int index = wxDisplay::GetFromWindow(frame);
    const wxDisplay display(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index));
    wxSize room = display.GetClientArea().GetSize();
    room -= frame->GetSize() - frame->GetClientSize();
    // A folder's panel beside the canvas takes its width from the room.
    const wxWindow* side = const_cast<wxWindow*>(frame)->FindWindow("folderPanel");
    if (side && side->IsShown())
        room.x -= side->GetMinSize().x;
    if (frame != canvas)
        room -= canvas->GetWindowBorderSize();  // scrollbars are the layout's to place
    return room;
}
