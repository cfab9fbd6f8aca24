// Classes, overlay and cutout pixels of the right pane.
#include "app/result_view.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/seed_classes.h"
#include "io/label_set.h"

namespace {

// The label set shown instead of the three classes; empty without one.
struct ShownLabels {
    std::vector<Label> labels;        // labels[k - 1] is result value k
    // These pointers are taken from the entries of labels, so the two must be refilled together,
    // as SetResultLabels does.
    const uint8_t* colour[256] = {};  // result value -> its label's colour, null for none
};

ShownLabels& Shown()
{
    // One state for the whole program, built on first use; the renderers and the legend all read
    // it, so a change of labels affects them all at the next drawing.
    static ShownLabels shown;
    return shown;
}

bool LabelsShown()
{
    return !Shown().labels.empty();
}

}  // namespace

void SetResultLabels(const LabelSet* labels)
{
    ShownLabels& shown = Shown();
    // Cleared before the early return, so that null or a specified set brings the three classes
    // back.
    shown.labels.clear();
    std::fill(std::begin(shown.colour), std::end(shown.colour), nullptr);
    if (!labels || labels->specified)
        return;
    shown.labels = labels->labels;
    // Label k goes to slot k + 1, so slot 0 stays null for pixels without a label; the bound of
    // 255 keeps the last slot at 255.
    for (size_t k = 0; k < shown.labels.size() && k < 255; ++k)
        shown.colour[k + 1] = shown.labels[k].colour;
}

const uint8_t* ResultClassColour(uint8_t value)
{
    // A value above the number of labels finds null here and is drawn as unlabelled.
    if (LabelsShown())
        return Shown().colour[value];
    // A table, as it is asked once per painted pixel.
    static const struct Table {
        const uint8_t* colour[256];
        Table()
        {
            int32_t class_of[256];
            seg_seed_class_table(class_of);
            // class_of counts classes from 1 and uses 0 for none, hence the - 1 into the crayon
            // colours.
            for (int v = 0; v < 256; ++v)
                colour[v] = class_of[v] ? SEG_CRAYON_COLOURS[class_of[v] - 1] : nullptr;
        }
    } table;
    return table.colour[value];
}

namespace {

void RenderOverlay(const uint8_t* image, const uint8_t* result, int width, int y, int x0, int x1,
                   uint8_t* out)
{
    // Widened before multiplying, so that the pixel index of a large image does not overflow int.
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = x0; x < x1; ++x, out += 3) {
        const size_t i = row + static_cast<size_t>(x);
        const uint8_t value = result[3 * i];
        const uint8_t* photo = image + 3 * i;
        // The neighbour across a boundary, if any: left first, then above.
        int other = -1;
        // The test is against column 0, not x0: the pixel left of the part is read too, so a part
        // repainted alone gets the same boundary as a whole row.
        if (x > 0 && result[3 * (i - 1)] != value)
            other = result[3 * (i - 1)];
        else if (y > 0 && result[3 * (i - width)] != value)
            other = result[3 * (i - width)];
        // Null when the pixel has no class; on a boundary the neighbour's colour then stands in,
        // so the line is visible beside an unreached area.
        const uint8_t* colour = ResultClassColour(value);
        if (other >= 0) {
            const uint8_t* line = colour ? colour : ResultClassColour(static_cast<uint8_t>(other));
            std::memcpy(out, line, 3);  // two different values: one of them is a class
        } else if (colour) {
            // The sum is computed in int, so it cannot wrap: photo 100 and colour 255 give 355 / 2
            // = 177.
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>((photo[c] + colour[c]) / 2);
        } else {
            std::memcpy(out, photo, 3);
        }
    }
}

void RenderCutout(const uint8_t* image, const uint8_t* result, int width, int y, int x0, int x1,
                  uint8_t* out)
{
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
    // The parity of the row of squares; combined by XOR with the column's parity it shifts every
    // second row by one square. Pixel (8, 0) is dark, (8, 8) light again. Image coordinates keep
    // the pattern in place whatever x0 is.
    const int band = (y / kCheckerSize) & 1;
    for (int x = x0; x < x1; ++x, out += 3) {
        const size_t i = row + static_cast<size_t>(x);
        const uint8_t value = result[3 * i];
        // With labels, value 1 is the background and 0 no label, so both show the checkerboard, as
        // does a value without a colour.
        if (LabelsShown() ? value > 1 && Shown().colour[value] : value == SEG_SEED_FOREGROUND) {
            std::memcpy(out, image + 3 * i, 3);
        } else {
            const uint8_t grey = (((x / kCheckerSize) & 1) ^ band) ? kCheckerDark : kCheckerLight;
            out[0] = out[1] = out[2] = grey;
        }
    }
}

