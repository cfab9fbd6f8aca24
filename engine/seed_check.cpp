// Seeded pixels whose result holds another class. Seeds are sparse: the map
// is read eight pixels at a time and the result only where a word holds a
// seed, so a pass costs about a read of the map.
#include "engine/seed_check.h"

#include <cstring>

int64_t seg_count_seeds_elsewhere(const uint8_t* seed_map, const uint8_t* result,
                                  int64_t pixel_count)
{
    int64_t count = 0;
    int64_t i = 0;
    for (; i + 8 <= pixel_count; i += 8) {
        uint64_t word;
        std::memcpy(&word, seed_map + i, sizeof word);
        if (word == 0)
            continue;
        for (int64_t k = i; k < i + 8; ++k) {
            const uint8_t seed = seed_map[k];
            count += seed != 0 && result[3 * k] != seed;
        }
    }
    for (; i < pixel_count; ++i) {
        const uint8_t seed = seed_map[i];
        count += seed != 0 && result[3 * i] != seed;
    }
    return count;
}
