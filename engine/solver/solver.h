// The solver: multi-terminal max-flow / min-cut over a RegionGraph, the
// reference's maxflow_run (tests/reference/maxflow.h) over flat arrays of
// node and arc indices, with the same trees, capacities and flow.
//
// The solver is bound by memory latency: every arc it follows through the
// records is a pointer to an arc somewhere in a large array and a pointer to a
// node somewhere else. This variant keeps, per graph shape, each node's arc
// list as (other end, arc index) pairs side by side, and runs on its own
// array of capacities (4 bytes per arc), which the engine fills and updates
// in place, on a byte per node for its tree and 16 bytes per node for its
// parent link, which stay in the caches. It copies the node states in, runs
// the stages of maxflow_run (growth breadth-first from the terminals in index
// order, growth resuming at the first arc that can have changed, augmentation
// by the bottleneck with its tie rule, adoption in orphan order) and writes
// trees, parents, residual capacities and flow back: the graph ends exactly
// as maxflow_run leaves it.
//
// Most of a run on a textured photo is walking up the trees: the path of each
// augmentation, and adoption's test of whether a neighbour still hangs below
// its terminal. The path keeps each arc's child and capacity as it is walked,
// so the augmentation reads nothing else. Both sides of the last path are
// remembered from their terminals down, with the capacities the augmentation
// left: above the highest arc it emptied a side's links stay as they are
// until the next augmentation (adoption only moves orphans and their
// descendants, growth only adds links), so the next path's walk up stops at
// the first node of that still valid part and copies the rest, and adoption
// counts that part as rooted. Adoption's test also remembers, for one round,
// every node it has seen to be rooted (within a round a rooted node stays
// rooted: only orphans get parents and only the children of orphans lose
// theirs), and a walk stops at the first such node.
//
// Storage: maxflow_shape_build allocates the shape and the run's working
// arrays (seg_malloc); maxflow_shape_free releases them. A shape fits the
// graph it was built from for as long as that graph's nodes and arc lists
// stay as they are; capacities and trees may change between runs. When the
// graph's lists lie in one block (a built graph's), the shape reads that
// block instead of a copy, so it must not outlive the graph.
#pragma once

#include <cstdint>

#include "engine/seg_context.h"

// One entry of a node's arc list: the other end and the arc, by index; the
// graph's own list entries.
using SolverEntry = GraphListEntry;

// What the walks up the trees read of one node, 16 bytes: one cache line
// read per step of a path, four nodes to a line.
struct SolverLink {
    int32_t parent;         // -1 = none
    int32_t parent_arc;     // the arc to its parent
    float parent_capacity;  // that arc's capacity (kept equal to capacity[parent_arc])
    uint32_t rooted_at;     // the adoption round in which it was last seen below a terminal
};

// One step of a remembered chain: a node, the arc to its parent and that
// arc's capacity.
struct SolverChainEntry {
    int32_t node;
    int32_t arc;
    float capacity;
};

struct SolverShape {
    int32_t node_count;  // 0 = no shape
    int32_t first_terminal;
    int32_t arc_count;
    int32_t* offset;  // per node + 1: node i's arc list is entries[offset[i] .. offset[i + 1] - 1]
    const SolverEntry* entries;  // each node's arc list, in list order: the graph's own block
                                 // when its lists lie in one block node after node, else
                                 // entry_copy
    SolverEntry* entry_copy;     // the lists copied together; null when entries are the graph's

    // Working arrays of a run, kept from one run to the next.
    float* capacity;       // per arc: the capacities the next run starts from
    SolverLink* link;      // per node
    int32_t* slot;         // per node: its entry in the active ring, -1 = not in the active list
    uint8_t* tree;         // per node: 1 + its terminal's position among the terminals, 0 = free;
                           // 64 bytes of room after the last node for block reads
    int32_t* active;       // ring of node indices; -1 = a node taken out
    int32_t active_room;   // a power of two
    int32_t* orphans;      // ring of node indices
    int32_t orphan_room;   // a power of two
    int32_t* path_arc;     // the augmenting path's arcs, in path order
    int32_t* path_child;   // per path arc: the node it hangs from its parent, -1 = the touching arc
    float* path_capacity;  // per path arc: its capacity when the path was found

    // Growth from a terminal skips, 64 list positions at a time, the
    // basins already in its tree and the arcs that ran dry in the run (a
    // capacity only falls during a run). That needs each terminal's list to
    // hold basin i at position i for every basin (as a built graph's do).
    bool terminal_blocks;
    int32_t dry_words;  // per terminal: words of `dry`
    uint64_t* dry;      // per terminal, bit i: its arc to basin i ran dry in this run

    // The two sides of the last augmenting path, each from its terminal
    // down (see solver.cpp); grown as paths get longer.
    SolverChainEntry* chain[2];
    int32_t chain_room[2];
    int32_t* chain_mark;  // per node: 2 * depth + side of its last entry in a chain, -1 = none

    // The last run, input and output. A run's result depends only on the
    // capacities it starts from (it starts with every basin free, every
    // terminal its own root and flow 0), so a run from the same capacities
    // is answered from here. The residual capacities it left are not copied:
    // they are the ones it wrote into its graph's arcs, which stay so until
    // a caller writes the arcs itself and hands them over through
    // maxflow_load_capacities (which forgets the run).
    bool memo_valid;
    const GraphArc* memo_arcs;  // the arcs of the graph the last run wrote back
    float* memo_in;             // per arc: the capacities the last run started from
    uint8_t* memo_tree;         // per node: tree as in SolverShape::tree
    int32_t* memo_parent;       // per node: parent index, -1 = none
    float memo_flow;            // flow it pushed
    int64_t memo_answers;       // runs answered from here since the shape was built
};

// Builds the shape of graph. Returns 0, or -1 when an allocation fails or the
// graph has more than 254 terminals (the shape is then empty).
int32_t maxflow_shape_build(const RegionGraph* graph, SolverShape* shape);
void maxflow_shape_free(SolverShape* shape);

// Copies the capacities of graph's arcs into shape->capacity, for a caller
// that filled the arcs (as the reference's graph build does). The last run is
// forgotten: the arcs no longer hold what it left.
void maxflow_load_capacities(const RegionGraph* graph, SolverShape* shape);

// maxflow_run on graph, whose nodes and arc lists are those the shape was
// built from, and whose basins are free, terminals their own roots and flow 0
// (as the build and the seed update leave them), starting from the
// capacities in shape->capacity: the one place the engine keeps them while
// it fills and updates a graph. The residual capacities the run leaves stay
// there for the next seed update, and are copied into the arcs as well, so
// that the graph reads as maxflow_run leaves it.
void maxflow_solve(RegionGraph* graph, SolverShape* shape);
