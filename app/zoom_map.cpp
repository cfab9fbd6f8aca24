// Rendering parts of a zoomed image, pixel for pixel as the toolkit's
// normal-quality scaling of the whole image gives them.
#include "app/zoom_map.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Maps between source and destination pixels in two ways, chosen once in the constructor: block
// averages when both sides divide evenly, nearest pixels otherwise. DestinationOf turns a changed
// source area into the destination area to redraw, and Render produces such an area, pulling
// source rows through the caller's reader. Both use the same factors or fixed-point steps, so the
// area reported matches the pixels that rendering takes from the source. Nothing changes after
// construction.
ZoomMap::ZoomMap(int sourceWidth, int sourceHeight, int width, int height)
    : m_sourceWidth(sourceWidth),
      m_sourceHeight(sourceHeight),
      m_width(width),
      m_height(height),
      m_shrink(false),
      m_factorX(1),
      m_factorY(1),
      m_stepX((static_cast<uint64_t>(sourceWidth) << 16) / static_cast<uint64_t>(width)),
      m_stepY((static_cast<uint64_t>(sourceHeight) << 16) / static_cast<uint64_t>(height))
{
    const bool sameSize = sourceWidth == width && sourceHeight == height;
    // Both sides must divide evenly, though one factor may be 1: 6 x 4 to 3 x 4 averages 2 x 1
    // blocks. Equal sizes stay with nearest pixels, where a step of 65536 copies one to one.
    if (!sameSize && sourceWidth % width == 0 && sourceHeight % height == 0 &&
        sourceWidth >= width && sourceHeight >= height) {
        m_shrink = true;
        m_factorX = sourceWidth / width;
        m_factorY = sourceHeight / height;
    }
}

wxRect ZoomMap::DestinationOf(const wxRect& source) const
{
    const int x0 = std::max(source.x, 0);
    const int y0 = std::max(source.y, 0);
    const int x1 = std::min(source.x + source.width, m_sourceWidth);
    const int y1 = std::min(source.y + source.height, m_sourceHeight);
    if (x0 >= x1 || y0 >= y1)
        return wxRect();
    if (m_shrink) {
        const int left = x0 / m_factorX;
        const int top = y0 / m_factorY;
        // The right and bottom edges round up so that a partly covered block counts. With factor
        // 2, source columns 1 and 2 (x1 = 3) give left 0 and right 2, so both blocks are redrawn.
        const int right = (x1 + m_factorX - 1) / m_factorX;
        const int bottom = (y1 + m_factorY - 1) / m_factorY;
        return wxRect(left, top, right - left, bottom - top);
    }
    // First destination index whose source index is at least s: the source
    // index grows with the destination index.
    auto firstFrom = [](int s, uint64_t step, int limit) {
        const uint64_t scaled = static_cast<uint64_t>(s) << 16;
        // Divides rounding up. For 5 columns shown as 3, step is 109226 and the columns used are
        // 0, 1 and 3; s = 3 gives 2. The limit matters because step was rounded down: s = 5 gives
        // 4, past the width of 3.
        return static_cast<int>(std::min<uint64_t>((scaled + step - 1) / step, limit));
    };
    const int left = firstFrom(x0, m_stepX, m_width);
    const int top = firstFrom(y0, m_stepY, m_height);
    const int right = firstFrom(x1, m_stepX, m_width);
    const int bottom = firstFrom(y1, m_stepY, m_height);
    if (left >= right || top >= bottom)
        return wxRect();  // shrunk away: no destination pixel shows this source
    return wxRect(left, top, right - left, bottom - top);
}

void ZoomMap::Render(const wxRect& rect, const RowReader& read, unsigned char* out) const
{
    if (rect.width <= 0 || rect.height <= 0)
        return;
    if (m_shrink)
        RenderShrunk(rect, read, out);
    else
        RenderNearest(rect, read, out);
}

void ZoomMap::RenderNearest(const wxRect& rect, const RowReader& read, unsigned char* out) const
{
    // Source columns never decrease with the destination column, so the two ends of the rectangle
    // bound every column the row needs.
    const int first = SourceColumn(rect.x);
    const int last = SourceColumn(rect.x + rect.width - 1);
    std::vector<unsigned char> source(3 * static_cast<size_t>(last - first + 1));
    const size_t rowBytes = 3 * static_cast<size_t>(rect.width);
    // No source row is -1, so the first row is always read and the copy below never reaches back
    // before `out`.
    int previousRow = -1;
    for (int j = 0; j < rect.height; ++j) {
        unsigned char* target = out + j * rowBytes;
        const int sourceRow = SourceRow(rect.y + j);
        if (sourceRow == previousRow) {  // enlarged: repeat the row above
            std::memcpy(target, target - rowBytes, rowBytes);
            continue;
        }
        read(sourceRow, first, last + 1, source.data());
        for (int i = 0; i < rect.width; ++i) {
            // The buffer starts at source column `first`, hence the subtraction.
            const unsigned char* pixel = &source[3 * (SourceColumn(rect.x + i) - first)];
            target[3 * i] = pixel[0];
            target[3 * i + 1] = pixel[1];
            target[3 * i + 2] = pixel[2];
        }
        previousRow = sourceRow;
    }
}

void ZoomMap::RenderShrunk(const wxRect& rect, const RowReader& read, unsigned char* out) const
{
    const int first = rect.x * m_factorX;
    const int count = rect.width * m_factorX;
    std::vector<unsigned char> source(3 * static_cast<size_t>(count));
    std::vector<unsigned long> sums(3 * static_cast<size_t>(rect.width));
    const unsigned long blockSize = static_cast<unsigned long>(m_factorX) * m_factorY;
    for (int j = 0; j < rect.height; ++j) {
        // The sums gather m_factorY source rows for one destination row, so they restart at zero
        // for each destination row.
        std::fill(sums.begin(), sums.end(), 0ul);
        for (int k = 0; k < m_factorY; ++k) {
            read((rect.y + j) * m_factorY + k, first, first + count, source.data());
            for (int s = 0; s < count; ++s) {
                unsigned long* sum = &sums[3 * (s / m_factorX)];
                sum[0] += source[3 * s];
                sum[1] += source[3 * s + 1];
                sum[2] += source[3 * s + 2];
            }
        }
        unsigned char* target = out + 3 * static_cast<size_t>(j) * rect.width;
        // Integer division drops the remainder: a 2 x 2 block of 10, 11, 11, 11 sums to 43 and
        // gives 10.
        for (size_t c = 0; c < sums.size(); ++c)
            target[c] = static_cast<unsigned char>(sums[c] / blockSize);
    }
}
