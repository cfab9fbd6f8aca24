// Undo and redo of the changes to the seed layer.
#include "app/stroke_history.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

// Keeps a linear list of layer changes and a counter that splits it into applied changes and
// undone ones. Recording drops the undone part, finds which bytes differ, allocates blocks for
// them, copies the bytes in and appends the change, then trims the oldest changes while the total
// is over the cap. Undo and redo move the counter by one and write a single change's block back
// into the caller's layer. The blocks are plain malloc memory that no destructor frees, so a
// change is released before it leaves the list, which also keeps the byte total right.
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
        // The layer advances by layerWidth pixels per row, while the stored block is packed with
        // rect.width pixels per row.
        unsigned char* target = layer + 3 * (static_cast<size_t>(y) * layerWidth + rect.x);
        if (in)
            std::memcpy(target, in + row * static_cast<size_t>(y - rect.y), row);
        else
            std::memset(target, 0, row);
    }
}

StrokeHistory::StrokeHistory(size_t capBytes)
    : m_applied(0),
      m_bytes(0),
      m_cap(capBytes)
{ }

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
    // Must run exactly once for each listed change, before it is removed: removal alone would leak
    // both blocks and leave m_bytes too high. A null block needs no test, since free ignores it.
    m_bytes -= change.bytes;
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
    // The remaining changes move down one index, so the counter follows. This needs at least one
    // applied change, which holds in Push, where everything listed has just been marked as
    // applied.
    --m_applied;
}

void StrokeHistory::DropRedo()
{
    // A new change ends what could be redone.
    while (m_changes.size() > m_applied) {
        Release(m_changes.back());
        m_changes.pop_back();
    }
}

bool StrokeHistory::Allocate(Change& change, size_t bytes, bool withAfter)
{
    // malloc(0) may return null, which would look like a failure below. With no bytes to keep,
    // both blocks stay null and the change has no spans that would read them.
    if (bytes == 0)
        return true;
    change.before = static_cast<unsigned char*>(std::malloc(bytes));
    if (withAfter)
        change.after = static_cast<unsigned char*>(std::malloc(bytes));
    // One block may have been obtained and the other not, so both are freed. The change is not in
    // the list yet and its bytes are not in m_bytes, so Release is not used for it.
    if (!change.before || (withAfter && !change.after)) {
        // No room to remember it: the earlier changes cannot be undone across it.
        std::free(change.before);
        std::free(change.after);
        Clear();
        return false;
    }
    return true;
}

void StrokeHistory::Push(Change&& change, size_t bytes, bool withAfter)
{
    // The size passed in is that of one block; a change with an after block holds two of them.
    change.bytes = bytes * (withAfter ? 2 : 1);
    m_changes.push_back(std::move(change));
    m_applied = m_changes.size();
    m_bytes += m_changes.back().bytes;
    // With a cap of 100, pushing 50 bytes onto a single change of 60 gives 110 and drops the older
    // one. A lone change of 300 stays, because the size test stops the loop at one.
    while (m_bytes > m_cap && m_changes.size() > 1)
        DropOldest();
}

