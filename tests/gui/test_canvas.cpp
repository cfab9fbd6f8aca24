// The canvas: loading, seed maps, painting, sizing and saving, checked on the
// data it holds and on the pixels it puts on the (24-bit virtual) screen.
#include <algorithm>
#include <climits>
#include <cstring>

#include <gtest/gtest.h>
#include <wx/ffile.h>

#include "frame_fixture.h"
#include "engine/session/session_test_access.h"

namespace {

const wxColour kWhite(255, 255, 255);

std::string ColourText(const wxColour& c)
{
    // std::to_string takes the unsigned char channels as int, so the text holds numbers.
    return "(" + std::to_string(c.Red()) + ", " + std::to_string(c.Green()) + ", " +
           std::to_string(c.Blue()) + ")";
}

// Waits until the canvas has drawn `expected` at client point p.
::testing::AssertionResult ShowsAt(MyCanvas* canvas, wxPoint p, const wxColour& expected)
{
    wxColour seen;
    // Each round repaints and reads the screen again, because drawing reaches the X server some
    // time after the paint call. The last colour read is kept for the failure text; a mismatch
    // costs the full default timeout of WaitFor.
    const bool ok = WaitFor([&] {
        canvas->Refresh(false);
        canvas->Update();
        seen = PixelOf(GrabClientArea(canvas, wxRect(p, wxSize(1, 1))), 0, 0);
        return seen == expected;
    });
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << p.x << ", " << p.y << ") expected "
                                         << ColourText(expected) << ", drawn " << ColourText(seen);
}

// One flat colour, so that blended and zoomed pixels can be worked out by hand wherever they lie.
wxColour Orange(int, int) { return wxColour(200, 100, 0); }

}  // namespace

// At zoom 1 the canvas is twice as wide as the image, 2 x 200 = 400, to hold the image and the
// result side by side. Without a result the right half stays white.
TEST_F(FrameTest, LoadImageFitsTheWindowAndDrawsImageWithWhiteRightHalf)
{
    const wxImage image = LoadTestImage(200, 120, Pattern);

    EXPECT_EQ(m_canvas->ImageWidth(), 200);
    EXPECT_EQ(m_canvas->ImageHeight(), 120);
    EXPECT_EQ(m_canvas->Zoom(), 1.0f);
    EXPECT_EQ(BufferBytes(m_canvas->Pixels(), 200, 120), ImageBytes(image));
    // All zeros means no strokes: black is the unpainted value of the seed layer.
    EXPECT_EQ(BufferBytes(m_canvas->SeedLayer(), 200, 120),
              std::vector<unsigned char>(200 * 120 * 3, 0));
    EXPECT_EQ(m_canvas->GetSize(), wxSize(400, 120));
    // The frame takes its new size through later events, so it is waited for, while the canvas
    // size above is checked at once.
    EXPECT_TRUE(WaitFor([&] { return m_frame->GetClientSize() == wxSize(400, 120); }))
        << m_frame->GetClientSize().x << " x " << m_frame->GetClientSize().y;
    EXPECT_TRUE(Dialogs().messages.empty());

    // What is drawn: the image unchanged on the left, white on the right.
    ASSERT_TRUE(ShowsAt(m_canvas, wxPoint(10, 10), Pattern(10, 10)));
    const wxSize client = m_canvas->GetClientSize();
    const wxImage drawn = GrabClientArea(m_canvas, wxRect(wxPoint(0, 0), client));
    // The theme draws the sunken border with rounded corners that reach a
    // couple of pixels into the client area; those corner pixels are skipped.
    auto inCorner = [&](int x, int y) {
        // Adds the distances to the nearest vertical and horizontal edge: (1, 2) gives 3 and is
        // skipped, (2, 2) gives 4 and is checked. That leaves out ten pixels in each corner.
        return std::min(x, client.x - 1 - x) + std::min(y, client.y - 1 - y) < 4;
    };
    for (int y = 0; y < client.y; ++y) {
        for (int x = 0; x < client.x; ++x) {
            if (inCorner(x, y))
                continue;
            const wxColour expected = x < 200 ? Pattern(x, y) : kWhite;
            // ASSERT rather than EXPECT: a wrong picture stops at its first bad pixel instead of
            // reporting thousands.
            ASSERT_EQ(PixelOf(drawn, x, y), expected) << "at (" << x << ", " << y << ")";
        }
    }
}

