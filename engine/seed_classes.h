// Seed classes: the one table of class order, seed values and crayon
// colours, and the parameter rules every driver applies the same way.
//
//   order  class        seed value  crayon colour (red, green, blue)
//   1      Background   100         (0, 0, 255)
//   2      Foreground   255         (255, 0, 0)
//   3      Other        1           (255, 255, 0)
//   -      unlabelled   0           any other colour
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t SEG_CLASS_COUNT = 3;
constexpr uint8_t SEG_SEED_BACKGROUND = 100;
constexpr uint8_t SEG_SEED_FOREGROUND = 255;
constexpr uint8_t SEG_SEED_OTHER = 1;

// Seed values and crayon colours in class order.
extern const uint8_t SEG_SEED_VALUES[SEG_CLASS_COUNT];
extern const uint8_t SEG_CRAYON_COLOURS[SEG_CLASS_COUNT][3];
// Class names in class order, as the window and the tools show them.
extern const char* const SEG_CLASS_NAMES[SEG_CLASS_COUNT];

// Class number 1..3 whose name matches `name` (ignoring case), else 0.
int32_t seg_class_of_name(const char* name);

// Histogram bins per channel of every request.
constexpr uint8_t SEG_HISTOGRAM_BINS = 4;

// Class number 1..3 of each seed value in `table`, 0 for values of no class.
void seg_seed_class_table(int32_t table[256]);

// Class number 1..3 of a seed-layer colour (an exact crayon colour), else 0.
int32_t seg_class_of_colour(uint8_t r, uint8_t g, uint8_t b);

// Seed value of a seed-layer colour: its class's value, else 0.
uint8_t seg_seed_value_of_colour(uint8_t r, uint8_t g, uint8_t b);

// Seed map of `count` seed-layer pixels (3 bytes each) into `map`.
void seg_seed_map_from_layer(const uint8_t* layer, size_t count, uint8_t* map);

// Seed layer of `count` seed-map pixels into `layer` (3 bytes each): the
// crayon colour of each seed's class, black where the value is of no class.
void seg_seed_layer_from_map(const uint8_t* map, size_t count, uint8_t* layer);

// The data-term weight of a lambda setting: the setting squared in single
// precision, divided by 10000 in double precision, kept in single precision.
float seg_lambda_weight(int32_t lambda_setting);
