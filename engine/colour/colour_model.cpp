// Colour models: the likelihood estimates and margins, the per-basin data
// terms, the gate and the terminal capacities.
#include "engine/colour/colour_model.h"

#include <cmath>

#include "engine/colour/pair_boundary.h"
#include "engine/parallel.h"
#include "engine/seed_classes.h"
#include "engine/graph/seed_update.h"
#include "engine/logged_steps.h"
#include "engine/seg_alloc.h"
#include "engine/seg_log.h"
#include "engine/colour/cut_contrast.h"
#include "engine/colour/stroke_reach.h"

namespace {

constexpr int32_t kBins = SEG_COLOUR_GRID_BINS;
constexpr int32_t kCells = SEG_COLOUR_GRID_CELLS;

// Spreads `in` along one channel (stride 1, kBins or kBins^2) with the
// binomial kernel [1 4 6 4 1] / 16; mass beyond the grid's ends is dropped.
void spread_axis(const double* in, double* out, int32_t stride)
{
    // The weights add up to 1, so a cell at least two steps from both ends of the channel passes
    // on all of its mass.
    static const double kKernel[5] = {1.0 / 16, 4.0 / 16, 6.0 / 16, 4.0 / 16, 1.0 / 16};
    for (int32_t cell = 0; cell < kCells; ++cell) {
        // Coordinate of the cell along the channel: cell 1090 is red 2, green 2, blue 1, and with
        // stride 32 this gives (1090 / 32) % 32 = 2, its green.
        const int32_t at = (cell / stride) % kBins;
        double sum = 0.0;
        for (int32_t d = -2; d <= 2; ++d) {
            const int32_t to = at + d;
            // Without this test a neighbour could fall into another row: cell 31 is red 31, and
            // cell 32 is red 0 of the next green. At the grid's outer corners it would also read
            // outside the array.
            if (to < 0 || to >= kBins)
                continue;
            sum = sum + kKernel[d + 2] * in[cell + d * stride];
        }
        out[cell] = sum;
    }
}

}  // namespace

void seg_likelihood_costs(double* weights, int32_t class_count, double* scratch, float* cost)
{
    const double uniform = SEG_LIKELIHOOD_UNIFORM_SHARE;
    for (int32_t k = 0; k < class_count; ++k) {
        double* w = weights + static_cast<int64_t>(k) * kCells;
        float* out = cost + static_cast<int64_t>(k) * kCells;
        // The three passes go back and forth between the two buffers and end in scratch. The
        // weights are overwritten on the way, so a caller has to fill them again before the next
        // call.
        spread_axis(w, scratch, 1);
        spread_axis(scratch, w, kBins);
        spread_axis(w, scratch, kBins * kBins);
        // The total is taken after the spreading, so the shares add up to 1 even when mass was
        // dropped at the grid's ends.
        double total = 0.0;
        for (int32_t c = 0; c < kCells; ++c)
            total = total + scratch[c];
        for (int32_t c = 0; c < kCells; ++c) {
            const double share = total > 0.0 ? scratch[c] / total : 1.0 / kCells;
            // The uniform part keeps p at or above 0.7 / 32768, so the logarithm never sees 0 and
            // a cost stays below about 10.76. A class without weight gets 0.3 / 32768 + 0.7 /
            // 32768 = 1 / 32768, a cost of about 10.4.
            const double p = (1.0 - uniform) * share + uniform / kCells;
            out[c] = static_cast<float>(-std::log(p));
        }
    }
}

void seg_likelihood_margins(float* cost, int32_t class_count)
{
    for (int32_t c = 0; c < kCells; ++c) {
        // The least cost has to be known over all classes before the second loop overwrites the
        // same entries with margins.
        float least = cost[c];
        for (int32_t k = 1; k < class_count; ++k) {
            const float v = cost[static_cast<int64_t>(k) * kCells + c];
            least = v < least ? v : least;
        }
        for (int32_t k = 0; k < class_count; ++k) {
            float& v = cost[static_cast<int64_t>(k) * kCells + c];
            const float above = v - least;
            // With a dead zone of 3, costs 2, 4 and 9 lie 0, 2 and 7 above the least and become
            // margins 0, 0 and 4.
            const float margin = above - SEG_LIKELIHOOD_DEAD_ZONE;
            v = margin > 0.0f ? margin : 0.0f;
        }
    }
}

