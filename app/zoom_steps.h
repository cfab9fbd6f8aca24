// The zoom steps of the wheel and of the zoom keys (+ and -).
//
// The wheel adds or takes 0.1, summed in double precision and kept in single
// precision, between 0.1 and 3.0: the limits are reached at 0.0999999 (nine
// steps down from 1.0) and 3.0999992 (twenty-one steps up).
//
// The zoom keys step the same way from 1.0 up (a step down from 1.1 lands on
// 1.0 exactly). At 1.0 and below their step is a tenth of the zoom (x 0.9
// out, / 0.9 in, never past 1.0), fine enough where a large photo is shown
// at a few per cent, down to kSmallestZoom. A zoom off those steps, as a
// large photo opens at, steps the same way.
#pragma once

// The smallest zoom a step out reaches, and the smallest a photo opens at.
constexpr float kSmallestZoom = 0.01f;

// The zoom keys: one step in / out from `zoom`; `zoom` itself at a limit.
float ZoomStepIn(float zoom);
float ZoomStepOut(float zoom);

// The wheel: one step in (`in`) or out from `zoom`; `zoom` itself at a limit.
float WheelZoomStep(float zoom, bool in);
