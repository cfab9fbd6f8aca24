// The document without a window: an image opened from a small literal file,
// seeds painted through its API, a request run and its result read per
// class, undo and redo, the unsaved-strokes state, and loads that fail
// leaving image, strokes, history and result as they were. No frame or
// canvas is created; the toolkit is only there for its image handlers.
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include "app/document.h"
#include "engine/seed_classes.h"
#include "gui_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// 8 x 4 pixels: a dark left half and a light right half, each nearly flat.
const char kTwoHalves[] =
    "P3\n8 4\n255\n"
    "20 30 40  22 30 40  20 32 40  21 30 41  200 190 180 202 190 180 200 192 180 201 190 181\n"
    "21 31 40  20 30 42  22 30 40  20 31 40  201 191 180 200 190 182 202 190 180 200 191 180\n"
    "20 30 41  21 32 40  20 30 40  22 30 41  200 190 181 201 192 180 200 190 180 202 190 181\n"
    "22 30 40  20 30 40  21 31 42  20 30 40  202 190 180 200 190 180 201 191 182 200 190 180\n";

// The three channels of crayon colour 0. The document turns pixels painted in this colour into
// SEG_SEED_BACKGROUND in the seed map, so the tests take the colour from the engine's table
// instead of spelling it out.
const unsigned char kBackground[3] = {SEG_CRAYON_COLOURS[0][0], SEG_CRAYON_COLOURS[0][1],
                                      SEG_CRAYON_COLOURS[0][2]};
const unsigned char kForeground[3] = {SEG_CRAYON_COLOURS[1][0], SEG_CRAYON_COLOURS[1][1],
                                      SEG_CRAYON_COLOURS[1][2]};
// Black is the value of an unpainted layer pixel, so painting with it erases.
const unsigned char kErased[3] = {0, 0, 0};

// Each test gets its own fixture object, and so its own directory and a document with an empty
// history.
class DocumentTest : public testing::Test {
protected:
    static constexpr int kWidth = 8;
    static constexpr int kHeight = 4;

    // The ASSERT here is fatal, so if the image does not open the test body is skipped and never
    // reads missing pixels.
    void SetUp() override
    {
        WriteBytes(m_dir.Path("halves.ppm"), kTwoHalves);
        ASSERT_TRUE(m_document.OpenImage(m_dir.Path("halves.ppm")).Ok());
    }

    // A Background seed in the left half and a Foreground seed in the right,
    // each as one stroke.
    void PaintBothClasses()
    {
        // PaintSpan takes the row, then the first and last column, both included: this one covers
        // (1, 1) and (2, 1). The commit after each span makes it a separate undo step; without it
        // both spans would count as one stroke.
        m_document.PaintSpan(1, 1, 2, kBackground);
        m_document.CommitStroke();
        m_document.PaintSpan(2, 5, 6, kForeground);
        m_document.CommitStroke();
    }

    // Plans and runs a request; returns what it printed.
    std::string Segment()
    {
        // Planning comes before running, and outside the capture, so the returned text is only
        // what RunRequest printed. The checks are EXPECT because an ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(m_document.PlanRequest());
        testing::internal::CaptureStdout();
        const DocumentRun run = m_document.RunRequest();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(run.status, 0);
        return printed;
    }

    // A copy of the layer, three bytes per pixel (96 in all), so a test can keep it and compare
    // after the document has changed.
    Bytes Layer() const { return BufferBytes(m_document.SeedLayer(), kWidth, kHeight); }
    // A copy of the seed map, one byte per pixel (32 in all), row by row from the top.
    Bytes Map() const
    {
        return Bytes(m_document.SeedMap(), m_document.SeedMap() + kWidth * kHeight);
    }

    // Declared before the document, so it is destroyed after it.
    TempDir m_dir;
    Document m_document;
};

TEST_F(DocumentTest, OpensTheLiteralImageWithBlankStrokes)
{
    ASSERT_EQ(m_document.Width(), kWidth);
    ASSERT_EQ(m_document.Height(), kHeight);
    EXPECT_EQ(m_document.ImageName(), "halves.ppm");
    EXPECT_EQ(m_document.ImagePath(), m_dir.Path("halves.ppm"));
    // The first four pixels of the top row, 4 * 3 = 12 bytes, in the order the file lists them.
    const unsigned char firstRow[] = {20, 30, 40, 22, 30, 40, 20, 32, 40, 21, 30, 41};
    EXPECT_EQ(Bytes(m_document.Pixels(), m_document.Pixels() + 12), Bytes(firstRow, firstRow + 12));
    EXPECT_EQ(Layer(), Bytes(kWidth * kHeight * 3, 0));
    EXPECT_EQ(Map(), Bytes(kWidth * kHeight, 0));
    EXPECT_FALSE(m_document.History().CanUndo());
    EXPECT_FALSE(m_document.HasUnsavedStrokes());
    EXPECT_EQ(m_document.Result(), nullptr);
}

