// What the left pane draws over the photo, in the View menu: "Result over
// the photo" (check item, key O), "Result opacity" (radio items, the
// percentages of kOverlayOpacities) and "Hide strokes" (check item, key H).
// They set the canvas's drawing only; the seed layer and the result stay.
#pragma once

class MyFrame;
class wxMenu;

// Appends a separator and the three items to `view` and binds their commands
// and check marks on `frame`, whose canvas they set (none once it is gone).
void AppendViewOptionItems(MyFrame* frame, wxMenu* view);
