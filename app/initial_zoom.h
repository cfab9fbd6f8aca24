// The zoom at which a newly loaded image opens: 1.0 when the image and the
// result beside it fit on the screen, otherwise the largest zoom below 1.0
// at which they fit (not only a wheel step: a 24 MP photo opens at about
// 10.6 %, not 10 %).
#pragma once

#include <cstdint>

#include <wx/gdicmn.h>

class wxWindow;

// Zoom for an image of width x height pixels whose canvas (2 x width by
// height, scaled) may take at most `room` on screen: 1.0 when it fits, else
// the largest zoom at which it does, computed as the canvas computes display
// sizes, and at least kSmallestZoom (app/zoom_steps.h).
float InitialZoom(int64_t width, int64_t height, const wxSize& room);

// Zoom at which the image and the result best fill `room`: InitialZoom when
// that is below 1.0, otherwise the largest wheel step up to 3.0999992 at
// which they fit.
float FitZoom(int64_t width, int64_t height, const wxSize& room);

// The largest canvas area the screen can show: the work area of the display
// that holds the canvas's frame, less everything of the frame and the canvas
// that is not image (window decorations, menu bar, toolbar, status bar and
// the canvas border).
wxSize CanvasRoomOnScreen(const wxWindow* canvas);
