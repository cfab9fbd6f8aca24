// Pixel-pair boundary sums: beta over the image, a table of the term for
// every squared difference, then bands of rows over the cores finding each
// cross-basin pixel pair's basin pair, added in row-major order.
#include "engine/colour/pair_boundary.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/parallel.h"
#include "engine/seg_alloc.h"

namespace {

// Each unordered pixel pair is visited once, from its first pixel in
// row-major order, through the forward half of the 8-neighbourhood in this
// order: right, down-left, down, down-right.

// Largest squared colour difference of two pixels: 3 * 255^2.
constexpr int32_t kLargestSquared = 3 * 255 * 255;
// Set in Crossing::code for a diagonal pair (above every squared difference).
constexpr int32_t kDiagonalBit = 1 << 18;
// Pixels per band of rows of the sums' parallel pass.
constexpr int32_t kBandPixels = 1 << 19;

// A higher-index neighbour of a basin and the index of their pair arc.
struct Neighbour {
    int32_t basin;
    int32_t slot;
};

// A pixel pair across a pair arc, as its part found it.
struct Crossing {
    int32_t slot;  // the pair arc's index among the pair arcs
    int32_t code;  // squared colour difference, | kDiagonalBit for a diagonal pair
};

int32_t squared_difference(const uint8_t* a, const uint8_t* b)
{
    int32_t sum = 0;
    for (int32_t c = 0; c < 3; ++c) {
        const int32_t d = static_cast<int32_t>(a[c]) - static_cast<int32_t>(b[c]);
        sum += d * d;
    }
    return sum;
}

// Calls visit(p, q, offset) (0 right, 1 down-left, 2 down, 3 down-right)
// for every unordered pair of 8-neighbours in
// different basins whose first pixel p lies in rows [row_begin, row_end), in
// row-major order of p and then of the offsets above.
template <typename Visit>
void for_each_crossing(const int32_t* labels, int32_t width, int32_t height, int32_t row_begin,
                       int32_t row_end, Visit visit)
{
    for (int32_t y = row_begin; y < row_end; ++y) {
        const int64_t at = static_cast<int64_t>(y) * width;
        const int32_t* row = labels + at;
        const int32_t* below = y + 1 < height ? row + width : nullptr;
        for (int32_t x = 0; x < width; ++x) {
            // Inside a basin, the common case: four pixels in a row whose
            // four neighbours each share their basin are skipped at once.
            while (below && x > 0 && x + 4 < width) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
                const __m128i same = _mm_and_si128(
                    _mm_and_si128(
                        _mm_cmpeq_epi32(
                            a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 1))),
                        _mm_cmpeq_epi32(
                            a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x - 1)))),
                    _mm_and_si128(
                        _mm_cmpeq_epi32(
                            a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x))),
                        _mm_cmpeq_epi32(
                            a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x + 1)))));
                if (_mm_movemask_epi8(same) != 0xFFFF)
                    break;
                x += 4;
            }
            const int32_t a = row[x];
            if (below && x > 0 && x + 1 < width && row[x + 1] == a && below[x - 1] == a &&
                below[x] == a && below[x + 1] == a)
                continue;
            const int64_t p = at + x;
            if (x + 1 < width && row[x + 1] != a)
                visit(p, p + 1, 0);
            if (!below)
                continue;
            if (x > 0 && below[x - 1] != a)
                visit(p, p + width - 1, 1);
            if (below[x] != a)
                visit(p, p + width, 2);
            if (x + 1 < width && below[x + 1] != a)
                visit(p, p + width + 1, 3);
        }
    }
}

// Sum of the squared differences of the pixel pairs whose first pixel lies
// in rows [begin, end). Each is a whole number and their total stays below
// 2^53, so integer part sums give the same total as one double sum in any
// order, and the pairs can be visited offset by offset.
int64_t squared_total(const uint8_t* rgb, int32_t width, int32_t height, int64_t begin, int64_t end)
{
    int64_t total = 0;
    for (int64_t y = begin; y < end; ++y) {
        const uint8_t* row = rgb + 3 * y * width;
        for (int32_t x = 0; x + 1 < width; ++x)
            total += squared_difference(row + 3 * x, row + 3 * (x + 1));
        if (y + 1 >= height)
            continue;
        const uint8_t* below = row + 3 * static_cast<int64_t>(width);
        for (int32_t x = 1; x < width; ++x)
            total += squared_difference(row + 3 * x, below + 3 * (x - 1));
        for (int32_t x = 0; x < width; ++x)
            total += squared_difference(row + 3 * x, below + 3 * x);
        for (int32_t x = 0; x + 1 < width; ++x)
            total += squared_difference(row + 3 * x, below + 3 * (x + 1));
    }
    return total;
}

