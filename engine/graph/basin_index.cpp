// Basin index: neighbour lists in discovery order, colours and pixel runs.
#include "engine/graph/basin_index.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/parallel.h"
#include "engine/seg_alloc.h"

namespace {

// Lists up to this length are searched linearly; longer ones through the
// pair set, so a basin touching 100,000 others costs no more per test.
constexpr int32_t kLinearLimit = 16;

// Growing neighbour list of one basin during the scan. Entries past the size
// hold -1 (never a basin), so a short list is searched over its whole room
// at once.
struct GrowList {
    int32_t* items;  // in the scan's arena, null until the first push
    int32_t size;
    int32_t room;
};

// The lists' storage: blocks cut from large chunks, released all at once
// when the scan ends. A list that outgrows its block moves to one twice the
// size and leaves the old one unused. The lists of the basins on the rows
// being scanned lie side by side, and a basin's list costs no allocation.
struct Arena {
    int32_t** chunks = nullptr;  // seg_malloc'ed
    int32_t chunk_count = 0;
    int32_t chunk_room = 0;      // entries of chunks
    int32_t* free_at = nullptr;  // next unused entry of the last chunk
    int64_t free_left = 0;       // entries left there

    static constexpr int64_t kChunk = int64_t{1} << 18;

    int32_t* take(int32_t count)
    {
        if (count > free_left) {
            if (chunk_count == chunk_room) {
                const int32_t room = chunk_room ? 2 * chunk_room : 16;
                void* grown = seg_realloc(chunks, room, sizeof(int32_t*));
                if (!grown)
                    return nullptr;
                chunks = static_cast<int32_t**>(grown);
                chunk_room = room;
            }
            const int64_t size = count > kChunk ? count : kChunk;
            int32_t* chunk =
                static_cast<int32_t*>(seg_malloc(static_cast<size_t>(size), sizeof(int32_t)));
            if (!chunk)
                return nullptr;
            chunks[chunk_count++] = chunk;
            free_at = chunk;
            free_left = size;
        }
        int32_t* block = free_at;
        free_at += count;
        free_left -= count;
        return block;
    }
    void release()
    {
        for (int32_t i = 0; i < chunk_count; ++i)
            seg_free(chunks[i]);
        seg_free(chunks);
        *this = Arena{};
    }
};

// Open-addressing set of (basin, neighbour) pairs, for the long lists only.
struct PairSet {
    uint64_t* slots = nullptr;  // kEmpty or a key
    uint64_t mask = 0;          // slot count - 1 (a power of two), 0 = no table
    uint64_t used = 0;
};

constexpr uint64_t kEmpty = ~0ull;  // never a key: basin indices are below 2^31

uint64_t pair_key(int32_t a, int32_t b)
{
    return (static_cast<uint64_t>(a) << 32) | static_cast<uint32_t>(b);
}

uint64_t slot_of(uint64_t key, uint64_t mask)
{
    return ((key * 0x9E3779B97F4A7C15ull) >> 17) & mask;
}

bool pair_set_contains(const PairSet* set, uint64_t key)
{
    if (!set->mask)
        return false;
    for (uint64_t s = slot_of(key, set->mask);; s = (s + 1) & set->mask) {
        if (set->slots[s] == key)
            return true;
        if (set->slots[s] == kEmpty)
            return false;
    }
}

void pair_set_place(uint64_t* slots, uint64_t mask, uint64_t key)
{
    uint64_t s = slot_of(key, mask);
    while (slots[s] != kEmpty)
        s = (s + 1) & mask;
    slots[s] = key;
}

// Adds a key known to be absent; keeps the load at most one half.
int32_t pair_set_add(PairSet* set, uint64_t key)
{
    if (2 * (set->used + 1) > set->mask + 1 || !set->mask) {
        const uint64_t slots = set->mask ? 2 * (set->mask + 1) : 1024;
        uint64_t* grown = static_cast<uint64_t*>(seg_malloc(slots, sizeof(uint64_t)));
        if (!grown)
            return -1;
        std::memset(grown, 0xff, slots * sizeof(uint64_t));
        for (uint64_t s = 0; set->mask && s <= set->mask; ++s) {
            if (set->slots[s] != kEmpty)
                pair_set_place(grown, slots - 1, set->slots[s]);
        }
        seg_free(set->slots);
        set->slots = grown;
        set->mask = slots - 1;
    }
    pair_set_place(set->slots, set->mask, key);
    ++set->used;
    return 0;
}

struct Scan {
    GrowList* lists = nullptr;  // one per basin
    int32_t* last = nullptr;    // per basin, the label of the neighbour tested last (0 none);
                                // in the block of `lists`
    PairSet long_lists;
    Arena arena;
    int32_t count = 0;
};

void release_scan(Scan* s)
{
    s->arena.release();
    seg_free(s->lists);
    seg_free(s->long_lists.slots);
    *s = Scan{};
}

bool list_contains(const Scan* s, int32_t a, int32_t b)
{
    const GrowList& list = s->lists[a];
    if (list.size > kLinearLimit)
        return pair_set_contains(&s->long_lists, pair_key(a, b));
    // The room is 8 or 16 entries here: compared all at once, one branch on
    // the outcome instead of one per entry.
    if (!list.items)
        return false;
#if defined(__SSE2__)
    const __m128i key = _mm_set1_epi32(b);
    const __m128i* at = reinterpret_cast<const __m128i*>(list.items);
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi32(_mm_loadu_si128(at), key),
                               _mm_cmpeq_epi32(_mm_loadu_si128(at + 1), key));
    if (list.room > 8)
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi32(_mm_loadu_si128(at + 2), key),
                                             _mm_cmpeq_epi32(_mm_loadu_si128(at + 3), key)));
    return _mm_movemask_epi8(hit) != 0;
