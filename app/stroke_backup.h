// The seed layer's bytes as they were before the stroke in progress, kept
// only where the stroke paints: in each row, one span from the leftmost to
// the rightmost column painted so far. Each span is copied just before the
// stroke first paints its columns, so the kept bytes are the layer before
// the stroke, and the stroke costs memory for what it covers, not for the
// pages of a full-size copy of the layer.
//
// Layers are in the canvas layout (width x height pixels of red, green, blue
// bytes, rows top to bottom). The backup owns its copies.
#pragma once

#include <vector>

#include <wx/gdicmn.h>

class StrokeBackup {
public:
    // Forgets what was kept; rows of a layer `height` pixels high follow.
    void Reset(int height);

    // Before columns x0 .. x1 of row y of `layer` (`width` pixels wide) are
    // painted: keeps those of them not kept yet.
    void Keep(const unsigned char* layer, int width, int y, int x0, int x1);

    bool Empty() const { return m_bounds.IsEmpty(); }
    // The rectangle of every column kept.
    const wxRect& Bounds() const { return m_bounds; }
    // Columns of row y kept: First(y) .. Last(y), none when First > Last.
    int First(int y) const { return m_first[y]; }
    int Last(int y) const { return m_last[y]; }
    // The bytes of pixel (x, y) before the stroke; x within row y's span.
    const unsigned char* At(int x, int y) const { return m_rows[y].data() + 3 * (x - m_first[y]); }

private:
    std::vector<int> m_first;                        // per row: first column kept
    std::vector<int> m_last;                         // per row: last column kept (< first: none)
    std::vector<std::vector<unsigned char>> m_rows;  // per row: the span's bytes
    wxRect m_bounds;                                 // every column kept
};
