// Multi-terminal max-flow / min-cut: growth, augmentation and adoption over
// the search trees of all class terminals at once.
#include "reference/maxflow.h"

#include <cstdio>

#include "engine/seg_alloc.h"

namespace {

bool is_terminal(const RegionGraph* graph, const GraphNode* node)
{
    return node->index >= graph->first_terminal && node->index < graph->node_count;
}

// Linear membership test, for the stages called without maxflow_run's cell table.
bool fifo_contains(const NodeFifo* list, const void* item)
{
    const FifoCell* cell = list->count > 0 ? list->head : nullptr;
    for (; cell; cell = cell->next) {
        if (cell->item == item)
            return true;
    }
    return false;
}

// Follows parent links up from q. Reaching a terminal proves q is still rooted;
// stopping at an orphan (the adopting node itself included) means it is not,
// which is also what keeps an orphan from adopting one of its own descendants.
bool rooted_at_terminal(const RegionGraph* graph, const GraphNode* q)
{
    while (q->parent)
        q = q->parent;
    return is_terminal(graph, q);
}

// Where growth stopped last: p met another tree through its arc `arc`. The
// next growth rescans p from its first arc; every arc before `arc` was then
// either dry (capacities never grow) or led into p's own tree, and adoption
// only ever frees nodes. So the rescan can do something only at an arc that
// leads to a node freed since, and it may start at the first such arc. The
// adoption lowers `arc` to that position; it drops the cursor when p itself
// falls free (p then leaves the active list).
struct GrowCursor {
    GraphNode* node;   // front node whose scan stopped, null = none
    int32_t arc;       // first arc of node the rescan has to look at
};

// Position of p's arc to q (one arc joins two nodes), -1 when none.
int32_t arc_position(const GraphNode* p, const GraphNode* q)
{
    // A terminal's list holds basin i's arc at entry i: no search there.
    const int32_t guess = q->index;
    if (guess < p->arc_count && p->arcs[guess].node == q->index)
        return guess;
    for (int32_t i = 0; i < p->arc_count; ++i) {
        if (p->arcs[i].node == q->index)
            return i;
    }
    return -1;
}

// The arc joining two nodes, found in the shorter of their arc lists: one arc
// joins two nodes, so either list gives the same arc, and a terminal's list
// holds an arc per basin.
GraphArc* joining_arc(const RegionGraph* graph, const GraphNode* a, const GraphNode* b)
{
    return a->arc_count <= b->arc_count ? maxflow_find_arc(graph, a, b)
                                        : maxflow_find_arc(graph, b, a);
}

// The stages are written once, over a `Lists` type that holds the active
// list, the orphan list, the path and the parent links:
//
// - QueueLists: the linked queues of the stage functions, one allocated cell
//   per entry. Without a cell table the membership test and the removal
//   search the active list; with one (maxflow_run when its arrays cannot be
//   had) they look the node's cell up, and a removed node's cell is emptied
//   and dropped when it reaches the front.
// - ArrayLists: maxflow_run's flat arrays, allocated once per run: the active
//   list as a ring with each node's slot (a node is never in it twice: growth
//   appends free nodes only, adoption tests membership first, and a node
//   that falls free leaves it), the orphan list as a ring (an orphan is
//   appended when its parent link is cut, so it is in the list at most
//   once), the path as an array, and each node's parent arc, recorded when
//   its parent is set, instead of a search of the arc lists.
//
// Both give the stages the same lists in the same order, hence the same trees.

struct QueueLists {
    const RegionGraph* graph;
    NodeFifo* active;
    FifoCell** cell_of;   // per node index, its live cell or null; null table = search the list
    NodeFifo* orphans;
    ArcPath* path;
    bool lost = false;    // a cell could not be allocated: the cut is incomplete

