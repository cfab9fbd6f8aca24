// Multi-terminal max-flow / min-cut over a RegionGraph.
//
// Every terminal roots a search tree; trees grow breadth-first over arcs with
// capacity > SEG_EPSILON; when two trees of different terminals touch, the
// joining path is augmented by its bottleneck; arcs that run dry make orphans,
// which find a new parent in their tree or fall free. One residual capacity
// serves both directions of an arc and no arc regains capacity in a run.
//
// maxflow_run keeps its lists in flat arrays allocated once per run (the
// active and orphan lists as rings, the path as an array, each node's parent
// arc recorded when its parent is set, instead of a search of the arc lists)
// and rescans the front node of growth only from its first arc that can have
// changed since it last met another tree. The stage functions below work on
// singly linked queues, one allocated cell per entry, and search the lists;
// maxflow_run_queued runs them with a table of each node's active cell.
// Trees, capacities and flow are the same in all three. A queue cell that
// cannot be allocated prints "\nIssue when allocation new link in list
// FIFO\n" and is left out; maxflow_run falls back to the queues when its
// arrays cannot be allocated. The graph must hold at most one arc between two
// nodes, as the build makes it.
// The engine must equal this reference bit for bit.
#pragma once

#include <cstdint>

#include "engine/seg_context.h"

struct FifoCell {
    void* item;       // GraphNode* in node lists, GraphArc* in the path
    FifoCell* next;   // null in the last cell
};

struct NodeFifo {
    uint32_t count;   // cells held; head and tail are meaningless when 0
    FifoCell* head;
    FifoCell* tail;
};

struct ArcPath {
    NodeFifo list;    // arcs of the augmenting path, from p's terminal side to q's
    FifoCell* cursor; // cell the augmentation is visiting
};

// Runs the solver to the end: leaves tree/parent of every node, the residual
// capacities, and flow increased by the total pushed. The graph must come from
// seg_build_graph or seg_update_seeds (basins free, terminals their own roots).
// Returns 0, or -1 when a list cell could not be allocated: the run went on
// without it (its message printed), so the cut is not to be trusted.
int32_t maxflow_run(RegionGraph* graph);
// The same run over the linked queues.
int32_t maxflow_run_queued(RegionGraph* graph);

// Growth: scans the active list until two trees meet (path filled) or the
// list is empty (path left empty).
void maxflow_grow(RegionGraph* graph, NodeFifo* active, ArcPath* path);

// Appends the arcs from p up to its terminal, the arc joining q and p, then
// the arcs from q up to its terminal.
void maxflow_build_path(const RegionGraph* graph, GraphNode* p, GraphNode* q, ArcPath* path);

// Pushes the bottleneck along the path; saturated tree arcs make orphans.
void maxflow_augment(RegionGraph* graph, ArcPath* path, NodeFifo* orphans);

// Empties the orphan list: each orphan finds a new parent or falls free.
void maxflow_adopt(RegionGraph* graph, NodeFifo* orphans, NodeFifo* active);

// List helpers.
void maxflow_fifo_append(NodeFifo* list, void* item);
void maxflow_fifo_pop(NodeFifo* list);            // removes the front cell, if any
void maxflow_fifo_clear(NodeFifo* list);          // releases every cell
void* maxflow_fifo_front(const NodeFifo* list);   // null when empty
void maxflow_fifo_remove(NodeFifo* list, const void* item);

// node_b when node's index equals node_a's, else node_a.
GraphNode* maxflow_other_end(const GraphNode* node, const GraphArc* arc);
// First arc in a's list one of whose ends has b's index, or null.
GraphArc* maxflow_find_arc(const RegionGraph* graph, const GraphNode* a, const GraphNode* b);
// node_a when node_a's parent is node_b, else node_b.
GraphNode* maxflow_arc_child(const RegionGraph* graph, const GraphArc* arc);
