// Region graph build: neighbour lists from one pixel scan, class colour
// histograms over the seeded basins, then the arcs and their capacities.
//
// Every capacity is a single-precision value; each intermediate that the
// formulas name is stored into a float before the next step, and the maths
// library is called in double precision, so results do not depend on the
// compiler keeping values in wider registers.
#include "reference/region_graph.h"

#include <cmath>
#include <cstdint>

#include "engine/seg_alloc.h"
#include "reference/int_stack.h"

namespace {

// Neighbour lists start with 25 entries and grow by 25.
constexpr int32_t kNeighbourBlock = 25;

// Working storage of one build, released whatever the outcome.
struct BuildScratch {
    float** histograms = nullptr;   // class_count tables of cells floats
    int32_t histogram_count = 0;    // tables allocated so far
    IntStack* neighbours = nullptr; // one list per basin
    int32_t neighbour_count = 0;    // lists whose block is allocated
};

void release_scratch(BuildScratch* s)
{
    for (int32_t i = 0; i < s->neighbour_count; ++i)
        seg_free(s->neighbours[i].items);
    seg_free(s->neighbours);
    for (int32_t k = 0; k < s->histogram_count; ++k)
        seg_free(s->histograms[k]);
    seg_free(s->histograms);
    *s = BuildScratch{};
}

// Releases a graph under construction: unlike seg_free_graph it also frees
// arc lists that were allocated but not filled yet.
void release_partial_graph(GraphNode* nodes, int32_t node_count, GraphArc* arcs)
{
    if (nodes) {
        for (int32_t i = 0; i < node_count; ++i)
            seg_free(nodes[i].arcs);
    }
    seg_free(nodes);
    seg_free(arcs);
}

int32_t allocate_histograms(int32_t k_count, int32_t cells, BuildScratch* s)
{
    s->histograms = static_cast<float**>(seg_malloc(k_count, sizeof(float*)));
    if (!s->histograms)
        return -1;
    for (; s->histogram_count < k_count; ++s->histogram_count) {
        float* table = static_cast<float*>(seg_calloc(cells, sizeof(float)));
        if (!table)
            return -1;
        s->histograms[s->histogram_count] = table;
    }
    return 0;
}

int32_t allocate_neighbour_lists(int32_t n, BuildScratch* s)
{
    s->neighbours = static_cast<IntStack*>(seg_malloc(n, sizeof(IntStack)));
    if (!s->neighbours)
        return -1;
    for (; s->neighbour_count < n; ++s->neighbour_count) {
        IntStack& list = s->neighbours[s->neighbour_count];
        list.items = static_cast<int32_t*>(seg_malloc(kNeighbourBlock, sizeof(int32_t)));
        if (!list.items)
            return -1;
        list.size = 0;
        list.limit = kNeighbourBlock - 1;
    }
    return 0;
}

float data_term(const SegContext* ctx, int32_t m, int32_t k,
                const float* const* histograms, const GraphNode* nodes)
{
    const float v = histograms[k - 1][seg_colour_cell(ctx, nodes[m].colour)];
    if (v > SEG_EPSILON)
        return seg_log_term(v, ctx->lambda);
    return seg_data_term_search(ctx, m, k - 1, histograms, nodes);
}

// Pixel scan: neighbour lists (each touching basin once, in order of
// discovery), basin colours and the first seeded pixel's class.
// Returns the number of list entries pushed, or -1 when a list cannot grow.
int64_t scan_pixels(const SegContext* ctx, GraphNode* nodes, IntStack* neighbours)
{
    static const int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    static const int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    const int32_t w = ctx->width;
    const int32_t h = ctx->height;
    const int32_t k_count = ctx->class_count;
    int64_t pushed = 0;

    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int64_t p = static_cast<int64_t>(y) * w + x;
            const int32_t label = ctx->labels[p];
            GraphNode& node = nodes[label - 1];
            IntStack* list = &neighbours[label - 1];

            for (int d = 0; d < 8; ++d) {
                const int32_t ny = y + kDy[d];
                const int32_t nx = x + kDx[d];
                if (ny < 0 || ny >= h || nx < 0 || nx >= w)
                    continue;
                const int32_t other = ctx->labels[static_cast<int64_t>(ny) * w + nx];
                if (other == label || seg_stack_find(list, other - 1) >= 0)
                    continue;
                if (seg_stack_push(list, kNeighbourBlock, other - 1) < 0)
                    return -1;
                ++pushed;
            }

            const uint8_t* colour = ctx->basin_image + 3 * p;
            node.colour[0] = colour[0];
            node.colour[1] = colour[1];
            node.colour[2] = colour[2];

            const uint8_t seed = ctx->seed_map[p];
            for (int32_t k = 1; k <= k_count; ++k) {
                if (ctx->class_values[k - 1] == seed && node.seed_class == 0)
                    node.seed_class = k;
            }
        }
    }
    return pushed;
}

}  // namespace

