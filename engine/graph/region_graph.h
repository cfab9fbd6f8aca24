// Region graph over a basin index, for requests on kept basins.
//
// The graph's shape (nodes, arc ends, arc lists and storage order) depends
// only on the basins and the class count, the boundary weights only on the
// basin colours and sigma. So the shape is built once per class count and the
// weights once per sigma; a full process then only refills the capacities,
// seed classes and solver state, in time linear in the number of arcs, and
// finds the seeded basins by scanning only the seeded pixels. The result is
// the graph seg_build_graph builds from the same context, field for field
// (the shape is that of the build's scan, as the index keeps its discovery
// order; every value is computed by the same formulas in the same order).
//
// Storage: the shape lives in ctx->graph in the build's form, its arc lists
// cut from one block node after node (RegionGraph::list_block), so
// seg_free_graph and seg_release release it. BoundaryWeights arrays come from
// seg_malloc and go back through seg_free_boundary_weights.
#pragma once

#include <cstdint>

#include "engine/graph/basin_index.h"
#include "engine/graph/graph_terms.h"
#include "engine/seg_context.h"

// What each basin's seeded pixels hold, in row-major order: the one shape in
// which the engine reads a seed map past the survey that compares it with
// the previous one. Only the seed values of the classes count as seeds.
struct BasinSeeds {
    uint8_t* first;  // per basin: seed value of its first seeded pixel, 0 = none
    uint8_t* last;   // per basin: seed value of its last seeded pixel
    uint8_t* mixed;  // per basin: 1 when its seeded pixels hold more than one value
};

// Builds the shape of ctx->graph over the index for ctx->class_count classes,
// replacing (and releasing) the current graph. Basin nodes get their index,
// and colour; capacities are left unset. Returns 0, or -1 when an
// allocation fails (graph left empty).
int32_t seg_graph_shape(SegContext* ctx, const BasinIndex* index);

// The index's neighbour lists are read only to build a shape and boundary
// weights; a session that holds a graph of the index's basins may let them go
// (seg_drop_neighbours: 29 bytes a basin on a textured photo) and take them
// back from that graph before it builds another (seg_graph_neighbours). The
// lists given back hold each basin's higher-index neighbours in the order of
// the index, which is all the shape and the weights read of them, after its
// lower-index ones in ascending order; the totals are the index's. Returns 0,
// or -1 when an allocation fails (the index then has no lists, as before).
void seg_drop_neighbours(BasinIndex* index);
int32_t seg_graph_neighbours(const RegionGraph* graph, BasinIndex* index);

// Computes the boundary weights for `sigma`. Returns 0 or -1 (weights left
// uncomputed).
int32_t seg_boundary_weights(const BasinIndex* index, int32_t sigma, BoundaryWeights* weights);
// The same from a graph's shape over those basins (its lists hold each
// basin's higher-index neighbours in the index's order) and their colours
// (3 bytes a basin): the same weights, bit for bit.
int32_t seg_graph_boundary_weights(const RegionGraph* graph, const uint8_t* colours,
                                   int32_t sigma, BoundaryWeights* weights);
void seg_free_boundary_weights(BoundaryWeights* weights);

// Refills a graph of the right shape as seg_build_graph would build it from
// ctx (seed_map, class_values, lambda, bins) with weights for ctx->sigma:
// the seed classes from `seeds` (each basin's seeds in ctx->seed_map), the
// capacities into `capacities` (arc_count floats, storage order), where the
// solver takes them from; the arcs keep their old values. Returns 0, or -1
// when an allocation fails.
int32_t seg_graph_refill(SegContext* ctx, const BasinIndex* index, const BoundaryWeights* weights,
                         const BasinSeeds* seeds, float* capacities);

// Class number (1..K) of each seed value in the request's class list
// (ctx->class_values), 0 for values of no class.
void seg_request_class_table(const SegContext* ctx, int32_t table[256]);

// Calls visit(pixel, value) for every nonzero byte of map, in order, skipping
// zero bytes eight at a time.
template <typename Visit> void seg_for_each_seeded(const uint8_t* map, int64_t count, Visit visit)
{
    int64_t p = 0;
    for (; p + 8 <= count; p += 8) {
        uint64_t word;
        __builtin_memcpy(&word, map + p, 8);
        if (word == 0)
            continue;
        for (int64_t i = p; i < p + 8; ++i) {
            if (map[i])
                visit(i, map[i]);
        }
    }
    for (; p < count; ++p) {
        if (map[p])
            visit(p, map[p]);
    }
}
