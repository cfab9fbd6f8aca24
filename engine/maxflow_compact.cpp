// Compact max-flow: the stages of maxflow_run over index arrays.
#include "engine/maxflow_compact.h"

#include <cstring>

#include "engine/maxflow.h"
#include "engine/seg_alloc.h"

namespace {

// Finds a maximum flow on the region graph by growing one tree per terminal, sending flow where
// two trees meet, and then mending the trees that the flow broke. maxflow_shape_build flattens the
// graph's structure into index arrays, and maxflow_run_compact loads the changing values into
// them, loops over the stages and writes the outcome back. Within Run, grow fills the path,
// augment spends capacity along it and queues the nodes it cut off, and adopt must empty that
// queue before grow runs again. The stages share the trees, the active ring and a cursor that lets
// growth resume where it stopped.
int32_t power_of_two_above(int64_t n)
{
    // The room has to be a power of two because ring positions wrap with & (room - 1); n = 40 goes
    // 16, 32, 64.
    int64_t room = 16;
    while (room < n)
        room *= 2;
    return static_cast<int32_t>(room);
}

// The run's state; the arrays belong to the shape.
struct Run {
    MaxflowShape* s;
    float flow;
    int32_t active_head = 0;
    int32_t active_count = 0;    // entries from the head, taken-out ones included
    int32_t orphan_head = 0;
    int32_t orphan_count = 0;
    int32_t path_count = 0;
    int32_t cursor_node = -1;    // growth resumes this front node ...
    int32_t cursor_arc = 0;      // ... at this position of its list
    // Bumped whenever a parent link is cut. Between two cuts links are only
    // added, so a node seen to hang below a terminal stays so: the upward
    // walk of adoption stops at a node seen in the current epoch.
    uint32_t epoch = 1;

    void cut_parent(int32_t node)
    {
        s->parent[node] = -1;
        // Epoch 0 is skipped because 0 is what an unmarked node holds; marks left from the
        // previous cycle would otherwise count as current.
        if (++epoch == 0) {   // wrapped: forget every mark
            std::memset(s->rooted_at, 0, sizeof(uint32_t) * static_cast<size_t>(s->node_count));
            epoch = 1;
        }
    }

    // --- Active list: a ring in append order; a node taken out leaves -1.
    void squeeze()
    {
        const int32_t mask = s->active_room - 1;
        int32_t kept = 0;
        // Compacts in place: kept never exceeds i, so a write cannot land on an entry still to be
        // read. The head stays put and order is kept, so a live front node is still the front
        // afterwards, which grow relies on when it appends in the middle of scanning p.
        for (int32_t i = 0; i < active_count; ++i) {
            const int32_t node = s->active[(active_head + i) & mask];
            if (node < 0)
                continue;
            const int32_t at = (active_head + kept++) & mask;
            s->active[at] = node;
            s->slot[node] = at;
        }
        active_count = kept;
    }
    void active_append(int32_t node)
    {
        if (active_count == s->active_room)
            squeeze();
        const int32_t at = (active_head + active_count++) & (s->active_room - 1);
        s->active[at] = node;
        s->slot[node] = at;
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
        // Needs a live front entry, so active_front must have returned a node first; a -1 here
        // would index slot out of range.
        s->slot[s->active[active_head]] = -1;
        active_head = (active_head + 1) & (s->active_room - 1);
        --active_count;
    }
    void active_remove(int32_t node)
    {
        if (s->slot[node] >= 0) {
            // The hole keeps the other entries' order and positions; active_front or squeeze
            // discards it later, so active_count does not change here.
            s->active[s->slot[node]] = -1;
            s->slot[node] = -1;
        }
    }

    // --- Orphan list: a ring; an orphan is in it at most once.
    void orphan_append(int32_t node)
    {
        // There is no check for a full ring: orphan_room exceeds the node count and each orphan is
        // queued once.
        s->orphans[(orphan_head + orphan_count++) & (s->orphan_room - 1)] = node;
    }
    int32_t orphan_take()
    {
        const int32_t node = s->orphans[orphan_head];
        orphan_head = (orphan_head + 1) & (s->orphan_room - 1);
        --orphan_count;
        return node;
    }

