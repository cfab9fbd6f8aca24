// Seed classes: values, crayon colours and the lambda rule.
#include "engine/seed_classes.h"

#include <cctype>

const uint8_t SEG_SEED_VALUES[SEG_CLASS_COUNT] = {SEG_SEED_BACKGROUND, SEG_SEED_FOREGROUND,
                                                  SEG_SEED_OTHER};

const uint8_t SEG_CRAYON_COLOURS[SEG_CLASS_COUNT][3] = {
    {0, 0, 255},    // Background, blue
    {255, 0, 0},    // Foreground, red
    {255, 255, 0},  // Other, yellow
};

const char* const SEG_CLASS_NAMES[SEG_CLASS_COUNT] = {"Background", "Foreground", "Other"};

// Walks both strings in step and accepts only when they end together: "fore" gives 0, "FOREGROUND"
// gives 2. The name must not be null.
int32_t seg_class_of_name(const char* name)
{
    for (int32_t k = 0; k < SEG_CLASS_COUNT; ++k) {
        const char* a = SEG_CLASS_NAMES[k];
        const char* b = name;
        // tolower needs a value in unsigned char range; without the casts a char above 127 could
        // arrive negative.
        while (*a && *b &&
               std::tolower(static_cast<unsigned char>(*a)) ==
                   std::tolower(static_cast<unsigned char>(*b))) {
            ++a;
            ++b;
        }
        if (*a == '\0' && *b == '\0')
            return k + 1;
    }
    return 0;
}

void seg_seed_class_table(int32_t table[256])
{
    // Cleared first, since the caller's table may hold anything; the second loop then sets
    // table[100] = 1, table[255] = 2 and table[1] = 3.
    for (int32_t v = 0; v < 256; ++v)
        table[v] = 0;
    for (int32_t k = 0; k < SEG_CLASS_COUNT; ++k)
        table[SEG_SEED_VALUES[k]] = k + 1;
}

void seg_seed_class_table_for(int32_t label_count, int32_t table[256])
{
    if (label_count <= 0) {
        seg_seed_class_table(table);
        return;
    }
    // Value 1 is label 1 here but class 3 in the fixed table. With 5 labels, 5 maps to 5, while 6
    // and 100 map to 0.
    for (int32_t v = 0; v < 256; ++v)
        table[v] = v >= 1 && v <= label_count ? v : 0;
}

int32_t seg_class_limit(int32_t label_count)
{
    return label_count <= 0 ? SEG_CLASS_COUNT : label_count;
}

int32_t seg_class_of_colour(uint8_t r, uint8_t g, uint8_t b)
{
    for (int32_t k = 0; k < SEG_CLASS_COUNT; ++k) {
        const uint8_t* c = SEG_CRAYON_COLOURS[k];
        if (r == c[0] && g == c[1] && b == c[2])
            return k + 1;
    }
    return 0;
}

uint8_t seg_seed_value_of_colour(uint8_t r, uint8_t g, uint8_t b)
{
    // Class numbers start at 1 and the array at 0, hence the - 1 below; (254, 0, 0) misses the
    // exact red and yields 0.
    const int32_t k = seg_class_of_colour(r, g, b);
    return k ? SEG_SEED_VALUES[k - 1] : 0;
}

void seg_seed_map_from_layer(const uint8_t* layer, size_t count, uint8_t* map)
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = layer + 3 * i;
        // Most of a seed layer is black: one test settles those pixels.
        map[i] = (p[0] | p[1] | p[2]) ? seg_seed_value_of_colour(p[0], p[1], p[2]) : 0;
    }
}

void seg_seed_layer_from_map(const uint8_t* map, size_t count, uint8_t* layer)
{
    // This is the fixed three-class table, so a map value of 2 comes out black.
    int32_t class_of[256];
    seg_seed_class_table(class_of);
    static const uint8_t kBlack[3] = {0, 0, 0};
    for (size_t i = 0; i < count; ++i) {
        const int32_t k = class_of[map[i]];
        const uint8_t* colour = k ? SEG_CRAYON_COLOURS[k - 1] : kBlack;
        layer[3 * i] = colour[0];
        layer[3 * i + 1] = colour[1];
        layer[3 * i + 2] = colour[2];
    }
}

float seg_lambda_weight(int32_t lambda_setting)
{
    // The product is taken in 64 bits so that a large setting cannot overflow int32_t. A setting
    // of 12 gives 144, then about 0.0144.
    const float squared = static_cast<float>(static_cast<int64_t>(lambda_setting) * lambda_setting);
    return static_cast<float>(static_cast<double>(squared) / 10000.0);
}
