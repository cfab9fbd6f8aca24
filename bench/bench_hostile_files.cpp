// What each file of a folder costs the checked loader: the outcome, the
// wall-clock time and the peak memory beyond the picture's own buffer, each
// file loaded in a child process of its own (bench/load_cost.h).
//
//   bench_hostile_files [DIR | FILE]... [--limit PIXELS] [--timeout SECONDS]
//
// Default: tests/io/corpus of the source tree, the batch tool's pixel limit,
// 120 s. The budget each file must meet is printed with it: under 1 s and
// under 300 MB beyond the picture it declares (3 bytes a pixel) for files
// under 1 MB.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "bench/load_cost.h"
#include "io/image_file.h"

#ifndef KORVALIS_SOURCE_DIR
#define KORVALIS_SOURCE_DIR "."
#endif

namespace {

void AddPath(const std::string& path, std::vector<std::string>* files)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        files->push_back(path);
        return;
    }
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.push_back(path + "/" + entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    files->insert(files->end(), names.begin(), names.end());
}

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    wxInitAllImageHandlers();
    wxLog::EnableLogging(false);
    std::vector<std::string> files;
    int64_t limit = io_pixel_limit(24);
    double timeout = 120;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--limit") == 0 && i + 1 < argc)
            limit = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
            timeout = std::atof(argv[++i]);
        else
            AddPath(argv[i], &files);
    }
    if (files.empty())
        AddPath(std::string(KORVALIS_SOURCE_DIR) + "/tests/io/corpus", &files);
    std::printf("%-50s %9s %8s %10s %6s  %s\n", "file", "bytes", "seconds", "peak MB", "budget",
                "outcome");
    int over = 0;
    for (const std::string& path : files) {
        struct stat info;
        stat(path.c_str(), &info);
        const bench::LoadCost cost = bench::measure_load(path, limit, timeout, 0);
        const int64_t picture =
            std::max(cost.width * cost.height, cost.declared_width * cost.declared_height) * 3;
        const double beyond_mb = (cost.peak_growth - picture) / 1048576.0;
        const bool small = info.st_size < (1 << 20);
        const bool within = cost.finished && (!small || (cost.seconds < 1 && beyond_mb < 300));
        over += within ? 0 : 1;
        const std::string name = path.substr(path.rfind('/') + 1);
        if (!cost.finished) {
            std::printf("%-50s %9lld %8s %10s %6s  killed or failed after %.0f s\n", name.c_str(),
                        static_cast<long long>(info.st_size), "-", "-", "OVER", timeout);
            continue;
        }
        const std::string outcome = cost.error == 0 ? "loaded " + std::to_string(cost.width) +
                                                          " x " + std::to_string(cost.height)
                                                    : cost.reason;
        std::printf("%-50s %9lld %8.3f %10.1f %6s  %s\n", name.c_str(),
                    static_cast<long long>(info.st_size), cost.seconds,
                    cost.peak_growth / 1048576.0, within ? "ok" : "OVER", outcome.c_str());
    }
    std::printf("%zu files, %d over the budget\n", files.size(), over);
    return 0;
}
