// What every benchmark shares: the engine's log lines silenced while a
// request is timed, and the median of a set of timings.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

// Standard output goes to /dev/null while `f` runs.
template <typename F> void quietly(F f)
{
    std::fflush(stdout);
    const int saved = dup(1);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    f();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null_fd);
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace bench
