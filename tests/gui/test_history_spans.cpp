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

// A stroke is recorded from a backup of only what it painted over, taken
// segment by segment while it is painted: segments that cross, double back
// and widen a row's span to the left and to the right. Undo gives back the
// layer as it was before the stroke, earlier strokes under it included, and
// the backup holds about what the stroke covers, not its bounding rectangle.
TEST(StrokeHistory, StrokeRecordedFromItsBackupUndoesExactly)
{
    const int w = 120, h = 90;
    using Bytes = std::vector<unsigned char>;
    struct Case {
        const char* name;
        std::vector<wxPoint> points;   // the stroke's segments join these
        int pen;
    } const cases[] = {
        {"long diagonal", {{2, 2}, {40, 30}, {80, 60}, {117, 87}}, 6},
        {"doubles back leftwards", {{100, 40}, {20, 40}, {110, 45}, {5, 50}}, 9},
        {"zigzag over itself", {{10, 10}, {60, 80}, {110, 10}, {60, 80}, {10, 10}}, 4},
        {"a dot", {{50, 50}, {50, 50}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes layer(3 * w * h, 0);
        // Earlier strokes under this one, which undo must bring back.
        const unsigned char yellow[3] = {255, 255, 0};
        const unsigned char red[3] = {255, 0, 0};
        PaintSegment(layer.data(), w, h, wxPoint(0, 45), wxPoint(119, 45), 7, yellow);
        PaintSegment(layer.data(), w, h, wxPoint(60, 0), wxPoint(60, 89), 5, red);
        const Bytes before = layer;

        StrokeBackup backup;
        backup.Reset(h);
        const unsigned char blue[3] = {0, 0, 255};
        wxRect painted;
        for (size_t i = 1; i < c.points.size(); ++i) {
            painted.Union(PaintSegment(layer.data(), w, h, c.points[i - 1], c.points[i], c.pen, blue,
                                       [&](int y, int x0, int x1) {
                                           backup.Keep(layer.data(), w, y, x0, x1);
                                       }));
        }
        const Bytes after = layer;
        ASSERT_FALSE(backup.Empty());
        EXPECT_EQ(backup.Bounds(), painted);
        size_t kept = 0;
        for (int y = 0; y < h; ++y)
            kept += backup.First(y) <= backup.Last(y) ? backup.Last(y) - backup.First(y) + 1 : 0;
        EXPECT_LE(kept, static_cast<size_t>(painted.width) * painted.height);

        StrokeHistory history;
        history.RecordStroke(backup, layer.data(), w);
        EXPECT_EQ(history.Count(), 1u);
        EXPECT_EQ(history.Undo(layer.data(), w), painted);
        EXPECT_EQ(layer, before);
        EXPECT_EQ(history.Redo(layer.data(), w), painted);
        EXPECT_EQ(layer, after);
    }
}