void RenderClasses(const uint8_t* result, int width, int y, int x0, int x1, uint8_t* out)
{
    const uint8_t* row = result + 3 * (static_cast<size_t>(y) * width);
    if (LabelsShown()) {
        static const uint8_t kNone[3] = {0, 0, 0};
        for (int x = x0; x < x1; ++x, out += 3) {
            const uint8_t* colour = Shown().colour[row[3 * x]];
            std::memcpy(out, colour ? colour : kNone, 3);
        }
        return;
    }
    // The result's bytes are already the greys to show, so the part is copied whole and only Other
    // is patched afterwards.
    std::memcpy(out, row + 3 * static_cast<size_t>(x0), 3 * static_cast<size_t>(x1 - x0));
    for (int x = x0; x < x1; ++x, out += 3) {
        // Reads the value from the copy just made in out, before overwriting it.
        if (out[0] == SEG_SEED_OTHER)
            out[0] = out[1] = out[2] = kClassesOtherGrey;
    }
}

}  // namespace

void RenderResultRow(ResultView view, const uint8_t* image, const uint8_t* result, int width, int y,
                     int x0, int x1, uint8_t* out)
{
    switch (view) {
    case ResultView::Overlay: RenderOverlay(image, result, width, y, x0, x1, out); break;
    case ResultView::Cutout: RenderCutout(image, result, width, y, x0, x1, out); break;
    // Shares the default, so a view value outside the enum still fills out.
    case ResultView::Classes:
    default: RenderClasses(result, width, y, x0, x1, out); break;
    }
}

wxRect ResultViewDamage(ResultView view, const wxRect& changed, int width, int height)
{
    wxRect damage = changed;
    // A boundary depends on the left and upper neighbours, so a changed pixel can alter the one to
    // its right and the one below: columns 10..14 become 10..15. An empty rectangle must stay
    // empty, as growing it would yield a pixel to repaint.
    if (view == ResultView::Overlay && !damage.IsEmpty()) {
        damage.width += 1;
        damage.height += 1;
    }
    // Also cuts off the added column or row where the change touches the right or lower edge.
    return damage.Intersect(wxRect(0, 0, width, height));
}

std::vector<LegendEntry> ResultLegendEntries(ResultView view)
{
    std::vector<LegendEntry> entries;
    if (LabelsShown()) {
        for (const Label& label : Shown().labels) {
            // The cutout shows no label colours, so its two entries are added below instead.
            if (view != ResultView::Cutout)
                entries.push_back({wxString::FromUTF8(label.name.c_str()),
                                   LegendEntry::Colour,
                                   {label.colour[0], label.colour[1], label.colour[2]}});
        }
        if (view == ResultView::Cutout) {
            entries.push_back({"labels (photo)", LegendEntry::Hollow, {0, 0, 0}});
            // Entry 0 exists, since LabelsShown is true only for a non-empty list.
            const wxString background = wxString::FromUTF8(Shown().labels[0].name.c_str());
            entries.push_back({background, LegendEntry::Checker, {0, 0, 0}});
        } else {
            // Unlabelled pixels are black in the Classes view but plain photo in the overlay,
            // hence the hollow swatch there.
            entries.push_back(
                {"no label",
                 view == ResultView::Classes ? LegendEntry::Colour : LegendEntry::Hollow,
                 {0, 0, 0}});
        }
        return entries;
    }
    switch (view) {
    case ResultView::Classes:
        for (int k = 0; k < SEG_CLASS_COUNT; ++k) {
            // The swatch has to match the grey RenderClasses puts on screen, not the value stored
            // in the result.
            const uint8_t v =
                SEG_SEED_VALUES[k] == SEG_SEED_OTHER ? kClassesOtherGrey : SEG_SEED_VALUES[k];
            entries.push_back({SEG_CLASS_NAMES[k], LegendEntry::Colour, {v, v, v}});
        }
        entries.push_back({"no class", LegendEntry::Colour, {0, 0, 0}});
        break;
    case ResultView::Overlay:
        for (int k = 0; k < SEG_CLASS_COUNT; ++k) {
            const uint8_t* c = SEG_CRAYON_COLOURS[k];
            entries.push_back({SEG_CLASS_NAMES[k], LegendEntry::Colour, {c[0], c[1], c[2]}});
        }
        entries.push_back({"no class", LegendEntry::Hollow, {0, 0, 0}});
        break;
    case ResultView::Cutout:
        // Hollow because these pixels show the photo and have no single colour; the zeros are
        // unused.
        entries.push_back(
            {wxString(SEG_CLASS_NAMES[1]) + " (photo)", LegendEntry::Hollow, {0, 0, 0}});
        entries.push_back({"the rest", LegendEntry::Checker, {0, 0, 0}});
        break;
    }
    return entries;
}
