// How the right pane shows a segmentation result.
//
// - Classes: the rendered result as grey levels (Background 100, Foreground
//   255, black where no class reached), except Other: its value 1 would be
//   all but black too, so it shows as kClassesOtherGrey. Only the screen
//   changes; the saved result keeps 1.
// - Overlay: the photo with each reached pixel tinted half-way towards its
//   class's crayon colour, and a class boundary one pixel wide in full crayon
//   colour: a pixel whose left or upper neighbour has another class is a
//   boundary pixel, drawn in its own class's colour, or in the neighbour's
//   when it is reached by no class. Pixels reached by no class are untinted.
// - Cutout: the photo where Foreground won, a checkerboard of
//   kCheckerSize-pixel squares (in image pixels) everywhere else.
// With a label set (SetResultLabels) the labels' colours take the classes'
// place in every view.
//
// Every shown pixel depends only on its own photo pixel, its result pixel and
// those of its left and upper neighbours, so a row part is rendered alone, at
// a cost that follows its length: the canvas renders only what it repaints.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

struct LabelSet;

enum class ResultView { Classes = 0, Overlay = 1, Cutout = 2 };

// The grey the Classes view shows Other in, far from black (no class) and
// from Background's 100 and Foreground's 255.
constexpr uint8_t kClassesOtherGrey = 176;

constexpr int kCheckerSize = 8;
constexpr uint8_t kCheckerLight = 255;
constexpr uint8_t kCheckerDark = 204;

// Crayon colour of a result value's class (3 bytes), null when no class
// reached it.
const uint8_t* ResultClassColour(uint8_t value);

// The labels the views and the legend show (the window shows one document
// at a time): null or a set of the three specified classes gives the views
// above; with a label set of N labels, result value k (1..N) is label k,
// shown in the label's colour in the Classes view and the overlay, and the
// cutout keeps the photo wherever a label other than the first (the
// background) won.
void SetResultLabels(const LabelSet* labels);

// Writes the shown pixels x0 .. x1-1 of row y (3 bytes each) into `out`.
// `image` and `result` are width x height pixels of 3 bytes.
void RenderResultRow(ResultView view, const uint8_t* image, const uint8_t* result, int width, int y,
                     int x0, int x1, uint8_t* out);

// The image pixels whose shown pixel may change when the result changes
// inside `changed`: `changed` itself, one more column and row for the
// overlay's boundary; clipped to the image.
wxRect ResultViewDamage(ResultView view, const wxRect& changed, int width, int height);

// One entry of the legend of a view.
struct LegendEntry {
    wxString name;
    enum Swatch { Colour, Hollow, Checker } swatch;
    uint8_t rgb[3];  // for Colour
};
std::vector<LegendEntry> ResultLegendEntries(ResultView view);