double beta_of(int64_t total, int32_t width, int32_t height)
{
    // Side pairs along the rows and the columns, two diagonal pairs per
    // square of four pixels.
    const int64_t w = width, h = height;
    const int64_t pairs = h * (w - 1) + (h - 1) * w + 2 * (h - 1) * (w - 1);
    if (pairs == 0 || total <= 0)
        return 0.0;
    return 1.0 / (2.0 * (static_cast<double>(total) / static_cast<double>(pairs)));
}

}  // namespace

double seg_pair_beta(const uint8_t* rgb, int32_t width, int32_t height)
{
    const int32_t parts = seg_parallel_parts(static_cast<int64_t>(width) * height);
    int64_t part_total[8] = {};
    seg_parallel(parts, [&](int32_t part) {
        int64_t begin, end;
        seg_part_range(height, parts, part, &begin, &end);
        part_total[part] = squared_total(rgb, width, height, begin, end);
    });
    int64_t total = 0;
    for (int32_t part = 0; part < parts; ++part)
        total += part_total[part];
    return beta_of(total, width, height);
}

int64_t seg_pair_arc_count(const RegionGraph* graph)
{
    return static_cast<int64_t>(graph->arc_count) -
           static_cast<int64_t>(graph->first_terminal) * graph->terminal_count;
}

