// Canvas: the strokes as a whole: the seed map kept in step with the layer,
// undo and redo through the stroke history, Clear strokes.
#include "app/my_canvas.h"

#include <algorithm>
#include <cstring>

#include "engine/seed_classes.h"

void MyCanvas::SeedLayerChanged(const wxRect& rect)
{
    const wxRect inside = rect.Intersect(wxRect(0, 0, m_width, m_height));
    if (!m_seedMap || inside.IsEmpty())
        return;
    for (int y = inside.y; y < inside.y + inside.height; ++y) {
        const size_t first = static_cast<size_t>(y) * m_width + inside.x;
        seg_seed_map_from_layer(m_seedLayer + 3 * first, inside.width, m_seedMap + first);
    }
}

bool MyCanvas::HasUnsavedStrokes() const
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

void MyCanvas::KeepRecorded(const wxRect& rect, const int* rows)
{
    // Only the span of each row that differs is copied: the recorded layer's
    // untouched pages stay unmapped (zero), so it costs memory where strokes
    // are, not across a long stroke's whole bounding rectangle.
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        const size_t row = 3 * (static_cast<size_t>(y) * m_width + rect.x);
        const unsigned char* now = m_seedLayer + row;
        unsigned char* kept = m_recordedLayer + row;
        size_t first = rows ? 3 * static_cast<size_t>(std::max(0, rows[2 * y] - rect.x)) : 0;
        size_t end = 3 * static_cast<size_t>(
                             rows ? std::min(rect.width, rows[2 * y + 1] - rect.x + 1) : rect.width);
        while (first < end && kept[first] == now[first])
            ++first;
        while (end > first && kept[end - 1] == now[end - 1])
            --end;
        if (first < end)
            std::memcpy(kept + first, now + first, end - first);
    }
}

void MyCanvas::CommitStroke()
{
    const wxRect rect = m_strokeRect;
    m_strokeRect = wxRect();
    if (rect.IsEmpty() || !m_recordedLayer)
        return;
    // The rectangle as it was before the stroke is still in the recorded layer.
    // Only the columns the stroke painted in each row are read: the layers'
    // other pages are never touched.
    const int* rows = m_strokeRows.size() == 2 * static_cast<size_t>(m_height)
                          ? m_strokeRows.data() : nullptr;
    m_history.Record(rect, m_recordedLayer, m_seedLayer, m_width, rows);
    KeepRecorded(rect, rows);
    if (rows) {
        for (int y = rect.y; y < rect.y + rect.height; ++y) {
            m_strokeRows[2 * y] = m_width;
            m_strokeRows[2 * y + 1] = -1;
        }
    }
}

void MyCanvas::Undo()
{
    CommitStroke();
    AfterHistory(m_history.Undo(m_seedLayer, m_width));
}

void MyCanvas::Redo()
{
    CommitStroke();
    AfterHistory(m_history.Redo(m_seedLayer, m_width));
}

void MyCanvas::AfterHistory(const wxRect& rect)
{
    if (rect.IsEmpty())
        return;
    KeepRecorded(rect);
    SeedLayerChanged(rect);
    m_strokesUnsaved = true;
    RefreshImageRect(rect);
    SegmentOrHideResult();
}

void MyCanvas::SegmentOrHideResult()
{
    RunSegmentation();
    if (m_session.context.class_count < 2 && m_resultShown) {
        // No segmentation of these strokes exists: the old one must not stand for it.
        m_resultShown = false;
        Refresh(false);
    }
}

void MyCanvas::ClearStrokes()
{
    if (!m_seedLayer)
        return;
    CommitStroke();
    const wxRect whole(0, 0, m_width, m_height);
    const size_t count = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    bool blank = true;
    for (size_t i = 0; i < 3 * count && blank; ++i)
        blank = m_seedLayer[i] == 0;
    if (blank)
        return;
    m_history.Record(whole, m_recordedLayer, nullptr, m_width);
    std::memset(m_seedLayer, 0, 3 * count);
    std::memset(m_recordedLayer, 0, 3 * count);
    std::memset(m_seedMap, 0, count);
    m_resultShown = false;
    Refresh(false);
}