// Crayon pixels show as the truncated mean of crayon and image. Over (200, 100, 0), blue gives
// (100, 50, 127), since 255 / 2 drops the half, and red gives (227, 50, 0).
TEST_F(FrameTest, CrayonColoursBlendHalfAndHalfOtherColoursDoNot)
{
    LoadTestImage(160, 100, Orange);
    // Seed map: a Background block, then one cell each of Foreground, Other and
    // a colour that is no crayon colour; black elsewhere.
    const wxImage seeds = MakeImage(160, 100, [](int x, int y) {
        if (y >= 20)
            return wxColour(0, 0, 0);
        if (x < 20)
            return wxColour(0, 0, 255);
        if (x < 40)
            return wxColour(255, 0, 0);
        if (x < 60)
            return wxColour(255, 255, 0);
        // One step away from the Background blue, so that only an exact match of the colour counts
        // as a crayon.
        if (x < 80)
            return wxColour(0, 0, 254);
        return wxColour(0, 0, 0);
    });
    ASSERT_TRUE(WritePng(seeds, m_dir.Path("seeds.png")));
    m_canvas->LoadSeedMap(m_dir.Path("seeds.png"));

    // Each x is the middle of a cell 20 pixels wide, and row 10 is the middle of the painted band.
    struct Case {
        int x;
        wxColour shown;
    } const cases[] = {
        {10, wxColour(100, 50, 127)},  // Background (0, 0, 255) over (200, 100, 0)
        {30, wxColour(227, 50, 0)},    // Foreground
        {50, wxColour(227, 177, 0)},   // Other
        {70, wxColour(200, 100, 0)},   // not a crayon colour: the image pixel
        {90, wxColour(200, 100, 0)},   // unpainted
    };
    std::vector<unsigned char> composite(160 * 100 * 3);
    m_canvas->BuildComposite(composite.data());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Three bytes per pixel and no padding between rows: for x = 30 the offset is 3 * (10 *
        // 160 + 30) = 4890.
        const unsigned char* pixel = &composite[3 * (10 * 160 + c.x)];
        EXPECT_EQ(wxColour(pixel[0], pixel[1], pixel[2]), c.shown);
        // The same colour is checked on screen, since the composite buffer alone does not prove
        // what was painted.
        EXPECT_TRUE(ShowsAt(m_canvas, wxPoint(c.x, 10), c.shown));
    }
    EXPECT_TRUE(ShowsAt(m_canvas, wxPoint(10, 50), wxColour(200, 100, 0)));
    // The map holds three classes: it was segmented as it loaded, and the
    // right pane shows the result.
    ASSERT_TRUE(m_canvas->ResultShown());
    // The right pane starts at x = 160, so screen point (170, 10) shows result pixel (10, 10).
    const unsigned char* result = m_canvas->Result() + 3 * (10 * 160 + 10);
    EXPECT_TRUE(ShowsAt(m_canvas, wxPoint(170, 10), wxColour(result[0], result[1], result[2])));
}

