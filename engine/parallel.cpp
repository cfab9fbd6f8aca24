// Work split over the machine's cores with POSIX threads.
#include "engine/parallel.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>

namespace {

// Atomic, so a setter on one thread may overlap a reader on another without a data race.
std::atomic<int64_t> g_threshold{1 << 18};
std::atomic<int32_t> g_parts{0};  // 0: the number of cores

// Also the length of the fixed arrays in seg_run_parts, so every clamp on a part count uses it.
constexpr int32_t kMaxParts = 8;

struct PartJob {
    void (*fn)(void*, int32_t);
    void* arg;
    int32_t part;
};

void* run_job(void* raw)
{
    const PartJob* job = static_cast<const PartJob*>(raw);
    job->fn(job->arg, job->part);
    return nullptr;
}

// The cores this process may run on: its CPU affinity (taskset, a
// container's CPU set), else the cores online.
long usable_cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    return sysconf(_SC_NPROCESSORS_ONLN);
}

}  // namespace

void seg_set_parallel_threshold(int64_t items)
{
    g_threshold = items;
}

void seg_set_parallel_parts(int32_t parts)
{
    g_parts = parts < 0 ? 0 : (parts > kMaxParts ? kMaxParts : parts);
}

int32_t seg_parallel_parts(int64_t items)
{
    // Tested before the forced count: with 8 parts set and the default threshold, 262143 items
    // still give 1.
    if (items < g_threshold)
        return 1;
    if (g_parts > 0)
        return g_parts;
    // sysconf reports failure as -1, which ends in the single-part case below.
    const long cores = usable_cores();
    if (cores <= 1)
        return 1;
    return cores > kMaxParts ? kMaxParts : static_cast<int32_t>(cores);
}

void seg_run_parts(int32_t parts, void (*fn)(void*, int32_t), void* arg)
{
    if (parts > kMaxParts)
        parts = kMaxParts;
    // The threads read their jobs from this stack frame, so each started one must be joined before
    // the return. Slot 0 stays unused.
    PartJob jobs[kMaxParts];
    pthread_t threads[kMaxParts];
    bool started[kMaxParts] = {};
    for (int32_t p = 1; p < parts; ++p) {
        jobs[p] = PartJob{fn, arg, p};
        started[p] = pthread_create(&threads[p], nullptr, run_job, &jobs[p]) == 0;
    }
    // Runs between the starts and the joins, so part 0 overlaps the other threads.
    fn(arg, 0);
    for (int32_t p = 1; p < parts; ++p) {
        if (started[p])
            pthread_join(threads[p], nullptr);
        else
            fn(arg, p);
    }
}
