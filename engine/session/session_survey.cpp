// The survey of a request's seed map; see session_survey.h.
#include "engine/session/session_survey.h"

#include <cstring>

#include "engine/parallel.h"
#include "engine/seg_alloc.h"

namespace {

const KeptMap kNoMap{false, nullptr, 0, nullptr};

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

// Reads a kept map forward from a position: the spans are walked once over
// a part, so each byte costs no search.
class KeptReader {
public:
    KeptReader(const KeptMap* kept, int64_t from)
        : m_kept(kept)
    {
        // The first span that ends after `from`.
        int64_t low = 0, high = kept->spans ? kept->span_count : 0;
        while (low < high) {
            const int64_t mid = (low + high) / 2;
            const SeedSpan& span = kept->spans[mid];
            if (static_cast<int64_t>(span.start) + span.length <= from)
                low = mid + 1;
            else
                high = mid;
        }
        m_next = low;
    }

    // Bytes [at, at + n) (n <= 8) as a little-endian word; positions only
    // grow from one call to the next.
    uint64_t word(int64_t at, int32_t n)
    {
        uint64_t word = 0;
        if (m_kept->whole) {
            std::memcpy(&word, m_kept->whole + at, static_cast<size_t>(n));
            return word;
        }
        const SeedSpan* spans = m_kept->spans;
        const int64_t count = m_kept->span_count;
        while (m_next < count && static_cast<int64_t>(spans[m_next].start) + spans[m_next].length <= at)
            ++m_next;
        if (m_next == count || spans[m_next].start >= at + n)
            return 0;
        uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (int64_t k = m_next; k < count && spans[k].start < at + n; ++k) {
            const int64_t begin = spans[k].start > at ? spans[k].start : at;
            const int64_t span_end = static_cast<int64_t>(spans[k].start) + spans[k].length;
            const int64_t end = span_end < at + n ? span_end : at + n;
            for (int64_t i = begin; i < end; ++i)
                bytes[i - at] = spans[k].value;
        }
        std::memcpy(&word, bytes, 8);
        return word;
    }

private:
    const KeptMap* m_kept;
    int64_t m_next;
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
void survey_range(const uint8_t* map, const KeptMap* last, const int32_t* labels,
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
    // Pixels [from, to) (at most 8), `before` the kept map's bytes there.
    auto look = [&](int64_t from, int64_t to, uint64_t before) {
        uint8_t then[8];
        std::memcpy(then, &before, 8);
        for (int64_t i = from; i < to; ++i) {
            const uint8_t v = map[i];
            note_class(v);
            if (labels && seeded[v])
                seed_of(labels[i] - 1, v);
            const uint8_t was = then[i - from];
            if (last && was != v) {
                out->changed = true;
                if (i < out->first_diff)
                    out->first_diff = i;
                out->end_diff = i + 1;
                if (seeded[was] && !seeded[v])
                    out->removed = true;
            }
        }
    };
    KeptReader reader(last ? last : &kNoMap, begin);
    // Eight bytes at a time: words that are zero and unchanged (or, without
    // labels, unchanged once every class was seen) need no look.
    int64_t p = begin;
    for (; p + 8 <= end; p += 8) {
        uint64_t now, before = 0;
        std::memcpy(&now, map + p, 8);
        if (last)
            before = reader.word(p, 8);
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
        look(p, p + 8, before);
    }
    if (p < end)
        look(p, end, last ? reader.word(p, static_cast<int32_t>(end - p)) : 0);
}

// The survey in `parts` parts; false when a part ran out of room for its
// later seeds (the basins' seeds are then incomplete).
bool survey_parts(const uint8_t* map, const KeptMap* last, const int32_t* labels,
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

void seg_survey_map(const uint8_t* map, const KeptMap* last, const int32_t* labels,
                    const BasinIndex* index, int32_t basins, int64_t count, int32_t parts,
                    int32_t label_count, BasinSeeds* seeds, MapSurvey* out)
{
    // Without room for the later seeds, one part: the same survey.
    if (!survey_parts(map, last, labels, index, basins, count, parts, label_count, seeds, out))
        survey_parts(map, last, labels, index, basins, count, 1, label_count, seeds, out);
}

void seg_free_kept_map(KeptMap* kept)
{
    seg_free(kept->spans);
    seg_free(kept->whole);
    *kept = kNoMap;
}

void seg_kept_bytes(const KeptMap* kept, int64_t at, int32_t n, uint8_t* out)
{
    KeptReader reader(kept, at);
    const uint64_t word = reader.word(at, n);
    std::memcpy(out, &word, static_cast<size_t>(n));
}

int32_t seg_keep_map(const uint8_t* map, int64_t count, int32_t parts, KeptMap* kept)
{
    *kept = kNoMap;
    // Spans per part (a span cut by a part's end is two), counted, then written.
    int64_t first[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    auto walk = [&](int32_t part, SeedSpan* out) {
        int64_t begin, end;
        seg_part_range(count, parts, part, &begin, &end);
        int64_t spans = 0;
        int64_t p = begin;
        while (p < end) {
            if (!map[p]) {
                // Zero words at a time.
                while (p + 8 <= end) {
                    uint64_t word;
                    std::memcpy(&word, map + p, 8);
                    if (word)
                        break;
                    p += 8;
                }
                while (p < end && !map[p])
                    ++p;
                continue;
            }
            const uint8_t v = map[p];
            const int64_t start = p;
            while (p < end && map[p] == v)
                ++p;
            if (out)
                out[spans] = SeedSpan{static_cast<int32_t>(start), static_cast<int32_t>(p - start), v};
            ++spans;
        }
        return spans;
    };
    seg_parallel(parts, [&](int32_t part) { first[part + 1] = walk(part, nullptr); });
    for (int32_t part = 0; part < parts; ++part)
        first[part + 1] += first[part];
    const int64_t total = first[parts];
    if (total * static_cast<int64_t>(sizeof(SeedSpan)) > count / 16) {
        kept->whole = static_cast<uint8_t*>(seg_malloc(count > 0 ? count : 1, 1));
        if (!kept->whole)
            return -1;
        std::memcpy(kept->whole, map, static_cast<size_t>(count));
        kept->held = true;
        return 0;
    }
    if (total > 0) {
        kept->spans = static_cast<SeedSpan*>(seg_malloc(total, sizeof(SeedSpan)));
        if (!kept->spans)
            return -1;
        seg_parallel(parts, [&](int32_t part) { walk(part, kept->spans + first[part]); });
    }
    kept->span_count = total;
    kept->held = true;
    return 0;
}
