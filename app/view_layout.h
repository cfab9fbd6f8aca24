// How big the canvas is and what of it scrolls, for a zoomed image pair.
//
// The canvas shows the image and the result side by side, `full` pixels at
// the current zoom. It grows to show all of it, but its client area never
// exceeds `room` (what the screen's work area leaves the canvas). In a
// direction where `full` does not fit, the canvas takes `room` and scrolls;
// a scrollbar in one direction takes `bars` (vertical bar's width, horizontal
// bar's height) from the client area, which may make the other direction
// scroll too. When nothing scrolls the canvas's outer size is exactly `full`,
// border included, as it always was. Pure arithmetic: no window is touched.
#pragma once

#include <wx/gdicmn.h>

struct CanvasLayout {
    wxSize outer;     // the canvas's size, border and scrollbars included
    wxSize scrolled;  // the scrollable area: full.x / full.y in a direction that
                      // scrolls, 0 in one that does not (no scrollbar there)
    bool scrollX;     // a horizontal scrollbar shows
    bool scrollY;     // a vertical scrollbar shows
};

// `border` is the canvas border's total size (both sides); all sizes >= 0.
CanvasLayout LayOutCanvas(const wxSize& full, const wxSize& room, const wxSize& border,
                          const wxSize& bars);

// The view origin (the scrolled-area pixel at the client area's top-left)
// that keeps the point at client position `anchor` over the same image point
// when the zoom goes from `from` to `to`, clamped to what can scroll:
// 0 .. scrolledSize - clientSize in each direction.
wxPoint ZoomedOrigin(const wxPoint& origin, const wxPoint& anchor, float from, float to,
                     const wxSize& scrolledSize, const wxSize& clientSize);
