// The legend of the result's colours, drawn in the last field of the frame's
// status bar: a swatch and a name per class of the view the right pane shows
// (ResultLegendEntries). The field is sized to the legend.
#pragma once

#include <wx/window.h>

#include "app/result_view.h"

class wxStatusBar;

class ResultLegend : public wxWindow {
public:
    // Takes field `field` of `bar` (which owns the legend).
    ResultLegend(wxStatusBar* bar, int field);

    void SetView(ResultView view);
    ResultView View() const { return m_view; }
    // Where the swatch of entry i is drawn, in the legend's client coordinates.
    wxRect SwatchRect(size_t i) const;

    void OnPaint(wxPaintEvent& event);
    void OnBarSize(wxSizeEvent& event);

private:
    // Lays the entries out and sizes the status field to them.
    void Arrange();
    void Place();

    wxStatusBar* m_bar;  // non-owning: the legend's parent
    int m_field;
    ResultView m_view;
    std::vector<LegendEntry> m_entries;
    std::vector<int> m_x;  // left edge of each entry's swatch
    int m_width;           // width the entries need
};