    void append(NodeFifo* list, void* item)
    {
        const uint32_t before = list->count;
        maxflow_fifo_append(list, item);
        lost = lost || list->count == before;
    }
    void active_append(GraphNode* node)
    {
        const uint32_t before = active->count;
        append(active, node);
        if (cell_of && active->count != before)
            cell_of[node->index] = active->tail;
    }
    // First live node, null when none; emptied cells at the front are released.
    GraphNode* active_front()
    {
        while (active->count > 0 && !active->head->item)
            maxflow_fifo_pop(active);
        return static_cast<GraphNode*>(maxflow_fifo_front(active));
    }
    // Takes the front node (as returned by active_front) off the list.
    void active_pop()
    {
        if (cell_of && active->count > 0)
            cell_of[static_cast<GraphNode*>(active->head->item)->index] = nullptr;
        maxflow_fifo_pop(active);
    }
    bool active_contains(const GraphNode* node) const
    {
        return cell_of ? cell_of[node->index] != nullptr : fifo_contains(active, node);
    }
    void active_remove(const GraphNode* node)
    {
        if (!cell_of) {
            maxflow_fifo_remove(active, node);
            return;
        }
        FifoCell* cell = cell_of[node->index];
        if (cell) {
            cell->item = nullptr;
            cell_of[node->index] = nullptr;
        }
    }

    void orphan_append(GraphNode* node) { append(orphans, node); }
    GraphNode* orphan_take()
    {
        GraphNode* p = static_cast<GraphNode*>(maxflow_fifo_front(orphans));
        maxflow_fifo_pop(orphans);
        return p;
    }
    bool orphans_left() const { return orphans->count > 0; }

    void path_clear()
    {
        maxflow_fifo_clear(&path->list);
        path->cursor = nullptr;
    }
    void path_append(GraphArc* arc) { append(&path->list, arc); }
    bool path_empty() const { return path->list.count == 0; }
    template <typename Visit>
    void path_each(Visit visit)
    {
        for (path->cursor = path->list.head; path->cursor; path->cursor = path->cursor->next)
            visit(static_cast<GraphArc*>(path->cursor->item));
        path->cursor = nullptr;
    }

    void set_parent(GraphNode* child, GraphNode* parent, GraphArc*) { child->parent = parent; }
    GraphArc* parent_arc(const GraphNode* child) const
    {
        return joining_arc(graph, child->parent, child);
    }
};

struct ArrayLists {
    GraphNode** ring = nullptr;      // active list; null entries are removed nodes
    int64_t ring_room = 0;
    int64_t ring_head = 0;           // position of the front entry
    int64_t ring_count = 0;          // entries from the front, removed ones included
    int64_t* slot = nullptr;         // per node index, its position, -1 when not in the list
    GraphNode** orphan_ring = nullptr;
    int64_t orphan_room = 0;
    int64_t orphan_head = 0;
    int64_t orphan_count = 0;
    GraphArc** path = nullptr;
    int64_t path_count = 0;
    GraphArc** parent_arcs = nullptr;   // per node index, the arc to its parent

    bool allocate(int32_t node_count)
    {
        // Powers of two, so that a position maps to its entry by a mask.
        ring_room = 16;
        while (ring_room < 2 * static_cast<int64_t>(node_count) + 16)
            ring_room *= 2;
        orphan_room = 16;
        while (orphan_room < static_cast<int64_t>(node_count) + 1)
            orphan_room *= 2;
        ring = static_cast<GraphNode**>(seg_malloc(ring_room, sizeof(GraphNode*)));
        slot = static_cast<int64_t*>(seg_malloc(node_count, sizeof(int64_t)));
        orphan_ring = static_cast<GraphNode**>(seg_malloc(orphan_room, sizeof(GraphNode*)));
        path = static_cast<GraphArc**>(seg_malloc(node_count + 1, sizeof(GraphArc*)));
        parent_arcs = static_cast<GraphArc**>(seg_calloc(node_count, sizeof(GraphArc*)));
        if (!ring || !slot || !orphan_ring || !path || !parent_arcs)
            return false;
        for (int32_t i = 0; i < node_count; ++i)
            slot[i] = -1;
        return true;
    }
    void release()
    {
        seg_free(ring);
        seg_free(slot);
        seg_free(orphan_ring);
        seg_free(path);
        seg_free(parent_arcs);
    }

    GraphNode*& at(int64_t position) { return ring[position & (ring_room - 1)]; }

