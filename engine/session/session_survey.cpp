// The survey of a request's seed map; see session_survey.h.
#include "engine/session/session_survey.h"

#include <cstring>

#include "engine/parallel.h"
#include "engine/seg_alloc.h"

namespace {

// A seed a part after the first met in a basin whose first pixel lies in an
// earlier part: applied after the parts ran, in part order, so that every
// basin takes its seeded pixels in row-major order.
struct LaterSeed {
    int32_t basin;
    uint8_t value;
};

// The later seeds of one part, grown as needed; a repeat of the entry before
// is not kept (noting the same seed of the same basin again changes nothing).
struct LaterSeeds {
    LaterSeed* items = nullptr;
    int64_t count = 0;
    int64_t room = 0;
    bool failed = false;

    void add(int32_t basin, uint8_t value)
    {
        if (count > 0 && items[count - 1].basin == basin && items[count - 1].value == value)
            return;
        if (count == room) {
            const int64_t grown = room > 0 ? 2 * room : 256;
            LaterSeed* more =
                static_cast<LaterSeed*>(seg_realloc(items, grown, sizeof(LaterSeed)));
            if (!more) {
                failed = true;
                return;
            }
            items = more;
            room = grown;
        }
        items[count++] = LaterSeed{basin, value};
    }
};

// What the basin's seeds hold after one more seeded pixel of value v.
inline void note_seed(BasinSeeds* seeds, int32_t m, uint8_t v)
{
    if (!seeds->first[m])
        seeds->first[m] = v;
    else if (seeds->first[m] != v)
        seeds->mixed[m] = 1;
    seeds->last[m] = v;
}

// Surveys bytes [begin, end) of the map; with `labels`, also what each
// basin's seeded pixels in that range hold: into `seeds` for the basins whose
// first pixel (in `index`) is in the range, the others into `later`.
void survey_range(const uint8_t* map, const uint8_t* last, const int32_t* labels,
                  const BasinIndex* index, int64_t begin, int64_t end, int32_t label_count,
                  MapSurvey* out, BasinSeeds* seeds, LaterSeeds* later)
{
    int32_t class_of[256];
    seg_seed_class_table_for(label_count, class_of);
    bool seeded[256];
    for (int32_t v = 0; v < 256; ++v)
        seeded[v] = class_of[v] != 0;
    *out = MapSurvey{{}, false, false, end, begin};
    int32_t missing = seg_class_limit(label_count);

    // The range's first part owns every basin it meets.
    int32_t last_basin = -1;
    bool last_owned = true;
    auto seed_of = [&](int32_t m, uint8_t v) {
        if (begin > 0 && m != last_basin) {
            last_basin = m;
            last_owned = index->runs[index->run_start[m]] >= begin;
        }
        if (begin == 0 || last_owned)
            note_seed(seeds, m, v);
        else
            later->add(m, v);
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
                seed_of(labels[i] - 1, v);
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
                seed_of(l[0] - 1, v);
                continue;
            }
        }
        look(p, p + 8);
    }
    look(p, end);
}

// The survey in `parts` parts; false when a part ran out of room for its
// later seeds (the basins' seeds are then incomplete).
bool survey_parts(const uint8_t* map, const uint8_t* last, const int32_t* labels,
                  const BasinIndex* index, int32_t basins, int64_t count, int32_t parts,
                  int32_t label_count, BasinSeeds* seeds, MapSurvey* out)
{
    MapSurvey part_survey[8];
    LaterSeeds later[8];
    if (labels) {
        std::memset(seeds->first, 0, static_cast<size_t>(basins));
        std::memset(seeds->mixed, 0, static_cast<size_t>(basins));
    }
    seg_parallel(parts, [&](int32_t part) {
        int64_t begin, end;
        seg_part_range(count, parts, part, &begin, &end);
        survey_range(map, last, labels, index, begin, end, label_count, &part_survey[part],
                     seeds, &later[part]);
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
    // Later parts continue the sequences of seeded pixels of the basins that
    // began before them.
    bool complete = true;
    for (int32_t part = 1; part < parts; ++part) {
        complete = complete && !later[part].failed;
        for (int64_t i = 0; complete && i < later[part].count; ++i)
            note_seed(seeds, later[part].items[i].basin, later[part].items[i].value);
    }
    for (int32_t part = 0; part < parts; ++part)
        seg_free(later[part].items);
    return complete;
}

}  // namespace

void seg_survey_map(const uint8_t* map, const uint8_t* last, const int32_t* labels,
                    const BasinIndex* index, int32_t basins, int64_t count, int32_t parts,
                    int32_t label_count, BasinSeeds* seeds, MapSurvey* out)
{
    // Without room for the later seeds, one part: the same survey.
    if (!survey_parts(map, last, labels, index, basins, count, parts, label_count, seeds, out))
        survey_parts(map, last, labels, index, basins, count, 1, label_count, seeds, out);
}