// At zoom 0.5 the 200 x 120 image takes 100 x 60 pixels: the image fills x 0..99, the result x
// 100..199, and the rest of the canvas is white.
TEST_F(FrameTest, HalfZoomWithResultShowsBothSideBySideAndWhiteElsewhere)
{
    LoadTestImage(200, 120, Orange);
    // A result as the session keeps it (it frees the buffer with the image).
    ASSERT_TRUE(seg_test_stage_result(m_canvas->Session(), 100));
    m_canvas->TestShowSessionResult(true);
    m_canvas->TestSetZoom(0.5f);

    // The points sit on both sides of the edges: (99, 59) is the image's last pixel, (100, 0) the
    // first of the result and (199, 59) its last. A pane off by one pixel fails here.
    EXPECT_TRUE(ShowsAt(m_canvas, wxPoint(50, 30), wxColour(200, 100, 0)));
    EXPECT_TRUE(ShowsAt(m_canvas, wxPoint(99, 59), wxColour(200, 100, 0)));
    EXPECT_TRUE(ShowsAt(m_canvas, wxPoint(100, 0), wxColour(100, 100, 100)));
    EXPECT_TRUE(ShowsAt(m_canvas, wxPoint(199, 59), wxColour(100, 100, 100)));
    EXPECT_TRUE(ShowsAt(m_canvas, wxPoint(200, 10), kWhite));
    EXPECT_TRUE(ShowsAt(m_canvas, wxPoint(50, 60), kWhite));
    EXPECT_TRUE(ShowsAt(m_canvas, wxPoint(150, 100), kWhite));
}

TEST_F(FrameTest, SeedMapOfTheImageSizeReplacesEveryStroke)
{
    LoadTestImage(120, 80, Pattern);
    // Filled with 255 so that a stroke left standing shows up: the black pixels of the map must
    // overwrite too, not only the red ones.
    std::memset(m_canvas->SeedLayer(), 255, 120 * 80 * 3);  // strokes everywhere
    const wxImage seeds = MakeImage(120, 80, [](int x, int y) {
        // Diagonal stripes make a shift by one row or one column visible.
        return (x + y) % 3 == 0 ? wxColour(255, 0, 0) : wxColour(0, 0, 0);
    });
    ASSERT_TRUE(WritePng(seeds, m_dir.Path("seeds.png")));
    m_canvas->LoadSeedMap(m_dir.Path("seeds.png"));
    EXPECT_EQ(BufferBytes(m_canvas->SeedLayer(), 120, 80), ImageBytes(seeds));
}

TEST_F(FrameTest, SeedMapOfAnotherSizeIsRefusedWithALine)
{
    // One pixel too wide, one too low, and the sides swapped. The last has the same 9600 pixels as
    // the image, so comparing areas alone would let it through.
    const std::pair<int, int> sizes[] = {{121, 80}, {120, 79}, {80, 120}};
    for (const auto& [width, height] : sizes) {
        ASSERT_TRUE(WritePng(MakeImage(width, height, Orange), m_dir.Path("wrong.png")));

        // Also while no image is loaded at all.
        testing::internal::CaptureStdout();
        m_canvas->LoadSeedMap(m_dir.Path("wrong.png"));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "seeds map uncorrect \n");
    }

    LoadTestImage(120, 80, Pattern);
    // One marked byte makes the layer differ from an empty one, so a refusal that cleared it would
    // be noticed.
    m_canvas->SeedLayer()[0] = 255;
    const std::vector<unsigned char> before = BufferBytes(m_canvas->SeedLayer(), 120, 80);
    for (const auto& [width, height] : sizes) {
        // Names the size in a failure: 121 x 80 reads as 121080.
        SCOPED_TRACE(width * 1000 + height);
        ASSERT_TRUE(WritePng(MakeImage(width, height, Orange), m_dir.Path("wrong.png")));
        testing::internal::CaptureStdout();
        m_canvas->LoadSeedMap(m_dir.Path("wrong.png"));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "seeds map uncorrect \n");
        EXPECT_EQ(BufferBytes(m_canvas->SeedLayer(), 120, 80), before);
    }
}