int32_t seg_pair_boundary(const uint8_t* rgb, const int32_t* labels, int32_t width, int32_t height,
                          const RegionGraph* graph, float* sums)
{
    const int64_t count = seg_pair_arc_count(graph);
    const int32_t k_count = graph->terminal_count;
    const int32_t parts = seg_parallel_parts(static_cast<int64_t>(width) * height);
    // Rows per band: each round gives every part one band, so that the
    // pairs waiting for the merge stay few whatever the image's size; an
    // image smaller than a round is shared out over all the parts.
    const int32_t band = std::max<int32_t>(
        1, std::min<int32_t>(width > 0 ? kBandPixels / width : 1, (height + parts - 1) / parts));
    const int32_t n = graph->first_terminal;
    // Each basin's higher-index neighbours with their pair arc's index,
    // sorted by neighbour: the lookup of a pixel pair's slot.
    std::vector<int64_t> first;
    std::vector<Neighbour> higher;
    std::vector<double> total, term;
    // Room for every pixel pair of a band per part, so that the parts never
    // allocate; only the pages the crossings fill are ever touched.
    const int64_t room = static_cast<int64_t>(std::min(band, height)) * width * 4;
    const int32_t rounds = (height + band * parts - 1) / (band * parts);
    Crossing* crossings = static_cast<Crossing*>(seg_malloc(2 * parts * room, sizeof(Crossing)));
    int64_t found_count[2][8] = {};
    if (!crossings)
        return -1;
    try {
        first.assign(static_cast<size_t>(n) + 1, 0);
        higher.resize(static_cast<size_t>(count));
        total.assign(static_cast<size_t>(count), 0.0);
        term.resize(static_cast<size_t>(kLargestSquared) + 1);
    } catch (...) {
        seg_free(crossings);
        return -1;
    }
    // Pair arc storage index = arc index less the terminal arcs of the
    // basins stored before it (each basin's pair arcs come before its own).
    int64_t next = 0;
    for (int32_t m = 0; m < n; ++m) {
        const GraphNode& node = graph->nodes[m];
        first[static_cast<size_t>(m)] = next;
        for (int32_t i = 0; i < node.arc_count - k_count; ++i) {
            const int32_t a = node.arcs[i].arc;
            const GraphArc* arc = &graph->arcs[a];
            if (arc->node_a != m)
                continue;
            const int64_t at = a - static_cast<int64_t>(m) * k_count;
            higher[static_cast<size_t>(next++)] =
                Neighbour{arc->node_b, static_cast<int32_t>(at)};
        }
        std::sort(higher.begin() + first[static_cast<size_t>(m)], higher.begin() + next,
                  [](const Neighbour& x, const Neighbour& y) { return x.basin < y.basin; });
    }
    first[static_cast<size_t>(n)] = next;
    // The slot of the pair arc joining basins a < b, -1 when none.
    auto slot_of = [&](int32_t a, int32_t b) {
        const auto begin = higher.begin() + first[static_cast<size_t>(a)];
        const auto end = higher.begin() + first[static_cast<size_t>(a) + 1];
        const auto found = std::lower_bound(
            begin, end, b, [](const Neighbour& x, int32_t basin) { return x.basin < basin; });
        return found != end && found->basin == b ? found->slot : -1;
    };
    // Crossings of a round's band per part: the pixel pairs across pair arcs
    // in visiting order, each with its slot and squared difference. The
    // slot lookup is most of the work.
    auto scan = [&](int32_t round, int32_t part) {
        Crossing* list = crossings + ((round & 1) * parts + part) * room;
        int64_t found = 0;
        const int32_t begin = std::min(height, (round * parts + part) * band);
        const int32_t end = std::min(height, begin + band);
        // The last basin pair met through each offset and its slot: along
        // a boundary the same pair turns up again and again.
        int32_t last_low[4] = {-1, -1, -1, -1}, last_high[4] = {-1, -1, -1, -1};
        int32_t last_slot[4] = {-1, -1, -1, -1};
        for_each_crossing(
            labels, width, height, begin, end, [&](int64_t p, int64_t q, int32_t offset) {
                const int32_t a = labels[p] - 1, b = labels[q] - 1;
                const int32_t low = a < b ? a : b, high = a < b ? b : a;
                if (low != last_low[offset] || high != last_high[offset]) {
                    last_low[offset] = low;
                    last_high[offset] = high;
                    last_slot[offset] = slot_of(low, high);
                }
                if (last_slot[offset] < 0)
                    return;
                const int32_t d = squared_difference(rgb + 3 * p, rgb + 3 * q);
                list[found++] = Crossing{last_slot[offset], d | ((offset & 1) ? kDiagonalBit : 0)};
            });
        found_count[round & 1][part] = found;
    };
    // A round's terms added into the sums of one part's range of slots,
    // band after band: row-major order, as one pass would add them.
    const double diagonal = 1.0 / std::sqrt(2.0);
    auto merge = [&](int32_t round, int32_t part) {
        int64_t low, high;
        seg_part_range(count, parts, part, &low, &high);
        for (int32_t from = 0; from < parts; ++from) {
            const Crossing* list = crossings + ((round & 1) * parts + from) * room;
            for (int64_t i = 0; i < found_count[round & 1][from]; ++i) {
                const Crossing& c = list[i];
                if (c.slot < low || c.slot >= high)
                    continue;
                const double t = term[static_cast<size_t>(c.code & ~kDiagonalBit)];
                total[static_cast<size_t>(c.slot)] += (c.code & kDiagonalBit) ? t * diagonal : t;
            }
        }
    };

    // First call: beta's totals over every row and the first round's
    // crossings; then the table; then each call adds the last round's
    // crossings while the next round's are found (two sets of buffers).
    int64_t part_total[8] = {};
    seg_parallel(parts, [&](int32_t part) {
        int64_t begin, end;
        seg_part_range(height, parts, part, &begin, &end);
        part_total[part] = squared_total(rgb, width, height, begin, end);
        scan(0, part);
    });
    int64_t squared = 0;
    for (int32_t part = 0; part < parts; ++part)
        squared += part_total[part];
    const double beta = beta_of(squared, width, height);
    // exp(-beta * d) for every squared difference d two pixels can have: the
    // same double the term of each pair would compute.
    seg_parallel(parts, [&](int32_t part) {
        int64_t begin, end;
        seg_part_range(kLargestSquared + 1, parts, part, &begin, &end);
        for (int64_t d = begin; d < end; ++d)
            term[static_cast<size_t>(d)] = std::exp(-beta * static_cast<double>(d));
    });
    for (int32_t round = 1; round <= rounds; ++round) {
        seg_parallel(parts, [&](int32_t part) {
            merge(round - 1, part);
            if (round < rounds)
                scan(round, part);
        });
    }
    seg_free(crossings);
    for (int64_t i = 0; i < count; ++i)
        sums[i] = static_cast<float>(total[static_cast<size_t>(i)]);
    return 0;
}

void seg_pair_weights(const RegionGraph* graph, const BoundaryWeights* base, const float* sums,
                      float gamma, float mu, float* weights, float* basin_sums,
                      BoundaryWeights* out)
{
    const int64_t count = seg_pair_arc_count(graph);
    const int32_t k_count = graph->terminal_count;
    for (int64_t i = 0; i < count; ++i) {
        // A NaN base weight (sigma 0 between equal colours) adds nothing.
        const float w = base->weights[i];
        const float contrast = mu * (w == w ? w : 0.0f);
        weights[i] = gamma * sums[i] + contrast;
    }
    for (int32_t m = 0; m < graph->first_terminal; ++m) {
        const GraphNode& node = graph->nodes[m];
        float sum = 0.0f;
        for (int32_t i = 0; i < node.arc_count - k_count; ++i) {
            const int32_t a = node.arcs[i].arc;
            sum = sum + weights[a - static_cast<int64_t>(graph->arcs[a].node_a) * k_count];
        }
        basin_sums[m] = sum;
    }
    *out = *base;
    out->count = count;
    out->weights = weights;
    out->sums = basin_sums;
}