void seg_seed_colour_weights(const SegContext* ctx, double* weights)
{
    for (int64_t i = 0; i < static_cast<int64_t>(ctx->class_count) * kCells; ++i)
        weights[i] = 0.0;
    int32_t class_of[256];
    seg_request_class_table(ctx, class_of);
    const uint8_t* rgb = ctx->image;
    seg_for_each_seeded(ctx->seed_map, ctx->pixel_count, [&](int64_t p, uint8_t value) {
        // Classes count from 1 in the table and 0 means the value belongs to no class, while the
        // weight tables count from 0, hence k - 1 below.
        const int32_t k = class_of[value];
        if (k)
            weights[static_cast<int64_t>(k - 1) * kCells + seg_colour_grid_cell(rgb + 3 * p)] +=
                1.0;
    });
}

void seg_cut_colour_weights(const SegContext* ctx, const BasinColours* stats, double* weights)
{
    const RegionGraph& graph = ctx->graph;
    for (int64_t i = 0; i < static_cast<int64_t>(ctx->class_count) * kCells; ++i)
        weights[i] = 0.0;
    for (int32_t m = 0; m < stats->basin_count; ++m) {
        const GraphNode* tree = graph.nodes[m].tree;
        if (!tree)
            continue;
        // A basin's tree is the terminal that holds it, and the terminals follow one another from
        // first_terminal, so the difference is the 0-based class.
        double* w = weights + static_cast<int64_t>(tree->index - graph.first_terminal) * kCells;
        for (int64_t i = stats->start[m]; i < stats->start[m + 1]; ++i)
            w[stats->cell[i]] += static_cast<double>(stats->count[i]);
    }
}

void seg_basin_data_terms(const BasinColours* stats, const float* margin, int32_t class_count,
                          float* data)
{
    const int32_t n = stats->basin_count;
    // The split is sized by the number of pairs, since the work is one step per pair and class.
    const int32_t parts = seg_parallel_parts(stats->total);
    seg_parallel(parts, [&](int32_t part) {
        int64_t begin, end;
        seg_part_range(n, parts, part, &begin, &end);
        // One accumulator per part on its own stack; class_count must not exceed SEG_LABEL_MAX. A
        // basin is summed whole by one part in pair order and rounded to float once, so the split
        // does not change the result.
        double sum[SEG_LABEL_MAX];
        for (int32_t m = static_cast<int32_t>(begin); m < end; ++m) {
            for (int32_t k = 0; k < class_count; ++k)
                sum[k] = 0.0;
            for (int64_t i = stats->start[m]; i < stats->start[m + 1]; ++i) {
                const double count = static_cast<double>(stats->count[i]);
                for (int32_t k = 0; k < class_count; ++k)
                    sum[k] =
                        sum[k] + count * margin[static_cast<int64_t>(k) * kCells + stats->cell[i]];
            }
            for (int32_t k = 0; k < class_count; ++k)
                data[static_cast<int64_t>(m) * class_count + k] = static_cast<float>(sum[k]);
        }
    });
}

double seg_cut_disagreement(const SegContext* ctx, const BasinColours* stats, const float* margin)
{
    const RegionGraph& graph = ctx->graph;
    // held counts the pixels each class won and against those whose colour has a positive margin
    // under that class. Basins in no tree count in neither.
    double against[SEG_LABEL_MAX] = {}, held[SEG_LABEL_MAX] = {};
    for (int32_t m = 0; m < stats->basin_count; ++m) {
        const GraphNode* tree = graph.nodes[m].tree;
        if (!tree)
            continue;
        const int32_t k = tree->index - graph.first_terminal;
        const float* own = margin + static_cast<int64_t>(k) * kCells;
        for (int64_t i = stats->start[m]; i < stats->start[m + 1]; ++i) {
            held[k] = held[k] + stats->count[i];
            if (own[stats->cell[i]] > 0.0f)
                against[k] = against[k] + stats->count[i];
        }
    }
    double worst = 0.0;
    for (int32_t k = 0; k < ctx->class_count; ++k) {
        // A class holding no pixels is skipped, which avoids 0 / 0; if none holds any, the result
        // is 0. A class with 50 of 200 pixels against it gives 0.25, just enough to reach
        // SEG_LIKELIHOOD_GATE.
        if (held[k] > 0.0 && against[k] / held[k] > worst)
            worst = against[k] / held[k];
    }
    return worst;
}

float seg_likelihood_term(const float* data, int32_t class_count, int32_t k, float weight)
{
    // The costliest class gets a zero arc and the cheapest the strongest one. Data 5, 9, 2 with
    // weight 0.5 give 2, 0 and 3.5 for classes 1, 2 and 3. Equal data terms give 0 for every
    // class, so the basin is then left to its boundary arcs.
    float largest = data[0];
    for (int32_t j = 1; j < class_count; ++j) {
        if (data[j] > largest)
            largest = data[j];
    }
    const float margin = largest - data[k - 1];
    const float term = margin * weight;
    return term;
}

