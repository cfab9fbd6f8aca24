// What loading one file costs, measured in a child process of its own.
//
// The child reads the size the file declares (io_load_declared_size), then
// its resident size, loads the file with io_load_image,
// and reports the outcome, the wall-clock time of the load and the growth
// of its peak resident size over the size it started with. A load that runs
// past `timeout_seconds` is killed and reported as such, so a file that
// makes a decoder run for minutes or allocate without end cannot stall the
// caller. Without AddressSanitizer the child's address space is also capped
// (`address_limit_mb` beyond what it has at the start; 0: no cap), so an
// allocation beyond it fails as it would on a smaller machine.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct LoadCost {
    bool finished = false;  // false: killed at the timeout, or the child died
    int error = -1;         // ImageLoadError of the outcome, as an int
    std::string reason;     // the loader's reason
    int64_t width = 0;      // the picture loaded, 0 when refused
    int64_t height = 0;
    int64_t declared_width = 0;  // the header's size (io_load_declared_size), 0 when unknown
    int64_t declared_height = 0;
    double seconds = 0;       // the load's wall-clock time
    int64_t peak_growth = 0;  // bytes of peak resident size beyond the start
};

LoadCost measure_load(const std::string& path, int64_t pixel_limit, double timeout_seconds,
                      int64_t address_limit_mb);

}  // namespace bench
