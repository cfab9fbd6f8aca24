// Writing binary PNM files (the tool's results and basins, the window's
// trimap) under a temporary name, renamed into place once whole
// (io/atomic_file.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Writes a binary PNM of `magic` ("P5" grey, one byte per pixel, or "P6" RGB,
// three) with maxval 255, whose rows come from row(y, buffer) one at a time
// (the image need not exist whole). The header is "MAGIC\nW H\n255\n", with
// "# COMMENT\n" after the magic line when `comment` is given. False with
// *error set (errno's text) when any step fails; the temporary file is then
// removed. *data_failed (when given) tells a failure to write the header or
// pixels into the open temporary file (a full disk) from one to create it or
// put it in place.
bool io_write_pnm_rows(const std::string& path, const char* magic, int32_t width, int32_t height,
                       const std::function<void(int32_t, uint8_t*)>& row, std::string* error,
                       const char* comment = nullptr, bool* data_failed = nullptr);
