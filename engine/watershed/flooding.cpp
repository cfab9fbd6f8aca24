// Flooding over bands of rows in parallel, with the reference flooding's visiting
// order, tie rules and stacks; see watershed.h.
#include <algorithm>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/parallel.h"
#include "engine/seg_alloc.h"
#include "engine/neighbours.h"
#include "engine/watershed/watershed.h"

namespace {

// Per pixel, what the flooding asks of its neighbours, computed for all
// pixels at once before the flooding, in one 16-bit cell with the pixel's
// flooding state (bits 12..14), so that a visit touches one array:
// - same (bits 0..7): bit k set when the k-th neighbour in scan order is inside the
//   image and has the pixel's relief value;
// - zero (bit 15): the relief is 0;
// - down (bits 8..11): the arrow index (0..7) of the steepest-descent neighbour when it is
//   strictly lower (the lowest neighbour, last in arrow order among equally
//   low ones), else kNoDescent.
constexpr uint8_t kNoDescent = 8;
// Bit 15: the pixel's relief is 0. A plateau at 0 is always a minimum (no
// neighbour is lower), so its pixels need no ordered exploration.
constexpr uint32_t kZero = 0x8000;

// Also writes each pixel's arrow down (-index) into its label, -kNoDescent
// when there is none: every pixel with a way down keeps that arrow, so the
// flooding writes labels only for the pixels that have none.
void codes_row(const uint8_t* relief, int32_t width, int32_t height, int32_t y, uint16_t* cell,
               int32_t* label)
{
    const size_t w = static_cast<size_t>(width);
    const uint8_t* mid = relief + static_cast<size_t>(y) * w;
    const bool inner_row = y > 0 && y < height - 1;
    auto border = [&](int32_t x) {
        const int32_t p = y * width + x;
        const int32_t level = mid[x];
        uint8_t eq = 0;
        for (int k = 0; k < 8; ++k) {
            const int32_t nx = x + kScanDx[k], ny = y + kScanDy[k];
            if (nx >= 0 && nx < width && ny >= 0 && ny < height &&
                relief[p + kScanDy[k] * width + kScanDx[k]] == level)
                eq = static_cast<uint8_t>(eq | (1u << k));
        }
        int32_t m = level, best = kNoDescent;
        for (int k = 0; k < 8; ++k) {
            const int32_t nx = x + kArrowDx[k], ny = y + kArrowDy[k];
            if (nx < 0 || nx >= width || ny < 0 || ny >= height)
                continue;
            const int32_t v = relief[p + kArrowDy[k] * width + kArrowDx[k]];
            if (v <= m) {
                m = v;
                best = k;
            }
        }
        const int32_t down = m < level ? best : kNoDescent;
        cell[x] = static_cast<uint16_t>(eq | down << 8 | (level == 0 ? kZero : 0));
        label[x] = -down;
    };
    if (!inner_row || width < 3) {
        for (int32_t x = 0; x < width; ++x)
            border(x);
        return;
    }
    const uint8_t* up = mid - w;
    const uint8_t* dn = mid + w;
    border(0);
    for (int32_t x = 1; x < width - 1; ++x) {
        const uint8_t c = mid[x];
        // Scan order.
        const uint8_t s0 = up[x - 1], s1 = up[x], s2 = up[x + 1], s3 = mid[x - 1];
        const uint8_t s4 = mid[x + 1], s5 = dn[x - 1], s6 = dn[x], s7 = dn[x + 1];
        const uint32_t eq = (s0 == c) | (s1 == c) << 1 | (s2 == c) << 2 | (s3 == c) << 3 |
                            (s4 == c) << 4 | (s5 == c) << 5 | (s6 == c) << 6 | (s7 == c) << 7;
        // Arrow order: left, up-left, up, up-right, right, down-right, down, down-left.
        const uint8_t a[8] = {s3, s0, s1, s2, s4, s7, s6, s5};
        uint8_t m = a[0];
        for (int k = 1; k < 8; ++k)
            m = a[k] < m ? a[k] : m;
        uint8_t best = 0;
        for (int k = 1; k < 8; ++k)
            best = a[k] == m ? static_cast<uint8_t>(k) : best;
        const uint32_t down = m < c ? best : kNoDescent;
        cell[x] = static_cast<uint16_t>(eq | down << 8 | (c == 0 ? kZero : 0));
        label[x] = -static_cast<int32_t>(down);
    }
    border(width - 1);
}

// Growable stack of pixel indices; doubles when full. reserve(k) before up
// to k unchecked pushes through top().
struct Stack {
    int32_t* items = nullptr;
    size_t size = 0;
    size_t cap = 0;
    ~Stack() { seg_free(items); }
    bool reserve(size_t more)
    {
        if (size + more <= cap)
            return true;
        size_t cap2 = cap ? 2 * cap : 4096;
        while (cap2 < size + more)
            cap2 *= 2;
        int32_t* grown = static_cast<int32_t*>(seg_realloc(items, cap2, sizeof(int32_t)));
        if (!grown)
            return false;
        items = grown;
        cap = cap2;
        return true;
    }
    bool push(int32_t value)
    {
        if (!reserve(1))
            return false;
        items[size++] = value;
        return true;
    }
};

// Per-pixel flooding state (one byte): explored plateau pixels are kSeen;
// plateau pixels with no way down also carry kPending until propagation
// reaches them; pixels of plateaus left for the serial pass are kDeferred.
constexpr uint8_t kSeen = 1;
constexpr uint8_t kPending = 2;
constexpr uint8_t kDeferred = 4;

// Flooding of one band of rows: every plateau that lies inside the band is
// explored and drained exactly as the reference flooding does it (the same stack
// discipline, so the same arrows); a plateau that reaches beyond the band is
// marked kDeferred and listed, for the serial pass over the whole image.
// `lo`, `hi`: the band's pixel range; the whole image for the serial pass.
struct Flood {
    int32_t* labels;
    uint16_t* cell;
    int32_t width;
    int64_t count;
    int32_t scan[8];  // flat offsets in scan order
    int32_t back[8];  // arrow code from the k-th scan neighbour back to the pixel
    Stack plateau, outlet, inner;
    Stack minima;  // first pixel of each minimum, in scan order
    // Pieces of plateaus that reach beyond the band: first pixel and whether
    // the piece has exits and pixels with no way down. The pieces of one
    // plateau are joined across band edges afterwards.
    Stack piece_first;
    Stack piece_kind;  // bit 0: has exits, bit 1: has pixels with no way down
    // Piece of each pixel of the band's first and last rows (-1: none).
    int32_t* edge_top = nullptr;
    int32_t* edge_bottom = nullptr;
    int64_t band_lo = 0, band_hi = 0;

