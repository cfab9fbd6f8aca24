// Basin colour image: per-basin means, rounded down.
#include <gtest/gtest.h>

#include <vector>

#include "engine/seg_alloc.h"
#include "reference/basin_image.h"
#include "image_fixtures.h"

using fixtures::Bytes;
using fixtures::Labels;

// Four pixels, three basins: basin 1 = pixels 0 and 1 (sums 21, 41, 63 over
// two pixels: 10, 20, 31 rounded down), basins 2 and 3 = one pixel each,
// which keep their colour exactly.
TEST(BasinImage, ColourMeansRoundedDown)
{
    const Bytes image = {10, 20, 30, 11, 21, 33, 5, 6, 7, 200, 100, 50};
    const Labels labels = {1, 1, 2, 3};
    Bytes out(image.size(), 0);
    ASSERT_EQ(seg_basin_image(image.data(), labels.data(), out.data(), 4, 3, 3), 0);
    EXPECT_EQ(out, (Bytes{10, 20, 31, 10, 20, 31, 5, 6, 7, 200, 100, 50}));
}

TEST(BasinImage, FourthByteCopiedPerPixelAndLaterBytesUntouched)
{
    // Four channels: alpha is copied, not averaged.
    const Bytes rgba = {10, 0, 0, 1, 11, 0, 0, 250, 99, 98, 97, 128};
    const Labels labels = {1, 1, 2};
    Bytes out(rgba.size(), 0);
    ASSERT_EQ(seg_basin_image(rgba.data(), labels.data(), out.data(), 3, 4, 2), 0);
    EXPECT_EQ(out, (Bytes{10, 0, 0, 1, 10, 0, 0, 250, 99, 98, 97, 128}));

    // Five channels: the fifth byte of the output is not written.
    const Bytes five = {10, 0, 0, 1, 77, 12, 0, 0, 2, 77};
    Bytes out5(five.size(), 0xAB);
    ASSERT_EQ(seg_basin_image(five.data(), Labels{1, 1}.data(), out5.data(), 2, 5, 1), 0);
    EXPECT_EQ(out5, (Bytes{11, 0, 0, 1, 0xAB, 11, 0, 0, 2, 0xAB}));
}

TEST(BasinImage, GreyMeansRoundedDown)
{
    const Bytes grey = {10, 11, 200, 7};
    const Labels labels = {1, 1, 2, 1};  // basin 1: (10 + 11 + 7) / 3 = 9
    Bytes out(grey.size(), 0);
    ASSERT_EQ(seg_basin_image(grey.data(), labels.data(), out.data(), 4, 1, 2), 0);
    EXPECT_EQ(out, (Bytes{9, 9, 200, 9}));
}

TEST(BasinImage, SingleBasinBecomesFlatMean)
{
    const int32_t n = 6 * 5;
    const Bytes image = fixtures::noise(3 * n, 17);
    uint32_t sum[3] = {0, 0, 0};
    for (int32_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += image[3 * i + c];
    Bytes out(image.size());
    ASSERT_EQ(seg_basin_image(image.data(), Labels(n, 1).data(), out.data(), n, 3, 1), 0);
    EXPECT_EQ(out, fixtures::uniform(6, 5, {uint8_t(sum[0] / n), uint8_t(sum[1] / n),
                                            uint8_t(sum[2] / n)}));
}

// Regression: 32-bit sums wrapped once a basin held more than 16,843,009
// pixels (an all-white 20-megapixel image got basin colour 40). One basin of
// 16,843,010 white pixels, colour and grey, keeps 255.
TEST(BasinImage, SumsOfHugeBasinsDoNotWrap)
{
    const int32_t n = 16843010;
    const Labels labels(n, 1);
    for (int32_t channels : {3, 1}) {
        SCOPED_TRACE(channels);
        const Bytes image(static_cast<size_t>(n) * channels, 255);
        Bytes out(image.size(), 0);
        ASSERT_EQ(seg_basin_image(image.data(), labels.data(), out.data(), n, channels, 1), 0);
        EXPECT_EQ(out.front(), 255);
        EXPECT_EQ(out.back(), 255);
    }
}

TEST(BasinImage, AllocationFailureWritesNothing)
{
    const Bytes image = {1, 2, 3, 4, 5, 6};
    const Labels labels = {1, 2};
    for (int32_t channels : {1, 3}) {
        Bytes out(image.size(), 0xAB);
        seg_alloc_fail_at(0);
        EXPECT_EQ(seg_basin_image(image.data(), labels.data(), out.data(), 2, channels, 2), -1);
        seg_alloc_fail_at(-1);
        EXPECT_EQ(out, Bytes(image.size(), 0xAB)) << channels << " channels";
    }
}
