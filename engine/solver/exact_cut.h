// Exact minimum cuts of the region graph, for the likelihood colour model.
//
// Two pieces:
//
// - ExactFlow: a two-terminal max-flow (the augmenting-path method with two
//   search trees, one grown from the source and one from the sink, reused
//   between augmentations) over flat index arrays. Every edge is a pair of
//   directed arcs, each with its own residual capacity: pushing flow along an
//   arc lowers its residual and raises its sister's, so flow can be sent back.
//   The flow it reaches is the maximum, and the source side it leaves is a
//   minimum cut.
//
// - The region graph as a Potts energy over class labels: a basin m given
//   class k pays every terminal arc it does not keep, D(m, k) = sum over j != k
//   of c(m, j), and every boundary arc whose two basins differ pays its
//   weight. With two classes that energy is exactly one s-t cut, solved by one
//   flow. With three or more the minimum is found approximately by expansion
//   moves: for each class alpha in turn, the best labelling in which any basin
//   may switch to alpha and the others keep their class is one s-t cut; moves
//   are taken while they lower the energy. The result is a local optimum with
//   respect to every such move and within twice the optimum energy.
//
// Capacities: the graph's floats, NaN counting as 0 (an arc the specified
// solver never follows), rounded for the flows to the grid of exact sums. A seeded basin's link to its class is the graph's
// infinity (engine/graph/graph_terms.h): more than all its other arcs can
// carry, so no minimum cut pays it and the basin keeps its class; the flow
// treats it as an ordinary, large capacity. Sums are kept in double
// precision.
//
// Storage: every call allocates its arrays with seg_malloc and frees them
// before it returns; failure is -1 with nothing changed. Cost: a few
// augmentations per basin in practice; the expansion runs one flow per class
// per round, usually two or three rounds.
#pragma once

#include <cstdint>

#include "engine/seg_context.h"
#include "engine/solver/solver.h"

// One node of an ExactFlow: its state in a run, side by side so that a
// visit costs one cache line. Its parent's index is kept beside the parent
// arc, so that walking up a tree reads nodes only.
struct ExactNode {
    // Residual of its terminal arc; > 0 an arc from the source of that
    // capacity, < 0 an arc to the sink of minus that capacity. A node with
    // arcs to both terminals is given only their difference: the smaller one
    // is cut either way and adds to the flow as a constant the caller keeps.
    double terminal;
    int32_t parent;       // arc to its parent in its tree, or kNone/kTerminal/kOrphan
    int32_t parent_head;  // the node that arc points to (while parent is an arc)
    int32_t next_active;  // next node of the active queue; -1 last; -2 not queued
    int32_t stamp;        // the run step at which `distance` was last known exact
    int32_t distance;     // arcs to its tree's terminal when `stamp` was set
    int32_t sink_tree;    // 1 in the sink's tree, 0 in the source's (parent not kNone)
};

// One entry of a node's arc list: an outgoing arc and the node it points
// to. The two arcs of edge e are 2e (from its first end to its second) and
// 2e + 1 (back), so an arc's sister is its index xor 1 and both residuals of
// an edge share 16 bytes of ExactFlow::cap.
struct ExactSlot {
    int32_t arc;
    int32_t head;
};

// A two-terminal flow network over node_count nodes and edge_count edges,
// laid out by exact_flow_build. The caller sets the capacities of a run in
// cap[] and node[].terminal and calls exact_flow_run.
struct ExactFlow {
    int32_t node_count;
    int32_t arc_count;  // 2 * edges
    ExactNode* node;    // per node
    int32_t* first;     // node_count + 1: node v's arcs are slot[first[v]] .. slot[first[v + 1] - 1]
    ExactSlot* slot;    // each node's outgoing arcs in turn
    double* cap;        // per arc (2e, 2e + 1): residual capacity, >= 0
    int32_t* orphans;   // orphan ring, node_count entries
};

// Lays out `node_count` nodes and the edges ends[2e], ends[2e + 1] (e <
// edge_count; distinct nodes in range): each node's outgoing arcs in slot in
// the order the edges list them. Capacities start at 0. Returns 0, or -1 when memory ran
// out or there are 2^30 edges or more (the flow is then empty).
int32_t exact_flow_build(ExactFlow* flow, int32_t node_count, int64_t edge_count,
                         const int32_t* ends);
