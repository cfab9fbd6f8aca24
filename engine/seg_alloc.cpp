// Allocation wrappers with overflow checks and a one-shot failure seam.
#include "engine/seg_alloc.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {
// Atomic: the passes that run on several cores allocate from each.
std::atomic<long> g_calls{0};     // allocation calls so far
std::atomic<long> g_fail_at{-1};  // call number that fails, -1 = none

bool should_fail()
{
    long call = g_calls.fetch_add(1);
    long expected = call;
    return g_fail_at.load() == call && g_fail_at.compare_exchange_strong(expected, -1);
}

bool overflows(size_t count, size_t size)
{
    return size != 0 && count > SIZE_MAX / size;
}

// Blocks of this size and more (a plane of a large image) are aligned to and
// advised for huge pages: the first touch of a fresh 48 MB label map then
// costs a few dozen page faults instead of twelve thousand.
constexpr size_t kHugeBlock = size_t{8} << 20;
constexpr size_t kHugePage = size_t{2} << 20;

void* large_block(size_t bytes)
{
    void* block = nullptr;
    if (posix_memalign(&block, kHugePage, bytes) != 0)
        return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(block, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
    return block;
}
}  // namespace

void* seg_malloc(size_t count, size_t size)
{
    if (should_fail() || overflows(count, size))
        return nullptr;
    size_t bytes = count * size;
    if (bytes >= kHugeBlock)
        return large_block(bytes);
    return std::malloc(bytes ? bytes : 1);
}

void* seg_calloc(size_t count, size_t size)
{
    if (should_fail() || overflows(count, size))
        return nullptr;
    return std::calloc(count ? count : 1, size ? size : 1);
}

void* seg_realloc(void* block, size_t count, size_t size)
{
    if (should_fail() || overflows(count, size))
        return nullptr;
    size_t bytes = count * size;
    return std::realloc(block, bytes ? bytes : 1);
}

void seg_free(void* block)
{
    std::free(block);
}

void seg_free_pages(void* block, size_t bytes)
{
    if (!block)
        return;
#ifdef MADV_DONTNEED
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) / page * page;
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
#endif
    std::free(block);
}

void seg_alloc_fail_at(long n)
{
    g_fail_at = n < 0 ? -1 : g_calls + n;
}

long seg_alloc_calls()
{
    return g_calls;
}
