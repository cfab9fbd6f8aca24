// Writing result files safely: a file is written under a temporary name in
// its own folder and renamed into place once complete, so that no partial
// file ever stands under the final name (a kill or a full disk leaves the old
// file, or none), and a symbolic link in its place is replaced, not followed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Writes a binary PNM ("P5" grey, one byte per pixel, or "P6" RGB, three)
// with maxval 255. False with *error set (errno's text) when any step fails;
// the temporary file is then removed.
bool io_write_pnm(const std::string& path, const char* magic, const uint8_t* data, int32_t width,
                  int32_t height, std::string* error);

// Writes a binary PNM of `magic` ("P5" or "P6") whose rows come from
// row(y, buffer) (width bytes per pixel row for P5, width * 3 for P6), one at
// a time. Same guarantees as io_write_pnm.
bool io_write_pnm_rows(const std::string& path, const char* magic, int32_t width, int32_t height,
                       const std::function<void(int32_t, uint8_t*)>& row, std::string* error);
