// Pixel-pair boundary sums: beta over the image, then one row-major pass
// adding each cross-basin pixel pair's term to its basin pair's sum.
#include "engine/colour/pair_boundary.h"

#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

// Offsets of the forward half of the 8-neighbourhood: right, down-left,
// down, down-right; each unordered pixel pair is visited once.
constexpr int32_t kDx[4] = {1, -1, 0, 1};
constexpr int32_t kDy[4] = {0, 1, 1, 1};

double squared_difference(const uint8_t* a, const uint8_t* b)
{
    double sum = 0.0;
    for (int32_t c = 0; c < 3; ++c) {
        const double d = static_cast<double>(a[c]) - static_cast<double>(b[c]);
        sum = sum + d * d;
    }
    return sum;
}

// Calls visit(p, q, diagonal) for every unordered pair of 8-neighbours, in
// row-major order of p and then of the offsets above.
template <typename Visit> void for_each_pair(int32_t width, int32_t height, Visit visit)
{
    for (int32_t y = 0; y < height; ++y) {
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
    double total = 0.0;
    int64_t pairs = 0;
    for_each_pair(width, height, [&](int64_t p, int64_t q, bool) {
        total = total + squared_difference(rgb + 3 * p, rgb + 3 * q);
        ++pairs;
    });
    if (pairs == 0 || total <= 0.0)
        return 0.0;
    return 1.0 / (2.0 * (total / static_cast<double>(pairs)));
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
    std::unordered_map<uint64_t, int64_t> slot;
    std::vector<double> total;
    try {
        slot.reserve(static_cast<size_t>(count));
        total.assign(static_cast<size_t>(count), 0.0);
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
    const double diagonal = 1.0 / std::sqrt(2.0);
    for_each_pair(width, height, [&](int64_t p, int64_t q, bool is_diagonal) {
        const int32_t a = labels[p] - 1, b = labels[q] - 1;
        if (a == b)
            return;
        const auto found = slot.find(a < b ? pair_key(a, b) : pair_key(b, a));
        if (found == slot.end())
            return;
        const double term = std::exp(-beta * squared_difference(rgb + 3 * p, rgb + 3 * q));
        total[static_cast<size_t>(found->second)] += is_diagonal ? term * diagonal : term;
    });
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