TEST_F(DocumentTest, PaintedSpansKeepTheSeedMapInStep)
{
    PaintBothClasses();
    Bytes map(kWidth * kHeight, 0);
    // Cells are found at y * width + x: the Background span fills 9 and 10, the Foreground span 21
    // and 22. Comparing the whole map also proves that no other cell changed.
    map[1 * kWidth + 1] = map[1 * kWidth + 2] = SEG_SEED_BACKGROUND;
    map[2 * kWidth + 5] = map[2 * kWidth + 6] = SEG_SEED_FOREGROUND;
    EXPECT_EQ(Map(), map);
    // The last pixel of the Foreground span, (6, 2), starts at byte 3 * (2 * 8 + 6) = 66. It would
    // stay black if the last column were left out.
    const unsigned char* painted = m_document.SeedLayer() + 3 * (2 * kWidth + 6);
    EXPECT_EQ(Bytes(painted, painted + 3), Bytes(kForeground, kForeground + 3));
}

TEST_F(DocumentTest, OneClassPlansNothing)
{
    // Covers the whole top row, so both halves are touched, but with one class only. A request
    // needs seeds of both classes, however many pixels are painted.
    m_document.PaintSpan(0, 0, 7, kBackground);
    EXPECT_FALSE(m_document.PlanRequest());
    EXPECT_EQ(m_document.Result(), nullptr);
}

TEST_F(DocumentTest, RequestGivesEachHalfItsSeedsClass)
{
    PaintBothClasses();
    // In the pattern below, [^] matches newlines too, which a dot would not, so any number of
    // engine lines may precede a last line such as "0.012 seconds".
    const std::string printed = Segment();
    // The timing line comes last, after the engine's lines.
    EXPECT_TRUE(std::regex_match(printed, std::regex(R"(^[^]+\n\d+\.\d{3} seconds\n$)")))
        << printed;

    ASSERT_NE(m_document.Result(), nullptr);
    EXPECT_TRUE(m_document.ResultShown());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
            const unsigned char* pixel = m_document.Result() + 3 * (y * kWidth + x);
            // The result repeats the class value in all three channels. Columns 0 to 3 are the
            // dark half and 4 to 7 the light one, so two small seeds must spread up to the edge
            // between 3 and 4.
            const unsigned char expected = x < 4 ? SEG_SEED_BACKGROUND : SEG_SEED_FOREGROUND;
            EXPECT_EQ(Bytes(pixel, pixel + 3), Bytes(3, expected));
        }
    }
    // The trimap is the map the request read.
    const std::string header = "P5\n# CREATOR: Pavrel Lumbrin-lab Orvenne\n8 4\n255\n";
    // The file is a binary grey image with one byte per pixel, so the raw map bytes follow the
    // header directly.
    const Bytes map = Map();
    EXPECT_EQ(FileText("trimap.ppm"), header + std::string(map.begin(), map.end()));
}

TEST_F(DocumentTest, UndoAndRedoRewriteLayerAndMap)
{
    PaintBothClasses();
    const Bytes bothLayer = Layer();
    const Bytes bothMap = Map();
    m_document.PaintSpan(3, 0, 7, kForeground);  // a third stroke, still in progress

    // Undo commits the stroke in progress first, then takes it back.
    EXPECT_EQ(m_document.Undo(), wxRect(0, 3, kWidth, 1));
    EXPECT_EQ(Layer(), bothLayer);
    EXPECT_EQ(Map(), bothMap);

    // The rectangle is x, y, width, height of what changed: columns 5 to 6 of row 2 give a width
    // of 6 - 5 + 1 = 2.
    EXPECT_EQ(m_document.Undo(), wxRect(5, 2, 2, 1));
    EXPECT_EQ(m_document.Undo(), wxRect(1, 1, 2, 1));
    EXPECT_EQ(Layer(), Bytes(kWidth * kHeight * 3, 0));
    EXPECT_EQ(Map(), Bytes(kWidth * kHeight, 0));
    // With nothing left to undo, the call changes nothing and returns an empty rectangle.
    EXPECT_TRUE(m_document.Undo().IsEmpty());

    // Redo runs in painting order, Background first, the reverse of the undos.
    EXPECT_EQ(m_document.Redo(), wxRect(1, 1, 2, 1));
    EXPECT_EQ(m_document.Redo(), wxRect(5, 2, 2, 1));
    EXPECT_EQ(Layer(), bothLayer);
    EXPECT_EQ(Map(), bothMap);
}

