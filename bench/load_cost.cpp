// One load in a child process: outcome, time and peak memory growth.
#include "bench/load_cost.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wx/image.h>

#include "io/image_file.h"

namespace bench {

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM", "VmSize").
int64_t StatusBytes(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    int64_t kb = 0;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f)) {
        // The colon test after the prefix makes the whole field name match, not only its start.
        // The file gives kB, so a line "VmRSS: 2048 kB" returns 2048 * 1024 = 2097152. A field
        // that is not found returns 0.
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
            kb = std::strtoll(line + n + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return kb * 1024;
}

// The child's report, one fixed record then the reason's bytes.
struct Report {
    // Parent and child are the same program image after the fork, so the struct can cross the pipe
    // as raw bytes; `reason_length` tells the parent how many bytes must follow it.
    int error;
    int64_t width, height;
    int64_t declared_width, declared_height;
    double seconds;
    int64_t peak_growth;
    uint32_t reason_length;
};

// A pipe may accept fewer bytes than asked, so this goes on from where the last write stopped.
// Size 0, as for an empty reason, succeeds without writing.
bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

[[noreturn]] void Child(int fd, const std::string& path, int64_t pixel_limit,
                        int64_t address_limit_mb)
{
#if !defined(__SANITIZE_ADDRESS__)
    if (address_limit_mb > 0) {
        const rlim_t cap = static_cast<rlim_t>(StatusBytes("VmSize") + (address_limit_mb << 20));
        const rlimit limit{cap, cap};
        setrlimit(RLIMIT_AS, &limit);
    }
#else
    (void)address_limit_mb;
#endif
    // Read before the start sample and the clock, so its time is not counted in the load's.
    const ImageLoadResult declared = io_load_declared_size(path, pixel_limit);
    const int64_t start = StatusBytes("VmRSS");
    const auto t0 = std::chrono::steady_clock::now();
    wxImage image;
    const ImageLoadResult result = io_load_image(path, pixel_limit, &image);
    const auto t1 = std::chrono::steady_clock::now();
    Report report;
    report.error = static_cast<int>(result.error);
    report.width = result.error == ImageLoadError::None ? image.GetWidth() : 0;
    report.height = result.error == ImageLoadError::None ? image.GetHeight() : 0;
    report.declared_width = declared.width;
    report.declared_height = declared.height;
    report.seconds = std::chrono::duration<double>(t1 - t0).count();
    // The peak is a high-water mark: buffers the decoder freed before returning still count.
    report.peak_growth = StatusBytes("VmHWM") - start;
    report.reason_length = static_cast<uint32_t>(result.reason.size());
    const bool ok = WriteAll(fd, &report, sizeof report) &&
                    WriteAll(fd, result.reason.data(), result.reason.size());
    // _exit skips the exit handlers and stdio buffers inherited from the parent. A nonzero status
    // makes the parent discard the report.
    _exit(ok ? 0 : 1);
}

}  // namespace

LoadCost measure_load(const std::string& path, int64_t pixel_limit, double timeout_seconds,
                      int64_t address_limit_mb)
{
    LoadCost cost;
    int fds[2];
    if (pipe(fds) != 0)
        return cost;
    // Empties the stdio buffers before they are duplicated, so pending output cannot be printed
    // twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return cost;
    }
    if (pid == 0) {
        close(fds[0]);
        Child(fds[1], path, pixel_limit, address_limit_mb);
    }
    // The parent must drop its own write end, or read() would never report end of file and every
    // load would last until the deadline.
    close(fds[1]);
    std::string bytes;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    bool timed_out = false;
    for (;;) {
        // Recomputed on each turn, so partial reads and interrupted polls do not extend the
        // deadline. Whole milliseconds: 0.4 ms left becomes 0 and counts as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    // Killed before the wait below, which would otherwise block until the load ended by itself.
    // The wait also reaps a child that finished normally.
    if (timed_out)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    Report report;
    if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.size() < sizeof report)
        return cost;
    // Copied out because the string's buffer need not be aligned for a Report.
    std::memcpy(&report, bytes.data(), sizeof report);
    if (bytes.size() != sizeof report + report.reason_length)
        return cost;
    cost.finished = true;
    cost.error = report.error;
    cost.reason = bytes.substr(sizeof report);
    cost.width = report.width;
    cost.height = report.height;
    cost.declared_width = report.declared_width;
    cost.declared_height = report.declared_height;
    cost.seconds = report.seconds;
    cost.peak_growth = report.peak_growth;
    return cost;
}

}  // namespace bench