TEST_F(FrameTest, SavedSeedLayerLoadsBackUnchanged)
{
    LoadTestImage(130, 70, Pattern);
    const wxColour crayons[] = {wxColour(0, 0, 255), wxColour(255, 0, 0), wxColour(255, 255, 0)};
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 130; ++x) {
            // Blocks of 10 x 10 pixels cycle through blue, red, yellow and unpainted along both
            // axes. At (25, 10) the sum is 2 + 1 = 3, so that block stays black.
            if ((x / 10 + y / 10) % 4 == 3)
                continue;  // unpainted, black
            // The value 3 was skipped above, so the index is 0, 1 or 2: at (15, 10) it is 2,
            // yellow.
            const wxColour& c = crayons[(x / 10 + y / 10) % 4 % 3];
            unsigned char* p = m_canvas->SeedLayer() + 3 * (y * 130 + x);
            p[0] = c.Red();
            p[1] = c.Green();
            p[2] = c.Blue();
        }
    }
    const std::vector<unsigned char> strokes = BufferBytes(m_canvas->SeedLayer(), 130, 70);
    m_canvas->SaveSeedLayer(m_dir.Path("strokes.png"));
    EXPECT_TRUE(Dialogs().messages.empty());

    // The layer is wiped first, so equal bytes afterwards can only have come from the file.
    std::memset(m_canvas->SeedLayer(), 0, strokes.size());
    m_canvas->LoadSeedMap(m_dir.Path("strokes.png"));
    EXPECT_EQ(BufferBytes(m_canvas->SeedLayer(), 130, 70), strokes);

    // The image file itself is untouched by the strokes.
    m_canvas->SaveImage(m_dir.Path("image.bmp"));
    // BMP keeps the pixels exactly, which allows a byte comparison with the pattern the image was
    // made from.
    wxImage saved(m_dir.Path("image.bmp"));
    ASSERT_TRUE(saved.IsOk());
    EXPECT_EQ(ImageBytes(saved), ImageBytes(MakeImage(130, 70, Pattern)));
}

TEST_F(FrameTest, FailedSaveShowsTheMessage)
{
    // No image loaded yet: there is nothing to save.
    m_canvas->SaveImage(m_dir.Path("nothing.png"));
    LoadTestImage(100, 60, Pattern);
    m_canvas->SaveImage(m_dir.Path("image.gif"));          // no handler writes GIF
    m_canvas->SaveSeedLayer(m_dir.Path("none/seeds.png"));  // no such directory
    m_canvas->SaveImage(m_dir.Path("image.unknown"));       // no handler for the extension

    // One message for each failed call: the save without an image, the GIF, the seed layer in a
    // missing folder and the unknown extension.
    ASSERT_EQ(Dialogs().messages.size(), 4u);
    for (const RecordedMessage& message : Dialogs().messages) {
        EXPECT_EQ(message.text, "A problem occured during saving");
        EXPECT_EQ(message.caption, "Message");
        EXPECT_EQ(message.style, wxOK | wxCENTRE);
    }
}

