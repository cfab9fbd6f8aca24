// A region graph drawn by hand, for the tests of the solver and of the
// process drivers.
#pragma once

#include <vector>

#include "engine/seg_alloc.h"
#include "engine/seg_context.h"

namespace fixtures {

struct Edge {
    int a, b;    // basins, a < b
    float cap;
};

// A RegionGraph laid out like the graph build lays it out: basin arc lists hold
// the arcs to lower-index neighbours (ascending), to higher-index neighbours
// (in the order given here), then the terminal arcs in class order; terminal
// k's list holds basin i's arc at entry i. Arc storage is in the build's order
// too: per basin, its arcs to higher-index neighbours, then its terminal arcs.
// terminal_caps[m][c] is the capacity of basin m's arc to terminal c + 1.
// Storage comes from seg_malloc and is released by seg_free_graph, as for a
// built graph. b(i) is basin i, T(k) the terminal of class k (from 1).
class HandGraph {
public:
    HandGraph(int basins, const std::vector<Edge>& edges,
              const std::vector<std::vector<float>>& terminal_caps)
    {
        const int n = basins;
        const int k = static_cast<int>(terminal_caps.at(0).size());
        g.node_count = n + k;
        g.first_terminal = n;
        g.terminal_count = k;
        g.arc_count = n * k + static_cast<int>(edges.size());
        g.nodes = static_cast<GraphNode*>(seg_calloc(g.node_count, sizeof(GraphNode)));
        g.arcs = static_cast<GraphArc*>(seg_calloc(g.arc_count, sizeof(GraphArc)));
        for (int i = 0; i < g.node_count; ++i) {
            GraphNode& node = g.nodes[i];
            node.index = i;
            node.tree = i >= n ? &node : nullptr;
            int room = n;
            if (i < n) {
                room = k;
                for (const Edge& e : edges)
                    room += (e.a == i || e.b == i);
            }
            node.arcs = static_cast<GraphListEntry*>(seg_malloc(room, sizeof(GraphListEntry)));
        }
        int next = 0;
        std::vector<std::vector<int>> higher(n);
        for (int m = 0; m < n; ++m) {
            for (const Edge& e : edges) {
                if (e.a != m)
                    continue;
                higher[m].push_back(next);
                g.arcs[next++] = GraphArc{e.a, e.b, e.cap};
            }
            for (int c = 0; c < k; ++c)
                g.arcs[next++] = GraphArc{m, n + c, terminal_caps.at(m).at(c)};
        }
        for (int m = 0; m < n; ++m) {
            GraphNode& node = g.nodes[m];
            for (int lower = 0; lower < m; ++lower) {
                for (int arc : higher[lower]) {
                    if (g.arcs[arc].node_b == m)
                        node.arcs[node.arc_count++] = GraphListEntry{lower, arc};
                }
            }
            for (int arc : higher[m])
                node.arcs[node.arc_count++] = GraphListEntry{g.arcs[arc].node_b, arc};
            for (int c = 0; c < k; ++c) {
                const int arc = static_cast<int>(terminal_arc(m, c + 1) - g.arcs);
                node.arcs[node.arc_count++] = GraphListEntry{n + c, arc};
                GraphNode& term = g.nodes[n + c];
                term.arcs[m] = GraphListEntry{m, arc};
                term.arc_count++;
            }
        }
    }
    ~HandGraph() { seg_free_graph(&g); }
    HandGraph(const HandGraph&) = delete;
    HandGraph& operator=(const HandGraph&) = delete;

    GraphNode* b(int i) { return &g.nodes[i]; }
    GraphNode* T(int k) { return &g.nodes[g.first_terminal + k - 1]; }
    GraphArc* edge(int a, int b)
    {
        for (int i = 0; i < g.arc_count; ++i) {
            if (g.arcs[i].node_a == a && g.arcs[i].node_b == b)
                return &g.arcs[i];
        }
        return nullptr;
    }
    GraphArc* terminal_arc(int m, int k) { return edge(m, g.first_terminal + k - 1); }
    float cap(int a, int b) { return edge(a, b)->capacity; }
    float tcap(int m, int k) { return terminal_arc(m, k)->capacity; }

    RegionGraph g{};
};

}  // namespace fixtures