    // Climbs from q to a node marked in this epoch or to one without a parent. If that top is
    // neither marked nor a terminal, q hangs below an orphan and nothing is marked, since the
    // orphan may still be adopted in the same epoch. On success the whole walk is marked, so with
    // q under a under terminal t, later walks through q or a stop at once.
    bool rooted(int32_t q)
    {
        int32_t top = q;
        while (s->rooted_at[top] != epoch && s->parent[top] >= 0)
            top = s->parent[top];
        if (s->rooted_at[top] != epoch && !(top >= s->first_terminal && top < s->node_count))
            return false;
        for (int32_t node = q; node != top; node = s->parent[node])
            s->rooted_at[node] = epoch;
        s->rooted_at[top] = epoch;
        return true;
    }

    // Position of node q in node p's arc list, -1 when none; a terminal's list
    // holds basin i at position i.
    int32_t arc_position(int32_t p, int32_t q) const
    {
        const MaxflowEntry* list = s->entries + s->start[p];
        const int32_t length = s->start[p + 1] - s->start[p];
        // Tries the terminal layout first and lets the entry itself confirm it; other lists fall
        // through to the scan.
        if (q < length && list[q].node == q)
            return q;
        for (int32_t i = 0; i < length; ++i) {
            if (list[i].node == q)
                return i;
        }
        return -1;
    }

    // Lists p's arcs up to its terminal, then the touching arc, then q's arcs up to its own. The
    // order matters to augment, which starts from path[0] and queues orphans in path order.
    void build_path(int32_t p, int32_t q, int32_t touching)
    {
        for (int32_t node = p; s->parent[node] >= 0; node = s->parent[node])
            s->path[path_count++] = s->parent_arc[node];
        s->path[path_count++] = touching;
        for (int32_t node = q; s->parent[node] >= 0; node = s->parent[node])
            s->path[path_count++] = s->parent_arc[node];
    }

    // Growth; returns true when two trees met (path filled).
    bool grow()
    {
        path_count = 0;
        int32_t resume_node = cursor_node;
        const int32_t resume_arc = cursor_arc;
        cursor_node = -1;
        cursor_arc = 0;
        float* capacity = s->capacity;
        uint8_t* tree = s->tree;
        for (int32_t p; (p = active_front()) >= 0;) {
            // The saved position counts only if the same node is still at the front; a different
            // front node is scanned from its first arc.
            const int32_t first = resume_node == p ? resume_arc : 0;
            resume_node = -1;
            const MaxflowEntry* list = s->entries + s->start[p];
            const int32_t length = s->start[p + 1] - s->start[p];
            for (int32_t i = first; i < length; ++i) {
                const int32_t arc = list[i].arc;
                // Written as a negated comparison so that a NaN capacity is also treated as having
                // nothing left.
                if (!(capacity[arc] > SEG_EPSILON))
                    continue;
                const int32_t q = list[i].node;
                // A free neighbour joins p's tree and becomes active, so the tree test below then
                // finds both ends equal and the scan goes on.
                if (!tree[q]) {
                    tree[q] = tree[p];
                    s->parent[q] = p;
                    s->parent_arc[q] = arc;
                    active_append(q);
                }
                if (tree[q] != tree[p]) {
                    // p stays at the front and the cursor names this arc, not the next one,
                    // because the arc may still have capacity after the push.
                    cursor_node = p;
                    cursor_arc = i;
                    build_path(p, q, arc);
                    return true;
                }
            }
            active_pop();
        }
        return false;
    }

    void augment()
    {
        float* capacity = s->capacity;
        float b = capacity[s->path[0]];
        // Looks for the amount the path can carry. Capacities 5, 3, 4 give b = 3 and leave 2, 0,
        // 1, so only the middle arc is used up. The comparison also accepts a capacity less than
        // SEG_EPSILON above b, so among nearly equal arcs the last one sets the amount.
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
            // A used-up arc inside one tree was a parent link, so its lower end becomes an orphan.
            // The touching arc has its ends in different trees and cuts nothing.
            if (left < SEG_EPSILON && s->tree[a] == s->tree[bnode]) {
                const int32_t child = s->parent[a] == bnode ? a : bnode;
                cut_parent(child);
                orphan_append(child);
            }
        }
        float sum = flow + b;
        flow = sum;
    }