void StrokeHistory::Record(const wxRect& rect, const unsigned char* before,
                           const unsigned char* after, int layerWidth)
{
    // Undone changes have to go before Push, which marks the whole list as applied and would
    // otherwise count them as being in the layer.
    DropRedo();
    if (rect.IsEmpty())
        return;
    Change change{rect, nullptr, nullptr, !after, {}, 0};
    size_t bytes = SizeOf(rect);
    if (after) {
        // Each row's span from its first to its last changed pixel.
        bytes = 0;
        for (int y = rect.y; y < rect.y + rect.height; ++y) {
            const size_t row = 3 * (static_cast<size_t>(y) * layerWidth + rect.x);
            const unsigned char* was = before + row;
            const unsigned char* now = after + row;
            int first = 0;
            while (first < rect.width && std::memcmp(was + 3 * first, now + 3 * first, 3) == 0)
                ++first;
            if (first >= rect.width)
                continue;
            // This scan needs no lower bound: pixel `first` is known to differ, so it stops there
            // at the latest.
            int last = rect.width - 1;
            while (std::memcmp(was + 3 * last, now + 3 * last, 3) == 0)
                --last;
            // For rect.x = 10 with pixels 2 to 4 of the row changed, the span is x = 12, width =
            // 3, and takes 9 bytes; the next span's offset is 9 higher.
            change.spans.push_back({y, rect.x + first, last - first + 1, bytes});
            bytes += 3 * static_cast<size_t>(last - first + 1);
        }
    }
    if (!Allocate(change, bytes, after != nullptr))
        return;
    if (change.whole) {
        CopyRectOut(before, layerWidth, rect, change.before);
    } else {
        for (const Span& span : change.spans) {
            const size_t at = 3 * (static_cast<size_t>(span.y) * layerWidth + span.x);
            const size_t length = 3 * static_cast<size_t>(span.width);
            std::memcpy(change.before + span.offset, before + at, length);
            std::memcpy(change.after + span.offset, after + at, length);
        }
    }
    Push(std::move(change), bytes, after != nullptr);
}

void StrokeHistory::RecordStroke(const StrokeBackup& before, const unsigned char* after,
                                 int layerWidth)
{
    DropRedo();
    const wxRect rect = before.Bounds();
    if (rect.IsEmpty())
        return;
    Change change{rect, nullptr, nullptr, false, {}, 0};
    size_t bytes = 0;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        // Points at column 0 of the row, not at the rectangle's left edge, because the backup's
        // First and Last are layer columns.
        const unsigned char* now = after + 3 * static_cast<size_t>(y) * layerWidth;
        int first = before.First(y);
        int last = before.Last(y);
        // The backup covers what was painted, which may include pixels whose colour did not
        // change; both ends are trimmed. A row with nothing kept has first > last at once and is
        // skipped.
        while (first <= last && std::memcmp(before.At(first, y), now + 3 * first, 3) == 0)
            ++first;
        if (first > last)
            continue;
        while (std::memcmp(before.At(last, y), now + 3 * last, 3) == 0)
            --last;
        change.spans.push_back({y, first, last - first + 1, bytes});
        bytes += 3 * static_cast<size_t>(last - first + 1);
    }
    if (!Allocate(change, bytes, true))
        return;
    for (const Span& span : change.spans) {
        const size_t length = 3 * static_cast<size_t>(span.width);
        std::memcpy(change.before + span.offset, before.At(span.x, span.y), length);
        std::memcpy(change.after + span.offset,
                    after + 3 * (static_cast<size_t>(span.y) * layerWidth + span.x), length);
    }
    Push(std::move(change), bytes, true);
}

wxRect StrokeHistory::Undo(unsigned char* layer, int layerWidth)
{
    if (!CanUndo())
        return wxRect();
    // With three changes applied, this takes index 2 and leaves the counter at 2, so a following
    // Redo picks the same change and writes its after block.
    const Change& change = m_changes[--m_applied];
    WriteBack(change, change.before, layer, layerWidth);
    return change.rect;
}

wxRect StrokeHistory::Redo(unsigned char* layer, int layerWidth)
{
    if (!CanRedo())
        return wxRect();
    const Change& change = m_changes[m_applied++];
    WriteBack(change, change.after, layer, layerWidth);
    return change.rect;
}

void StrokeHistory::WriteBack(const Change& change, const unsigned char* block,
                              unsigned char* layer, int layerWidth)
{
    // A whole change has no spans, and on Redo its block is null, which CopyRectIn turns into
    // black. Span changes never take that path.
    if (change.whole) {
        CopyRectIn(layer, layerWidth, change.rect, block);
        return;
    }
    for (const Span& span : change.spans) {
        unsigned char* target = layer + 3 * (static_cast<size_t>(span.y) * layerWidth + span.x);
        std::memcpy(target, block + span.offset, 3 * static_cast<size_t>(span.width));
    }
}
