// Writing binary PNM files under a temporary name, renamed into place.
#include "io/pnm_write.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "io/atomic_file.h"

// Streams a text header and then pixel rows, through one reused row buffer, into the file
// io_write_atomically hands to the callback, stopping at the first write that fails.
bool io_write_pnm_rows(const std::string& path, const char* magic, int32_t width, int32_t height,
                       const std::function<void(int32_t, uint8_t*)>& row, std::string* error,
                       const char* comment, bool* data_failed)
{
    const size_t bytes =
        static_cast<size_t>(width > 0 ? width : 0) * (std::strcmp(magic, "P6") == 0 ? 3 : 1);
    // Never empty, so the row callback gets a real pointer even at width 0.
    std::vector<uint8_t> buffer(bytes > 0 ? bytes : 1);
    bool wrote = true;
    const bool written = io_write_atomically(
        path,
        [&](FILE* file) {
            wrote = std::fprintf(file, "%s\n", magic) > 0 &&
                    (!comment || std::fprintf(file, "# %s\n", comment) > 0) &&
                    std::fprintf(file, "%d %d\n255\n", width, height) > 0;
            for (int32_t y = 0; wrote && y < height; ++y) {
                row(y, buffer.data());
                wrote = std::fwrite(buffer.data(), 1, bytes, file) == bytes;
            }
            // Flushed here, so that a full disk counts as a failed write.
            wrote = wrote && std::fflush(file) == 0;
            return wrote;
        },
        error);
    // wrote starts true and only the callback can clear it, so a failure before the callback runs,
    // or after it has succeeded, leaves *data_failed false.
    if (data_failed)
        *data_failed = !written && !wrote;
    return written;
}
