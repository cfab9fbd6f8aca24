// Writing result files safely: a file is written under a temporary name in
// its own folder and renamed into place once complete, so that no partial
// file ever stands under the final name (a kill or a full disk leaves the old
// file, or none), and a symbolic link in its place is replaced, not followed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Writes a binary PNM of `magic` ("P5" grey, one byte per pixel, or "P6" RGB,
// three) with maxval 255, whose rows come from row(y, buffer) one at a time
// (the image need not exist whole). False with *error set (errno's text)
// when any step fails; the temporary file is then removed.
bool io_write_pnm_rows(const std::string& path, const char* magic, int32_t width, int32_t height,
                       const std::function<void(int32_t, uint8_t*)>& row, std::string* error);
