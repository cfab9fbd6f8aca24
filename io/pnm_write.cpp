// Writing result files under a temporary name, renamed into place.
#include "io/pnm_write.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "io/atomic_file.h"

// Streams a binary PNM to disk through io_write_atomically: a text header, then each row filled by
// the caller's callback into one reused buffer, so row must set every byte or the previous row's
// values remain.
bool io_write_pnm_rows(const std::string& path, const char* magic, int32_t width, int32_t height,
                       const std::function<void(int32_t, uint8_t*)>& row, std::string* error)
{
    const size_t bytes =
        static_cast<size_t>(width > 0 ? width : 0) * (std::strcmp(magic, "P6") == 0 ? 3 : 1);
    // Keeps data() pointing at real storage even for a zero-width image.
    std::vector<uint8_t> buffer(bytes > 0 ? bytes : 1);
    return io_write_atomically(
        path,
        [&](FILE* file) {
            if (std::fprintf(file, "%s\n%d %d\n255\n", magic, width, height) <= 0)
                return false;
            for (int32_t y = 0; y < height; ++y) {
                row(y, buffer.data());
                if (std::fwrite(buffer.data(), 1, bytes, file) != bytes)
                    return false;
            }
            return true;
        },
        error);
}
