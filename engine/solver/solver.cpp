// The solver: the stages of the reference maxflow_run over index arrays.
#include "engine/solver/solver.h"

#include <cstring>

#include "engine/seg_alloc.h"

namespace {

int32_t power_of_two_above(int64_t n)
{
    int64_t room = 16;
    while (room < n)
        room *= 2;
    return static_cast<int32_t>(room);
}

// The run's state; the arrays belong to the shape.
struct Run {
    SolverShape* s;
    SolverNode* node;  // s->nodes
    float* capacity;   // s->capacity
    float flow;
    int32_t active_head = 0;
    int32_t active_count = 0;  // entries from the head, taken-out ones included
    int32_t orphan_head = 0;
    int32_t orphan_count = 0;
    int32_t path_count = 0;
    int32_t cursor_node = -1;  // growth resumes this front node ...
    int32_t cursor_arc = 0;    // ... at this position of its list
    // Bumped whenever a parent link is cut. Between two cuts links are only
    // added, so a node seen to hang below a terminal stays so: the upward
    // walk of adoption stops at a node seen in the current epoch.
    uint32_t epoch = 1;

    void cut_parent(int32_t n)
    {
        node[n].parent = -1;
        if (++epoch == 0) {  // wrapped: forget every mark
            for (int32_t i = 0; i < s->node_count; ++i)
                node[i].rooted_at = 0;
            epoch = 1;
        }
    }

    // --- Active list: a ring in append order; a node taken out leaves -1.
    void squeeze()
    {
        const int32_t mask = s->active_room - 1;
        int32_t kept = 0;
        for (int32_t i = 0; i < active_count; ++i) {
            const int32_t n = s->active[(active_head + i) & mask];
            if (n < 0)
                continue;
            const int32_t at = (active_head + kept++) & mask;
            s->active[at] = n;
            node[n].slot = at;
        }
        active_count = kept;
    }
    void active_append(int32_t n)
    {
        if (active_count == s->active_room)
            squeeze();
        const int32_t at = (active_head + active_count++) & (s->active_room - 1);
        s->active[at] = n;
        node[n].slot = at;
    }
    int32_t active_front()
    {
        while (active_count > 0 && s->active[active_head] < 0) {
            active_head = (active_head + 1) & (s->active_room - 1);
            --active_count;
        }
        return active_count > 0 ? s->active[active_head] : -1;
    }
    void active_pop()
    {
        node[s->active[active_head]].slot = -1;
        active_head = (active_head + 1) & (s->active_room - 1);
        --active_count;
    }
    void active_remove(int32_t n)
    {
        if (node[n].slot >= 0) {
            s->active[node[n].slot] = -1;
            node[n].slot = -1;
        }
    }

    // --- Orphan list: a ring; an orphan is in it at most once.
    void orphan_append(int32_t n)
    {
        s->orphans[(orphan_head + orphan_count++) & (s->orphan_room - 1)] = n;
    }
    int32_t orphan_take()
    {
        const int32_t n = s->orphans[orphan_head];
        orphan_head = (orphan_head + 1) & (s->orphan_room - 1);
        --orphan_count;
        return n;
    }

    bool is_terminal(int32_t n) const { return n >= s->first_terminal && n < s->node_count; }

    // Whether following parents up from q ends at a terminal.
    bool rooted(int32_t q)
    {
        int32_t top = q;
        while (node[top].rooted_at != epoch && node[top].parent >= 0)
            top = node[top].parent;
        if (node[top].rooted_at != epoch && !is_terminal(top))
            return false;
        for (int32_t n = q; n != top; n = node[n].parent)
            node[n].rooted_at = epoch;
        node[top].rooted_at = epoch;
        return true;
    }

    // Position of node q in node p's arc list, -1 when none; a terminal's list
    // holds basin i at position i.
    int32_t arc_position(int32_t p, int32_t q) const
    {
        const SolverEntry* list = s->entries + node[p].start;
        const int32_t length = node[p].length;
        if (q < length && list[q].node == q)
            return q;
        for (int32_t i = 0; i < length; ++i) {
            if (list[i].node == q)
                return i;
        }
        return -1;
    }

    void build_path(int32_t p, int32_t q, int32_t touching)
    {
        for (int32_t n = p; node[n].parent >= 0; n = node[n].parent)
            s->path[path_count++] = node[n].parent_arc;
        s->path[path_count++] = touching;
        for (int32_t n = q; node[n].parent >= 0; n = node[n].parent)
            s->path[path_count++] = node[n].parent_arc;
    }