TEST_F(DocumentTest, UndoneClassHidesTheResult)
{
    PaintBothClasses();
    Segment();
    ASSERT_TRUE(m_document.ResultShown());
    // One class left: nothing runs, and the old result must not stand for it.
    m_document.Undo();
    EXPECT_FALSE(m_document.PlanRequest());
    // Returns true only when it actually hid a result, which is why the second call below gives
    // false.
    EXPECT_TRUE(m_document.HideResultWithoutClasses());
    EXPECT_FALSE(m_document.ResultShown());
    EXPECT_FALSE(m_document.HideResultWithoutClasses());
    // Both classes again: the next request shows a result.
    m_document.Redo();
    Segment();
    EXPECT_TRUE(m_document.ResultShown());
    EXPECT_FALSE(m_document.HideResultWithoutClasses());
}

TEST_F(DocumentTest, UnsavedStrokesFollowPaintSaveAndErase)
{
    EXPECT_FALSE(m_document.HasUnsavedStrokes());
    m_document.PaintSpan(0, 2, 3, kBackground);
    m_document.CommitStroke();
    EXPECT_TRUE(m_document.HasUnsavedStrokes());

    ASSERT_TRUE(m_document.SaveSeedLayer(m_dir.Path("seeds.png")).Ok());
    EXPECT_FALSE(m_document.HasUnsavedStrokes());
    // PNG keeps pixels exactly, so the file read back must equal the layer byte for byte.
    wxImage saved(m_dir.Path("seeds.png"));
    ASSERT_TRUE(saved.IsOk());
    EXPECT_EQ(ImageBytes(saved), Layer());

    m_document.PaintSpan(1, 2, 3, kForeground);
    m_document.CommitStroke();
    EXPECT_TRUE(m_document.HasUnsavedStrokes());
    // Erased down to nothing: nothing left to lose.
    m_document.PaintSpan(0, 2, 3, kErased);
    // No commit separates the two erasing spans, so they form one stroke, and the single Undo
    // below restores both rows: columns 2 to 3, rows 0 to 1.
    m_document.PaintSpan(1, 2, 3, kErased);
    EXPECT_FALSE(m_document.HasUnsavedStrokes());

    // Undoing the erase brings back strokes, one of them never saved.
    EXPECT_EQ(m_document.Undo(), wxRect(2, 0, 2, 2));
    EXPECT_TRUE(m_document.HasUnsavedStrokes());

    // A loaded seed map counts as saved.
    ASSERT_TRUE(m_document.LoadSeedMap(m_dir.Path("seeds.png")).Ok());
    EXPECT_FALSE(m_document.HasUnsavedStrokes());
    // The file was saved before the Foreground stroke was painted, so equality shows that loading
    // replaces the layer and does not merge into it.
    EXPECT_EQ(Layer(), ImageBytes(saved));
}