    ~Flood()
    {
        seg_free(edge_top);
        seg_free(edge_bottom);
    }

    Flood(int32_t* l, uint16_t* cells, int32_t w, int64_t c)
        : labels(l),
          cell(cells),
          width(w),
          count(c)
    {
        for (int k = 0; k < 8; ++k) {
            scan[k] = kScanDy[k] * w + kScanDx[k];
            back[k] = seg_direction_code(kScanDx[k], kScanDy[k], 0, 0);
        }
    }

    uint32_t same(int64_t p) const { return cell[p] & 0xffu; }
    uint32_t down(int64_t p) const { return (cell[p] >> 8) & 0xfu; }
    uint32_t state(int64_t p) const { return (static_cast<uint32_t>(cell[p]) >> 12) & 7u; }
    void set_state(int64_t p, uint32_t st)
    {
        cell[p] = static_cast<uint16_t>((cell[p] & 0x8fffu) | st << 12);
    }

    // Whether every cell around() reads for p lies in [lo, hi): the cells
    // another band's thread writes are never read.
    bool whole_neighbourhood(int64_t p, int64_t lo, int64_t hi) const
    {
        return p - width - 1 >= lo && p + width + 2 < hi;
    }

    // Bit k (scan order) set when the k-th neighbour's state is `st`. Each
    // cell is read on its own: the cells were often written a moment ago, one
    // by one, and a wider read over them would wait for those writes to land.
    uint32_t around(int32_t p, uint32_t st) const
    {
        const uint16_t* c = cell + p;
#if defined(__SSE2__)
        const __m128i v = _mm_set_epi16(
            static_cast<int16_t>(c[scan[7]]), static_cast<int16_t>(c[scan[6]]),
            static_cast<int16_t>(c[scan[5]]), static_cast<int16_t>(c[scan[4]]),
            static_cast<int16_t>(c[scan[3]]), static_cast<int16_t>(c[scan[2]]),
            static_cast<int16_t>(c[scan[1]]), static_cast<int16_t>(c[scan[0]]));
        const __m128i states = _mm_and_si128(_mm_srli_epi16(v, 12), _mm_set1_epi16(7));
        const __m128i equal = _mm_cmpeq_epi16(states, _mm_set1_epi16(static_cast<int16_t>(st)));
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(equal, equal))) & 0xffu;
#else
        uint32_t mask = 0;
        for (int k = 0; k < 8; ++k)
            mask |= (((static_cast<uint32_t>(c[scan[k]]) >> 12) & 7u) == st ? 1u : 0u) << k;
        return mask;
#endif
    }

    // Pushes, in scan order, the neighbours of p on its plateau whose state
    // is `fresh` (not explored yet), and marks them kSeen. A neighbour outside
    // [lo, hi) sets *beyond instead.
    bool join(int32_t p, uint32_t fresh, int64_t lo, int64_t hi, bool* beyond)
    {
        if (!plateau.reserve(8))
            return false;
        uint32_t mask = 0;
        if (whole_neighbourhood(p, lo, hi)) {
            mask = around(p, fresh) & same(p);
        } else {
            const uint32_t eq = same(p);
            for (int k = 0; k < 8; ++k) {
                if (!((eq >> k) & 1u))
                    continue;
                const int32_t n = p + scan[k];
                if (n < lo || n >= hi)
                    *beyond = true;
                else if (state(n) == fresh)
                    mask |= 1u << k;
            }
        }
        int32_t* top = plateau.items + plateau.size;
        for (; mask; mask &= mask - 1) {
            const int32_t n = p + scan[__builtin_ctz(mask)];
            set_state(n, kSeen);
            *top++ = n;
        }
        plateau.size = static_cast<size_t>(top - plateau.items);
        return true;
    }

    // Explores the plateau whose first pixel in [lo, hi) is i and drains it,
    // or, when it reaches beyond that range, marks it kDeferred.
    bool plateau_from(int32_t i, uint32_t fresh, int64_t lo, int64_t hi)
    {
        bool beyond = false;
        set_state(i, kSeen);
        // i lies at the bottom of the stack: it is taken last, and joining it
        // again then finds nothing new, so it is joined once, here.
        if (!join(i, fresh, lo, hi, &beyond))
            return false;
        for (bool last = false; !last;) {
            int32_t p = i;
            if (plateau.size > 0) {
                p = plateau.items[--plateau.size];
                if (!join(p, fresh, lo, hi, &beyond))
                    return false;
            } else {
                last = true;
            }
            if (!outlet.reserve(1) || !inner.reserve(1))
                return false;
            // An exit keeps its arrow (set with the codes) and joins the
            // outlets; a pixel with no way down waits for propagation (its
            // label is set then, or as a minimum's). No branch on which: on
            // textured relief either is as likely.
            const uint32_t exit = down(p) != kNoDescent;
            set_state(p, kSeen | (exit ? 0u : kPending));
            outlet.items[outlet.size] = p;
            inner.items[inner.size] = p;
            outlet.size += exit;
            inner.size += exit ^ 1u;
        }

        if (beyond) {
            // A piece of a larger plateau: exits keep their arrows; pixels
            // with no way down point to the piece's first pixel, as in a
            // minimum. Whether the whole plateau is one is known once its
            // pieces are joined; if it is neither a minimum nor all exits it
            // is explored again as a whole, from kDeferred.
            const int32_t piece = static_cast<int32_t>(piece_first.size);
            const int64_t top_end = band_lo + width, bottom_start = band_hi - width;
            auto mark = [&](int32_t p) {
                set_state(p, kDeferred);
                if (p < top_end)
                    edge_top[p - band_lo] = piece;
                if (p >= bottom_start)
                    edge_bottom[p - bottom_start] = piece;
            };
            for (size_t k = 0; k < outlet.size; ++k)
                mark(outlet.items[k]);
            for (size_t k = 0; k < inner.size; ++k) {
                mark(inner.items[k]);
                labels[inner.items[k]] = seg_minimum_pointer(i);
            }
            const int32_t kind = (outlet.size > 0 ? 1 : 0) | (inner.size > 0 ? 2 : 0);
            outlet.size = inner.size = 0;
            return piece_first.push(i) && piece_kind.push(kind);
        }
        if (outlet.size == 0) {
            // No exit: the plateau is a minimum.
            for (size_t k = 0; k < inner.size; ++k)
                labels[inner.items[k]] = seg_minimum_pointer(i);
            inner.size = 0;
            return minima.push(i);
        }
        if (inner.size == 0) {
            outlet.size = 0;
            return true;  // every pixel is an exit and has its arrow
        }
        // Propagation inwards from the exits, last in first out.
        inner.size = 0;
        while (outlet.size > 0) {
            const int32_t q = outlet.items[--outlet.size];
            if (!outlet.reserve(8))
                return false;
            uint32_t mask = 0;
            if (whole_neighbourhood(q, lo, hi)) {
                mask = around(q, kSeen | kPending) & same(q);
            } else {
                for (uint32_t eq = same(q); eq; eq &= eq - 1) {
                    const int k = __builtin_ctz(eq);
                    mask |= ((state(q + scan[k]) & kPending) != 0 ? 1u : 0u) << k;
                }
            }
            int32_t* top = outlet.items + outlet.size;
            for (; mask; mask &= mask - 1) {
                const int k = __builtin_ctz(mask);
                const int32_t n = q + scan[k];
                set_state(n, kSeen);
                labels[n] = back[k];
                *top++ = n;
            }
            outlet.size = static_cast<size_t>(top - outlet.items);
        }
        return true;
    }

    // A plateau at relief 0 whose first pixel in [lo, hi) is i: a minimum,
    // whose pixels are found row span by row span in any order (they all
    // point to i). A plateau reaching beyond the band becomes a piece with no
    // exits, joined with its other pieces afterwards.
    bool zero_plateau_from(int32_t i, int64_t lo, int64_t hi)
    {
        bool beyond = false;
        const int32_t piece = static_cast<int32_t>(piece_first.size);
        const int64_t top_end = lo + width, bottom_start = hi - width;
        auto fresh_zero = [&](int64_t q) { return (cell[q] & 0xf000u) == kZero; };
        plateau.size = 0;
        if (!plateau.push(i))
            return false;
        while (plateau.size > 0) {
            const int32_t p = plateau.items[--plateau.size];
            if (!fresh_zero(p))
                continue;
            const int64_t row = p - p % width;
            int64_t left = p, right = p;
            while (left > row && fresh_zero(left - 1))
                --left;
            while (right < row + width - 1 && fresh_zero(right + 1))
                ++right;
            for (int64_t q = left; q <= right; ++q) {
                cell[q] = static_cast<uint16_t>(cell[q] | kSeen << 12);
                labels[q] = seg_minimum_pointer(i);
            }
            // Rows above and below, one column further on each side.
            const int64_t from = left > row ? left - 1 : left;
            const int64_t to = right < row + width - 1 ? right + 1 : right;
            for (const int64_t step : {-static_cast<int64_t>(width), static_cast<int64_t>(width)}) {
                const int64_t side = step < 0 ? 0x07 : 0xe0;  // same bits towards that row
                if (row + step < lo || row + step >= hi) {
                    // The neighbouring row is another band's (or outside the
                    // image, where no same bit is set).
                    for (int64_t q = left; q <= right; ++q) {
                        if (cell[q] & side)
                            beyond = true;
                        if (q < top_end)
                            edge_top[q - lo] = piece;
                        if (q >= bottom_start)
                            edge_bottom[q - bottom_start] = piece;
                    }
                    continue;
                }
                if (!plateau.reserve(static_cast<size_t>(to - from + 1)))
                    return false;
                bool in_run = false;
                for (int64_t q = from + step; q <= to + step; ++q) {
                    const bool z = fresh_zero(q);
                    if (z && !in_run)
                        plateau.items[plateau.size++] = static_cast<int32_t>(q);
                    in_run = z;
                }
            }
        }
        if (beyond)
            return piece_first.push(i) && piece_kind.push(2);
        return minima.push(i);
    }

    // A plateau of two pixels whose first pixel is i, both in [i, hi) (i's one
    // equal neighbour j has i as its one equal neighbour), drained as
    // plateau_from drains it, without its stacks: the common case on
    // textured relief. Returns 1, 0 with nothing done for any other plateau,
    // or -1 when memory ran out.
    int32_t pair_at(int64_t i, int64_t hi)
    {
        const uint32_t eq = same(i);
        if ((eq & (eq - 1)) != 0 || (cell[i] & kZero))
            return 0;
        // j before i lies in the band above (i is only the band's first pixel
        // of the plateau); j from hi on, in the band below.
        const int k = __builtin_ctz(eq);
        const int64_t j = i + scan[k];
        if (j < i || j >= hi)
            return 0;
        const uint32_t eq_j = same(j);
        if ((eq_j & (eq_j - 1)) != 0)
            return 0;
        set_state(i, kSeen);
        set_state(j, kSeen);
        const bool exit_i = down(i) != kNoDescent, exit_j = down(j) != kNoDescent;
        if (!exit_i && !exit_j) {
            labels[i] = labels[j] = seg_minimum_pointer(static_cast<int32_t>(i));
            return minima.push(static_cast<int32_t>(i)) ? 1 : -1;
        }
        if (!exit_j)
            labels[j] = back[k];  // drains into i
        else if (!exit_i)
            labels[i] = back[7 - k];  // drains into j (scan offsets are symmetric)
        return 1;
    }

    // Pixels [lo, hi) in scan order.
    bool band(int64_t lo, int64_t hi)
    {
        band_lo = lo;
        band_hi = hi;
        if (hi > lo) {
            edge_top =
                static_cast<int32_t*>(seg_malloc(static_cast<size_t>(width), sizeof(int32_t)));
            edge_bottom =
                static_cast<int32_t*>(seg_malloc(static_cast<size_t>(width), sizeof(int32_t)));
            if (!edge_top || !edge_bottom)
                return false;
            for (int32_t x = 0; x < width; ++x)
                edge_top[x] = edge_bottom[x] = -1;
        }
        for (int64_t i = lo; i < hi; ++i) {
            if (same(i) == 0) {
                if (down(i) == kNoDescent && !minima.push(static_cast<int32_t>(i)))
                    return false;
            } else if (state(i) == 0) {
                const int32_t pair = pair_at(i, hi);
                if (pair < 0)
                    return false;
                if (pair > 0)
                    continue;
                const bool done = (cell[i] & kZero)
                                      ? zero_plateau_from(static_cast<int32_t>(i), lo, hi)
                                      : plateau_from(static_cast<int32_t>(i), 0, lo, hi);
                if (!done)
                    return false;
            }
        }
        return true;
    }
};

