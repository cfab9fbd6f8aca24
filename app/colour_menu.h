// Colour-model choices of the Segmentation menu: "Colour model" (Specified or
// Likelihood) and "Refine colours" (the number of refinement passes), radio
// items that set the colour model and refinement of the canvas's session for the requests
// that follow. A shown result is segmented again at once under a new choice
// (a full process); without one the next request runs under it.
#pragma once

#include <cstdint>

class MyFrame;
class wxMenu;

// Refinement passes offered, in the order of the radio items from ID_REFINE_FIRST.
constexpr int32_t kRefineChoices[] = {0, 1, 2, 3, 5};

// Appends a separator and the two submenus to `segmentation` and binds their
// commands on `frame`, whose canvas they write (none once it is gone).
void AppendColourMenus(MyFrame* frame, wxMenu* segmentation);
