// Colour models: likelihood estimate, refinement estimate and the terminal
// capacities they give.
#include "engine/colour_model.h"

#include <cmath>

#include "engine/seg_alloc.h"

namespace {

// A cell index runs over 0..kCells - 1 with one base-kBins digit per channel, and class k
// (0-based) owns the kCells consecutive entries starting at k * kCells in both the weight and the
// cost arrays.
constexpr int32_t kBins = SEG_LIKELIHOOD_BINS;
constexpr int32_t kCells = SEG_LIKELIHOOD_CELLS;
// Share of the uniform distribution mixed into every class model: an empty
// cell costs about ln(kCells / kUniformShare), some 4 nats more than a cell
// holding 1/kCells of the class.
constexpr double kUniformShare = 0.02;

// Spreads `in` along one channel (stride 1, kBins or kBins^2) with the
// binomial kernel [1 4 6 4 1] / 16; mass beyond the grid's ends is dropped.
void spread_axis(const double* in, double* out, int32_t stride)
{
    static const double kKernel[5] = {1.0 / 16, 4.0 / 16, 6.0 / 16, 4.0 / 16, 1.0 / 16};
    for (int32_t cell = 0; cell < kCells; ++cell) {
        // The cell's digit along this axis. Testing the digit rather than the index keeps the
        // kernel from wrapping into the next line of cells: with stride 1, cell 15 has digit 15,
        // and cell 16, which starts the next line, is left out.
        const int32_t at = (cell / stride) % kBins;
        double sum = 0.0;
        for (int32_t d = -2; d <= 2; ++d) {
            const int32_t to = at + d;
            if (to < 0 || to >= kBins)
                continue;
            // Reads neighbours of `cell`, so `in` and `out` must be different arrays.
            sum = sum + kKernel[d + 2] * in[cell + d * stride];
        }
        out[cell] = sum;
    }
}

}  // namespace

int32_t seg_likelihood_cell(const uint8_t colour[3])
{
    const int32_t shift = 8 - 4;  // 256 / kBins levels per cell
    static_assert(kBins == 16, "the shift assumes 16 cells per channel");
    // Colour (200, 100, 50) has digits 12, 6 and 3, which gives 12 + 16 * (6 + 16 * 3) = 876.
    return (colour[0] >> shift) + kBins * ((colour[1] >> shift) + kBins * (colour[2] >> shift));
}

void seg_likelihood_costs(double* weights, int32_t class_count, float* cost)
{
    double scratch[kCells];
    for (int32_t k = 0; k < class_count; ++k) {
        double* w = weights + static_cast<int64_t>(k) * kCells;
        // The three passes swap between the two buffers, so the result ends in `scratch`, and `w`
        // is left holding a half-spread grid that is no longer the class's weights.
        spread_axis(w, scratch, 1);
        spread_axis(scratch, w, kBins);
        spread_axis(w, scratch, kBins * kBins);
        double total = 0.0;
        for (int32_t c = 0; c < kCells; ++c)
            total = total + scratch[c];
        float* out = cost + static_cast<int64_t>(k) * kCells;
        for (int32_t c = 0; c < kCells; ++c) {
            // Dividing by the total after the spread also makes up for the mass dropped at the
            // grid's ends. Without weight the share is 1/4096, which the mix below leaves
            // unchanged, for a cost of about 8.32; an empty cell of a class with weight costs
            // ln(4096 / 0.02), about 12.23.
            const double share = total > 0.0 ? scratch[c] / total : 1.0 / kCells;
            const double p = (1.0 - kUniformShare) * share + kUniformShare / kCells;
            out[c] = static_cast<float>(-std::log(p));
        }
    }
}

