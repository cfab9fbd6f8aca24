// Undo and redo of the changes to the seed layer.
//
// A change is one stroke (press to release), one erase, Clear strokes or a
// loaded seed map. It is kept as the rectangle it touched and, in each row of
// it, the span from the first to the last pixel that changed, with the span's
// bytes before and after: a long diagonal stroke costs what it painted, not
// its bounding rectangle. A change to all black (Clear) keeps the whole
// rectangle's bytes before and nothing after. Never a copy of the whole layer
// unless the whole layer changed. Changes
// undone are redone in order until a new change drops them. The bytes kept
// stay under a cap: the oldest changes are dropped first, the newest is
// always kept.
//
// Layers are in the canvas layout (width x height pixels of red, green, blue
// bytes, rows top to bottom). The history owns its copies (malloc/free); a
// copy that cannot be allocated empties the history instead of failing the
// edit.
#pragma once

#include <cstddef>
#include <vector>

#include <wx/gdicmn.h>

#include "app/stroke_backup.h"

class StrokeHistory {
public:
    explicit StrokeHistory(size_t capBytes = size_t{256} << 20);
    ~StrokeHistory();
    StrokeHistory(const StrokeHistory&) = delete;
    StrokeHistory& operator=(const StrokeHistory&) = delete;

    // Forgets every change.
    void Clear();

    // Records a change of `rect` of layers `layerWidth` pixels wide: `before`
    // is the layer as it was, `after` as it is now (null: the rectangle is now
    // all black). Drops the changes that were undone.
    void Record(const wxRect& rect, const unsigned char* before, const unsigned char* after,
                int layerWidth);
    // Records a stroke: `before` holds the layer's bytes before it wherever it
    // painted, `after` is the layer now; only the backup's spans are read.
    void RecordStroke(const StrokeBackup& before, const unsigned char* after, int layerWidth);

    bool CanUndo() const { return m_applied > 0; }
    bool CanRedo() const { return m_applied < m_changes.size(); }

    // Writes the bytes of the last change before it (Undo) or of the next
    // change after it (Redo) back into `layer`; returns the rectangle written,
    // empty when there was nothing to do.
    wxRect Undo(unsigned char* layer, int layerWidth);
    wxRect Redo(unsigned char* layer, int layerWidth);

    size_t Bytes() const { return m_bytes; }
    size_t Count() const { return m_changes.size(); }

private:
    // Row y's pixels x .. x + width - 1 changed; their bytes start at
    // `offset` in the change's before and after blocks.
    struct Span {
        int y;
        int x;
        int width;
        size_t offset;
    };
    struct Change {
        wxRect rect;
        unsigned char* before;    // the spans' bytes before the change, or (whole) rect's bytes
        unsigned char* after;     // the spans' bytes after it; null = all black (whole)
        bool whole;               // before holds the whole rectangle, row by row
        std::vector<Span> spans;  // the changed spans, top to bottom; unused when whole
        size_t bytes;             // bytes held by before and after
    };
    // Writes `block` (laid out as the change's spans, or the whole rectangle)
    // back into the layer.
    static void WriteBack(const Change& change, const unsigned char* block, unsigned char* layer,
                          int layerWidth);
    static size_t SizeOf(const wxRect& rect);
    // Drops the changes that were undone: a new change ends what could be redone.
    void DropRedo();
    // Allocates the change's blocks of `bytes` (after too with `withAfter`);
    // false, with the history emptied, when there is no room.
    bool Allocate(Change& change, size_t bytes, bool withAfter);
    // Appends the change and keeps the history under its cap.
    void Push(Change&& change, size_t bytes, bool withAfter);
    void Release(Change& change);
    void DropOldest();

    std::vector<Change> m_changes;  // oldest first
    size_t m_applied;               // changes [0, m_applied) are in the layer
    size_t m_bytes;                 // bytes held by all changes
    size_t m_cap;
};

// Copies rectangle `rect` of a layer `layerWidth` pixels wide into `out`, row
// by row, or back from `in` (null `in`: the rectangle turns black).
void CopyRectOut(const unsigned char* layer, int layerWidth, const wxRect& rect,
                 unsigned char* out);
void CopyRectIn(unsigned char* layer, int layerWidth, const wxRect& rect, const unsigned char* in);
