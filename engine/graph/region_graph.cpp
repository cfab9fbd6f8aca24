// Region graph over a basin index: shape once per class count, weights once
// per sigma, capacities per request.
#include "engine/graph/region_graph.h"

#include <cstring>

#include "engine/parallel.h"
#include "engine/seg_alloc.h"

namespace {

// Data terms of one request by class and colour cell, each computed on first
// use: a basin's term depends on it only through its cell.
struct TermTable {
    const SegContext* ctx;
    const float* histograms;  // class_count tables of `cells` floats
    float* terms;             // class_count * cells
    uint8_t* known;           // 1 where terms holds the value
    int32_t cells;

    float get(int32_t k, int32_t cell)
    {
        const int32_t at = (k - 1) * cells + cell;
        if (!known[at]) {
            const float* table = histograms + static_cast<int64_t>(k - 1) * cells;
            const float v = table[cell];
            if (v > SEG_EPSILON) {
                terms[at] = seg_log_term(v, ctx->lambda);
            } else {
                const int32_t nr = ctx->bins_r, ng = ctx->bins_g;
                terms[at] = seg_data_term_cell_search(ctx, cell % nr, (cell / nr) % ng,
                                                      cell / (nr * ng), table);
            }
            known[at] = 1;
        }
        return terms[at];
    }
};

}  // namespace

void seg_request_class_table(const SegContext* ctx, int32_t table[256])
{
    for (int32_t v = 0; v < 256; ++v)
        table[v] = 0;
    for (int32_t k = ctx->class_count; k >= 1; --k)
        table[ctx->class_values[k - 1]] = k;
}

int32_t seg_graph_shape(SegContext* ctx, const BasinIndex* index)
{
    seg_free_graph(&ctx->graph);
    const int32_t n = index->basin_count;
    const int32_t k_count = ctx->class_count;
    const int32_t node_count = n + k_count;
    const int64_t arc_total = static_cast<int64_t>(n) * k_count + (index->neighbour_total + 1) / 2;
    if (arc_total > INT32_MAX)
        return -1;

    // Every arc list in one block, node after node: each arc is in the lists
    // of both its ends.
    GraphNode* nodes = static_cast<GraphNode*>(seg_calloc(node_count, sizeof(GraphNode)));
    GraphArc* arcs =
        static_cast<GraphArc*>(seg_malloc(arc_total > 0 ? arc_total : 1, sizeof(GraphArc)));
    GraphListEntry* lists = static_cast<GraphListEntry*>(
        seg_malloc(arc_total > 0 ? 2 * arc_total : 1, sizeof(GraphListEntry)));
    if (!nodes || !arcs || !lists) {
        seg_free(nodes);
        seg_free(arcs);
        seg_free(lists);
        return -1;
    }
    // Basin i's list starts after the lists of the basins before it (their
    // neighbours and class arcs), terminal t's after every basin's and the
    // terminals' before it. The nodes are set over ranges in parallel, which
    // is where their fresh memory is first touched; with more than one part
    // the arcs and lists, which the walk below fills in order on one thread,
    // are first touched over ranges in parallel too (on a textured 12 MP
    // photo that first touch was most of the walk's time).
    const int32_t parts = seg_parallel_parts(node_count);
    seg_parallel(parts, [&](int32_t part) {
        if (parts > 1) {
            int64_t first, last;
            seg_part_range(arc_total, parts, part, &first, &last);
            std::memset(static_cast<void*>(arcs + first), 0,
                        static_cast<size_t>(last - first) * sizeof(GraphArc));
            std::memset(static_cast<void*>(lists + 2 * first), 0,
                        static_cast<size_t>(2 * (last - first)) * sizeof(GraphListEntry));
        }
        int64_t begin, end;
        seg_part_range(node_count, parts, part, &begin, &end);
        for (int64_t j = begin; j < end; ++j) {
            const int32_t i = static_cast<int32_t>(j);
            GraphNode& node = nodes[i];
            node.index = i;
            node.tree = i < n ? nullptr : &node;
            const int64_t start =
                i < n ? index->neighbour_start[i] + static_cast<int64_t>(i) * k_count
                      : index->neighbour_total + static_cast<int64_t>(n) * k_count +
                            static_cast<int64_t>(i - n) * n;
            const int64_t room =
                i < n ? index->neighbour_start[i + 1] - index->neighbour_start[i] + k_count : n;
            if (room > 0)
                node.arcs = lists + start;
            if (i < n) {
                for (int c = 0; c < 3; ++c)
                    node.colour[c] = index->colours[3 * i + c];
            }
        }
    });

    // The build's walk: basin by basin, arcs to higher-index neighbours in
    // list order (which puts each basin's lower-index arcs first, ascending),
    // then one arc per class.
    int32_t next = 0;
    for (int32_t m = 0; m < n; ++m) {
        GraphNode& basin = nodes[m];
        for (int32_t e = index->neighbour_start[m]; e < index->neighbour_start[m + 1]; ++e) {
            const int32_t i = index->neighbours[e];
            if (i < m)
                continue;
            seg_join_basins(arcs, next++, &basin, &nodes[i]);
        }
        for (int32_t k = 1; k <= k_count; ++k)
            seg_join_terminal(arcs, next++, &basin, m, &nodes[n + k - 1]);
    }

    // Flow and infinity are set by each refill.
    RegionGraph& graph = ctx->graph;
    graph.nodes = nodes;
    graph.arcs = arcs;
    graph.node_count = node_count;
    graph.arc_count = static_cast<int32_t>(arc_total);
    graph.terminal_count = k_count;
    graph.first_terminal = n;
    graph.flow = 0.0f;
    graph.infinity = 0.0f;
    graph.list_block = lists;
    return 0;
}

