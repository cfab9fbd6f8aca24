// Work split over the machine's cores, for the passes over every pixel or
// every basin of a request.
//
// seg_parallel(parts, f) calls f(0) .. f(parts - 1): part 0 on the caller's
// thread, the others on threads started for the call and joined before it
// returns. A thread that cannot be started has its part run on the caller's
// thread instead, so the call always does all the work. Parts must write to
// disjoint memory; each part's results are merged by the caller in part
// order, which is what keeps every result independent of the thread count.
#pragma once

#include <cstdint>

// How many parts to cut `items` units of work into: 1 below the threshold
// (small images run on one thread), else the number of cores the process
// may run on (its CPU affinity), at most 8.
int32_t seg_parallel_parts(int64_t items);

// Work below this many items runs on one thread (default 1 << 18, about
// 0.25 MP: from there the parts pay for their threads). Tests
// lower it to exercise the split on small images.
void seg_set_parallel_threshold(int64_t items);

// Parts to use instead of the number of cores (1..8); 0 restores the
// cores. Tests set it to exercise more parts than the machine has.
void seg_set_parallel_parts(int32_t parts);

// Runs fn(arg, part) for part 0 .. parts - 1, as described above.
void seg_run_parts(int32_t parts, void (*fn)(void* arg, int32_t part), void* arg);

template <typename F> void seg_parallel(int32_t parts, F&& f)
{
    seg_run_parts(
        parts, [](void* arg, int32_t part) { (*static_cast<F*>(arg))(part); },
        static_cast<void*>(&f));
}

// The half-open range of part `part` of `parts` over [0, count).
inline void seg_part_range(int64_t count, int32_t parts, int32_t part, int64_t* begin, int64_t* end)
{
    *begin = count * part / parts;
    *end = count * (part + 1) / parts;
}