void seg_likelihood_fill(SegContext* ctx, const BoundaryWeights* weights, const float* data,
                         float weight, float* capacities)
{
    RegionGraph* graph = &ctx->graph;
    const int32_t k_count = graph->terminal_count;
    const float infinity = seg_fill_capacities(
        graph, weights,
        [&](const GraphNode& basin, int32_t k) {
            // The basin's number comes from its address, so the callback must be handed the
            // element of graph->nodes itself, not a copy.
            const int64_t m = &basin - graph->nodes;
            return seg_likelihood_term(data + m * k_count, k_count, k, weight);
        },
        [&](int64_t arc, float value) { capacities[arc] = value; });
    graph->flow = 0.0f;
    graph->infinity = infinity;
}

void seg_first_class_prior_weights(const SegContext* ctx, const BasinColours* stats,
                                   const uint8_t* unreached, double* weights)
{
    const RegionGraph& graph = ctx->graph;
    const GraphNode* first = &graph.nodes[graph.first_terminal];
    for (int32_t m = 0; m < stats->basin_count; ++m) {
        const GraphNode& node = graph.nodes[m];
        // Seeded basins are left out, as their stroke pixels enter the model through
        // seg_seed_colour_weights. The unreached mark is tested beside the tree, so a marked basin
        // counts whatever its tree says now. The weights are added to, not cleared, so the caller
        // zeroes them first.
        if (node.seed_class != 0 || (node.tree != first && !unreached[m]))
            continue;
        for (int64_t i = stats->start[m]; i < stats->start[m + 1]; ++i)
            weights[stats->cell[i]] += static_cast<double>(stats->count[i]);
    }
}

