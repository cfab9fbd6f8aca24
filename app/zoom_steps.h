// The zoom steps of the wheel and of the zoom keys (+ and -).
//
// From 1.0 up a step adds or takes 0.1, summed in double precision and kept
// in single precision, so the top is reached at 3.0999992 (twenty-one steps
// up) and a step down from 1.1 lands on 1.0 exactly. At 1.0 and below a step
// is a tenth of the zoom (x 0.9 out, / 0.9 in, never past 1.0), fine enough
// where a large photo is shown at a few per cent, down to kSmallestZoom.
// A zoom off those steps, as a large photo opens at, steps the same way.
#pragma once

// The smallest zoom a step out reaches, and the smallest a photo opens at.
constexpr float kSmallestZoom = 0.01f;

// The zoom one step in / out from `zoom`; `zoom` itself at a limit.
float ZoomStepIn(float zoom);
float ZoomStepOut(float zoom);
