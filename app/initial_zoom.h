// The zoom at which a newly loaded image opens: 1.0 when the image and the
// result beside it fit on the screen, otherwise the largest wheel step below
// 1.0 at which they fit.
#pragma once

#include <cstdint>

#include <wx/gdicmn.h>

class wxWindow;

// Zoom for an image of width x height pixels whose canvas (2 x width by
// height, scaled) may take at most `room` on screen. Steps down from 1.0 as
// the mouse wheel does and stops at the wheel's smallest zoom (0.0999999,
// nine steps) even if that does not fit.
float InitialZoom(int64_t width, int64_t height, const wxSize& room);

// Zoom at which the image and the result best fill `room`: the largest wheel
// step, from the smallest (0.0999999) to the largest (3.0999992), at which
// they fit; the smallest when none does.
float FitZoom(int64_t width, int64_t height, const wxSize& room);

// The largest canvas area the screen can show: the work area of the display
// that holds the canvas's frame, less everything of the frame and the canvas
// that is not image (window decorations, menu bar, toolbar, status bar and
// the canvas border).
wxSize CanvasRoomOnScreen(const wxWindow* canvas);