    // Squeezes the removed entries out of a full ring, keeping the order.
    void compact()
    {
        int64_t kept = 0;
        for (int64_t i = 0; i < ring_count; ++i) {
            GraphNode* node = at(ring_head + i);
            if (!node)
                continue;
            const int64_t position = ring_head + kept++;
            at(position) = node;
            slot[node->index] = position;
        }
        ring_count = kept;
    }
    void active_append(GraphNode* node)
    {
        if (ring_count == ring_room)
            compact();
        const int64_t position = ring_head + ring_count++;
        at(position) = node;
        slot[node->index] = position;
    }
    GraphNode* active_front()
    {
        while (ring_count > 0 && !at(ring_head)) {
            ++ring_head;
            --ring_count;
        }
        return ring_count > 0 ? at(ring_head) : nullptr;
    }
    void active_pop()
    {
        slot[at(ring_head)->index] = -1;
        ++ring_head;
        --ring_count;
    }
    bool active_contains(const GraphNode* node) const { return slot[node->index] >= 0; }
    void active_remove(const GraphNode* node)
    {
        if (slot[node->index] >= 0) {
            at(slot[node->index]) = nullptr;
            slot[node->index] = -1;
        }
    }

    void orphan_append(GraphNode* node)
    {
        orphan_ring[(orphan_head + orphan_count++) & (orphan_room - 1)] = node;
    }
    GraphNode* orphan_take()
    {
        GraphNode* p = orphan_ring[orphan_head & (orphan_room - 1)];
        ++orphan_head;
        --orphan_count;
        return p;
    }
    bool orphans_left() const { return orphan_count > 0; }

    void path_clear() { path_count = 0; }
    void path_append(GraphArc* arc) { path[path_count++] = arc; }
    bool path_empty() const { return path_count == 0; }
    template <typename Visit>
    void path_each(Visit visit)
    {
        for (int64_t i = 0; i < path_count; ++i)
            visit(path[i]);
    }

    void set_parent(GraphNode* child, GraphNode* parent, GraphArc* arc)
    {
        child->parent = parent;
        parent_arcs[child->index] = arc;
    }
    GraphArc* parent_arc(const GraphNode* child) const { return parent_arcs[child->index]; }
};

}  // namespace

// ---------------------------------------------------------------------------
// List helpers

void maxflow_fifo_append(NodeFifo* list, void* item)
{
    FifoCell* cell = static_cast<FifoCell*>(seg_malloc(1, sizeof(FifoCell)));
    if (!cell) {
        // The item is left out; the caller's step goes on without it.
        printf("\nIssue when allocation new link in list FIFO\n");
        return;
    }
    cell->item = item;
    cell->next = nullptr;
    if (list->count > 0)
        list->tail->next = cell;
    else
        list->head = cell;
    list->count++;
    list->tail = cell;
}

void maxflow_fifo_pop(NodeFifo* list)
{
    if (list->count == 0)
        return;
    FifoCell* cell = list->head;
    list->head = cell->next;
    list->count--;
    if (list->count == 0) {
        list->head = nullptr;
        list->tail = nullptr;
    }
    seg_free(cell);
}

void maxflow_fifo_clear(NodeFifo* list)
{
    while (list->count > 0)
        maxflow_fifo_pop(list);
    list->head = nullptr;
    list->tail = nullptr;
}

void* maxflow_fifo_front(const NodeFifo* list)
{
    return list->count > 0 ? list->head->item : nullptr;
}

void maxflow_fifo_remove(NodeFifo* list, const void* item)
{
    if (list->count == 0)
        return;
    FifoCell* prev = nullptr;
    for (FifoCell* cell = list->head; cell; prev = cell, cell = cell->next) {
        if (cell->item != item)
            continue;
        if (prev)
            prev->next = cell->next;
        else
            list->head = cell->next;
        if (list->tail == cell)
            list->tail = prev;
        list->count--;
        if (list->count == 0) {
            list->head = nullptr;
            list->tail = nullptr;
        }
        seg_free(cell);
        return;
    }
}

// ---------------------------------------------------------------------------
// Graph helpers

GraphNode* maxflow_other_end(const GraphNode* node, const GraphArc* arc)
{
    // A node's index is its position in the node array.
    GraphNode* nodes = const_cast<GraphNode*>(node - node->index);
    return nodes + (node->index == arc->node_a ? arc->node_b : arc->node_a);
}

