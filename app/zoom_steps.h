// The zoom steps of the wheel and of the zoom keys (+ and -).
//
// A step adds or takes 0.1, summed in double precision and kept in single
// precision, so the limits are reached at 0.0999999 (nine steps down from
// 1.0) and 3.0999992 (twenty-one steps up). A zoom off those steps, as a
// large image opens at, steps by 0.1 too; a step out that would pass below
// 0.0999999 stops there, and a zoom already below it steps only up.
#pragma once

// The zoom one step in / out from `zoom`; `zoom` itself at a limit.
float ZoomStepIn(float zoom);
float ZoomStepOut(float zoom);
