// IntStack: growable stack of 32-bit integers used by the flooding and by
// the neighbour lists of the graph build.
//
// The user allocates `items` with c >= 1 entries (seg_malloc), sets size = 0
// and limit = c - 1, and releases `items` (seg_free) when done. Every push
// passes the same growth step s >= 1; the block grows by s entries when size
// reaches limit: first at c - 1 entries (to 2c - 1), then whenever it is full.
#pragma once

#include <cstdint>

struct IntStack {
    int32_t* items;   // block of entries, owned by the stack's user
    uint32_t size;    // entries held
    int32_t limit;    // size at which the next push first grows the block
};

// Pushes value, growing the block by step entries when size == limit.
// Returns 0, or -1 when the block cannot be grown (the stack is unchanged).
int32_t seg_stack_push(IntStack* stack, int32_t step, int32_t value);

// Removes and returns the last entry; the stack must not be empty.
int32_t seg_stack_pop(IntStack* stack);

// Position of the first entry equal to value, or -1.
int32_t seg_stack_find(const IntStack* stack, int32_t value);