GraphArc* maxflow_find_arc(const RegionGraph* graph, const GraphNode* a, const GraphNode* b)
{
    for (int32_t i = 0; i < a->arc_count; ++i) {
        GraphArc* arc = &graph->arcs[a->arcs[i].arc];
        if (arc->node_a == b->index || arc->node_b == b->index)
            return arc;
    }
    return nullptr;
}

GraphNode* maxflow_arc_child(const RegionGraph* graph, const GraphArc* arc)
{
    GraphNode* a = &graph->nodes[arc->node_a];
    GraphNode* b = &graph->nodes[arc->node_b];
    return a->parent == b ? a : b;
}

// ---------------------------------------------------------------------------
// Stages

namespace {

// Appends p's arcs up to its terminal, the touching arc, then q's arcs up to
// its terminal.
template <class Lists>
void build_path(Lists& lists, GraphNode* p, GraphNode* q, GraphArc* touching)
{
    for (GraphNode* node = p; node->parent; node = node->parent)
        lists.path_append(lists.parent_arc(node));
    lists.path_append(touching);
    for (GraphNode* node = q; node->parent; node = node->parent)
        lists.path_append(lists.parent_arc(node));
}

template <class Lists>
void grow(const RegionGraph* graph, Lists& lists, GrowCursor* cursor)
{
    lists.path_clear();

    // The cursor serves the first front node only.
    GrowCursor resume{nullptr, 0};
    if (cursor) {
        resume = *cursor;
        *cursor = GrowCursor{nullptr, 0};
    }

    // p stays at the front while it is scanned: when its tree meets another,
    // the next growth rescans p from its first arc (or from where that rescan
    // can first change anything, see GrowCursor).
    for (GraphNode* p; (p = lists.active_front()) != nullptr;) {
        const int32_t first = resume.node == p ? resume.arc : 0;
        resume.node = nullptr;
        const GraphListEntry* arcs = p->arcs;
        for (int32_t i = first; i < p->arc_count; ++i) {
            GraphArc* arc = &graph->arcs[arcs[i].arc];
            if (!(arc->capacity > SEG_EPSILON))
                continue;
            GraphNode* q = &graph->nodes[arcs[i].node];
            if (!q->tree) {
                q->tree = p->tree;
                lists.set_parent(q, p, arc);
                lists.active_append(q);
            }
            if (q->tree != p->tree) {
                if (cursor)
                    *cursor = GrowCursor{p, i};
                build_path(lists, p, q, arc);
                return;
            }
        }
        lists.active_pop();
    }
}

template <class Lists>
void augment(RegionGraph* graph, Lists& lists)
{
    if (lists.path_empty())
        return;

    // Bottleneck: an arc less than epsilon above the current value also
    // replaces it, so among near-equal minima the last one on the path wins.
    float b = 0.0f;
    bool first = true;
    lists.path_each([&](GraphArc* arc) {
        if (first) {
            b = arc->capacity;
            first = false;
        }
        float slack = arc->capacity - b;
        if (slack < SEG_EPSILON)
            b = arc->capacity;
    });

    lists.path_each([&](GraphArc* arc) {
        float left = arc->capacity - b;
        arc->capacity = left;
        // The touching arc joins two trees and never cuts one.
        if (left < SEG_EPSILON &&
            graph->nodes[arc->node_a].tree == graph->nodes[arc->node_b].tree) {
            GraphNode* child = maxflow_arc_child(graph, arc);
            child->parent = nullptr;
            lists.orphan_append(child);
        }
    });

    float flow = graph->flow + b;
    graph->flow = flow;
}

template <class Lists>
void adopt(RegionGraph* graph, Lists& lists, GrowCursor* cursor)
{
    while (lists.orphans_left()) {
        GraphNode* p = lists.orphan_take();

        // A new parent: a neighbour of the same tree over a followable arc
        // that still hangs below the terminal.
        bool adopted = false;
        for (int32_t i = 0; i < p->arc_count && !adopted; ++i) {
            GraphArc* arc = &graph->arcs[p->arcs[i].arc];
            // The capacity first: it needs no read of the other end.
            if (!(arc->capacity > SEG_EPSILON))
                continue;
            GraphNode* q = &graph->nodes[p->arcs[i].node];
            if (q->tree == p->tree && rooted_at_terminal(graph, q)) {
                lists.set_parent(p, q, arc);
                adopted = true;
            }
        }
        if (adopted)
            continue;

        // p falls free: its tree neighbours that could regrow into it are
        // rescanned, and its children become orphans in turn.
        for (int32_t i = 0; i < p->arc_count; ++i) {
            GraphArc* arc = &graph->arcs[p->arcs[i].arc];
            GraphNode* q = &graph->nodes[p->arcs[i].node];
            if (q->tree != p->tree)
                continue;
            if (arc->capacity > SEG_EPSILON && !lists.active_contains(q))
                lists.active_append(q);
            if (q->parent == p) {
                lists.orphan_append(q);
                q->parent = nullptr;
            }
        }
        p->tree = nullptr;
        lists.active_remove(p);

        if (cursor && cursor->node) {
            if (cursor->node == p) {
                cursor->node = nullptr;
            } else {
                int32_t at = arc_position(cursor->node, p);
                if (at >= 0 && at < cursor->arc)
                    cursor->arc = at;
            }
        }
    }
}

// The solver's loop over one kind of lists, the terminals already in the
// active list in index order.
template <class Lists>
void run(RegionGraph* graph, Lists& lists)
{
    GrowCursor cursor{nullptr, 0};
    for (;;) {
        grow(graph, lists, &cursor);
        if (lists.path_empty())
            break;
        augment(graph, lists);
        adopt(graph, lists, &cursor);
        lists.path_clear();
    }
}

}  // namespace