    // Growth; returns true when two trees met (path filled).
    bool grow()
    {
        path_count = 0;
        int32_t resume_node = cursor_node;
        const int32_t resume_arc = cursor_arc;
        cursor_node = -1;
        cursor_arc = 0;
        for (int32_t p; (p = active_front()) >= 0;) {
            const int32_t first = resume_node == p ? resume_arc : 0;
            resume_node = -1;
            const SolverEntry* list = s->entries + node[p].start;
            const int32_t length = node[p].length;
            const uint8_t tree = node[p].tree;
            for (int32_t i = first; i < length; ++i) {
                const int32_t arc = list[i].arc;
                if (!(capacity[arc] > SEG_EPSILON))
                    continue;
                SolverNode& q = node[list[i].node];
                if (!q.tree) {
                    q.tree = tree;
                    q.parent = p;
                    q.parent_arc = arc;
                    active_append(list[i].node);
                }
                if (q.tree != tree) {
                    cursor_node = p;
                    cursor_arc = i;
                    build_path(p, list[i].node, arc);
                    return true;
                }
            }
            active_pop();
        }
        return false;
    }

    void augment()
    {
        float b = capacity[s->path[0]];
        for (int32_t i = 0; i < path_count; ++i) {
            float slack = capacity[s->path[i]] - b;
            if (slack < SEG_EPSILON)
                b = capacity[s->path[i]];
        }
        for (int32_t i = 0; i < path_count; ++i) {
            const int32_t arc = s->path[i];
            float left = capacity[arc] - b;
            capacity[arc] = left;
            const int32_t a = s->end_a[arc], bnode = s->end_b[arc];
            if (left < SEG_EPSILON && node[a].tree == node[bnode].tree) {
                const int32_t child = node[a].parent == bnode ? a : bnode;
                cut_parent(child);
                orphan_append(child);
            }
        }
        float sum = flow + b;
        flow = sum;
    }

    void adopt()
    {
        while (orphan_count > 0) {
            const int32_t p = orphan_take();
            SolverNode& orphan = node[p];
            const SolverEntry* list = s->entries + orphan.start;
            const int32_t length = orphan.length;

            // A new parent: a neighbour of the same tree over a followable
            // arc that still hangs below the terminal.
            bool adopted = false;
            for (int32_t i = 0; i < length; ++i) {
                if (!(capacity[list[i].arc] > SEG_EPSILON))
                    continue;
                const int32_t q = list[i].node;
                if (node[q].tree == orphan.tree && rooted(q)) {
                    orphan.parent = q;
                    orphan.parent_arc = list[i].arc;
                    adopted = true;
                    break;
                }
            }
            if (adopted)
                continue;

            // p falls free: tree neighbours that could regrow into it are
            // rescanned, and its children become orphans in turn.
            for (int32_t i = 0; i < length; ++i) {
                const int32_t q = list[i].node;
                if (node[q].tree != orphan.tree)
                    continue;
                if (capacity[list[i].arc] > SEG_EPSILON && node[q].slot < 0)
                    active_append(q);
                if (node[q].parent == p) {
                    orphan_append(q);
                    cut_parent(q);
                }
            }
            orphan.tree = 0;
            active_remove(p);

            if (cursor_node >= 0) {
                if (cursor_node == p) {
                    cursor_node = -1;
                } else {
                    const int32_t at = arc_position(cursor_node, p);
                    if (at >= 0 && at < cursor_arc)
                        cursor_arc = at;
                }
            }
        }
    }
};

}  // namespace

void maxflow_shape_free(SolverShape* shape)
{
    seg_free(shape->nodes);
    seg_free(shape->entries);
    seg_free(shape->end_a);
    seg_free(shape->end_b);
    seg_free(shape->capacity);
    seg_free(shape->active);
    seg_free(shape->orphans);
    seg_free(shape->path);
    seg_free(shape->memo_in);
    seg_free(shape->memo_out);
    seg_free(shape->memo_tree);
    seg_free(shape->memo_parent);
    *shape = SolverShape{};
}