    void adopt()
    {
        float* capacity = s->capacity;
        uint8_t* tree = s->tree;
        int32_t* parent = s->parent;
        // Runs until the queue is empty, because freeing a node can turn its children into new
        // orphans.
        while (orphan_count > 0) {
            const int32_t p = orphan_take();
            const MaxflowEntry* list = s->entries + s->start[p];
            const int32_t length = s->start[p + 1] - s->start[p];

            bool adopted = false;
            for (int32_t i = 0; i < length; ++i) {
                if (!(capacity[list[i].arc] > SEG_EPSILON))
                    continue;
                const int32_t q = list[i].node;
                // Requiring a rooted q prevents loops: a walk from a node below p ends at p, which
                // has no parent and lost its mark's validity when the epoch was bumped.
                if (tree[q] == tree[p] && rooted(q)) {
                    parent[p] = q;
                    s->parent_arc[p] = list[i].arc;
                    adopted = true;
                    break;
                }
            }
            if (adopted)
                continue;

            for (int32_t i = 0; i < length; ++i) {
                const int32_t q = list[i].node;
                if (tree[q] != tree[p])
                    continue;
                // Neighbours that could reach p again are made active so that growth can reclaim
                // it; the slot test keeps a node from entering the ring twice.
                if (capacity[list[i].arc] > SEG_EPSILON && s->slot[q] < 0)
                    active_append(q);
                if (parent[q] == p) {
                    orphan_append(q);
                    cut_parent(q);
                }
            }
            // Cleared only after the loop above, which compares neighbours with p's old tree. A
            // free node must also leave the active ring, or grow would spread tree 0 from it.
            tree[p] = 0;
            active_remove(p);

            // Growth already passed the arcs before the cursor, so a node freed there would be
            // missed. With the cursor at 5, a freed node at position 2 moves it back to 2, while
            // one at position 7 leaves it alone. If the cursor's own node is freed, its list must
            // be scanned afresh.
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

// Also the failure path of maxflow_shape_build, when some arrays may be null; the reset leaves no
// stale pointers or sizes behind.
void maxflow_shape_free(MaxflowShape* shape)
{
    seg_free(shape->start);
    seg_free(shape->entries);
    seg_free(shape->end_a);
    seg_free(shape->end_b);
    seg_free(shape->capacity);
    seg_free(shape->tree);
    seg_free(shape->parent);
    seg_free(shape->parent_arc);
    seg_free(shape->rooted_at);
    seg_free(shape->active);
    seg_free(shape->slot);
    seg_free(shape->orphans);
    seg_free(shape->path);
    *shape = MaxflowShape{};
}

// Copies structure only; capacities, trees and parents are loaded by each run. The old contents of
// *shape are overwritten without being freed, so a shape in use must be freed first. On failure it
// returns -1 with the shape empty.
int32_t maxflow_shape_build(const RegionGraph* graph, MaxflowShape* shape)
{
    *shape = MaxflowShape{};
    const int32_t nodes = graph->node_count;
    const int32_t arcs = graph->arc_count;
    int64_t entries = 0;
    for (int32_t i = 0; i < nodes; ++i)
        entries += graph->nodes[i].arc_count;

    // A node has at most one live entry, so at least half the ring is left for holes before a
    // squeeze is needed; 100 nodes ask for 216 slots and get 256.
    shape->active_room = power_of_two_above(2 * static_cast<int64_t>(nodes) + 16);
    shape->orphan_room = power_of_two_above(static_cast<int64_t>(nodes) + 1);
    shape->start = static_cast<int32_t*>(seg_malloc(nodes + 1, sizeof(int32_t)));
    shape->entries = static_cast<MaxflowEntry*>(seg_malloc(entries > 0 ? entries : 1, sizeof(MaxflowEntry)));
    shape->end_a = static_cast<int32_t*>(seg_malloc(arcs > 0 ? arcs : 1, sizeof(int32_t)));
    shape->end_b = static_cast<int32_t*>(seg_malloc(arcs > 0 ? arcs : 1, sizeof(int32_t)));
    shape->capacity = static_cast<float*>(seg_malloc(arcs > 0 ? arcs : 1, sizeof(float)));
    shape->tree = static_cast<uint8_t*>(seg_malloc(nodes, 1));
    shape->rooted_at = static_cast<uint32_t*>(seg_malloc(nodes, sizeof(uint32_t)));
    shape->parent = static_cast<int32_t*>(seg_malloc(nodes, sizeof(int32_t)));
    shape->parent_arc = static_cast<int32_t*>(seg_malloc(nodes, sizeof(int32_t)));
    shape->active = static_cast<int32_t*>(seg_malloc(shape->active_room, sizeof(int32_t)));
    shape->slot = static_cast<int32_t*>(seg_malloc(nodes, sizeof(int32_t)));
    shape->orphans = static_cast<int32_t*>(seg_malloc(shape->orphan_room, sizeof(int32_t)));
    // A path visits a node at most once, so it has fewer arcs than there are nodes.
    shape->path = static_cast<int32_t*>(seg_malloc(nodes + 1, sizeof(int32_t)));
    // Besides failed allocations, this rejects list positions that would not fit int32_t and more
    // terminals than the byte-sized tree numbers are allowed to cover, before anything is filled
    // in.
    if (!shape->start || !shape->entries || !shape->end_a || !shape->end_b || !shape->capacity ||
        !shape->tree || !shape->parent || !shape->parent_arc || !shape->active || !shape->slot ||
        !shape->orphans || !shape->path || !shape->rooted_at || entries > INT32_MAX ||
        nodes - graph->first_terminal > 254) {
        maxflow_shape_free(shape);
        return -1;
    }

    const GraphArc* base = graph->arcs;
    int32_t at = 0;
    for (int32_t i = 0; i < nodes; ++i) {
        const GraphNode& node = graph->nodes[i];
        shape->start[i] = at;
        // Keeps each node's own arc order, which decides the parent an orphan takes and the
        // meeting growth finds first.
        for (int32_t e = 0; e < node.arc_count; ++e, ++at) {
            shape->entries[at].node = maxflow_other_end(&node, node.arcs[e])->index;
            shape->entries[at].arc = static_cast<int32_t>(node.arcs[e] - base);
        }
    }
    // The closing entry lets start[i + 1] end every list: arc counts 2, 3, 1 give starts 0, 2, 5,
    // 6.
    shape->start[nodes] = at;
    for (int32_t a = 0; a < arcs; ++a) {
        shape->end_a[a] = base[a].node_a->index;
        shape->end_b[a] = base[a].node_b->index;
    }
    shape->node_count = nodes;
    shape->first_terminal = graph->first_terminal;
    shape->arc_count = arcs;
    return 0;
}

// The shape must have been built from this graph with the same nodes and arcs. Terminals must
// arrive with their tree already set, because growth hands tree[p] on to neighbours and nothing
// here assigns it.
void maxflow_run_compact(RegionGraph* graph, MaxflowShape* shape)
{
    GraphNode* nodes = graph->nodes;
    GraphArc* arcs = graph->arcs;
    const int32_t n = shape->node_count;
    for (int32_t a = 0; a < shape->arc_count; ++a)
        shape->capacity[a] = arcs[a].capacity;
    const int32_t first = shape->first_terminal;
    for (int32_t i = 0; i < n; ++i) {
        // Trees are numbered from 1 so that 0 can mean none: terminal first + 2 is stored as 3,
        // and the write-back turns 3 into nodes[first + 2].
        shape->tree[i] = nodes[i].tree ? static_cast<uint8_t>(nodes[i].tree->index - first + 1) : 0;
        shape->parent[i] = nodes[i].parent ? nodes[i].parent->index : -1;
        shape->slot[i] = -1;
        shape->rooted_at[i] = 0;
    }

    Run run{shape, graph->flow};
    for (int32_t t = shape->first_terminal; t < n; ++t)
        run.active_append(t);
    while (run.grow()) {
        run.augment();
        run.adopt();
    }

    for (int32_t a = 0; a < shape->arc_count; ++a)
        arcs[a].capacity = shape->capacity[a];
    for (int32_t i = 0; i < n; ++i) {
        nodes[i].tree = shape->tree[i] ? &nodes[first + shape->tree[i] - 1] : nullptr;
        nodes[i].parent = shape->parent[i] >= 0 ? &nodes[shape->parent[i]] : nullptr;
    }
    graph->flow = run.flow;
}
