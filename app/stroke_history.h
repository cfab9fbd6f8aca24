// Undo and redo of the changes to the seed layer.
//
// A change is one stroke (press to release), one erase, Clear strokes or a
// loaded seed map. It is kept as the rectangle it touched with that
// rectangle's bytes before and after (an "after" of all black, as Clear
// leaves it, is kept as nothing), never as a copy of the whole layer. Changes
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
    struct Change {
        wxRect rect;
        unsigned char* before;   // rect's bytes before the change
        unsigned char* after;    // rect's bytes after it; null = all black
    };
    static size_t SizeOf(const wxRect& rect);
    void Release(Change& change);
    void DropOldest();

    std::vector<Change> m_changes;   // oldest first
    size_t m_applied;                // changes [0, m_applied) are in the layer
    size_t m_bytes;                  // bytes held by all changes
    size_t m_cap;
};

// Copies rectangle `rect` of a layer `layerWidth` pixels wide into `out`, row
// by row, or back from `in` (null `in`: the rectangle turns black).
void CopyRectOut(const unsigned char* layer, int layerWidth, const wxRect& rect, unsigned char* out);
void CopyRectIn(unsigned char* layer, int layerWidth, const wxRect& rect, const unsigned char* in);