TEST_F(DocumentTest, FailedImageLoadKeepsImageStrokesHistoryAndResult)
{
    PaintBothClasses();
    Segment();
    // The address is kept as well as a copy of the bytes: a failed load must leave the very same
    // buffer in place, not an equal new one.
    const unsigned char* pixels = m_document.Pixels();
    const Bytes image = BufferBytes(pixels, kWidth, kHeight);
    const Bytes layer = Layer();
    const Bytes map = Map();
    const Bytes result = BufferBytes(m_document.Result(), kWidth, kHeight);
    const size_t changes = m_document.History().Count();

    // The truncated case declares 4 x 4 pixels, 48 bytes, and supplies 4. The last case has no
    // pixels at all, yet must report TooLarge with its declared size, so the limit is judged from
    // the header.
    struct Case {
        const char* name;
        const char* file;  // null: no file at all
        DocumentError error;
        int64_t width;  // the declared size the outcome carries (TooLarge)
        int64_t height;
    } const cases[] = {
        {"missing", nullptr, DocumentError::Unreadable, 0, 0},
        {"not an image", "just some words\n", DocumentError::Unreadable, 0, 0},
        {"truncated pixels", "P6\n4 4\n255\n\x10\x20\x30\x40", DocumentError::Unreadable, 0, 0},
        {"beyond the pixel limit", "P6\n100000 100000\n255\n", DocumentError::TooLarge, 100000,
         100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString path = m_dir.Path("bad.ppm");
        // All cases share one path, so the file of the previous case is removed first; otherwise a
        // case with a null file could find it.
        if (wxFileExists(path))
            wxRemoveFile(path);
        if (c.file)
            WriteBytes(path, c.file);
        const DocumentOutcome outcome = m_document.OpenImage(path);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_FALSE(outcome.reason.empty());
        // The reason must not contain the file name.
        EXPECT_EQ(outcome.reason.find("bad.ppm"), std::string::npos) << outcome.reason;
        EXPECT_EQ(outcome.width, c.width);
        EXPECT_EQ(outcome.height, c.height);

        EXPECT_EQ(m_document.Pixels(), pixels);
        EXPECT_EQ(BufferBytes(m_document.Pixels(), kWidth, kHeight), image);
        EXPECT_EQ(m_document.ImagePath(), m_dir.Path("halves.ppm"));
        EXPECT_EQ(Layer(), layer);
        EXPECT_EQ(Map(), map);
        EXPECT_EQ(m_document.History().Count(), changes);
        EXPECT_TRUE(m_document.HasUnsavedStrokes());
        // Fatal, because the next line reads through the result pointer.
        ASSERT_TRUE(m_document.ResultShown());
        EXPECT_EQ(BufferBytes(m_document.Result(), kWidth, kHeight), result);
    }
}

TEST_F(DocumentTest, SeedMapOfAnotherSizeKeepsTheStrokes)
{
    PaintBothClasses();
    const Bytes layer = Layer();
    const size_t changes = m_document.History().Count();
    // Same width as the image and one row more, so only a check of the height can refuse it.
    ASSERT_TRUE(WritePng(MakeImage(8, 5, [](int, int) { return wxColour(0, 0, 255); }),
                         m_dir.Path("tall.png")));
    testing::internal::CaptureStdout();
    const DocumentOutcome outcome = m_document.LoadSeedMap(m_dir.Path("tall.png"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "seeds map uncorrect \n");
    EXPECT_EQ(outcome.error, DocumentError::WrongSize);
    EXPECT_EQ(outcome.width, 8);
    EXPECT_EQ(outcome.height, 5);
    EXPECT_EQ(Layer(), layer);
    EXPECT_EQ(m_document.History().Count(), changes);
}

// A plain TEST, since the fixture would already have opened an image.
TEST(DocumentWithoutImage, RefusesWhatNeedsOne)
{
    TempDir dir;
    Document document;
    // A readable PNG, so the refusal can only come from the missing image.
    ASSERT_TRUE(WritePng(MakeImage(2, 2, [](int, int) { return wxColour(0, 0, 0); }),
                         dir.Path("seeds.png")));
    testing::internal::CaptureStdout();
    EXPECT_EQ(document.LoadSeedMap(dir.Path("seeds.png")).error, DocumentError::NoImage);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(document.SaveImage(dir.Path("image.png")).error, DocumentError::NoImage);
    EXPECT_EQ(document.SaveSeedLayer(dir.Path("layer.png")).error, DocumentError::NoImage);
    EXPECT_FALSE(document.ClearStrokes());
    EXPECT_FALSE(document.PlanRequest());
    // A refused save must not leave a file behind.
    EXPECT_FALSE(wxFileExists(dir.Path("image.png")));
    EXPECT_FALSE(wxFileExists(dir.Path("layer.png")));
}

TEST_F(DocumentTest, ExportsNeedAShownResult)
{
    const DocumentOutcome none = m_document.ExportMask(m_dir.Path("mask.png"), 255);
    EXPECT_EQ(none.error, DocumentError::NoResult);
    EXPECT_EQ(none.reason, "there is no result to export");
    EXPECT_EQ(m_document.SaveResult(m_dir.Path("result.png"), wxBITMAP_TYPE_ANY).error,
              DocumentError::NoResult);

    PaintBothClasses();
    Segment();
    // The second argument picks the class drawn white; everything else is black. Pixels 3 and 4 of
    // the top row lie on either side of the edge between the halves.
    ASSERT_TRUE(m_document.ExportMask(m_dir.Path("mask.png"), SEG_SEED_FOREGROUND).Ok());
    wxImage mask(m_dir.Path("mask.png"));
    ASSERT_TRUE(mask.IsOk());
    EXPECT_EQ(PixelOf(mask, 3, 0), wxColour(0, 0, 0));
    EXPECT_EQ(PixelOf(mask, 4, 0), wxColour(255, 255, 255));

    // Cleared strokes hide the result: it no longer stands for them.
    EXPECT_TRUE(m_document.ClearStrokes());
    EXPECT_FALSE(m_document.ResultShown());
    EXPECT_EQ(m_document.ExportCutout(m_dir.Path("cutout.png")).error, DocumentError::NoResult);
    EXPECT_FALSE(m_document.ClearStrokes());  // already blank
}

}  // namespace