int32_t seg_likelihood_from_seeds(const SegContext* ctx, const BasinIndex* index, float* cost)
{
    const int32_t k_count = ctx->class_count;
    double* weights =
        static_cast<double*>(seg_calloc(static_cast<int64_t>(k_count) * kCells, sizeof(double)));
    if (!weights)
        return -1;
    int32_t class_of[256];
    seg_request_class_table(ctx, class_of);
    seg_for_each_seeded(ctx->seed_map, ctx->pixel_count, [&](int64_t p, uint8_t value) {
        const int32_t k = class_of[value];
        // Class 0 must stop here, since k - 1 below would index before the first class's block.
        if (!k)
            return;
        const int32_t m = ctx->labels[p] - 1;
        const int32_t cell = seg_likelihood_cell(index->colours + 3 * m);
        weights[static_cast<int64_t>(k - 1) * kCells + cell] += 1.0;
    });
    seg_likelihood_costs(weights, k_count, cost);
    seg_free(weights);
    return 0;
}

int32_t seg_likelihood_from_cut(const SegContext* ctx, const BasinIndex* index, float* cost)
{
    const int32_t k_count = ctx->class_count;
    double* weights =
        static_cast<double*>(seg_calloc(static_cast<int64_t>(k_count) * kCells, sizeof(double)));
    if (!weights)
        return -1;
    const RegionGraph& graph = ctx->graph;
    for (int32_t m = 0; m < index->basin_count; ++m) {
        const GraphNode* tree = graph.nodes[m].tree;
        if (!tree)
            continue;
        // 0-based, as the terminals follow one another from first_terminal; seg_likelihood_term
        // takes k from 1.
        const int32_t k = tree->index - graph.first_terminal;
        // The runs of a basin cover its pixels once each, so their lengths add up to its pixel
        // count without a pass over the labels.
        int64_t pixels = 0;
        for (int32_t r = index->run_start[m]; r < index->run_start[m + 1]; ++r)
            pixels += index->run_length[r];
        const int32_t cell = seg_likelihood_cell(index->colours + 3 * m);
        weights[static_cast<int64_t>(k) * kCells + cell] += static_cast<double>(pixels);
    }
    seg_likelihood_costs(weights, k_count, cost);
    seg_free(weights);
    return 0;
}

float seg_likelihood_term(const float* cost, int32_t class_count, int32_t k, int32_t cell,
                          float lambda)
{
    if (class_count == 2) {
        // 2 - k picks the other class's 0-based block: 1 for k = 1, 0 for k = 2.
        const float other = cost[static_cast<int64_t>(2 - k) * kCells + cell];
        const float term = other * lambda;
        return term;
    }
    // The sum over the other classes less the basin's constant (the sum of
    // all costs less the largest): the largest cost less class k's.
    float largest = 0.0f;
    // Costs are above 0 because the mixed probability stays below 1, so starting from 0 never
    // hides the true largest. Costs (5, 8, 6) with lambda 2 give capacities 6, 0 and 4.
    for (int32_t j = 0; j < class_count; ++j) {
        const float c = cost[static_cast<int64_t>(j) * kCells + cell];
        if (c > largest)
            largest = c;
    }
    const float margin = largest - cost[static_cast<int64_t>(k - 1) * kCells + cell];
    const float term = margin * lambda;
    return term;
}

void seg_likelihood_fill(SegContext* ctx, const BoundaryWeights* weights, const float* cost,
                         float* capacities)
{
    RegionGraph* graph = &ctx->graph;
    // `cost` must hold one block per terminal, since this count drives the indexing in
    // seg_likelihood_term.
    const int32_t k_count = graph->terminal_count;
    const float infinity = seg_fill_capacities(
        graph, weights,
        [&](const GraphNode& basin, int32_t k) {
            return seg_likelihood_term(cost, k_count, k, seg_likelihood_cell(basin.colour),
                                       ctx->lambda);
        },
        [&](int64_t arc, float value) { capacities[arc] = value; });
    // Any flow total from an earlier cut belongs to the capacities just replaced, so the next cut
    // has to count from zero.
    graph->flow = 0.0f;
    graph->infinity = infinity;
}
