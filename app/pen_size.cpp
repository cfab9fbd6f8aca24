// Pen-size steps: a quarter of the size, rounded, at least one pixel.
#include "app/pen_size.h"

#include <algorithm>
#include <cmath>

int32_t MaxPenSize(int64_t width, int64_t height)
{
    // Clamping to 0 lets negative sizes count as no image.
    const int64_t longer = std::max<int64_t>(0, std::max(width, height));
    // The 2 % takes over only from 2550 pixels on: 4000 / 50 gives 80.
    return static_cast<int32_t>(std::max<int64_t>(kSliderPenMax, longer / 50));
}

int32_t LargerPen(int32_t size, int32_t max)
{
    // Size 1 would stay put, as lround(1.25) is 1; size + 1 makes it 2.
    const int64_t grown = std::max<int64_t>(int64_t(size) + 1, std::lround(size * 1.25));
    return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(max, grown)));
}

int32_t SmallerPen(int32_t size, int32_t max)
{
    const int64_t shrunk = std::min<int64_t>(int64_t(size) - 1, std::lround(size / 1.25));
    return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(max, shrunk)));
}