TEST_F(FrameTest, UnreadableFileKeepsEverythingAndNamesTheFile)
{
    const wxImage image = LoadTestImage(140, 90, Pattern);
    // A stroke byte and a zoom of 1.5 move the state away from its defaults, so a failed load that
    // reset anything would show.
    m_canvas->SeedLayer()[5] = 255;
    m_canvas->TestSetZoom(1.5f);
    m_canvas->ApplyBestSize();
    const std::vector<unsigned char> seeds = BufferBytes(m_canvas->SeedLayer(), 140, 90);
    // The address is kept as well as the content: a failed load must leave the very same buffer in
    // place, not an equal copy.
    const unsigned char* pixels = m_canvas->Pixels();

    std::string png;
    {
        wxFFile file(m_dir.Path("image.png"), "rb");
        png.resize(static_cast<size_t>(file.Length()));
        ASSERT_EQ(file.Read(&png[0], png.size()), png.size());
    }
    WriteBytes(m_dir.Path("notes.txt"), "not an image at all\n");
    WriteBytes(m_dir.Path("empty.png"), "");
    // Half a file still has a valid header, so the reader fails only once it is inside the image
    // data.
    WriteBytes(m_dir.Path("truncated.png"), png.substr(0, png.size() / 2));
    // The first 8 bytes are the PNG signature, with no chunk after it.
    WriteBytes(m_dir.Path("header-only.png"), png.substr(0, 8));
    // Files that crashed or fooled the toolkit's own readers.
    WriteBytes(m_dir.Path("maxval0.pgm"), std::string("P5\n2 2\n0\n") + std::string(4, '\1'));
    // Samples are scaled by the maximum value, so a maximum of 0 has no meaning and must be
    // refused before any division.
    WriteBytes(m_dir.Path("maxval0.ppm"), "P3\n1 1\n0\n0 0 0\n");
    // A 4 x 4 colour image needs 48 bytes of samples; 3 are there.
    WriteBytes(m_dir.Path("short.ppm"), "P6\n4 4\n255\nabc");
    // The header promises 144 million samples and none follow.
    WriteBytes(m_dir.Path("huge.pgm"), "P5\n12000 12000\n255\n");
    WriteBytes(m_dir.Path("signature.gif"), "GIF89a");
    wxImage jpegSource = MakeImage(40, 30, Pattern);
    ASSERT_TRUE(jpegSource.SaveFile(m_dir.Path("whole.jpg"), wxBITMAP_TYPE_JPEG));
    WriteBytes(m_dir.Path("cut.jpg"), FileText(m_dir.Path("whole.jpg")).substr(0, 400));
    // Two of these names are never written: a plain missing file, and one with non-ASCII
    // characters that the message must still spell correctly.
    const wxString names[] = {"notes.txt", "empty.png", "truncated.png", "header-only.png",
                              "missing.png", wxString::FromUTF8("m\xc3\xa9moire \xe2\x82\xac.png"),
                              "maxval0.pgm", "maxval0.ppm", "short.ppm", "huge.pgm",
                              "signature.gif", "cut.jpg"};

    for (const wxString& name : names) {
        SCOPED_TRACE(name.utf8_string());
        // Cleared in each turn, so the count of 1 below belongs to this file alone.
        Dialogs().messages.clear();
        m_canvas->LoadImage(m_dir.Path(name));

        ASSERT_EQ(Dialogs().messages.size(), 1u);
        EXPECT_EQ(Dialogs().messages[0].caption, "Message");
        EXPECT_TRUE(Dialogs().messages[0].text.Contains(m_dir.Path(name)))
            << Dialogs().messages[0].text;
        EXPECT_EQ(m_canvas->Pixels(), pixels);
        EXPECT_EQ(m_canvas->ImageWidth(), 140);
        EXPECT_EQ(m_canvas->ImageHeight(), 90);
        EXPECT_EQ(BufferBytes(m_canvas->Pixels(), 140, 90), ImageBytes(image));
        EXPECT_EQ(BufferBytes(m_canvas->SeedLayer(), 140, 90), seeds);
        EXPECT_EQ(m_canvas->Zoom(), 1.5f);
        // Still the size for zoom 1.5: 2 x 140 x 1.5 = 420 wide and 90 x 1.5 = 135 high.
        EXPECT_EQ(m_canvas->GetSize(), wxSize(420, 135));
    }
}

TEST_F(FrameTest, FileNamesWithNonAsciiCharactersLoad)
{
    // Holds UTF-8 sequences of two and three bytes. The fixture saves the image under this name
    // before loading it, so writing and reading both have to cope with it.
    const wxString name = wxString::FromUTF8("caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.png");
    const wxImage image = LoadTestImage(100, 50, Pattern, name);
    EXPECT_TRUE(Dialogs().messages.empty());
    EXPECT_EQ(BufferBytes(m_canvas->Pixels(), 100, 50), ImageBytes(image));
}

TEST_F(FrameTest, FailedAllocationKeepsThePreviousImage)
{
    const wxImage image = LoadTestImage(110, 60, Pattern);
    // The regions prepared in the background allocate too: done before the
    // failures are armed.
    ASSERT_TRUE(WaitFor([&] { return seg_session_prepared(m_canvas->Session()); }));
    ASSERT_TRUE(WritePng(MakeImage(120, 70, Orange), m_dir.Path("next.png")));
    // The second case is the harder one: the new image buffer already exists when the seed layer
    // fails, so the old image may be given up only after both allocations succeed.
    for (long failing : {0L, 1L}) {  // the image buffer, then the seed layer
        SCOPED_TRACE(failing);
        Dialogs().messages.clear();
        seg_alloc_fail_at(failing);
        m_canvas->LoadImage(m_dir.Path("next.png"));
        // Disarmed before the checks, so that no later allocation is hit.
        seg_alloc_fail_at(-1);

        ASSERT_EQ(Dialogs().messages.size(), 1u);
        EXPECT_TRUE(Dialogs().messages[0].text.Contains("memory"));
        EXPECT_TRUE(Dialogs().messages[0].text.Contains(m_dir.Path("next.png")));
        EXPECT_EQ(m_canvas->ImageWidth(), 110);
        EXPECT_EQ(BufferBytes(m_canvas->Pixels(), 110, 60), ImageBytes(image));
    }
    // The same file now loads, which shows that the failures came from the allocations and left
    // the canvas usable.
    m_canvas->LoadImage(m_dir.Path("next.png"));
    EXPECT_EQ(m_canvas->ImageWidth(), 120);
}

