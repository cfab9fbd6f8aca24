// The survey of a request's seed map: one pass over the map (in parts over
// the cores) that finds the seed classes present and compares the map with
// the one of the last request that ran, and, given the basins' labels, reads
// what each basin's seeded pixels hold on the way. It is the only full pass
// over the map a request makes when the basins are kept.
//
// Only class seed values count as seeds (engine/seed_classes.h: the three
// classes' values, or 1..label_count with a label set). Parts are
// merged in pixel order, so the result does not depend on the number of
// parts: a basin's first and last seed are those of its first and last
// seeded pixel in row-major order.
#pragma once

#include <cstdint>

#include "engine/graph/region_graph.h"
#include "engine/seed_classes.h"

// What a seed map holds compared with the map of the last request that ran.
struct MapSurvey {
    bool present[SEG_LABEL_MAX];  // classes present, in class order (first seg_class_limit)
    bool changed;                   // any byte differs (or there is no earlier map)
    bool removed;                   // a pixel seeded then is not seeded now
    int64_t first_diff;             // bytes [first_diff, end_diff) differ; empty when equal
    int64_t end_diff;
};

// A seed map kept for the next request's comparison: its spans of equal
// nonzero values (a map of strokes holds a few thousand: 12 bytes each
// instead of a byte per pixel), or the map whole when spans would take more
// room than a byte per 16 pixels.
struct SeedSpan {
    int32_t start;   // first pixel
    int32_t length;  // pixels, all of `value`
    uint8_t value;   // nonzero
};
struct KeptMap {
    bool held;          // false: no map kept (before the first request)
    SeedSpan* spans;    // row-major, disjoint; null when none or when whole
    int64_t span_count;
    uint8_t* whole;     // the map's bytes, when kept whole; else null
};

// Keeps the `count` bytes of `map` (in `parts` parts). Returns 0, or -1 when
// memory ran out (*kept then empty, not held).
int32_t seg_keep_map(const uint8_t* map, int64_t count, int32_t parts, KeptMap* kept);
void seg_free_kept_map(KeptMap* kept);
// Bytes [at, at + n) of a held map, n <= 8.
void seg_kept_bytes(const KeptMap* kept, int64_t at, int32_t n, uint8_t* out);

// Surveys the `count` bytes of `map` against `last` (null: no earlier map;
// the whole map then counts as changed) in `parts` parts (at most 8), seed
// values read for `label_count` labels (0: the three classes). With
// `labels` (basin labels 1..basins per pixel) and their `index` (whose runs
// tell each basin's first pixel), each basin's seeds go to `seeds` (arrays of
// `basins` bytes, overwritten): a part writes those of the basins whose first
// pixel it holds, and keeps the seeds it meets of basins begun in an earlier
// part (few: those that cross into it) for after the parts ran, so no part
// needs room of `basins` bytes of its own.
void seg_survey_map(const uint8_t* map, const KeptMap* last, const int32_t* labels,
                    const BasinIndex* index, int32_t basins, int64_t count, int32_t parts,
                    int32_t label_count, BasinSeeds* seeds, MapSurvey* out);
