// Masks and cutouts of a segmentation result as PNG files, for other
// programs: the window's exports and korvalis-segment write them through
// these functions.
//
// `result` is a rendered result (width * height pixels of 3 equal bytes: the
// seed value of the class that won the pixel, or 0 where no class reached);
// `rgb` is the photo in the same layout. Files are written under a temporary
// name and renamed into place (io_write_atomically). The PNG is encoded in
// memory first, so a failure leaves nothing behind.
#pragma once

#include <cstdint>
#include <string>

// A single-channel 8-bit PNG: 255 where the pixel's class has seed value
// `class_value`, 0 elsewhere.
bool io_write_mask_png(const std::string& path, const uint8_t* result, int32_t width,
                       int32_t height, uint8_t class_value, std::string* error);

// An RGBA PNG (8 bits per channel) of the photo: alpha 255 where Foreground
// won, 0 elsewhere; the colour channels are the photo's everywhere.
bool io_write_cutout_png(const std::string& path, const uint8_t* rgb, const uint8_t* result,
                         int32_t width, int32_t height, std::string* error);
// The same, alpha 255 where the result's value is `value`, or with `any_but`
// where it is neither `value` nor 0 (with a label set: every label but the
// background, value 1).
bool io_write_cutout_png(const std::string& path, const uint8_t* rgb, const uint8_t* result,
                         int32_t width, int32_t height, uint8_t value, bool any_but,
                         std::string* error);
