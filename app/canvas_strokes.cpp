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

void MyCanvas::CommitStroke()
{
    if (m_strokeBackup.Empty() || !m_seedLayer)
        return;
    m_history.RecordStroke(m_strokeBackup, m_seedLayer, m_width);
    m_strokeBackup.Reset(m_height);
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
    SeedLayerChanged(rect);
    m_strokesUnsaved = true;
    RefreshImageRect(rect);
    SegmentOrHideResult();
}

void MyCanvas::SegmentOrHideResult()
{
    RunSegmentation();
    if (seg_session_class_count(m_session) < 2 && m_resultShown) {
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
    m_history.Record(whole, m_seedLayer, nullptr, m_width);
    std::memset(m_seedLayer, 0, 3 * count);
    std::memset(m_seedMap, 0, count);
    m_resultShown = false;
    Refresh(false);
}