void exact_flow_free(ExactFlow* flow);

// Pushes the maximum flow from the source to the sink through the
// capacities set in the arcs and nodes, leaving residuals there, and
// returns its value (not counting the constants the caller took out of
// `terminal`).
double exact_flow_run(ExactFlow* flow);

// After a run: whether node v is on the source side of the minimum cut (it
// can still be reached from the source through arcs with residual
// capacity). The other nodes are on the sink side.
bool exact_flow_source_side(const ExactFlow* flow, int32_t v);

// Flows one cut leaves for the next over the same regions: per boundary
// edge, the flow from its first basin to its second of the two-class cut,
// or of each class's last expansion move. Zero-initialised is empty.
struct ExactMemory {
    int32_t basin_count;
    int32_t class_count;
    int64_t edge_count;
    int32_t grid;  // the flows are whole multiples of 2^grid
    double* held;  // edge_count per flow (one with two classes, else class_count)
};
void exact_memory_free(ExactMemory* memory);

// The graph's Potts energy (above) read from a solver shape: per basin its
// K terminal capacities, the boundary edges with their weights.
struct ExactPotts {
    int32_t basin_count;
    int32_t class_count;
    double* link;  // link[m * class_count + k]: capacity of basin m's arc to class k
    int64_t edge_count;
    int32_t* ends;   // ends[2e], ends[2e + 1]: the basins of boundary edge e, lower first
    double* weight;  // per edge: its capacity
};

// Reads the capacities in shape->capacity of the graph the shape was built
// from. Returns 0, or -1 when memory ran out (empty).
int32_t exact_potts_from_shape(const SolverShape* shape, ExactPotts* potts);
void exact_potts_free(ExactPotts* potts);

// Energy of `labels` (0-based class per basin).
double exact_potts_energy(const ExactPotts* potts, const int32_t* labels);

// The minimum-energy labelling with two classes, or, with more, expansion
// moves from `labels` as given; writes the labels and returns their energy
// in *energy. `flow` was built over the potts edges (exact_flow_build with
// potts->ends). Allocates only for three or more classes: returns 0, or -1
// when memory ran out (labels then as given).
int32_t exact_potts_minimise(const ExactPotts* potts, ExactFlow* flow, int32_t* labels,
                             double* energy);

// One expansion move: the labelling of least energy reachable from `labels`
// by switching any basins to class alpha (basins of class alpha keep it),
// written into `labels`. `scratch` holds basin_count doubles.
void exact_potts_expand(const ExactPotts* potts, ExactFlow* flow, int32_t alpha, int32_t* labels,
                        double* scratch);

// The two halves of exact_potts_expand around its flow run: the move's
// capacities set in `flow`, and after a run the basins on the source side
// switched to alpha.
void exact_potts_set_expansion(const ExactPotts* potts, ExactFlow* flow, int32_t alpha,
                               const int32_t* labels, double* scratch);
void exact_potts_take_expansion(const ExactPotts* potts, ExactFlow* flow, int32_t alpha,
                                int32_t* labels);

// The cut of the likelihood model: the least-energy labelling of ctx->graph
// under the capacities in shape->capacity (every basin starting at its
// likeliest class, seeded ones at their own), written as each basin's tree
// (its class terminal; parent none), with graph->flow its energy. The
// capacities stay as they were. Returns 0, or -1 when memory ran out (the
// graph then unchanged).
//
// The flows run on the capacities rounded once to the grid on which their
// sums are exact (see exact_cut.cpp), so any maximum flow leaves the same
// labels. `memory`, when given, keeps the flows of this cut for the next one
// over the same regions, which then starts from them; each cut's labels are
// the same with or without it. On a large graph each run first lets bands of
// consecutive basins carry what they can on threads of their own
// (engine/parallel.h), which again leaves the same labels on any number of
// threads.
int32_t seg_exact_cut(RegionGraph* graph, const SolverShape* shape,
                      ExactMemory* memory = nullptr);
