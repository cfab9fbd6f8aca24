// Writing result files under a temporary name, renamed into place.
#include "io/pnm_write.h"

#include <cstdio>
#include <cstring>

#include "io/atomic_file.h"

bool io_write_pnm(const std::string& path, const char* magic, const uint8_t* data, int32_t width,
                  int32_t height, std::string* error)
{
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) *
                         (std::strcmp(magic, "P6") == 0 ? 3 : 1);
    return io_write_atomically(
        path,
        [&](FILE* file) {
            return std::fprintf(file, "%s\n%d %d\n255\n", magic, width, height) > 0 &&
                   std::fwrite(data, 1, bytes, file) == bytes;
        },
        error);
}