void maxflow_grow(RegionGraph* graph, NodeFifo* active, ArcPath* path)
{
    QueueLists lists{graph, active, nullptr, nullptr, path};
    grow(graph, lists, nullptr);
}

void maxflow_build_path(const RegionGraph* graph, GraphNode* p, GraphNode* q, ArcPath* path)
{
    for (GraphNode* node = p; node->parent; node = node->parent)
        maxflow_fifo_append(&path->list, joining_arc(graph, node->parent, node));

    maxflow_fifo_append(&path->list, joining_arc(graph, q, p));

    for (GraphNode* node = q; node->parent; node = node->parent)
        maxflow_fifo_append(&path->list, joining_arc(graph, node, node->parent));
}

void maxflow_augment(RegionGraph* graph, ArcPath* path, NodeFifo* orphans)
{
    QueueLists lists{graph, nullptr, nullptr, orphans, path};
    augment(graph, lists);
}

void maxflow_adopt(RegionGraph* graph, NodeFifo* orphans, NodeFifo* active)
{
    QueueLists lists{graph, active, nullptr, orphans, nullptr};
    adopt(graph, lists, nullptr);
}

int32_t maxflow_run(RegionGraph* graph)
{
    ArrayLists arrays;
    if (arrays.allocate(graph->node_count)) {
        for (int32_t i = graph->first_terminal; i < graph->node_count; ++i)
            arrays.active_append(&graph->nodes[i]);
        run(graph, arrays);
        arrays.release();
        return 0;
    }
    arrays.release();
    return maxflow_run_queued(graph);
}

int32_t maxflow_run_queued(RegionGraph* graph)
{
    NodeFifo active{};
    NodeFifo orphans{};
    ArcPath path{};
    bool lost = false;
    for (int32_t i = graph->first_terminal; i < graph->node_count; ++i) {
        const uint32_t before = active.count;
        maxflow_fifo_append(&active, &graph->nodes[i]);
        lost = lost || active.count == before;
    }

    // The cell table is optional: without it the stages search the list.
    QueueLists lists{graph, &active,
                     static_cast<FifoCell**>(seg_calloc(graph->node_count, sizeof(FifoCell*))),
                     &orphans, &path};
    if (lists.cell_of) {
        for (FifoCell* cell = active.count > 0 ? active.head : nullptr; cell; cell = cell->next)
            lists.cell_of[static_cast<GraphNode*>(cell->item)->index] = cell;
    }
    lists.lost = lost;
    run(graph, lists);
    maxflow_fifo_clear(&active);
    maxflow_fifo_clear(&orphans);
    maxflow_fifo_clear(&path.list);
    seg_free(lists.cell_of);
    return lists.lost ? -1 : 0;
}
