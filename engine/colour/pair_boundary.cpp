// Pixel-pair boundary sums: beta over the image, a table of the term for
// every squared difference, then bands of rows over the cores finding each
// cross-basin pixel pair's basin pair, added in row-major order.
#include "engine/colour/pair_boundary.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "engine/parallel.h"

namespace {

// Offsets of the forward half of the 8-neighbourhood: right, down-left,
// down, down-right; each unordered pixel pair is visited once.
constexpr int32_t kDx[4] = {1, -1, 0, 1};
constexpr int32_t kDy[4] = {0, 1, 1, 1};

// Largest squared colour difference of two pixels: 3 * 255^2.
constexpr int32_t kLargestSquared = 3 * 255 * 255;
// Set in Crossing::code for a diagonal pair (above every squared difference).
constexpr int32_t kDiagonalBit = 1 << 18;
// Pixels per band of rows of the sums' parallel pass.
constexpr int32_t kBandPixels = 1 << 16;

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

// Calls visit(p, q, diagonal) for every unordered pair of 8-neighbours whose
// first pixel p lies in rows [row_begin, row_end), in row-major order of p
// and then of the offsets above.
template <typename Visit>
void for_each_pair(int32_t width, int32_t height, int32_t row_begin, int32_t row_end, Visit visit)
{
    for (int32_t y = row_begin; y < row_end; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int64_t p = static_cast<int64_t>(y) * width + x;
            for (int32_t d = 0; d < 4; ++d) {
                const int32_t qx = x + kDx[d], qy = y + kDy[d];
                if (qx < 0 || qx >= width || qy >= height)
                    continue;
                visit(p, static_cast<int64_t>(qy) * width + qx, kDy[d] != 0 && kDx[d] != 0);
            }
        }
    }
}

uint64_t pair_key(int32_t low, int32_t high)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(low)) << 32) | static_cast<uint32_t>(high);
}

}  // namespace

double seg_pair_beta(const uint8_t* rgb, int32_t width, int32_t height)
{
    // Each squared difference is a whole number and their total stays below
    // 2^53, so integer part sums give the same total as one double sum in
    // any order.
    const int32_t parts = seg_parallel_parts(static_cast<int64_t>(width) * height);
    int64_t part_total[8] = {};
    int64_t part_pairs[8] = {};
    seg_parallel(parts, [&](int32_t part) {
        int64_t begin, end;
        seg_part_range(height, parts, part, &begin, &end);
        int64_t total = 0, pairs = 0;
        for_each_pair(width, height, static_cast<int32_t>(begin), static_cast<int32_t>(end),
                      [&](int64_t p, int64_t q, bool) {
                          total += squared_difference(rgb + 3 * p, rgb + 3 * q);
                          ++pairs;
                      });
        part_total[part] = total;
        part_pairs[part] = pairs;
    });
    int64_t total = 0, pairs = 0;
    for (int32_t part = 0; part < parts; ++part) {
        total += part_total[part];
        pairs += part_pairs[part];
    }
    if (pairs == 0 || total <= 0)
        return 0.0;
    return 1.0 / (2.0 * (static_cast<double>(total) / static_cast<double>(pairs)));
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
    // pairs waiting for the merge stay few whatever the image's size.
    const int32_t band = width > 0 ? std::max<int32_t>(1, kBandPixels / width) : 1;
    std::unordered_map<uint64_t, int64_t> slot;
    std::vector<double> total, term;
    std::vector<std::vector<Crossing>> crossings(static_cast<size_t>(parts));
    try {
        slot.reserve(static_cast<size_t>(count));
        total.assign(static_cast<size_t>(count), 0.0);
        term.resize(static_cast<size_t>(kLargestSquared) + 1);
        // Room for every pair of a band, so that the parts never allocate.
        for (std::vector<Crossing>& list : crossings)
            list.reserve(static_cast<size_t>(std::min(band, height)) * static_cast<size_t>(width) * 4);
        // Pair arc storage index = arc index less the terminal arcs of the
        // basins stored before it (each basin's pair arcs come before its own).
        for (int32_t m = 0; m < graph->first_terminal; ++m) {
            const GraphNode& node = graph->nodes[m];
            for (int32_t i = 0; i < node.arc_count - k_count; ++i) {
                const GraphArc* arc = node.arcs[i];
                if (arc->node_a != &node)
                    continue;
                const int64_t at = (arc - graph->arcs) - static_cast<int64_t>(m) * k_count;
                slot.emplace(pair_key(m, arc->node_b->index), at);
            }
        }
    } catch (...) {
        return -1;
    }
    const double beta = seg_pair_beta(rgb, width, height);

    // exp(-beta * d) for every squared difference d two pixels can have: the
    // same double the term of each pair would compute.
    const int32_t table_parts = seg_parallel_parts(static_cast<int64_t>(width) * height);
    seg_parallel(table_parts, [&](int32_t part) {
        int64_t begin, end;
        seg_part_range(kLargestSquared + 1, table_parts, part, &begin, &end);
        for (int64_t d = begin; d < end; ++d)
            term[static_cast<size_t>(d)] = std::exp(-beta * static_cast<double>(d));
    });

    // Rounds of `parts` bands: each part finds the crossings of its band
    // (the slot lookup is most of the work), then they are added in band
    // order, which is row-major order, as one pass would add them.
    const double diagonal = 1.0 / std::sqrt(2.0);
    for (int32_t y0 = 0; y0 < height; y0 += band * parts) {
        seg_parallel(parts, [&](int32_t part) {
            std::vector<Crossing>& list = crossings[static_cast<size_t>(part)];
            list.clear();
            const int32_t begin = std::min(height, y0 + part * band);
            const int32_t end = std::min(height, begin + band);
            uint64_t last_key = ~uint64_t{0};
            int32_t last_slot = -1;
            for_each_pair(width, height, begin, end, [&](int64_t p, int64_t q, bool is_diagonal) {
                const int32_t a = labels[p] - 1, b = labels[q] - 1;
                if (a == b)
                    return;
                const uint64_t key = a < b ? pair_key(a, b) : pair_key(b, a);
                if (key != last_key) {
                    const auto found = slot.find(key);
                    last_key = key;
                    last_slot = found == slot.end() ? -1 : static_cast<int32_t>(found->second);
                }
                if (last_slot < 0)
                    return;
                const int32_t d = squared_difference(rgb + 3 * p, rgb + 3 * q);
                list.push_back(Crossing{last_slot, d | (is_diagonal ? kDiagonalBit : 0)});
            });
        });
        for (int32_t part = 0; part < parts; ++part) {
            for (const Crossing& c : crossings[static_cast<size_t>(part)]) {
                const double t = term[static_cast<size_t>(c.code & ~kDiagonalBit)];
                total[static_cast<size_t>(c.slot)] += (c.code & kDiagonalBit) ? t * diagonal : t;
            }
        }
    }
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
        const float spec = mu * (w == w ? w : 0.0f);
        weights[i] = gamma * sums[i] + spec;
    }
    for (int32_t m = 0; m < graph->first_terminal; ++m) {
        const GraphNode& node = graph->nodes[m];
        float sum = 0.0f;
        for (int32_t i = 0; i < node.arc_count - k_count; ++i) {
            const GraphArc* arc = node.arcs[i];
            sum = sum +
                  weights[(arc - graph->arcs) - static_cast<int64_t>(arc->node_a->index) * k_count];
        }
        basin_sums[m] = sum;
    }
    *out = *base;
    out->count = count;
    out->weights = weights;
    out->sums = basin_sums;
}