void seg_drop_neighbours(BasinIndex* index)
{
    // Dropped while larger blocks made after them stay: their pages go back
    // at once rather than when the allocator reuses them.
    if (index->neighbour_start)
        seg_free_pages(index->neighbour_start,
                       sizeof(int32_t) * (static_cast<size_t>(index->basin_count) + 1));
    if (index->neighbours)
        seg_free_pages(index->neighbours,
                       sizeof(int32_t) * static_cast<size_t>(index->neighbour_total));
    index->neighbour_start = nullptr;
    index->neighbours = nullptr;
}

int32_t seg_graph_neighbours(const RegionGraph* graph, BasinIndex* index)
{
    seg_drop_neighbours(index);
    const int32_t n = graph->first_terminal;
    if (n != index->basin_count || !graph->nodes)
        return -1;
    const int32_t k_count = graph->terminal_count;
    int32_t* start = static_cast<int32_t*>(seg_malloc(static_cast<size_t>(n) + 1, sizeof(int32_t)));
    int32_t* lists = static_cast<int32_t*>(
        seg_malloc(index->neighbour_total > 0 ? index->neighbour_total : 1, sizeof(int32_t)));
    if (!start || !lists) {
        seg_free(start);
        seg_free(lists);
        return -1;
    }
    // A basin's list in the graph: its basin arcs (lower-index ends first,
    // ascending, then the higher ones as the shape took them from the index),
    // then its class arcs.
    int64_t total = 0;
    for (int32_t m = 0; m < n; ++m) {
        start[m] = static_cast<int32_t>(total);
        total += graph->nodes[m].arc_count - k_count;
    }
    start[n] = static_cast<int32_t>(total);
    if (total != index->neighbour_total) {
        seg_free(start);
        seg_free(lists);
        return -1;
    }
    const int32_t parts = seg_parallel_parts(total);
    seg_parallel(parts, [&](int32_t part) {
        int64_t begin, end;
        seg_part_range(n, parts, part, &begin, &end);
        for (int64_t m = begin; m < end; ++m) {
            const GraphNode& node = graph->nodes[m];
            int32_t* out = lists + start[m];
            for (int32_t e = 0; e < node.arc_count - k_count; ++e)
                out[e] = node.arcs[e].node;
        }
    });
    index->neighbour_start = start;
    index->neighbours = lists;
    return 0;
}

void seg_free_boundary_weights(BoundaryWeights* weights)
{
    seg_free(weights->weights);
    seg_free(weights->sums);
    seg_free(weights->higher);
    *weights = BoundaryWeights{0, -1, nullptr, nullptr, nullptr};
}

namespace {

// The weights over `n` basins and `pairs` touching pairs; higher(m, f) calls
// f(i) for basin m's higher-index neighbours i in list order.
template <typename Higher>
int32_t boundary_weights(int32_t n, int64_t pairs, const uint8_t* colours, int32_t sigma,
                         Higher higher, BoundaryWeights* weights)
{
    seg_free_boundary_weights(weights);
    weights->weights = static_cast<float*>(seg_malloc(pairs > 0 ? pairs : 1, sizeof(float)));
    weights->sums = static_cast<float*>(seg_malloc(n > 0 ? n : 1, sizeof(float)));
    weights->higher = static_cast<int32_t*>(seg_malloc(n > 0 ? n : 1, sizeof(int32_t)));
    if (!weights->weights || !weights->sums || !weights->higher) {
        seg_free_boundary_weights(weights);
        return -1;
    }
    // Each basin's sum in arc-list order: by its turn the lower-index
    // neighbours (earlier turns, ascending) have added their weights to it.
    for (int32_t m = 0; m < n; ++m)
        weights->sums[m] = 0.0f;
    int64_t j = 0;
    for (int32_t m = 0; m < n; ++m) {
        float sum = weights->sums[m];
        const int64_t before = j;
        higher(m, [&](int32_t i) {
            const float w = seg_boundary_weight(colours + 3 * m, colours + 3 * i, sigma);
            weights->weights[j++] = w;
            sum = seg_add_capacity(sum, w);
            weights->sums[i] = seg_add_capacity(weights->sums[i], w);
        });
        weights->sums[m] = sum;
        weights->higher[m] = static_cast<int32_t>(j - before);
    }
    weights->sigma = sigma;
    weights->count = j;
    return 0;
}

}  // namespace

