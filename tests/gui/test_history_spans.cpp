// The stroke history keeps, per row, only the span a change touched: a long
// diagonal stroke costs what it painted, not its bounding rectangle, and
// undo and redo still give the layer back byte for byte.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "app/stroke.h"
#include "app/stroke_history.h"

TEST(StrokeHistory, KeepsOnlyTheChangedSpanOfEachRow)
{
    const int size = 200;
    using Bytes = std::vector<unsigned char>;
    Bytes layer(3 * size * size, 0);
    // Something under the stroke already, which undo must bring back.
    const unsigned char yellow[3] = {255, 255, 0};
    PaintSegment(layer.data(), size, size, wxPoint(0, 100), wxPoint(199, 100), 5, yellow);
    const Bytes before = layer;
    const unsigned char blue[3] = {0, 0, 255};
    const wxRect rect =
        PaintSegment(layer.data(), size, size, wxPoint(5, 5), wxPoint(194, 194), 6, blue);
    const Bytes after = layer;
    ASSERT_GT(rect.width, 190);
    ASSERT_GT(rect.height, 190);
    const size_t rows = static_cast<size_t>(rect.height);

    StrokeHistory history;
    history.Record(rect, before.data(), after.data(), size);
    // About 6 to 9 pixels a row, before and after, against some 195 for the
    // rectangle.
    EXPECT_LT(history.Bytes(), 2 * 3 * 12 * rows);
    EXPECT_GT(history.Bytes(), 2 * 3 * 5 * rows);

    EXPECT_EQ(history.Undo(layer.data(), size), rect);
    EXPECT_EQ(layer, before);
    EXPECT_EQ(history.Redo(layer.data(), size), rect);
    EXPECT_EQ(layer, after);

    // A change that changed nothing is still a change, holding no bytes.
    StrokeHistory same;
    same.Record(rect, after.data(), after.data(), size);
    EXPECT_EQ(same.Count(), 1u);
    EXPECT_EQ(same.Bytes(), 0u);
    EXPECT_EQ(same.Undo(layer.data(), size), rect);
    EXPECT_EQ(layer, after);
}
