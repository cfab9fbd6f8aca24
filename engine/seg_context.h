// Segmentation context and region-graph records.
//
// Everything the engine reads and writes passes through one SegContext that
// the caller owns. The caller sets the image fields, the seed map and the
// parameters; the engine allocates and owns `labels`, `basin_image` and the
// storage of `graph`, and releases them only in seg_release.
//
// States: basin_count == 0 means no basins exist (next full process runs the
// watershed); otherwise labels/basin_image hold the basins of the current
// image and graph holds the graph of the last full process.
#pragma once

#include <cstdint>

// A node's index is its position in RegionGraph::nodes; arcs and arc lists
// name nodes by it.

// One entry of a node's arc list: the arc's other end and the arc itself.
struct GraphListEntry {
    int32_t node;  // index of the other end
    int32_t arc;   // position of the arc in RegionGraph::arcs
};

// 40 bytes on a 64-bit system. A basin's cell in the class histograms is not
// kept: it follows from its colour (seg_colour_cell).
struct GraphNode {
    GraphNode*
        tree;  // terminal whose search tree holds the node; a terminal points to itself; null = free
    GraphNode* parent;  // parent in the search tree; null for terminals, free nodes and orphans
    GraphListEntry*
        arcs;  // arc list; basin lists end with their class_count terminal arcs
    int32_t arc_count;     // entries in arcs
    int32_t index;         // position in RegionGraph::nodes; nodes are compared by this field
    int32_t seed_class;    // 0 = unseeded; k = seeded with class_values[k-1]; 0 for terminals
    uint8_t colour[3];     // basin colour: red, green, blue
    uint8_t seed_touched;  // seed update only: 1 = the update gave the basin a new class
};
static_assert(sizeof(void*) != 8 || sizeof(GraphNode) == 40, "a node record takes 40 bytes");

// 12 bytes: the ends are node indices, not pointers.
struct GraphArc {
    int32_t node_a;   // index of the lower-index basin; for a terminal arc, the basin
    int32_t node_b;   // index of the higher-index basin; for a terminal arc, the terminal
    float capacity;   // residual capacity, one value for both directions
};

struct RegionGraph {
    GraphNode* nodes;        // basin nodes 0..first_terminal-1, then one terminal per class
    GraphArc* arcs;          // all arcs, grouped by basin; shared by the arc lists of both ends
    int32_t node_count;      // basin_count + class_count
    int32_t arc_count;       // basin_count * class_count + touching basin pairs
    int32_t terminal_count;  // class_count at build time
    int32_t first_terminal;  // index of the first terminal node (= basin_count)
    float flow;              // total flow pushed by the last solver run
    float infinity;          // capacity of a seeded basin's arc to its own class
    GraphListEntry* list_block;  // when not null, the one block holding every arc list, node
                                 // after node (as seg_graph_shape lays them out)
};

struct SegContext {
    const uint8_t*
        image;         // input pixels, `channels` bytes per pixel, row-major; owned by the caller
    int32_t channels;  // bytes per pixel of image (3 for colour, 1 for grey)
    int32_t width;     // pixels per row
    int32_t height;    // rows
    int32_t pixel_count;  // width * height
    uint8_t*
        basin_image;  // channels * pixel_count bytes, each pixel its basin's mean colour; engine-owned
    int32_t basin_count;      // 0 = no basins yet
    int32_t* labels;          // label map, one basin label 1..basin_count per pixel; engine-owned
    const uint8_t* seed_map;  // one seed value per pixel (0, 100, 255, 1); caller-owned, one call
    const uint8_t*
        class_values;  // seed values of the classes present, in class order; caller-owned, one call
    int32_t class_count;  // entries of class_values
    int32_t label_count;  // seed values of classes: 0 = 100, 255, 1; N = 1..N (seed_classes.h)
    float lambda;         // weight of the data term
    int32_t sigma;        // sigma of the boundary weight
    uint8_t bins_r;       // histogram bins per channel; each must divide 256 and be >= 2
    uint8_t bins_g;
    uint8_t bins_b;
    RegionGraph graph;  // graph over basins and class terminals; engine-owned storage
};

// Capacities and histogram values not above this count as empty (2^-23).
constexpr float SEG_EPSILON = 1.1920929e-7f;

// Releases the arc lists (list_block when set, else every node's own list of
// a node with arc_count > 0), the node array and the arc storage, and leaves
// the graph empty (all pointers null, counts 0).
void seg_free_graph(RegionGraph* graph);

// Releases the graph, labels and basin_image, and sets basin_count to 0.
void seg_release(SegContext* ctx);
