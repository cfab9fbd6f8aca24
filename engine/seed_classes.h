// Seed classes: the one table of class order, seed values and crayon
// colours, and the parameter rules every driver applies the same way.
//
//   order  class        seed value  crayon colour (red, green, blue)
//   1      Background   100         (0, 0, 255)
//   2      Foreground   255         (255, 0, 0)
//   3      Other        1           (255, 255, 0)
//   -      unlabelled   0           any other colour
//
// With a label set of N labels (2..SEG_LABEL_MAX) instead, seed value k
// (1..N) seeds label k, in label order, and 0 is unseeded.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t SEG_CLASS_COUNT = 3;
constexpr uint8_t SEG_SEED_BACKGROUND = 100;
constexpr uint8_t SEG_SEED_FOREGROUND = 255;
constexpr uint8_t SEG_SEED_OTHER = 1;
// Most labels of a label set: seed values 1..254, one terminal each.
constexpr int32_t SEG_LABEL_MAX = 254;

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

// Class number of each seed value for `label_count` labels: the table above
// for 0, otherwise k for values 1..label_count and 0 for the rest.
void seg_seed_class_table_for(int32_t label_count, int32_t table[256]);

// Classes a request may hold for `label_count` labels: 3 for 0, else label_count.
int32_t seg_class_limit(int32_t label_count);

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
