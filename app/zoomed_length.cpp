// Display lengths of a zoomed image.
#include "app/zoomed_length.h"

#include <climits>

int TruncateToInt(float value)
{
    if (!(value > -2147483648.0f))  // also catches NaN
        return value != value ? 0 : INT_MIN;
    if (value >= 2147483648.0f)
        return INT_MAX;
    return static_cast<int>(value);
}
