// Status-bar legend of the result's colours.
#include "app/result_legend.h"

#include <vector>

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/statusbr.h>

namespace {

constexpr int kSwatch = 12;  // swatch side
constexpr int kGap = 4;      // between a swatch and its name
constexpr int kSpace = 12;   // between entries
constexpr int kMargin = 4;   // left of the first entry

}  // namespace

// The legend starts in the Classes view and takes its place in the bar at once, since Arrange ends
// in Place. It also listens to the bar's own size events, because a resized bar moves its fields
// while the legend is a separate child window that must follow.
ResultLegend::ResultLegend(wxStatusBar* bar, int field)
    : wxWindow(bar, wxID_ANY),
      m_bar(bar),
      m_field(field),
      m_view(ResultView::Classes),
      m_width(0)
{
    SetBackgroundColour(bar->GetBackgroundColour());
    Bind(wxEVT_PAINT, &ResultLegend::OnPaint, this);
    bar->Bind(wxEVT_SIZE, &ResultLegend::OnBarSize, this);
    Arrange();
}

// Refresh is needed even though Arrange may resize the window: two views can need the same width,
// and the old entries would then stay on screen.
void ResultLegend::SetView(ResultView view)
{
    m_view = view;
    Arrange();
    Refresh();
}

// Centred vertically in the current client height; an index past the last entry gives an empty
// rectangle.
wxRect ResultLegend::SwatchRect(size_t i) const
{
    const int y = (GetClientSize().y - kSwatch) / 2;
    return i < m_x.size() ? wxRect(m_x[i], y, kSwatch, kSwatch) : wxRect();
}

// Each entry advances x by swatch, gap, text and space: with a name 40 pixels wide the first
// swatch sits at 4 and the second at 4 + 12 + 4 + 40 + 12 = 72.
void ResultLegend::Arrange()
{
    m_entries = ResultLegendEntries(m_view);
    m_x.clear();
    int x = kMargin;
    for (const LegendEntry& entry : m_entries) {
        m_x.push_back(x);
        x += kSwatch + kGap + m_bar->GetTextExtent(entry.name).x + kSpace;
    }
    m_width = x;
    // The other fields keep their widths.
    const int count = m_bar->GetFieldsCount();
    // A bar without this field keeps its widths.
    if (m_field < count) {
        std::vector<int> widths(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            widths[i] = i == m_field ? m_width + 2 * kMargin : m_bar->GetStatusWidth(i);
        m_bar->SetStatusWidths(count, widths.data());
    }
    Place();
}

void ResultLegend::Place()
{
    wxRect rect;
    if (m_bar->GetFieldRect(m_field, rect))
        SetSize(rect);
}

void ResultLegend::OnBarSize(wxSizeEvent& event)
{
    Place();
    // Skipped so that the status bar's own size handling still runs.
    event.Skip();
}

void ResultLegend::OnPaint(wxPaintEvent& WXUNUSED(event))
{
    wxPaintDC dc(this);
    // The bar's font, because Arrange measured the names with it; another font could make them
    // overrun their entries.
    dc.SetFont(m_bar->GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    const int height = GetClientSize().y;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const LegendEntry& entry = m_entries[i];
        const wxRect swatch = SwatchRect(i);
        dc.SetPen(*wxGREY_PEN);  // a frame, so white and black swatches both show
        switch (entry.swatch) {
        case LegendEntry::Colour:
            dc.SetBrush(wxBrush(wxColour(entry.rgb[0], entry.rgb[1], entry.rgb[2])));
            dc.DrawRectangle(swatch);
            break;
        case LegendEntry::Hollow:
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(swatch);
            break;
        case LegendEntry::Checker: {
            dc.SetBrush(wxBrush(wxColour(kCheckerLight, kCheckerLight, kCheckerLight)));
            dc.DrawRectangle(swatch);
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(wxColour(kCheckerDark, kCheckerDark, kCheckerDark)));
            const int half = kSwatch / 2;
            // Dark squares at top right and bottom left, 5 pixels a side, so the grey frame stays
            // uncovered.
            dc.DrawRectangle(swatch.x + half, swatch.y + 1, half - 1, half - 1);
            dc.DrawRectangle(swatch.x + 1, swatch.y + half, half - 1, half - 1);
            break;
        }
        }
        const wxSize text = dc.GetTextExtent(entry.name);
        dc.DrawText(entry.name, swatch.GetRight() + 1 + kGap, (height - text.y) / 2);
    }
}