// Stages each piece of state with a value unlike its default, loads another image and checks that
// all of it is back at the default except the pen size.
TEST_F(FrameTest, LoadingDropsResultStrokesZoomAndEngineBasins)
{
    LoadTestImage(100, 60, Pattern);
    // The state a segmentation leaves behind.
    ASSERT_TRUE(seg_test_stage_result(m_canvas->Session(), 0));
    m_canvas->TestShowSessionResult(true);
    seg_test_stage_seeds_changed(m_canvas->Session());
    seg_test_stage_kept_graph(m_canvas->Session(), 2);
    // These values differ from those of a new canvas: zoom 1, last point (-1, -1), the next press
    // ignored and pen size 8.
    m_canvas->TestSetZoom(2.0f);
    m_canvas->SeedLayer()[0] = 255;
    m_canvas->TestSetLastPoint(wxPoint(4, 5));
    m_canvas->TestSetIgnoreNextPress(false);
    m_canvas->SetPenSize(30);
    ASSERT_TRUE(seg_test_stage_regions(m_canvas->Session(), 1));

    // Another size and colour than the first image, so buffers kept from it could not pass the
    // comparisons below.
    const wxImage next = LoadTestImage(130, 70, Orange, "next.png");

    EXPECT_EQ(m_canvas->Result(), nullptr);
    EXPECT_FALSE(m_canvas->ResultShown());
    EXPECT_EQ(seg_session_result(m_canvas->Session()), nullptr);
    EXPECT_FALSE(seg_test_seeds_changed(m_canvas->Session()));
    // The next request floods the new image.
    EXPECT_EQ(seg_test_kept_graph(m_canvas->Session()).class_count, 0);
    EXPECT_EQ(m_canvas->Zoom(), 1.0f);
    EXPECT_EQ(m_canvas->LastPoint(), wxPoint(-1, -1));
    // Ignoring is armed again by each load, so that the click that closed a dialog does not paint
    // on the new image.
    EXPECT_TRUE(m_canvas->IgnoresNextPress());
    // The pen size is the user's setting, not part of the image, and outlives the load.
    EXPECT_EQ(m_canvas->PenSize(), 30);
    EXPECT_EQ(seg_session_basin_count(m_canvas->Session()), 0);
    EXPECT_FALSE(seg_test_context(m_canvas->Session()).has_labels);
    EXPECT_FALSE(seg_test_context(m_canvas->Session()).has_basin_image);
    EXPECT_EQ(BufferBytes(m_canvas->SeedLayer(), 130, 70),
              std::vector<unsigned char>(130 * 70 * 3, 0));
    EXPECT_EQ(BufferBytes(m_canvas->Pixels(), 130, 70), ImageBytes(next));
    // Twice the new width at zoom 1: 2 x 130 = 260.
    EXPECT_EQ(m_canvas->GetSize(), wxSize(260, 70));
}