// Union-find root of piece p.
int32_t root_of(int32_t* parent, int32_t p)
{
    while (parent[p] != p) {
        parent[p] = parent[parent[p]];
        p = parent[p];
    }
    return p;
}

// Joins the pieces of plateaus that cross band edges and finishes each
// plateau: a minimum gets one first pixel (every piece's first pixel points
// to the plateau's, which joins whole->minima); a plateau of exits only is
// done; any other is explored again as a whole from its first pixel, with
// the same stack discipline as the reference flooding. Returns false when memory
// ran out.
bool join_pieces(Flood* const* bands, int32_t parts, int32_t width, Flood* whole)
{
    int32_t offset[9] = {};
    for (int32_t part = 0; part < parts; ++part)
        offset[part + 1] = offset[part] + static_cast<int32_t>(bands[part]->piece_first.size);
    const int32_t pieces = offset[parts];
    if (pieces == 0)
        return true;
    int32_t* parent =
        static_cast<int32_t*>(seg_malloc(static_cast<size_t>(pieces), 3 * sizeof(int32_t)));
    if (!parent)
        return false;
    int32_t* first = parent + pieces;  // per root: the plateau's first pixel
    int32_t* kind = first + pieces;    // per root: exits and pixels with no way down
    for (int32_t p = 0; p < pieces; ++p)
        parent[p] = p;

    // Neighbours of equal value across each edge between two bands with rows.
    int32_t above = -1;
    for (int32_t part = 0; part < parts; ++part) {
        const Flood* band = bands[part];
        if (band->band_hi <= band->band_lo)
            continue;
        if (above >= 0) {
            const Flood* up = bands[above];
            const int64_t row = up->band_hi - width;  // last row of the band above
            for (int32_t x = 0; x < width; ++x) {
                const int32_t a = up->edge_bottom[x];
                if (a < 0)
                    continue;
                const uint32_t same = whole->same(row + x);
                for (int32_t k = 5; k < 8; ++k) {  // down-left, down, down-right
                    if (!((same >> k) & 1u))
                        continue;
                    const int32_t b = band->edge_top[x + kScanDx[k]];
                    if (b < 0)
                        continue;  // cannot happen: that pixel's piece reached up here
                    const int32_t ra = root_of(parent, offset[above] + a);
                    const int32_t rb = root_of(parent, offset[part] + b);
                    if (ra != rb)
                        parent[ra < rb ? rb : ra] = ra < rb ? ra : rb;
                }
            }
        }
        above = part;
    }

    for (int32_t p = 0; p < pieces; ++p) {
        first[p] = INT32_MAX;
        kind[p] = 0;
    }
    for (int32_t part = 0; part < parts; ++part) {
        for (size_t k = 0; k < bands[part]->piece_first.size; ++k) {
            const int32_t r = root_of(parent, offset[part] + static_cast<int32_t>(k));
            const int32_t f = bands[part]->piece_first.items[k];
            first[r] = f < first[r] ? f : first[r];
            kind[r] |= bands[part]->piece_kind.items[k];
        }
    }
    bool ok = true;
    for (int32_t part = 0; ok && part < parts; ++part) {
        for (size_t k = 0; ok && k < bands[part]->piece_first.size; ++k) {
            const int32_t piece = offset[part] + static_cast<int32_t>(k);
            const int32_t r = root_of(parent, piece);
            const int32_t f = bands[part]->piece_first.items[k];
            if (!(kind[r] & 1)) {
                // A minimum: one first pixel for all its pieces.
                if (f != first[r])
                    whole->labels[f] = seg_minimum_pointer(first[r]);
                else
                    ok = whole->minima.push(f);
            } else if ((kind[r] & 2) && whole->state(first[r]) == kDeferred) {
                ok = whole->plateau_from(first[r], kDeferred, 0, whole->count);
            }
        }
    }
    seg_free(parent);
    return ok;
}

}  // namespace

