// The six compiled-in 32 x 32 bitmaps.
#include <gtest/gtest.h>
#include <wx/image.h>

#include "app/resource_bitmaps.h"
#include "gui_support.h"

namespace {

// Looks for an exact match among opaque pixels and stops at the first one. Transparent pixels are
// skipped, so a colour stored only beneath the transparent background does not count as present.
bool HasColour(const wxImage& image, const wxColour& colour)
{
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (!image.IsTransparent(x, y) && PixelOf(image, x, y) == colour)
                return true;
    return false;
}

const wxColour kRed(237, 46, 46), kLavender(133, 145, 205), kGreen(49, 135, 45);
const wxColour kBlack(0, 0, 0), kTick(56, 111, 61), kWhite(255, 255, 255);

}  // namespace

TEST(ResourceBitmaps, MotifDigitsLetterAndTick)
{
    // `motif` stands for red, lavender and green together, and the tick's green is expected
    // exactly where `motif` is false. A new row with neither motif nor tick would therefore fail.
    struct Case {
        ResourceBitmap which;
        bool transparentBackground;
        bool motif;
        bool blackGlyph;
    } const cases[] = {
        {ResourceBitmap::IDB_OBJ1, true, true, true},
        {ResourceBitmap::IDB_OBJ2, true, true, true},
        {ResourceBitmap::IDB_OBJ3, true, true, true},
        {ResourceBitmap::IDB_ERASE, true, true, true},
        {ResourceBitmap::IDB_NOTHING, false, true, false},
        {ResourceBitmap::IDB_APPLY, true, false, false},
    };
    std::vector<std::vector<unsigned char>> glyphs;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.which));
        const wxBitmap bitmap = LoadResourceBitmap(c.which);
        // Ends the whole test, not just this case, because the size and pixel checks below need a
        // valid bitmap.
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetSize(), wxSize(32, 32));
        const wxImage image = bitmap.ConvertToImage();
        // The top-left corner lies outside every shape.
        EXPECT_EQ(image.IsTransparent(0, 0), c.transparentBackground);
        // The corner's colour is pinned only where it is opaque; under transparency any stored
        // value passes.
        if (!c.transparentBackground) {
            EXPECT_EQ(PixelOf(image, 0, 0), kWhite);
        }
        EXPECT_EQ(HasColour(image, kRed), c.motif);
        EXPECT_EQ(HasColour(image, kLavender), c.motif);
        EXPECT_EQ(HasColour(image, kGreen), c.motif);
        EXPECT_EQ(HasColour(image, kBlack), c.blackGlyph);
        EXPECT_EQ(HasColour(image, kTick), !c.motif);
        if (c.blackGlyph)
            glyphs.push_back(ImageBytes(image));
    }
    // 1, 2, 3 and X are four different pictures.
    ASSERT_EQ(glyphs.size(), 4u);
    // Starting `j` at `i + 1` compares each pair once and no picture with itself: four glyphs give
    // six comparisons.
    for (size_t i = 0; i < glyphs.size(); ++i)
        for (size_t j = i + 1; j < glyphs.size(); ++j)
            EXPECT_NE(glyphs[i], glyphs[j]) << i << " and " << j;
}