int32_t maxflow_shape_build(const RegionGraph* graph, SolverShape* shape)
{
    *shape = SolverShape{};
    const int32_t nodes = graph->node_count;
    const int32_t arcs = graph->arc_count;
    int64_t entries = 0;
    for (int32_t i = 0; i < nodes; ++i)
        entries += graph->nodes[i].arc_count;

    shape->active_room = power_of_two_above(2 * static_cast<int64_t>(nodes) + 16);
    shape->orphan_room = power_of_two_above(static_cast<int64_t>(nodes) + 1);
    shape->nodes = static_cast<SolverNode*>(seg_malloc(nodes, sizeof(SolverNode)));
    shape->entries =
        static_cast<SolverEntry*>(seg_malloc(entries > 0 ? entries : 1, sizeof(SolverEntry)));
    shape->end_a = static_cast<int32_t*>(seg_malloc(arcs > 0 ? arcs : 1, sizeof(int32_t)));
    shape->end_b = static_cast<int32_t*>(seg_malloc(arcs > 0 ? arcs : 1, sizeof(int32_t)));
    shape->capacity = static_cast<float*>(seg_malloc(arcs > 0 ? arcs : 1, sizeof(float)));
    shape->active = static_cast<int32_t*>(seg_malloc(shape->active_room, sizeof(int32_t)));
    shape->orphans = static_cast<int32_t*>(seg_malloc(shape->orphan_room, sizeof(int32_t)));
    shape->path = static_cast<int32_t*>(seg_malloc(nodes + 1, sizeof(int32_t)));
    shape->memo_in = static_cast<float*>(seg_malloc(arcs > 0 ? arcs : 1, sizeof(float)));
    shape->memo_out = static_cast<float*>(seg_malloc(arcs > 0 ? arcs : 1, sizeof(float)));
    shape->memo_tree = static_cast<uint8_t*>(seg_malloc(nodes, 1));
    shape->memo_parent = static_cast<int32_t*>(seg_malloc(nodes, sizeof(int32_t)));
    if (!shape->nodes || !shape->entries || !shape->end_a || !shape->end_b || !shape->capacity ||
        !shape->active || !shape->orphans || !shape->path || !shape->memo_in || !shape->memo_out ||
        !shape->memo_tree || !shape->memo_parent || entries > INT32_MAX ||
        nodes - graph->first_terminal > 254) {
        maxflow_shape_free(shape);
        return -1;
    }

    // Ends and arcs by position in their arrays (each node's index is its
    // position), so that the lists are read without visiting the arcs.
    const GraphArc* base = graph->arcs;
    const GraphNode* first = graph->nodes;
    for (int32_t a = 0; a < arcs; ++a) {
        shape->end_a[a] = static_cast<int32_t>(base[a].node_a - first);
        shape->end_b[a] = static_cast<int32_t>(base[a].node_b - first);
    }
    int32_t at = 0;
    for (int32_t i = 0; i < nodes; ++i) {
        const GraphNode& node = graph->nodes[i];
        shape->nodes[i] = SolverNode{at, node.arc_count, -1, -1, -1, 0, 0};
        for (int32_t e = 0; e < node.arc_count; ++e, ++at) {
            const int32_t a = static_cast<int32_t>(node.arcs[e] - base);
            shape->entries[at].node = shape->end_a[a] == i ? shape->end_b[a] : shape->end_a[a];
            shape->entries[at].arc = a;
        }
    }
    shape->node_count = nodes;
    shape->first_terminal = graph->first_terminal;
    shape->arc_count = arcs;
    return 0;
}

void maxflow_load_capacities(const RegionGraph* graph, SolverShape* shape)
{
    for (int32_t a = 0; a < shape->arc_count; ++a)
        shape->capacity[a] = graph->arcs[a].capacity;
}

void maxflow_solve(RegionGraph* graph, SolverShape* shape)
{
    GraphNode* nodes = graph->nodes;
    GraphArc* arcs = graph->arcs;
    const int32_t n = shape->node_count;
    const int32_t first = shape->first_terminal;
    const size_t capacity_bytes = sizeof(float) * static_cast<size_t>(shape->arc_count);

    // The memo holds runs from the usual start only.
    bool usual_start = graph->flow == 0.0f;
    for (int32_t i = 0; usual_start && i < n; ++i) {
        const GraphNode& node = nodes[i];
        usual_start = !node.parent && node.tree == (i < first ? nullptr : &node);
    }
    if (usual_start && shape->memo_valid &&
        std::memcmp(shape->capacity, shape->memo_in, capacity_bytes) == 0) {
        std::memcpy(shape->capacity, shape->memo_out, capacity_bytes);
        for (int32_t i = 0; i < n; ++i) {
            shape->nodes[i].tree = shape->memo_tree[i];
            shape->nodes[i].parent = shape->memo_parent[i];
        }
        graph->flow = shape->memo_flow;
    } else {
        shape->memo_valid = false;
        if (usual_start)
            std::memcpy(shape->memo_in, shape->capacity, capacity_bytes);
        for (int32_t i = 0; i < n; ++i) {
            SolverNode& node = shape->nodes[i];
            node.tree = nodes[i].tree ? static_cast<uint8_t>(nodes[i].tree->index - first + 1) : 0;
            node.parent = nodes[i].parent ? nodes[i].parent->index : -1;
            node.slot = -1;
            node.rooted_at = 0;
        }
        Run run{shape, shape->nodes, shape->capacity, graph->flow};
        for (int32_t t = first; t < n; ++t)
            run.active_append(t);
        while (run.grow()) {
            run.augment();
            run.adopt();
        }
        graph->flow = run.flow;
        if (usual_start) {
            std::memcpy(shape->memo_out, shape->capacity, capacity_bytes);
            for (int32_t i = 0; i < n; ++i) {
                shape->memo_tree[i] = shape->nodes[i].tree;
                shape->memo_parent[i] = shape->nodes[i].parent;
            }
            shape->memo_flow = graph->flow;
            shape->memo_valid = true;
        }
    }

    for (int32_t a = 0; a < shape->arc_count; ++a)
        arcs[a].capacity = shape->capacity[a];
    for (int32_t i = 0; i < n; ++i) {
        const SolverNode& node = shape->nodes[i];
        nodes[i].tree = node.tree ? &nodes[first + node.tree - 1] : nullptr;
        nodes[i].parent = node.parent >= 0 ? &nodes[node.parent] : nullptr;
    }
}
