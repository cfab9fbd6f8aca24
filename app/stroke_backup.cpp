// The layer's bytes before the stroke in progress, row span by row span.
#include "app/stroke_backup.h"

#include <climits>

void StrokeBackup::Reset(int height)
{
    if (!m_bounds.IsEmpty() || static_cast<int>(m_first.size()) != height) {
        m_first.assign(static_cast<size_t>(height), INT_MAX);
        m_last.assign(static_cast<size_t>(height), INT_MIN);
        m_rows.assign(static_cast<size_t>(height), std::vector<unsigned char>());
    }
    m_bounds = wxRect();
}

void StrokeBackup::Keep(const unsigned char* layer, int width, int y, int x0, int x1)
{
    if (y < 0 || y >= static_cast<int>(m_first.size()) || x0 > x1)
        return;
    const unsigned char* row = layer + 3 * static_cast<size_t>(y) * width;
    std::vector<unsigned char>& kept = m_rows[y];
    if (m_first[y] > m_last[y]) {
        kept.assign(row + 3 * x0, row + 3 * (x1 + 1));
        m_first[y] = x0;
        m_last[y] = x1;
    } else {
        // Columns outside the span were not painted yet: they still hold
        // what the layer held before the stroke.
        if (x0 < m_first[y]) {
            kept.insert(kept.begin(), row + 3 * x0, row + 3 * m_first[y]);
            m_first[y] = x0;
        }
        if (x1 > m_last[y]) {
            kept.insert(kept.end(), row + 3 * (m_last[y] + 1), row + 3 * (x1 + 1));
            m_last[y] = x1;
        }
    }
    m_bounds.Union(wxRect(x0, y, x1 - x0 + 1, 1));
}
