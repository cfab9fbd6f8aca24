// Seeded pixels whose result holds another class.
#include "engine/seed_check.h"

int64_t seg_count_seeds_elsewhere(const uint8_t* seed_map, const uint8_t* result,
                                  int64_t pixel_count)
{
    int64_t count = 0;
    for (int64_t i = 0; i < pixel_count; ++i) {
        const uint8_t seed = seed_map[i];
        count += seed != 0 && result[3 * i] != seed;
    }
    return count;
}
