// Start-up of the real application object (run once by the test entry, with
// an image path as the single command-line argument).
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/image.h>

#include "startup_probe.h"

// Compares what was recorded during one start-up of the application with the expected state.
// StartupProbe::Result() supplies the observation, and the first test reads its fields without
// starting anything itself. The second test asks wxImage directly which handlers are registered,
// so it relies on start-up having happened earlier in the same process.
TEST(Startup, ShowsCentredFrameThenOneMessageThenOpensTheArgument)
{
    const StartupObservation& start = StartupProbe::Result();
    EXPECT_TRUE(start.onInitReturned);

    // A fatal check, because the lines below index element 0, which does not exist if no message
    // was recorded.
    ASSERT_EQ(start.messageTexts.size(), 1u);
    EXPECT_EQ(start.messageTexts[0],
              "When an image is loaded, use the 2 mouse buttons\nto draw either object or background");
    EXPECT_EQ(start.messageCaptions[0], "Message");
    EXPECT_EQ(start.messageStyles[0], wxOK | wxCENTRE);

    // The message came after the window was shown and centred, before the image.
    EXPECT_TRUE(start.frameExisted);
    EXPECT_TRUE(start.frameShown);
    EXPECT_EQ(start.frameRect.GetSize(), wxSize(640, 480));
    const wxRect screen = wxDisplay(0u).GetGeometry();
    // Halving in whole pixels drops a half on odd sizes, so the two centres may differ by 1.
    EXPECT_NEAR(start.frameRect.x + start.frameRect.width / 2, screen.width / 2, 1);
    EXPECT_NEAR(start.frameRect.y + start.frameRect.height / 2, screen.height / 2, 1);
    EXPECT_EQ(start.canvasWidthDuringMessage, 0);

    EXPECT_TRUE(start.topWindowIsMainFrame);
    EXPECT_EQ(start.title, "Korvalis 1.1");
    EXPECT_TRUE(start.imageLoaded);
    EXPECT_EQ(start.imageWidth, 3);
    EXPECT_EQ(start.imageHeight, 2);
    // RGB triples, row by row: red, green, blue, then white, black, grey.
    const std::vector<unsigned char> expected = {255, 0, 0, 0, 255, 0, 0, 0, 255,
                                                 255, 255, 255, 0, 0, 0, 128, 128, 128};
    EXPECT_EQ(start.imagePixels, expected);
}

TEST(Startup, InstallsTheImageHandlers)
{
    for (wxBitmapType type : {wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_JPEG,
                              wxBITMAP_TYPE_GIF, wxBITMAP_TYPE_TIFF, wxBITMAP_TYPE_XPM,
                              wxBITMAP_TYPE_PNM, wxBITMAP_TYPE_PCX, wxBITMAP_TYPE_ICO,
                              wxBITMAP_TYPE_CUR, wxBITMAP_TYPE_ANI, wxBITMAP_TYPE_TGA}) {
        EXPECT_NE(wxImage::FindHandler(type), nullptr) << "bitmap type " << type;
    }
}
