// Status-bar fields sized to their texts.
#include "app/status_fields.h"

#include <vector>

#include <wx/statusbr.h>

namespace {

// Room kept on each side of a field's text, beyond the bar's border.
constexpr int kPadding = 6;

void SetFieldWidth(wxStatusBar* bar, int field, int width)
{
    const int count = bar->GetFieldsCount();
    std::vector<int> widths(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        widths[i] = i == field ? width : bar->GetStatusWidth(i);
    bar->SetStatusWidths(count, widths.data());
}

}  // namespace

void FitStatusField(wxStatusBar* bar, int field, const wxString& widest)
{
    if (!bar || field < 0 || field >= bar->GetFieldsCount())
        return;
    // Nothing to show takes no room.
    const int needed =
        widest.empty() ? 0 : bar->GetTextExtent(widest).x + 2 * (bar->GetBorderX() + kPadding);
    SetFieldWidth(bar, field, needed);
    // The laid-out field may be narrower than asked (the size grip takes
    // part of the last one): widen it by what is missing.
    wxRect rect;
    if (bar->GetFieldRect(field, rect) && rect.width < needed)
        SetFieldWidth(bar, field, 2 * needed - rect.width);
}
