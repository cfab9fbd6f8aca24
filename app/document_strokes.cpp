// Document: the strokes. The seed map is kept in step with the layer as it
// is painted; every change goes into the stroke history, a stroke at its
// end, Clear strokes and a loaded seed map whole.
#include "app/document.h"

#include <cstring>

#include "engine/seed_classes.h"

void Document::PaintSpan(int y, int x0, int x1, const unsigned char rgb[3])
{
    if (!m_seedLayer || y < 0 || y >= m_height || x0 < 0 || x1 >= m_width || x0 > x1)
        return;
    // What the stroke paints is kept as it was first, for the history.
    m_strokeBackup.Keep(m_seedLayer, m_width, y, x0, x1);
    const size_t first = static_cast<size_t>(y) * m_width + x0;
    unsigned char* pixel = m_seedLayer + 3 * first;
    for (int x = x0; x <= x1; ++x, pixel += 3) {
        pixel[0] = rgb[0];
        pixel[1] = rgb[1];
        pixel[2] = rgb[2];
    }
    // Every pixel of the span took one colour, so it takes one seed value.
    unsigned char value;
    MapFromLayer(rgb, 1, &value);
    std::memset(m_seedMap + first, value, static_cast<size_t>(x1 - x0 + 1));
    m_strokesUnsaved = true;
}

void Document::SeedLayerChanged(const wxRect& rect)
{
    const wxRect inside = rect.Intersect(wxRect(0, 0, m_width, m_height));
    if (!m_seedMap || inside.IsEmpty())
        return;
    for (int y = inside.y; y < inside.y + inside.height; ++y) {
        const size_t first = static_cast<size_t>(y) * m_width + inside.x;
        MapFromLayer(m_seedLayer + 3 * first, inside.width, m_seedMap + first);
    }
}

bool Document::HasUnsavedStrokes() const
{
    if (!m_strokesUnsaved || !m_seedMap)
        return false;
    // Strokes erased or undone down to nothing leave nothing to lose.
    const size_t count = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    for (size_t i = 0; i < count; ++i) {
        if (m_seedMap[i])
            return true;
    }
    return false;
}

void Document::CommitStroke()
{
    if (m_strokeBackup.Empty() || !m_seedLayer)
        return;
    m_history.RecordStroke(m_strokeBackup, m_seedLayer, m_width);
    m_strokeBackup.Reset(m_height);
}

wxRect Document::Undo()
{
    CommitStroke();
    return AfterHistory(m_history.Undo(m_seedLayer, m_width));
}

wxRect Document::Redo()
{
    CommitStroke();
    return AfterHistory(m_history.Redo(m_seedLayer, m_width));
}

wxRect Document::AfterHistory(const wxRect& rect)
{
    if (rect.IsEmpty())
        return rect;
    SeedLayerChanged(rect);
    m_strokesUnsaved = true;
    return rect;
}

bool Document::ClearStrokes()
{
    WaitForRequest();  // its result would show again over no strokes
    if (!m_seedLayer)
        return false;
    CommitStroke();
    const wxRect whole(0, 0, m_width, m_height);
    const size_t count = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    bool blank = true;
    for (size_t i = 0; i < 3 * count && blank; ++i)
        blank = m_seedLayer[i] == 0;
    if (blank)
        return false;
    m_history.Record(whole, m_seedLayer, nullptr, m_width);
    std::memset(m_seedLayer, 0, 3 * count);
    std::memset(m_seedMap, 0, count);
    m_resultShown = false;
    return true;
}
