// Work split over the machine's cores with POSIX threads.
#include "engine/parallel.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace {

// Decides how many parts a job is worth and runs them, part 0 on the calling thread and the rest
// on POSIX threads. The threshold and part count are process-wide atomics read when the parts are
// chosen, so changing them does not affect a run already cut.
std::atomic<int64_t> g_threshold{1 << 20};
std::atomic<int32_t> g_parts{0};  // 0: the number of cores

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
    if (items < g_threshold)
        return 1;
    if (g_parts > 0)
        return g_parts;
    // sysconf returns -1 when the count is unknown, which the next test also turns into one part.
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    if (cores <= 1)
        return 1;
    return cores > kMaxParts ? kMaxParts : static_cast<int32_t>(cores);
}

void seg_run_parts(int32_t parts, void (*fn)(void*, int32_t), void* arg)
{
    if (parts > kMaxParts)
        parts = kMaxParts;
    // Threads read their jobs from this stack frame, so started ones must be joined before
    // returning.
    PartJob jobs[kMaxParts];
    pthread_t threads[kMaxParts];
    bool started[kMaxParts] = {};
    for (int32_t p = 1; p < parts; ++p) {
        jobs[p] = PartJob{fn, arg, p};
        started[p] = pthread_create(&threads[p], nullptr, run_job, &jobs[p]) == 0;
    }
    fn(arg, 0);
    for (int32_t p = 1; p < parts; ++p) {
        if (started[p])
            pthread_join(threads[p], nullptr);
        else
            fn(arg, p);
    }
}
