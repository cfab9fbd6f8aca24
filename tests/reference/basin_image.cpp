// Basin colour image: every pixel takes the mean colour of its basin.
#include "reference/basin_image.h"

#include "engine/seg_alloc.h"

namespace {

// Sums in 64 bits: a basin may hold every pixel of a 40-megapixel photo.
struct ColourRecord {
    // At 255 per pixel, 40 million pixels sum to 10.2 billion, beyond the 4.29 billion a 32-bit
    // sum can hold.
    uint64_t sum_r, sum_g, sum_b;
    uint32_t count;
    uint32_t mean_r, mean_g, mean_b;
};

struct GreyRecord {
    uint64_t sum;
    uint32_t count;
    uint32_t mean;
};

// Integer mean, rounded down; 0 for a label that no pixel carries.
inline uint32_t mean_of(uint64_t sum, uint32_t count)
{
    // Bytes 10, 11 and 11 sum to 32 and give 10. The zero test also avoids dividing by zero for an
    // unused label.
    return count ? static_cast<uint32_t>(sum / count) : 0;
}

// Works in three passes: add up each basin, divide once per basin, then look the mean up for each
// pixel.
int32_t colour_means(const uint8_t* image, const int32_t* labels, uint8_t* out,
                     int32_t pixel_count, int32_t channels, int32_t basin_count)
{
    // The records must start at zero because the first pass only adds to them.
    ColourRecord* rec = static_cast<ColourRecord*>(
        seg_calloc(static_cast<size_t>(basin_count), sizeof(ColourRecord)));
    if (!rec)
        return -1;
    const size_t stride = static_cast<size_t>(channels);
    for (int32_t i = 0; i < pixel_count; ++i) {
        const uint8_t* p = image + static_cast<size_t>(i) * stride;
        // Labels start at 1 and records at 0; a label of 0 would index before the array.
        ColourRecord& r = rec[labels[i] - 1];
        r.sum_r += p[0];
        r.sum_g += p[1];
        r.sum_b += p[2];
        ++r.count;
    }
    for (int32_t b = 0; b < basin_count; ++b) {
        ColourRecord& r = rec[b];
        r.mean_r = mean_of(r.sum_r, r.count);
        r.mean_g = mean_of(r.sum_g, r.count);
        r.mean_b = mean_of(r.sum_b, r.count);
    }
    for (int32_t i = 0; i < pixel_count; ++i) {
        const ColourRecord& r = rec[labels[i] - 1];
        uint8_t* o = out + static_cast<size_t>(i) * stride;
        // A mean of bytes never exceeds 255, so the narrowing loses nothing.
        o[0] = static_cast<uint8_t>(r.mean_r);
        o[1] = static_cast<uint8_t>(r.mean_g);
        o[2] = static_cast<uint8_t>(r.mean_b);
        if (channels > 3)
            o[3] = image[static_cast<size_t>(i) * stride + 3];  // alpha is per pixel, not averaged
    }
    seg_free(rec);
    return 0;
}

// The same three passes as colour_means, with one byte per pixel, so the pixel index is also the
// byte offset.
int32_t grey_means(const uint8_t* image, const int32_t* labels, uint8_t* out,
                   int32_t pixel_count, int32_t basin_count)
{
    GreyRecord* rec = static_cast<GreyRecord*>(
        seg_calloc(static_cast<size_t>(basin_count), sizeof(GreyRecord)));
    if (!rec)
        return -1;
    for (int32_t i = 0; i < pixel_count; ++i) {
        GreyRecord& r = rec[labels[i] - 1];
        r.sum += image[i];
        ++r.count;
    }
    for (int32_t b = 0; b < basin_count; ++b)
        rec[b].mean = mean_of(rec[b].sum, rec[b].count);
    for (int32_t i = 0; i < pixel_count; ++i)
        out[i] = static_cast<uint8_t>(rec[labels[i] - 1].mean);
    // The records are released here, on the only path that leaves after a successful allocation.
    seg_free(rec);
    return 0;
}

}  // namespace

int32_t seg_basin_image(const uint8_t* image, const int32_t* labels, uint8_t* out,
                        int32_t pixel_count, int32_t channels, int32_t basin_count)
{
    if (channels >= 3)
        return colour_means(image, labels, out, pixel_count, channels, basin_count);
    return grey_means(image, labels, out, pixel_count, basin_count);
}