int32_t seg_flooding(const uint8_t* relief, int32_t* labels, int32_t width, int32_t height)
{
    const int64_t count = static_cast<int64_t>(width) * height;
    if (count <= 0)
        return 0;
    // Neighbour codes and flooding state, padded by a row and a few cells on
    // each side so that the neighbour rows of any pixel can be read as words.
    const int64_t pad = static_cast<int64_t>(width) + 4;
    uint16_t* cells =
        static_cast<uint16_t*>(seg_malloc(static_cast<size_t>(count + 2 * pad), sizeof(uint16_t)));
    if (!cells)
        return -1;
    uint16_t* cell = cells + pad;
    std::memset(cells, 0, sizeof(uint16_t) * static_cast<size_t>(pad));
    std::memset(cell + count, 0, sizeof(uint16_t) * static_cast<size_t>(pad));
    const int32_t parts = seg_parallel_parts(count);
    seg_parallel(parts, [&](int32_t part) {
        int64_t y0, y1;
        seg_part_range(height, parts, part, &y0, &y1);
        for (int64_t y = y0; y < y1; ++y)
            codes_row(relief, width, height, static_cast<int32_t>(y), cell + y * width,
                      labels + y * width);
    });

    // Bands in parallel, then the plateaus that cross bands in scan order of
    // their first pixels, on the whole image.
    Flood* bands[8] = {};
    bool ok = true;
    for (int32_t part = 0; part < parts; ++part) {
        bands[part] = new (std::nothrow) Flood(labels, cell, width, count);
        ok = ok && bands[part];
    }
    bool band_ok[8] = {};
    if (ok) {
        seg_parallel(parts, [&](int32_t part) {
            int64_t y0, y1;
            seg_part_range(height, parts, part, &y0, &y1);
            band_ok[part] = bands[part]->band(y0 * width, y1 * width);
        });
    }
    int32_t basins = -1;
    Flood* whole = ok ? new (std::nothrow) Flood(labels, cell, width, count) : nullptr;
    for (int32_t part = 0; part < parts; ++part)
        ok = ok && band_ok[part];
    if (whole && ok)
        ok = join_pieces(bands, parts, width, whole);
    if (whole && ok) {
        // Basin labels in scan order of each minimum's first pixel: the band
        // lists in band order are already sorted, the joined plateaus' list is
        // sorted here.
        Stack& late = whole->minima;
        std::sort(late.items, late.items + late.size);
        size_t at = 0;
        int32_t next_label = 1;
        for (int32_t part = 0; part < parts; ++part) {
            const Stack& list = bands[part]->minima;
            for (size_t k = 0; k < list.size; ++k) {
                while (at < late.size && late.items[at] < list.items[k])
                    labels[late.items[at++]] = next_label++;
                labels[list.items[k]] = next_label++;
            }
        }
        while (at < late.size)
            labels[late.items[at++]] = next_label++;
        basins = next_label - 1;
    }
    delete whole;
    for (int32_t part = 0; part < parts; ++part)
        delete bands[part];
    seg_free(cells);
    return basins;
}