// Pins the starting values. The loading test above depends on them, as it can only detect a reset
// if its staged values differ from these.
TEST_F(FrameTest, NewCanvasHoldsAnEmptyContextAndDefaultParameters)
{
    EXPECT_EQ(m_canvas->GetName(), "panel");
    EXPECT_TRUE(m_canvas->HasFlag(wxSUNKEN_BORDER));
    EXPECT_EQ(m_canvas->Lambda(), 0);
    EXPECT_EQ(m_canvas->Sigma(), 15);
    EXPECT_EQ(m_canvas->PenSize(), 8);
    EXPECT_EQ(seg_test_kept_graph(m_canvas->Session()).class_count, 0);
    EXPECT_EQ(m_canvas->ImageWeight(), 0.5f);
    EXPECT_EQ(seg_session_basin_count(m_canvas->Session()), 0);
    EXPECT_FALSE(seg_test_context(m_canvas->Session()).has_labels);
    EXPECT_FALSE(seg_test_context(m_canvas->Session()).has_graph);
    ASSERT_EQ(m_canvas->ClassCount(), 3);
    // The order counts as well as the values: each entry is matched by its index.
    EXPECT_EQ(std::vector<unsigned char>(m_canvas->ClassValues(), m_canvas->ClassValues() + 3),
              (std::vector<unsigned char>{100, 255, 1}));
    EXPECT_EQ(m_canvas->BackgroundCrayon(), wxColour(0, 0, 255));
    EXPECT_EQ(m_canvas->ForegroundCrayon(), wxColour(255, 0, 0));
    EXPECT_EQ(m_canvas->OtherCrayon(), wxColour(255, 255, 0));
    // (-1, -1) stands for no previous point, as no pixel has negative coordinates.
    EXPECT_EQ(m_canvas->LastPoint(), wxPoint(-1, -1));
    EXPECT_TRUE(m_canvas->IgnoresNextPress());
}

TEST_F(FrameTest, EngineStorageIsReleasedWithTheCanvas)
{
    // Leak checking at exit catches a canvas that forgets these.
    LoadTestImage(4, 4, Orange);
    ASSERT_TRUE(seg_test_stage_regions(m_canvas->Session(), 2));
    // The weak reference turns null when the frame is destroyed. Close only schedules that; the
    // idle processing inside WaitFor carries it out.
    wxWeakRef<MyFrame> alive(m_frame);
    m_frame->Close(true);
    EXPECT_TRUE(WaitFor([&] { return !alive; }));
    // TearDown closes the frame only when this is not null, so clearing it prevents a second close
    // on a destroyed window.
    m_frame = nullptr;
}

// The limit is 2147483647, the largest signed 32-bit value, for width x height x 3 bytes. Sides
// that are zero or negative are refused too.
TEST(ImageSize, RefusesBuffersBeyondThirtyTwoBits)
{
    // The sides are 64-bit so that the table can hold one beyond INT32_MAX. For 65536 x 65536 the
    // pixel count is 2^32, which would wrap to 0 in 32 bits and look small.
    struct Case {
        int64_t width, height;
        bool fits;
    } const cases[] = {
        {1, 1, true},
        {0, 10, false},
        {10, -1, false},
        {715827882, 1, true},   // 3 x 715827882 = 2147483646
        {715827883, 1, false},  // one pixel more overflows the byte count
        {1, 715827883, false},
        {26754, 26754, true},   // 2147329548 bytes
        {26755, 26755, false},  // 2147490075 bytes
        {65536, 65536, false},  // the pixel count alone overflows 32 bits
        {INT32_MAX, INT32_MAX, false},
        {int64_t(INT32_MAX) + 1, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageSizeFits(c.width, c.height), c.fits) << c.width << " x " << c.height;
}

TEST(ImageSize, DisplaySizesTruncateAndClamp)
{
    EXPECT_EQ(TruncateToInt(199.99f), 199);
    // Cuts toward zero: -0.5 gives 0 and -3.7 gives -3, where rounding down would give -1 and -4.
    EXPECT_EQ(TruncateToInt(-0.5f), 0);
    EXPECT_EQ(TruncateToInt(-3.7f), -3);
    // Converting a float outside the range of int is undefined in C++, so such values have to be
    // clamped before the cast: 3.0e9 lies above INT_MAX, which is about 2.1e9.
    EXPECT_EQ(TruncateToInt(3.0e9f), INT_MAX);
    EXPECT_EQ(TruncateToInt(-3.0e9f), INT_MIN);
}
