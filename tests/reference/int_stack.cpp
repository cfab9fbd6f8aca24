// Growable stack of 32-bit integers.
#include "reference/int_stack.h"

#include <cstdint>

#include "engine/seg_alloc.h"

// Keeps a stack in a block its user owns, with size as both the entry count and the next free
// position. Push makes room before it writes, and stores the new block and limit only once the
// reallocation has succeeded.
int32_t seg_stack_push(IntStack* stack, int32_t step, int32_t value)
{
    if (stack->limit >= 0 && stack->size == static_cast<uint32_t>(stack->limit)) {
        // Added in 64 bits so that the sum cannot overflow before the range check.
        const int64_t grown = static_cast<int64_t>(stack->limit) + step;
        if (grown > INT32_MAX)
            return -1;
        int32_t* items = static_cast<int32_t*>(
            seg_realloc(stack->items, static_cast<size_t>(grown), sizeof(int32_t)));
        if (!items)
            return -1;
        stack->items = items;
        stack->limit = static_cast<int32_t>(grown);
    }
    stack->items[stack->size++] = value;
    return 0;
}

int32_t seg_stack_pop(IntStack* stack)
{
    return stack->items[--stack->size];
}

int32_t seg_stack_find(const IntStack* stack, int32_t value)
{
    for (uint32_t i = 0; i < stack->size; ++i) {
        if (stack->items[i] == value)
            return static_cast<int32_t>(i);
    }
    return -1;
}
