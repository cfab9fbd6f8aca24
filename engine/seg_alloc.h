// Allocation used by every engine stage.
//
// Thin wrappers over malloc/calloc/realloc/free so that each stage's
// out-of-memory path (return -1, release what it holds) can be exercised:
// seg_alloc_fail_at(n) makes the allocation n calls from now fail (0 = the
// next one), once; seg_alloc_fail_at(-1) turns that off. Sizes are checked
// for overflow: a count * size that does not fit size_t fails like an
// exhausted heap.
#pragma once

#include <cstddef>

void* seg_malloc(size_t count, size_t size);
void* seg_calloc(size_t count, size_t size);
void* seg_realloc(void* block, size_t count, size_t size);
void seg_free(void* block);
// seg_free for a block of `bytes` bytes whose pages go back to the system at
// once: the allocator may keep a freed block inside its heap for later
// blocks, resident all the while; its whole pages are given back first.
void seg_free_pages(void* block, size_t bytes);

void seg_alloc_fail_at(long n);
// Number of allocation calls made so far (lets a test fail each one in turn).
long seg_alloc_calls();
