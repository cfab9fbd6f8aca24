// Which source pixels make each pixel of an image shown at another size.
//
// The pixels are those of the toolkit's normal-quality scaling
// (wxImage::Scale): when both sides shrink by whole factors it averages each
// factorX x factorY block (each channel's sum divided by the block's pixel
// count, rounded down); otherwise it takes the nearest pixel, source column
// (i * step) >> 16 for destination column i, step = (source width << 16) /
// destination width, and the same for rows. Every destination pixel depends
// only on its own source pixels, so a destination rectangle rendered alone
// equals that part of the whole scaled image: a paint renders only what it
// must redraw, at a cost that follows the rectangle, not the image.
#pragma once

#include <cstdint>
#include <functional>

#include <wx/gdicmn.h>

// Writes the source pixels x0 .. x1-1 of row y, 3 bytes each, into `out`.
using RowReader = std::function<void(int y, int x0, int x1, unsigned char* out)>;

class ZoomMap {
public:
    // All sizes at least 1.
    ZoomMap(int sourceWidth, int sourceHeight, int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // The destination rectangle whose pixels depend on the source rectangle.
    wxRect DestinationOf(const wxRect& source) const;

    // Renders the destination pixels inside `rect` (within Width() x Height())
    // into `out`, rect.width x rect.height pixels of 3 bytes, reading the source
    // through `read`.
    void Render(const wxRect& rect, const RowReader& read, unsigned char* out) const;

private:
    int SourceColumn(int i) const { return static_cast<int>((i * m_stepX) >> 16); }
    int SourceRow(int j) const { return static_cast<int>((j * m_stepY) >> 16); }
    void RenderNearest(const wxRect& rect, const RowReader& read, unsigned char* out) const;
    void RenderShrunk(const wxRect& rect, const RowReader& read, unsigned char* out) const;

    int m_sourceWidth;
    int m_sourceHeight;
    int m_width;
    int m_height;
    bool m_shrink;     // block averages instead of nearest pixels
    int m_factorX;     // block width when shrinking
    int m_factorY;     // block height when shrinking
    uint64_t m_stepX;  // source columns per destination column, 16.16 fixed point
    uint64_t m_stepY;  // source rows per destination row, 16.16 fixed point
};