int32_t seg_boundary_weights(const BasinIndex* index, int32_t sigma, BoundaryWeights* weights)
{
    return boundary_weights(
        index->basin_count, index->neighbour_total / 2, index->colours, sigma,
        [index](int32_t m, auto visit) {
            for (int32_t e = index->neighbour_start[m]; e < index->neighbour_start[m + 1]; ++e) {
                const int32_t i = index->neighbours[e];
                if (i >= m)
                    visit(i);
            }
        },
        weights);
}

int32_t seg_graph_boundary_weights(const RegionGraph* graph, const uint8_t* colours,
                                   int32_t sigma, BoundaryWeights* weights)
{
    const int32_t n = graph->first_terminal;
    const int32_t k_count = graph->terminal_count;
    return boundary_weights(
        n, graph->arc_count - static_cast<int64_t>(n) * k_count, colours, sigma,
        [graph, k_count](int32_t m, auto visit) {
            const GraphNode& node = graph->nodes[m];
            for (int32_t e = 0; e < node.arc_count - k_count; ++e) {
                const int32_t i = node.arcs[e].node;
                if (i >= m)
                    visit(i);
            }
        },
        weights);
}

int32_t seg_graph_refill(SegContext* ctx, const BasinIndex* index, const BoundaryWeights* weights,
                         const BasinSeeds* seeds, float* capacities)
{
    RegionGraph* graph = &ctx->graph;
    GraphNode* nodes = graph->nodes;
    const int32_t n = index->basin_count;
    const int32_t k_count = ctx->class_count;
    const int32_t cells = ctx->bins_r * ctx->bins_g * ctx->bins_b;

    const int64_t table_size = static_cast<int64_t>(k_count) * cells;
    float* histograms = static_cast<float*>(seg_calloc(table_size, sizeof(float)));
    float* terms = static_cast<float*>(seg_malloc(table_size, sizeof(float)));
    uint8_t* known = static_cast<uint8_t*>(seg_calloc(table_size, 1));
    if (!histograms || !terms || !known) {
        seg_free(histograms);
        seg_free(terms);
        seg_free(known);
        return -1;
    }

    // Basins free and unmarked, with the class of their first seeded pixel;
    // terminals their own roots.
    int32_t class_of[256];
    seg_request_class_table(ctx, class_of);
    for (int32_t m = 0; m < n; ++m) {
        nodes[m].tree = nullptr;
        nodes[m].parent = nullptr;
        nodes[m].seed_touched = 0;
        nodes[m].seed_class = class_of[seeds->first[m]];
    }
    for (int32_t t = n; t < graph->node_count; ++t) {
        nodes[t].tree = &nodes[t];
        nodes[t].parent = nullptr;
    }

    // Each basin's colour cell, by tables of seg_channel_index.
    int32_t channel_r[256], channel_g[256], channel_b[256];
    for (int32_t c = 0; c < 256; ++c) {
        channel_r[c] = seg_channel_index(static_cast<uint8_t>(c), ctx->bins_r);
        channel_g[c] = seg_channel_index(static_cast<uint8_t>(c), ctx->bins_g);
        channel_b[c] = seg_channel_index(static_cast<uint8_t>(c), ctx->bins_b);
    }
    const int32_t bins_r = ctx->bins_r, bins_g = ctx->bins_g;
    const auto cell_of = [&](const GraphNode& basin) {
        return channel_r[basin.colour[0]] +
               bins_r * (channel_g[basin.colour[1]] + bins_g * channel_b[basin.colour[2]]);
    };

    // Class histograms: each seeded basin counts once, over all basins.
    for (int32_t m = 0; m < n; ++m) {
        if (nodes[m].seed_class > 0) {
            float& entry = histograms[(nodes[m].seed_class - 1) * cells + cell_of(nodes[m])];
            entry = entry + 1.0f;
        }
    }
    const float basins = static_cast<float>(n);
    for (int64_t c = 0; c < table_size; ++c)
        histograms[c] = histograms[c] / basins;

    // Capacities in storage order, with the build's sums.
    TermTable table{ctx, histograms, terms, known, cells};
    const float infinity = seg_fill_capacities(
        graph, weights,
        [&](const GraphNode& basin, int32_t k) { return table.get(k, cell_of(basin)); },
        [&](int64_t arc, float value) { capacities[arc] = value; });

    seg_free(histograms);
    seg_free(terms);
    seg_free(known);
    graph->flow = 0.0f;
    graph->infinity = infinity;
    return 0;
}
