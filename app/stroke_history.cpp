// Undo and redo of the changes to the seed layer.
#include "app/stroke_history.h"

#include <cstdlib>
#include <cstring>

void CopyRectOut(const unsigned char* layer, int layerWidth, const wxRect& rect, unsigned char* out)
{
    const size_t row = 3 * static_cast<size_t>(rect.width);
    for (int y = rect.y; y < rect.y + rect.height; ++y, out += row)
        std::memcpy(out, layer + 3 * (static_cast<size_t>(y) * layerWidth + rect.x), row);
}

void CopyRectIn(unsigned char* layer, int layerWidth, const wxRect& rect, const unsigned char* in)
{
    const size_t row = 3 * static_cast<size_t>(rect.width);
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        unsigned char* target = layer + 3 * (static_cast<size_t>(y) * layerWidth + rect.x);
        if (in)
            std::memcpy(target, in + row * static_cast<size_t>(y - rect.y), row);
        else
            std::memset(target, 0, row);
    }
}

StrokeHistory::StrokeHistory(size_t capBytes) : m_applied(0), m_bytes(0), m_cap(capBytes) {}

StrokeHistory::~StrokeHistory()
{
    Clear();
}

size_t StrokeHistory::SizeOf(const wxRect& rect)
{
    return 3 * static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height);
}

void StrokeHistory::Release(Change& change)
{
    m_bytes -= SizeOf(change.rect) * (change.after ? 2 : 1);
    std::free(change.before);
    std::free(change.after);
    change.before = change.after = nullptr;
}

void StrokeHistory::Clear()
{
    for (Change& change : m_changes)
        Release(change);
    m_changes.clear();
    m_applied = 0;
}

void StrokeHistory::DropOldest()
{
    Release(m_changes.front());
    m_changes.erase(m_changes.begin());
    --m_applied;
}

void StrokeHistory::Record(const wxRect& rect, const unsigned char* before,
                           const unsigned char* after, int layerWidth)
{
    // A new change ends what could be redone.
    while (m_changes.size() > m_applied) {
        Release(m_changes.back());
        m_changes.pop_back();
    }
    if (rect.IsEmpty())
        return;
    const size_t bytes = SizeOf(rect);
    Change change{rect, static_cast<unsigned char*>(std::malloc(bytes)), nullptr};
    if (after)
        change.after = static_cast<unsigned char*>(std::malloc(bytes));
    if (!change.before || (after && !change.after)) {
        // No room to remember it: the earlier changes cannot be undone across it.
        std::free(change.before);
        std::free(change.after);
        Clear();
        return;
    }
    CopyRectOut(before, layerWidth, rect, change.before);
    if (after)
        CopyRectOut(after, layerWidth, rect, change.after);
    m_changes.push_back(change);
    m_applied = m_changes.size();
    m_bytes += bytes * (after ? 2 : 1);
    while (m_bytes > m_cap && m_changes.size() > 1)
        DropOldest();
}

wxRect StrokeHistory::Undo(unsigned char* layer, int layerWidth)
{
    if (!CanUndo())
        return wxRect();
    const Change& change = m_changes[--m_applied];
    CopyRectIn(layer, layerWidth, change.rect, change.before);
    return change.rect;
}

wxRect StrokeHistory::Redo(unsigned char* layer, int layerWidth)
{
    if (!CanRedo())
        return wxRect();
    const Change& change = m_changes[m_applied++];
    CopyRectIn(layer, layerWidth, change.rect, change.after);
    return change.rect;
}
