// The survey of a request's seed map; see session_survey.h.
#include "engine/session/session_survey.h"

#include <cstring>

#include "engine/parallel.h"

namespace {

// Surveys bytes [begin, end) of the map; with `labels`, also what each
// basin's seeded pixels in that range hold (arrays zeroed by the caller).
void survey_range(const uint8_t* map, const uint8_t* last, const int32_t* labels, int64_t begin,
                  int64_t end, int32_t label_count, MapSurvey* out, BasinSeeds* seeds)
{
    int32_t class_of[256];
    seg_seed_class_table_for(label_count, class_of);
    bool seeded[256];
    for (int32_t v = 0; v < 256; ++v)
        seeded[v] = class_of[v] != 0;
    *out = MapSurvey{{}, false, false, end, begin};
    int32_t missing = seg_class_limit(label_count);

    auto note_seed = [&](int32_t m, uint8_t v) {
        if (!seeds->first[m])
            seeds->first[m] = v;
        else if (seeds->first[m] != v)
            seeds->mixed[m] = 1;
        seeds->last[m] = v;
    };
    auto note_class = [&](uint8_t v) {
        if (missing > 0 && class_of[v] && !out->present[class_of[v] - 1]) {
            out->present[class_of[v] - 1] = true;
            --missing;
        }
    };
    auto look = [&](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; ++i) {
            const uint8_t v = map[i];
            note_class(v);
            if (labels && seeded[v])
                note_seed(labels[i] - 1, v);
            if (last && last[i] != v) {
                out->changed = true;
                if (i < out->first_diff)
                    out->first_diff = i;
                out->end_diff = i + 1;
                if (seeded[last[i]] && !seeded[v])
                    out->removed = true;
            }
        }
    };
    // Eight bytes at a time: words that are zero and unchanged (or, without
    // labels, unchanged once every class was seen) need no look.
    int64_t p = begin;
    for (; p + 8 <= end; p += 8) {
        uint64_t now, before = 0;
        std::memcpy(&now, map + p, 8);
        if (last)
            std::memcpy(&before, last + p, 8);
        if (now == before && (now == 0 || (missing == 0 && !labels)))
            continue;
        // Inside a stroke: eight unchanged pixels of one seed over one basin
        // are one seed of that basin.
        const uint8_t v = map[p];
        if (labels && now == before && now == v * 0x0101010101010101ull && seeded[v]) {
            const int32_t* l = labels + p;
            if (l[0] == l[7] && l[0] == l[1] && l[0] == l[2] && l[0] == l[3] && l[0] == l[4] &&
                l[0] == l[5] && l[0] == l[6]) {
                note_class(v);
                note_seed(l[0] - 1, v);
                continue;
            }
        }
        look(p, p + 8);
    }
    look(p, end);
}

}  // namespace

void seg_survey_map(const uint8_t* map, const uint8_t* last, const int32_t* labels, int32_t basins,
                    int64_t count, int32_t parts, int32_t label_count, BasinSeeds* seeds,
                    uint8_t* scratch, MapSurvey* out)
{
    MapSurvey part_survey[8];
    BasinSeeds part_seeds[8];
    const size_t n = static_cast<size_t>(basins);
    if (labels) {
        part_seeds[0] = *seeds;
        for (int32_t part = 1; part < parts; ++part) {
            uint8_t* block = scratch + 3 * n * static_cast<size_t>(part - 1);
            part_seeds[part] = BasinSeeds{block, block + n, block + 2 * n};
        }
        for (int32_t part = 0; part < parts; ++part) {
            std::memset(part_seeds[part].first, 0, n);
            std::memset(part_seeds[part].mixed, 0, n);
        }
    }
    seg_parallel(parts, [&](int32_t part) {
        int64_t begin, end;
        seg_part_range(count, parts, part, &begin, &end);
        survey_range(map, last, labels, begin, end, label_count, &part_survey[part],
                     &part_seeds[part]);
    });

    *out = MapSurvey{{}, last == nullptr, false, count, 0};
    const int32_t limit = seg_class_limit(label_count);
    for (int32_t part = 0; part < parts; ++part) {
        const MapSurvey& s = part_survey[part];
        for (int32_t k = 0; k < limit; ++k)
            out->present[k] = out->present[k] || s.present[k];
        out->removed = out->removed || s.removed;
        if (!s.changed)
            continue;
        out->changed = true;
        if (s.first_diff < out->first_diff)
            out->first_diff = s.first_diff;
        if (s.end_diff > out->end_diff)
            out->end_diff = s.end_diff;
    }
    if (!last) {
        out->first_diff = 0;
        out->end_diff = count;
    }
    // Later parts continue each basin's sequence of seeded pixels.
    for (int32_t part = 1; labels && part < parts; ++part) {
        const BasinSeeds& later = part_seeds[part];
        for (size_t m = 0; m < n; ++m) {
            if (!later.first[m])
                continue;
            if (!seeds->first[m]) {
                seeds->first[m] = later.first[m];
            } else if (seeds->first[m] != later.first[m]) {
                seeds->mixed[m] = 1;
            }
            seeds->mixed[m] |= later.mixed[m];
            seeds->last[m] = later.last[m];
        }
    }
}