int32_t seg_build_graph(SegContext* ctx)
{
    const int32_t n = ctx->basin_count;
    const int32_t k_count = ctx->class_count;
    const int32_t cells = ctx->bins_r * ctx->bins_g * ctx->bins_b;
    RegionGraph* graph = &ctx->graph;
    *graph = RegionGraph{};

    BuildScratch scratch;
    GraphNode* nodes = nullptr;
    GraphArc* arcs = nullptr;
    const int32_t node_count = n + k_count;

    // Class histograms, node array (zeroed, so arc lists start null and
    // unused fields hold no garbage) and neighbour lists.
    bool ok = allocate_histograms(k_count, cells, &scratch) == 0;
    if (ok) {
        nodes = static_cast<GraphNode*>(seg_calloc(node_count, sizeof(GraphNode)));
        ok = nodes != nullptr;
    }
    if (ok)
        ok = allocate_neighbour_lists(n, &scratch) == 0;
    if (!ok) {
        seg_free(nodes);
        release_scratch(&scratch);
        return -1;
    }

    // Basins are free; each terminal roots its own tree.
    for (int32_t i = 0; i < node_count; ++i) {
        GraphNode& node = nodes[i];
        node.tree = i < n ? nullptr : &node;
        node.parent = nullptr;
        node.arcs = nullptr;
        node.arc_count = 0;
        node.index = i;
        node.seed_class = 0;
    }

    // Neighbours, colours and seed classes.
    const int64_t pushed = scan_pixels(ctx, nodes, scratch.neighbours);
    if (pushed < 0) {
        release_partial_graph(nodes, node_count, arcs);
        release_scratch(&scratch);
        return -1;
    }

    // Arc storage and arc lists; every touching pair was pushed twice.
    const int64_t arc_total = static_cast<int64_t>(n) * k_count + (pushed + 1) / 2;
    if (arc_total > INT32_MAX)
        arcs = nullptr;
    else
        arcs = static_cast<GraphArc*>(seg_malloc(arc_total, sizeof(GraphArc)));
    ok = arcs != nullptr;
    // A list with no room is left null: seg_free_graph only frees lists of
    // nodes that hold arcs.
    for (int32_t i = 0; ok && i < node_count; ++i) {
        const int64_t room = i < n ? static_cast<int64_t>(scratch.neighbours[i].size) + k_count : n;
        if (room == 0)
            continue;
        nodes[i].arcs = static_cast<GraphListEntry*>(seg_malloc(room, sizeof(GraphListEntry)));
        ok = nodes[i].arcs != nullptr;
    }
    if (!ok) {
        release_partial_graph(nodes, node_count, arcs);
        release_scratch(&scratch);
        return -1;
    }

    // Class histograms: each seeded basin counts once,
    // over the total number of basins.
    for (int32_t m = 0; m < n; ++m) {
        if (nodes[m].seed_class > 0) {
            float& entry =
                scratch.histograms[nodes[m].seed_class - 1][seg_colour_cell(ctx, nodes[m].colour)];
            entry = entry + 1.0f;
        }
    }
    const float basins = static_cast<float>(n);
    for (int32_t k = 0; k < k_count; ++k) {
        for (int32_t c = 0; c < cells; ++c)
            scratch.histograms[k][c] = scratch.histograms[k][c] / basins;
    }

    // Arcs in storage order, basin by basin: higher-index neighbours in
    // list order, then one arc per class. The seeded basin's own-class arc
    // gets the marker -1 until the largest basin sum is known. A basin's sum
    // follows its arc list: its arcs to lower-index neighbours, which earlier
    // basins' turns already put at the head of the list, then the new arcs.
    const float marker = -1.0f;
    float largest = 0.0f;
    int32_t next_arc = 0;
    for (int32_t m = 0; m < n; ++m) {
        GraphNode& basin = nodes[m];
        const IntStack& list = scratch.neighbours[m];
        float sum = 0.0f;
        for (int32_t e = 0; e < basin.arc_count; ++e)
            sum = seg_add_capacity(sum, arcs[basin.arcs[e].arc].capacity);

        for (uint32_t e = 0; e < list.size; ++e) {
            const int32_t i = list.items[e];
            if (i < m)
                continue;
            GraphArc* arc = &arcs[next_arc];
            seg_join_basins(arcs, next_arc++, &basin, &nodes[i]);
            const float weight = seg_boundary_weight(basin.colour, nodes[i].colour, ctx->sigma);
            arc->capacity = weight;
            sum = seg_add_capacity(sum, weight);
        }

        for (int32_t k = 1; k <= k_count; ++k) {
            GraphArc* arc = &arcs[next_arc];
            seg_join_terminal(arcs, next_arc++, &basin, m, &nodes[n + k - 1]);
            if (basin.seed_class == k) {
                arc->capacity = marker;
            } else if (basin.seed_class != 0) {
                arc->capacity = 0.0f;
            } else {
                const float term = data_term(ctx, m, k, scratch.histograms, nodes);
                arc->capacity = term;
                sum = seg_add_capacity(sum, term);
            }
        }

        if (sum > largest)
            largest = sum;
    }

    // Hard links: one more than any basin's sum.
    const float infinity = largest + 1.0f;
    for (int32_t a = 0; a < next_arc; ++a) {
        if (std::fabs(arcs[a].capacity - marker) < SEG_EPSILON)
            arcs[a].capacity = infinity;
    }

    release_scratch(&scratch);
    graph->nodes = nodes;
    graph->arcs = arcs;
    graph->node_count = node_count;
    graph->arc_count = static_cast<int32_t>(arc_total);
    graph->terminal_count = k_count;
    graph->first_terminal = n;
    graph->flow = 0.0f;
    graph->infinity = infinity;
    return 0;
}