#else
    bool hit = false;
    for (int32_t i = 0; i < list.room; ++i)
        hit |= list.items[i] == b;
    return hit;
#endif
}

int32_t list_push(Scan* s, int32_t a, int32_t b)
{
    GrowList& list = s->lists[a];
    if (list.size == list.room) {
        const int32_t room = list.room ? 2 * list.room : 8;
        int32_t* grown = s->arena.take(room);
        if (!grown)
            return -1;
        if (list.size > 0)
            std::memcpy(grown, list.items, sizeof(int32_t) * static_cast<size_t>(list.size));
        for (int32_t i = list.size; i < room; ++i)
            grown[i] = -1;
        list.items = grown;
        list.room = room;
    }
    list.items[list.size++] = b;
    // A list that outgrows the linear search moves into the pair set.
    if (list.size == kLinearLimit + 1) {
        for (int32_t i = 0; i < list.size; ++i) {
            if (pair_set_add(&s->long_lists, pair_key(a, list.items[i])) < 0)
                return -1;
        }
    } else if (list.size > kLinearLimit + 1) {
        if (pair_set_add(&s->long_lists, pair_key(a, b)) < 0)
            return -1;
    }
    return 0;
}

// Neighbour `label` seen from a pixel of basin a: appended to a's list unless
// it is a itself or already there.
inline int32_t consider(Scan* s, int32_t a, int32_t label)
{
    const int32_t b = label - 1;
    if (b == a || s->last[a] == label)
        return 0;
    s->last[a] = label;
    if (list_contains(s, a, b))
        return 0;
    return list_push(s, a, b);
}

// The cells of `row` at columns x - 1, x, x + 1 that lie inside the image, in
// that order.
inline int32_t consider_row(Scan* s, int32_t a, const int32_t* row, int32_t x, bool has_left,
                            bool has_right)
{
    int32_t rc = 0;
    if (has_left)
        rc |= consider(s, a, row[x - 1]);
    rc |= consider(s, a, row[x]);
    if (has_right)
        rc |= consider(s, a, row[x + 1]);
    return rc;
}

// Runs found by one band's scan: per basin, how many; when the image is one
// band, in scan order, the pixel where each starts (a run ends where the next
// one starts, so the starts alone give every length).
struct RunTally {
    int32_t* count = nullptr;  // per basin
    int32_t* first = nullptr;  // starts (one band only), `room` entries: a block made
                               // before the scan, or once grown a seg_malloc'ed one
    int32_t* at = nullptr;     // next free entry
    size_t room = 0;
    bool own = false;       // `first` is a block of its own
    int32_t row_first = 0;  // pixel index of the row being scanned
    int32_t lo = INT32_MAX;  // without starts: the lowest and highest basin the band holds,
    int32_t hi = -1;         // so a merge reads no entries of basins outside them
};

