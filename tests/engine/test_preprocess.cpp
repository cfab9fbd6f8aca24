// Luminance, Sobel gradient and Gaussian smoothing.
#include <gtest/gtest.h>

#include <vector>

#include "engine/watershed/preprocess.h"
#include "engine/seg_alloc.h"
#include "image_fixtures.h"

using fixtures::Bytes;
using fixtures::grid;

// ---- Luminance -------------------------------------------------------------

TEST(Luma, KnownColours)
{
    struct Case {
        uint8_t r, g, b;
        uint8_t y;
    };
    const Case cases[] = {
        {255, 0, 0, 81},      // 0.257*255 + 16 = 81.535
        {255, 255, 255, 235}, // the top of the range
        {0, 0, 0, 16},        // the bottom of the range
        {0, 255, 0, 144},
        {0, 0, 255, 40},      // 40.99: truncated, not rounded
        {128, 128, 128, 125},
        {2, 156, 19, 96},     // 96.99999999999999 in double; single precision gives 97
        {2, 4, 15, 20},       // 20 when summed red first; other orders give 19
    };
    for (const Case& c : cases) {
        const uint8_t src[3] = {c.r, c.g, c.b};
        uint8_t y = 0;
        seg_luma(src, &y, 1, 3);
        EXPECT_EQ(y, c.y) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(Luma, StepSkipsBytesAfterRgb)
{
    const Bytes src = {255, 0, 0, 77, 0, 0, 0, 200, 255, 255, 255, 1};
    Bytes dst(4, 0xAB);
    seg_luma(src.data(), dst.data(), 3, 4);
    EXPECT_EQ(dst, (Bytes{81, 16, 235, 0xAB}));
}

TEST(Luma, WritesNothingWhenCountTimesStepIsNotPositive)
{
    const Bytes src = {255, 0, 0};
    const int32_t args[][2] = {{0, 3}, {1, 0}, {-1, 3}, {1, -3}};
    for (const auto& a : args) {
        uint8_t dst = 0xAB;
        seg_luma(src.data(), &dst, a[0], a[1]);
        EXPECT_EQ(dst, 0xAB) << a[0] << " pixels, step " << a[1];
    }
}

// ---- Sobel -----------------------------------------------------------------

TEST(Sobel, UniformImageIsZeroInsideAndWallOnBorder)
{
    const Bytes src(5 * 5, 90);
    Bytes dst(src.size(), 7);
    seg_sobel(src.data(), dst.data(), 5, 5, 1);
    const Bytes expected = {
        255, 255, 255, 255, 255,
        255, 0,   0,   0,   255,
        255, 0,   0,   0,   255,
        255, 0,   0,   0,   255,
        255, 255, 255, 255, 255,
    };
    EXPECT_EQ(grid(dst, 5), grid(expected, 5));
}

// One bright pixel: each of its eight neighbours sees it once with weight 2
// in one direction (edge neighbours) or weight 1 in both (corners); both give
// 180 / 9 = 20. The centre itself is not part of its own kernel.
TEST(Sobel, SinglePeakReachesAllEightNeighbours)
{
    Bytes src(5 * 5, 0);
    src[2 * 5 + 2] = 90;
    Bytes dst(src.size());
    seg_sobel(src.data(), dst.data(), 5, 5, 1);
    const Bytes expected = {
        255, 255, 255, 255, 255,
        255, 20,  20,  20,  255,
        255, 20,  0,   20,  255,
        255, 20,  20,  20,  255,
        255, 255, 255, 255, 255,
    };
    EXPECT_EQ(grid(dst, 5), grid(expected, 5));
}

// A vertical step from 0 to `high` between columns 2 and 3 of a 6 x 5 image:
// columns 2 and 3 see |gx| = 4 * high; the divisor is offset + 8; the result
// is clamped to 255.
TEST(Sobel, StepEdgeDivisorAndClamp)
{
    struct Case {
        uint8_t high;
        int32_t offset;
        uint8_t edge;
    };
    const Case cases[] = {
        {90, 1, 40},    // 360 / 9
        {255, 1, 113},  // 1020 / 9
        {255, 8, 63},   // 1020 / 16
        {255, -7, 255}, // 1020 / 1, clamped
    };
    for (const Case& c : cases) {
        const Bytes src = fixtures::split(6, 5, 3, {0}, {c.high});
        Bytes dst(src.size());
        seg_sobel(src.data(), dst.data(), 6, 5, c.offset);
        for (int32_t y = 1; y < 4; ++y) {
            const uint8_t* row = dst.data() + y * 6;
            EXPECT_EQ(row[1], 0);
            EXPECT_EQ(row[2], c.edge) << "high " << int(c.high) << " offset " << c.offset;
            EXPECT_EQ(row[3], c.edge) << "high " << int(c.high) << " offset " << c.offset;
            EXPECT_EQ(row[4], 0);
        }
        // Transposed: the same step across rows goes through gy.
        Bytes t(src.size()), td(src.size());
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x)
                t[x * 5 + y] = src[y * 6 + x];
        seg_sobel(t.data(), td.data(), 5, 6, c.offset);
        EXPECT_EQ(td[2 * 5 + 2], c.edge);
        EXPECT_EQ(td[3 * 5 + 2], c.edge);
    }
}

TEST(Sobel, ImagesNarrowerThanThreeAreAllBorder)
{
    const int32_t sizes[][2] = {{1, 1}, {2, 2}, {1, 6}, {6, 1}, {2, 7}, {7, 2}};
    for (const auto& s : sizes) {
        const Bytes src = fixtures::noise(s[0] * s[1], 3);
        Bytes dst(src.size(), 0);
        seg_sobel(src.data(), dst.data(), s[0], s[1], 1);
        EXPECT_EQ(dst, Bytes(src.size(), 255)) << s[0] << "x" << s[1];
    }
}

// ---- Gaussian smoothing ----------------------------------------------------

TEST(GaussSmooth, RadiusZeroCopies)
{
    const Bytes src = fixtures::noise(4 * 3 * 3, 11);
    Bytes dst(src.size(), 0);
    EXPECT_EQ(seg_gauss_smooth(src.data(), dst.data(), 4, 3, 3, 0), 0);
    EXPECT_EQ(dst, src);
}

// The relief the watershed floods for a uniform 6 x 6 image: the wall of 255
// raises its neighbours to 42 (0.166775 * 255) in each pass.
TEST(GaussSmooth, UniformGradientNextToTheWall)
{
    const Bytes flat(6 * 6, 50);
    Bytes gradient(flat.size()), relief(flat.size());
    seg_sobel(flat.data(), gradient.data(), 6, 6, 1);
    ASSERT_EQ(seg_gauss_smooth(gradient.data(), relief.data(), 6, 6, 1, 2), 0);
    const Bytes expected = {
        226, 183, 169, 169, 183, 226,
        183, 77,  42,  42,  77,  183,
        169, 42,  0,   0,   42,  169,
        169, 42,  0,   0,   42,  169,
        183, 77,  42,  42,  77,  183,
        226, 183, 169, 169, 183, 226,
    };
    EXPECT_EQ(grid(relief, 6), grid(expected, 6));
}

// Single-precision sums and truncation lose up to one per pass on a uniform
// area: 13 -> 12 in the first pass, then 12 stays; 27 loses one in each pass.
// Values such as 7 and 14 stay only when sigma and the weights are rounded to
// single precision where they should be (unrounded, both lose one).
TEST(GaussSmooth, UniformValuesAndRounding)
{
    struct Case {
        int32_t radius;
        uint8_t value, expected;
    };
    const Case cases[] = {
        {2, 12, 12}, {2, 13, 12}, {2, 27, 25}, {2, 7, 7},   {2, 14, 14},
        {2, 0, 0},   {2, 255, 255}, {4, 5, 4}, {8, 13, 13}, {8, 3, 2},
    };
    for (const Case& c : cases) {
        const Bytes src(9 * 9, c.value);
        Bytes dst(src.size());
        ASSERT_EQ(seg_gauss_smooth(src.data(), dst.data(), 9, 9, 1, c.radius), 0);
        EXPECT_EQ(dst, Bytes(src.size(), c.expected))
            << "uniform " << int(c.value) << ", radius " << c.radius;
    }
}

// Radius 4 (nine taps) on a 10 x 6 image whose columns are constant, with one
// bright column. Before the first column the taps mirror about the edge, so
// column 0 reads column 1 twice (119) and column 1 reads itself twice (105);
// after the last column they mirror through the output pixel, so column 8
// reads column 6 twice (42, twice column 4's 21).
TEST(GaussSmooth, OutOfRangeTapsMirrorDifferentlyAtEachEnd)
{
    struct Case {
        int32_t bright;
        Bytes row;
    };
    const Case cases[] = {
        {6, {0, 0, 0, 3, 21, 59, 84, 59, 42, 7}},
        {1, {119, 105, 63, 21, 3, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Bytes src(10 * 6, 0);
        for (int32_t y = 0; y < 6; ++y)
            src[y * 10 + c.bright] = 255;
        Bytes dst(src.size());
        ASSERT_EQ(seg_gauss_smooth(src.data(), dst.data(), 10, 6, 1, 4), 0);
        for (int32_t y = 0; y < 6; ++y)
            EXPECT_EQ(Bytes(dst.begin() + y * 10, dst.begin() + y * 10 + 10), c.row)
                << "bright column " << c.bright << ", row " << y;
    }
}

TEST(GaussSmooth, ChannelsAreSmoothedSeparately)
{
    const int32_t w = 7, h = 5;
    const Bytes a = fixtures::noise(w * h, 21), b = fixtures::noise(w * h, 22);
    Bytes both(2 * w * h);
    for (int32_t i = 0; i < w * h; ++i) {
        both[2 * i] = a[i];
        both[2 * i + 1] = b[i];
    }
    Bytes sa(a.size()), sb(b.size()), sboth(both.size());
    ASSERT_EQ(seg_gauss_smooth(a.data(), sa.data(), w, h, 1, 2), 0);
    ASSERT_EQ(seg_gauss_smooth(b.data(), sb.data(), w, h, 1, 2), 0);
    ASSERT_EQ(seg_gauss_smooth(both.data(), sboth.data(), w, h, 2, 2), 0);
    for (int32_t i = 0; i < w * h; ++i) {
        EXPECT_EQ(sboth[2 * i], sa[i]) << "pixel " << i;
        EXPECT_EQ(sboth[2 * i + 1], sb[i]) << "pixel " << i;
    }
}

// Regression: on an axis of length 1 (or shorter than the kernel) the mirrored
// tap fell outside the image. It now reads the nearest row or column inside,
// so a one-row image is smoothed along the row only, the same as its column
// transpose.
TEST(GaussSmooth, OneRowAndOneColumnImagesStayInside)
{
    const Bytes line = {0, 0, 255, 0, 0};
    const Bytes expected = {0, 42, 169, 42, 0};
    Bytes dst(line.size());
    ASSERT_EQ(seg_gauss_smooth(line.data(), dst.data(), 5, 1, 1, 2), 0);
    EXPECT_EQ(dst, expected);
    ASSERT_EQ(seg_gauss_smooth(line.data(), dst.data(), 1, 5, 1, 2), 0);
    EXPECT_EQ(dst, expected);
}

TEST(GaussSmooth, TinyImagesWithEveryKernelLength)
{
    // Uniform 200 stays 200 with 3 and 9 taps; 17 taps lose 2 to rounding.
    const uint8_t expected[] = {200, 200, 198};
    const int32_t radii[] = {2, 4, 8};
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t w = 1; w <= 4; ++w)
            for (int32_t h = 1; h <= 4; ++h) {
                const Bytes src(w * h, 200);
                Bytes dst(src.size());  // exact size: ASan catches any stray access
                ASSERT_EQ(seg_gauss_smooth(src.data(), dst.data(), w, h, 1, radii[k]), 0);
                EXPECT_EQ(dst, Bytes(src.size(), expected[k]))
                    << w << "x" << h << " radius " << radii[k];
            }
}

TEST(GaussSmooth, AllocationFailureLeavesDestinationUntouched)
{
    const Bytes src = fixtures::noise(6 * 4, 5);
    for (long fail = 0; fail < 2; ++fail) {  // the kernel, then the temporary image
        Bytes dst(src.size(), 0xAB);
        seg_alloc_fail_at(fail);
        EXPECT_EQ(seg_gauss_smooth(src.data(), dst.data(), 6, 4, 1, 2), -1);
        seg_alloc_fail_at(-1);
        EXPECT_EQ(dst, Bytes(src.size(), 0xAB));
    }
}