int32_t seg_likelihood_cut(SegContext* ctx, const BasinColours* stats,
                           const BoundaryWeights* weights, const float* pair_sums,
                           SolverShape* solver, int32_t lambda_setting, int32_t refine,
                           bool* colour_on, ExactMemory* memory, const SegBeside* beside)
{
    const int32_t k_count = ctx->class_count;
    const int32_t n = ctx->basin_count;
    const int64_t table = static_cast<int64_t>(k_count) * kCells;
    const int64_t pairs = seg_pair_arc_count(&ctx->graph);
    // Class weights, the spreading's scratch and the open mode's prior;
    // margins or costs; data
    // terms; the balanced boundary weights and their per-basin sums; the
    // floods' marks (and the boundary cut's classes) and stacks.
    double* counts = static_cast<double*>(seg_malloc(table + 2 * kCells, sizeof(double)));
    float* margin = static_cast<float*>(seg_malloc(table, sizeof(float)));
    float* data = static_cast<float*>(seg_malloc(static_cast<int64_t>(n) * k_count, sizeof(float)));
    float* pair_weights = static_cast<float*>(seg_malloc(pairs + n, sizeof(float)));
    // Three bytes per basin: working marks, then the unreached marks, then the classes of the
    // boundary cut. The last two must outlive the floods that reuse the first.
    uint8_t* mark = static_cast<uint8_t*>(seg_malloc(3 * static_cast<int64_t>(n), 1));
    int32_t* stack =
        static_cast<int32_t*>(seg_malloc(3 * static_cast<int64_t>(n), sizeof(int32_t)));
    // Every exit from here on goes through this, so the working memory never outlives the call.
    auto release = [&]() {
        seg_free(counts);
        seg_free(margin);
        seg_free(data);
        seg_free(pair_weights);
        seg_free(mark);
        seg_free(stack);
    };
    if (!counts || !margin || !data || !pair_weights || !mark || !stack) {
        release();
        return -1;
    }
    double* scratch = counts + table;
    double* prior = scratch + kCells;
    uint8_t* unreached = mark + n;
    uint8_t* first_cut = mark + 2 * static_cast<int64_t>(n);
    int32_t* component = stack + n;
    int32_t* members = stack + 2 * static_cast<int64_t>(n);
    // The mode (and the work `beside`) on a thread of its own beside the
    // boundary cut (every terminal arc of an unseeded basin 0, in both
    // modes), which marks the unreached basins either way.
    bool open = false;
    int32_t made = 0;
    // The two parts write separate memory: part 1 uses the first n entries of mark and stack,
    // while part 0 writes data, the graph, the capacities and unreached. stats and pair_sums may
    // still be in the making here, so nothing reads them until both parts are done.
    seg_parallel(2, [&](int32_t part) {
        if (part == 1) {
            open = seg_open_border_share(ctx, mark, stack) >= SEG_LIKELIHOOD_OPEN_SHARE;
            if (beside)
                made = beside->run(beside->arg);
            return;
        }
        // The buffer comes uninitialised, and a weight of 0 would not cancel an infinity or NaN
        // left in it. Zeroed data make every colour term 0, so boundaries and seed links alone
        // decide this cut.
        for (int64_t i = 0; i < static_cast<int64_t>(n) * k_count; ++i)
            data[i] = 0.0f;
        seg_likelihood_fill(ctx, weights, data, 0.0f, solver->capacity);
        seg_solve_cut(ctx, solver, unreached);
    });
    // made stays 0 when no work was handed in.
    if (made < 0) {
        release();
        return -1;
    }
    // The open mode keeps this value; only the enclosed mode can turn the colour term off.
    bool on = true;
    if (open) {
        // The first class's prior: the unseeded basins that the boundary cut
        // (strays moved) gives to it or that no terminal reached.
        seg_strays_to_first_class(ctx, mark, stack);
        for (int32_t c = 0; c < kCells; ++c)
            prior[c] = 0.0;
        seg_first_class_prior_weights(ctx, stats, unreached, prior);
    } else {
        // Whether the strokes' colours contradict the boundary cut.
        seg_seed_colour_weights(ctx, counts);
        // margin first receives the costs and is then turned into margins in place. This also uses
        // up counts, so pass 0 below fills them again.
        seg_likelihood_costs(counts, k_count, scratch, margin);
        seg_likelihood_margins(margin, k_count);
        on = seg_cut_disagreement(ctx, stats, margin) >= SEG_LIKELIHOOD_GATE;
    }
    // Taken before any colour cut replaces the trees. first_cut is not written again, so the
    // contrast rule compares every pass with the boundary cut and not with the pass before.
    seg_record_cut_classes(&ctx->graph, first_cut);
    if (on) {
        BoundaryWeights balanced;
        // pair_weights takes one weight per pair arc, followed from offset pairs by one sum per
        // basin. The enclosed mode passes 0 for the specified weights' share, leaving the
        // pixel-pair sums alone.
        if (open)
            seg_pair_weights(&ctx->graph, weights, pair_sums, SEG_LIKELIHOOD_OPEN_PAIR_GAMMA,
                             SEG_LIKELIHOOD_OPEN_MU, pair_weights, pair_weights + pairs, &balanced);
        else
            seg_pair_weights(&ctx->graph, weights, pair_sums, SEG_LIKELIHOOD_PAIR_GAMMA, 0.0f,
                             pair_weights, pair_weights + pairs, &balanced);
        // A setting of 5 weighs the colour costs by 0.5.
        const float weight = static_cast<float>(lambda_setting / 10.0);
        // refine counts the extra passes: 0 gives one colour cut, 2 gives three.
        for (int32_t pass = 0; pass <= refine; ++pass) {
            if (pass == 0) {
                seg_seed_colour_weights(ctx, counts);
                // The first kCells entries belong to the first class, so the prior reaches no
                // other model. Later passes do not add it again, as their counts come from whole
                // basins of the last cut.
                if (open)
                    for (int32_t c = 0; c < kCells; ++c)
                        counts[c] += prior[c];
            } else {
                // Refinement: new models from the last cut.
                seg_log("Refine colours %d\n", pass);
                // Reads the trees of the previous cut, with its strays and contrast moves applied,
                // so it has to come before seg_detach_basins.
                seg_cut_colour_weights(ctx, stats, counts);
            }
            seg_likelihood_costs(counts, k_count, scratch, margin);
            // margin holds plain costs here, not margins: the dead zone applies only to the gate,
            // and every pixel counts in the balanced cut.
            seg_basin_data_terms(stats, margin, k_count, data);
            seg_detach_basins(&ctx->graph, ctx->basin_count);
            seg_likelihood_fill(ctx, &balanced, data, weight, solver->capacity);
            // The old trees are already detached at this point, so after a failure the graph holds
            // no usable cut to fall back on.
            if (seg_solve_exact_cut(ctx, solver, memory) < 0) {
                release();
                return -1;
            }
            // No region goes to a class whose strokes cannot reach it
            // without crossing another class's region; a colour does not
            // overrule a boundary the pixels mark between look-alikes, nor
            // pull an area of the first class through a thin contact.
            seg_strays_to_first_class(ctx, mark, stack);
            // The contrast rule works on regions whose strays have already moved. Its own moves
            // can cut off further regions from their strokes, so the strays are searched again,
            // but only when it moved something.
            if (seg_undo_contrast_moves(ctx, first_cut, SEG_LIKELIHOOD_CONTRAST_RATIO,
                                        SEG_LIKELIHOOD_CONTACT_SHARE, component, members,
                                        mark) > 0)
                seg_strays_to_first_class(ctx, mark, stack);
        }
    }
    // False means the gate stayed shut; the call still returns 0 and the graph keeps the boundary
    // cut as its result.
    if (colour_on)
        *colour_on = on;
    release();
    return 0;
}