// A band's tally while one row is scanned, in locals the compiler can keep in
// registers (the list stores could alias the tally's members).
struct RowRuns {
    int32_t* count;
    int32_t* at;
    int32_t row_first;
    int32_t lo, hi;
};

// One pixel of the build's scan. A pixel whose left neighbour is in its
// basin only has to look at its right column: the left neighbour already saw
// the other cells, for the same basin, so they are in the list. Likewise a
// pixel whose upper neighbour is in its basin only has to look at the row
// below. Skipping members changes nothing, so the lists come out in the order
// of the full scan. Also counts the basin's runs and records where each
// starts (a pixel whose left neighbour is another basin's). The flags say
// which neighbours lie inside the image; they are constants in the callers,
// so the inner columns of inner rows test no positions.
template <bool kStarts, bool kUp, bool kDown, bool kLeft, bool kRight>
inline int32_t scan_pixel(Scan* s, const int32_t* up, const int32_t* row, const int32_t* down,
                          int32_t x, RowRuns* runs)
{
    const int32_t label = row[x];
    const int32_t a = label - 1;
    const bool left_same = kLeft && row[x - 1] == label;
    const bool up_same = kUp && up[x] == label;
    int32_t rc = 0;
    if (!left_same) {
        ++runs->count[a];
        if (kStarts) {
            *runs->at++ = runs->row_first + x;
        } else {
            runs->lo = a < runs->lo ? a : runs->lo;
            runs->hi = a > runs->hi ? a : runs->hi;
        }
    }
    if (left_same && up_same) {
        if (kDown && kRight)
            rc = consider(s, a, down[x + 1]);
    } else if (left_same) {
        if (kRight) {
            if (kUp)
                rc |= consider(s, a, up[x + 1]);
            rc |= consider(s, a, row[x + 1]);
            if (kDown)
                rc |= consider(s, a, down[x + 1]);
        }
    } else if (up_same) {
        if (kDown)
            rc = consider_row(s, a, down, x, kLeft, kRight);
    } else {
        if (kUp)
            rc |= consider_row(s, a, up, x, kLeft, kRight);
        if (kLeft)
            rc |= consider(s, a, row[x - 1]);
        if (kRight)
            rc |= consider(s, a, row[x + 1]);
        if (kDown)
            rc |= consider_row(s, a, down, x, kLeft, kRight);
    }
    return rc;
}

// One row of the scan: the first and last columns apart, the columns between
// them with every neighbour inside the image.
template <bool kStarts, bool kUp, bool kDown>
int32_t scan_row(Scan* s, const int32_t* up, const int32_t* row, const int32_t* down, int32_t w,
                 RunTally* tally)
{
    RowRuns runs{tally->count, tally->at, tally->row_first, tally->lo, tally->hi};
    int32_t rc;
    if (w == 1) {
        rc = scan_pixel<kStarts, kUp, kDown, false, false>(s, up, row, down, 0, &runs);
    } else {
        rc = scan_pixel<kStarts, kUp, kDown, false, true>(s, up, row, down, 0, &runs);
        for (int32_t x = 1; x < w - 1; ++x)
            rc |= scan_pixel<kStarts, kUp, kDown, true, true>(s, up, row, down, x, &runs);
        rc |= scan_pixel<kStarts, kUp, kDown, true, false>(s, up, row, down, w - 1, &runs);
    }
    tally->at = runs.at;
    tally->lo = runs.lo;
    tally->hi = runs.hi;
    return rc;
}

// The build's pixel scan over rows [y0, y1); with kStarts it records where
// each run starts.
template <bool kStarts>
int32_t scan_neighbours(const SegContext* ctx, int32_t y0, int32_t y1, Scan* s, RunTally* runs)
{
    const int32_t w = ctx->width;
    const int32_t h = ctx->height;
    for (int32_t y = y0; y < y1; ++y) {
        // A row has at most w runs.
        const size_t used = static_cast<size_t>(runs->at - runs->first);
        if (kStarts && used + static_cast<size_t>(w) > runs->room) {
            size_t room = 2 * runs->room;
            if (room < used + static_cast<size_t>(w))
                room = used + static_cast<size_t>(w);
            int32_t* grown = static_cast<int32_t*>(seg_malloc(room, sizeof(int32_t)));
            if (!grown)
                return -1;
            std::memcpy(grown, runs->first, used * sizeof(int32_t));
            if (runs->own)
                seg_free(runs->first);
            runs->own = true;
            runs->first = grown;
            runs->at = grown + used;
            runs->room = room;
        }
        runs->row_first = y * w;
        const int32_t* row = ctx->labels + static_cast<int64_t>(y) * w;
        const int32_t* up = y > 0 ? row - w : nullptr;
        const int32_t* down = y + 1 < h ? row + w : nullptr;
        int32_t rc;
        if (up && down)
            rc = scan_row<kStarts, true, true>(s, up, row, down, w, runs);
        else if (up)
            rc = scan_row<kStarts, true, false>(s, up, row, down, w, runs);
        else if (down)
            rc = scan_row<kStarts, false, true>(s, up, row, down, w, runs);
        else
            rc = scan_row<kStarts, false, false>(s, up, row, down, w, runs);
        if (rc < 0)
            return -1;
    }
    return 0;
}

}  // namespace

void seg_basin_box(const BasinIndex* index, int32_t width, int32_t m, int32_t box[4])
{
    box[0] = width;
    box[1] = INT32_MAX;
    box[2] = -1;
    box[3] = -1;
    const int32_t first = index->run_start[m], end = index->run_start[m + 1];
    if (first == end)
        return;
    box[1] = index->runs[first] / width;
    box[3] = index->runs[end - 1] / width;
    for (int32_t r = first; r < end; ++r) {
        const int32_t x0 = index->runs[r] % width;
        const int32_t x1 = x0 + index->run_length[r] - 1;
        box[0] = x0 < box[0] ? x0 : box[0];
        box[2] = x1 > box[2] ? x1 : box[2];
    }
}

void seg_free_basin_index(BasinIndex* index)
{
    seg_free(index->neighbour_start);
    seg_free(index->neighbours);
    seg_free(index->colours);
    seg_free(index->run_start);
    seg_free(index->runs);
    seg_free(index->run_length);
    *index = BasinIndex{};
}

int32_t seg_index_basins(const SegContext* ctx, BasinIndex* index, const uint8_t* colours)
{
    *index = BasinIndex{};
    const int32_t n = ctx->basin_count;
    const int32_t w = ctx->width;
    const int32_t h = ctx->height;
    const size_t nn = static_cast<size_t>(n > 0 ? n : 1);
    // Bands of rows, scanned in parallel. The lists of the whole scan are each
    // band's lists in band order, less the neighbours an earlier band found:
    // a band sees a basin's neighbours in the order of the whole scan, and a
    // pixel that skips cells because its upper neighbour is in its basin
    // skips cells that neighbour found, in this band or an earlier one.
    const int32_t parts = seg_parallel_parts(static_cast<int64_t>(w) * h);
    Scan scans[8];
    RunTally tally[8];
    int32_t* counts =
        static_cast<int32_t*>(seg_calloc(nn * static_cast<size_t>(parts), sizeof(int32_t)));
    index->neighbour_start = static_cast<int32_t*>(seg_malloc(nn + 1, sizeof(int32_t)));
    index->run_start = static_cast<int32_t*>(seg_calloc(nn + 1, sizeof(int32_t)));
    index->colours = static_cast<uint8_t*>(seg_malloc(nn, 3));
    bool ok = counts && index->neighbour_start && index->run_start && index->colours;
    for (int32_t part = 0; ok && part < parts; ++part) {
        Scan& scan = scans[part];
        scan.count = n;
        // The lists and marks in one block. One band touches every basin's
        // entries, zeroed here: from seg_malloc a large block gets huge pages.
        // Several bands each touch only their own basins' entries, and
        // calloc's untouched pages cost nothing.
        const size_t each = sizeof(GrowList) + sizeof(int32_t);
        void* block = parts == 1 ? seg_malloc(nn, each) : seg_calloc(nn, each);
        if (block && parts == 1)
            std::memset(block, 0, nn * each);
        scan.lists = static_cast<GrowList*>(block);
        scan.last = block ? reinterpret_cast<int32_t*>(scan.lists + nn) : nullptr;
        ok = block != nullptr;
    }
    // One band records where each run starts, into one block (a large one
    // gets huge pages, so its first touch costs a few page faults instead of
    // thousands): one run per four pixels, about what textured photos have,
    // and a row more; pages never written cost nothing. Several bands record
    // no starts: there the scan is bound by the first touch of its fresh
    // memory, and a second pass over the labels finds the runs for less.
    int32_t* starts = nullptr;
    if (ok && parts == 1) {
        tally[0].room = static_cast<size_t>(h) * static_cast<size_t>(w) / 4 + static_cast<size_t>(w);
        starts = static_cast<int32_t*>(seg_malloc(tally[0].room, sizeof(int32_t)));
        tally[0].first = tally[0].at = starts;
        ok = starts != nullptr;
    }
    auto free_starts = [&] {
        if (tally[0].own)
            seg_free(tally[0].first);
        seg_free(starts);
    };
    if (ok) {
        bool part_ok[8] = {};
        seg_parallel(parts, [&](int32_t part) {
            int64_t y0, y1;
            seg_part_range(h, parts, part, &y0, &y1);
            tally[part].count = counts + nn * static_cast<size_t>(part);
            const int32_t rows0 = static_cast<int32_t>(y0), rows1 = static_cast<int32_t>(y1);
            part_ok[part] = (parts == 1 ? scan_neighbours<true>(ctx, rows0, rows1, &scans[part],
                                                                &tally[part])
                                        : scan_neighbours<false>(ctx, rows0, rows1, &scans[part],
                                                                 &tally[part])) == 0;
        });
        for (int32_t part = 0; part < parts; ++part)
            ok = ok && part_ok[part];
    }

    // Neighbour lists and runs laid out in basin order over ranges of basins,
    // in parallel: each range sizes its basins' lists and counts their runs,
    // then, once every range knows where it starts, writes its part. A basin's
    // list is each band's list in band order less the neighbours an earlier
    // band listed (most basins lie in one band, whose list is copied as it is).
    int64_t list_sum[8] = {}, list_base[8] = {}, run_base[8] = {};
    // Band `part` holds basin a (a band's untouched entries are zero pages,
    // slow to read); one band holds every basin.
    auto holds = [&](int32_t part, int32_t a) {
        return parts == 1 || (a >= tally[part].lo && a <= tally[part].hi);
    };
    auto listed_before = [&](int32_t part, int32_t a, int32_t b) {
        for (int32_t q = 0; q < part; ++q)
            if (holds(q, a) && list_contains(&scans[q], a, b))
                return true;
        return false;
    };
    if (ok) {
        seg_parallel(parts, [&](int32_t range) {
            int64_t b0, b1;
            seg_part_range(n, parts, range, &b0, &b1);
            int64_t found = 0, merged = 0, runs = 0;
            for (int64_t i = b0; i < b1; ++i) {
                const int32_t a = static_cast<int32_t>(i);
                int32_t size = 0;
                for (int32_t part = 0; part < parts; ++part) {
                    if (!holds(part, a))
                        continue;
                    const GrowList& list = scans[part].lists[a];
                    found += list.size;
                    size += list.size;
                    for (int32_t k = 0; part > 0 && k < list.size; ++k)
                        size -= listed_before(part, a, list.items[k]);
                    runs += counts[nn * static_cast<size_t>(part) + static_cast<size_t>(i)];
                }
                index->neighbour_start[i] = size;
                merged += size;
            }
            list_sum[range] = found;
            list_base[range] = merged;
            run_base[range] = runs;
        });
        int64_t found = 0, merged = 0, runs = 0;
        for (int32_t range = 0; range < parts; ++range) {
            found += list_sum[range];
            const int64_t m = list_base[range], r = run_base[range];
            list_base[range] = merged;
            run_base[range] = runs;
            merged += m;
            runs += r;
        }
        ok = found <= INT32_MAX;
        index->neighbour_start[n] = static_cast<int32_t>(merged);
        index->neighbour_total = merged;
        index->run_start[n] = static_cast<int32_t>(runs);
        index->run_total = runs;
    }
    if (ok) {
        const int64_t total = index->neighbour_total;
        index->neighbours =
            static_cast<int32_t*>(seg_malloc(total > 0 ? total : 1, sizeof(int32_t)));
        ok = index->neighbours != nullptr;
    }
    if (ok) {
        seg_parallel(parts, [&](int32_t range) {
            int64_t b0, b1;
            seg_part_range(n, parts, range, &b0, &b1);
            int32_t at = static_cast<int32_t>(list_base[range]);
            for (int64_t i = b0; i < b1; ++i) {
                const int32_t a = static_cast<int32_t>(i);
                const int32_t size = index->neighbour_start[i];
                index->neighbour_start[i] = at;
                int32_t* out = index->neighbours + at;
                for (int32_t part = 0; part < parts; ++part) {
                    if (!holds(part, a))
                        continue;
                    const GrowList& list = scans[part].lists[a];
                    if (out == index->neighbours + at) {
                        if (list.size > 0)
                            std::memcpy(out, list.items,
                                        sizeof(int32_t) * static_cast<size_t>(list.size));
                        out += list.size;
                        continue;
                    }
                    for (int32_t k = 0; k < list.size; ++k) {
                        const int32_t b = list.items[k];
                        if (!listed_before(part, a, b))
                            *out++ = b;
                    }
                }
                at += size;
            }
        });
    }
    for (int32_t part = 0; part < parts; ++part)
        release_scan(&scans[part]);

    // Runs: each basin's runs band after band, which is row-major order. The
    // counts become each band's first slot per basin.
    if (ok) {
        const int64_t room = index->run_total > 0 ? index->run_total : 1;
        index->runs = static_cast<int32_t*>(seg_malloc(room, sizeof(int32_t)));
        index->run_length = static_cast<int32_t*>(seg_malloc(room, sizeof(int32_t)));
        ok = index->runs && index->run_length;
    }
    if (ok) {
        seg_parallel(parts, [&](int32_t range) {
            int64_t b0, b1;
            seg_part_range(n, parts, range, &b0, &b1);
            int32_t at = static_cast<int32_t>(run_base[range]);
            for (int64_t i = b0; i < b1; ++i) {
                index->run_start[i] = at;
                for (int32_t part = 0; part < parts; ++part) {
                    if (!holds(part, static_cast<int32_t>(i)))
                        continue;
                    int32_t& c = counts[nn * static_cast<size_t>(part) + static_cast<size_t>(i)];
                    const int32_t runs = c;
                    c = at;
                    at += runs;
                }
            }
        });
    }
    if (!ok) {
        seg_free(counts);
        free_starts();
        seg_free_basin_index(index);
        return -1;
    }
    // Each band's runs: from the recorded starts (a run ends where the next
    // starts, a row's first pixel always starts one, the last run at the
    // image's end), or where none were recorded from the band's labels.
    seg_parallel(parts, [&](int32_t part) {
        int64_t y0, y1;
        seg_part_range(h, parts, part, &y0, &y1);
        int32_t* cursor = counts + nn * static_cast<size_t>(part);
        if (parts == 1) {
            const int32_t* first = tally[0].first;
            const int64_t found = tally[0].at - first;
            for (int64_t r = 0; r < found; ++r) {
                const int32_t p = first[r];
                const int32_t end = r + 1 < found ? first[r + 1] : static_cast<int32_t>(y1 * w);
                const int32_t b = ctx->labels[p] - 1;
                index->runs[cursor[b]] = p;
                index->run_length[cursor[b]++] = end - p;
            }
            return;
        }
        for (int64_t row = y0 * w; row < y1 * w; row += w) {
            int64_t p = row;
            while (p < row + w) {
                const int32_t label = ctx->labels[p];
                int64_t end = p + 1;
                while (end < row + w && ctx->labels[end] == label)
                    ++end;
                const int32_t b = label - 1;
                index->runs[cursor[b]] = static_cast<int32_t>(p);
                index->run_length[cursor[b]++] = static_cast<int32_t>(end - p);
                p = end;
            }
        }
    });
    free_starts();
    seg_free(counts);
    // Colours (every pixel of a basin carries the same) from the runs.
    seg_parallel(parts, [&](int32_t part) {
        int64_t b0, b1;
        seg_part_range(n, parts, part, &b0, &b1);
        for (int64_t b = b0; b < b1; ++b) {
            const int32_t first = index->run_start[b];
            if (first == index->run_start[b + 1])
                continue;
            std::memcpy(index->colours + 3 * b,
                        colours ? colours + 3 * b
                                : ctx->basin_image + 3 * static_cast<int64_t>(index->runs[first]),
                        3);
        }
    });
    index->basin_count = n;
    return 0;
}
