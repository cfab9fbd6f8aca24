// Multi-terminal max-flow / min-cut: growth, augmentation and adoption over
// the search trees of all class terminals at once.
#include "engine/maxflow.h"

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
    if (guess < p->arc_count && maxflow_other_end(p, p->arcs[guess]) == q)
        return guess;
    for (int32_t i = 0; i < p->arc_count; ++i) {
        if (maxflow_other_end(p, p->arcs[i]) == q)
            return i;
    }
    return -1;
}

// The active list as the stages see it. maxflow_run also keeps, per node, the
// cell that holds it (a node is never in the list twice: only free nodes are
// appended by growth, adoption tests membership first, and a node that falls
// free leaves the list). That answers the membership test at once, and a
// removal just empties the node's cell, which is dropped when it reaches the
// front. The live cells keep their order, so the stages see the same list as
// with the linear searches, which they use when the table is missing.
struct ActiveList {
    NodeFifo* list;
    FifoCell** cell_of;   // per node index, its live cell or null; null table = search the list
};

void active_append(ActiveList* active, GraphNode* node)
{
    const uint32_t before = active->list->count;
    maxflow_fifo_append(active->list, node);
    if (active->cell_of && active->list->count != before)
        active->cell_of[node->index] = active->list->tail;
}

// First live node, null when none; emptied cells at the front are released.
GraphNode* active_front(ActiveList* active)
{
    while (active->list->count > 0 && !active->list->head->item)
        maxflow_fifo_pop(active->list);
    return static_cast<GraphNode*>(maxflow_fifo_front(active->list));
}

// Takes the front node (as returned by active_front) off the list.
void active_pop(ActiveList* active)
{
    if (active->cell_of && active->list->count > 0)
        active->cell_of[static_cast<GraphNode*>(active->list->head->item)->index] = nullptr;
    maxflow_fifo_pop(active->list);
}

bool active_contains(const ActiveList* active, const GraphNode* node)
{
    if (active->cell_of)
        return active->cell_of[node->index] != nullptr;
    return fifo_contains(active->list, node);
}

void active_remove(ActiveList* active, const GraphNode* node)
{
    if (!active->cell_of) {
        maxflow_fifo_remove(active->list, node);
        return;
    }
    FifoCell* cell = active->cell_of[node->index];
    if (cell) {
        cell->item = nullptr;
        active->cell_of[node->index] = nullptr;
    }
}

// The arc joining two nodes, found in the shorter of their arc lists: one arc
// joins two nodes, so either list gives the same arc, and a terminal's list
// holds an arc per basin.
GraphArc* joining_arc(const GraphNode* a, const GraphNode* b)
{
    return a->arc_count <= b->arc_count ? maxflow_find_arc(a, b) : maxflow_find_arc(b, a);
}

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
    return node->index == arc->node_a->index ? arc->node_b : arc->node_a;
}

GraphArc* maxflow_find_arc(const GraphNode* a, const GraphNode* b)
{
    for (int32_t i = 0; i < a->arc_count; ++i) {
        GraphArc* arc = a->arcs[i];
        if (arc->node_a->index == b->index || arc->node_b->index == b->index)
            return arc;
    }
    return nullptr;
}

GraphNode* maxflow_arc_child(const GraphArc* arc)
{
    return arc->node_a->parent == arc->node_b ? arc->node_a : arc->node_b;
}

// ---------------------------------------------------------------------------
// Stages

namespace {

void grow(ActiveList* active, ArcPath* path, GrowCursor* cursor)
{
    maxflow_fifo_clear(&path->list);
    path->cursor = nullptr;

    // The cursor serves the first front node only.
    GrowCursor resume{nullptr, 0};
    if (cursor) {
        resume = *cursor;
        *cursor = GrowCursor{nullptr, 0};
    }

    // p stays at the front while it is scanned: when its tree meets another,
    // the next growth rescans p from its first arc (or from where that rescan
    // can first change anything, see GrowCursor).
    for (GraphNode* p; (p = active_front(active)) != nullptr;) {
        const int32_t first = resume.node == p ? resume.arc : 0;
        resume.node = nullptr;
        for (int32_t i = first; i < p->arc_count; ++i) {
            GraphArc* arc = p->arcs[i];
            if (!(arc->capacity > SEG_EPSILON))
                continue;
            GraphNode* q = maxflow_other_end(p, arc);
            if (!q->tree) {
                q->tree = p->tree;
                q->parent = p;
                active_append(active, q);
            }
            if (q->tree != p->tree) {
                if (cursor)
                    *cursor = GrowCursor{p, i};
                maxflow_build_path(p, q, path);
                return;
            }
        }
        active_pop(active);
    }
}

void adopt(RegionGraph* graph, NodeFifo* orphans, ActiveList* active, GrowCursor* cursor)
{
    while (orphans->count > 0) {
        GraphNode* p = static_cast<GraphNode*>(maxflow_fifo_front(orphans));
        maxflow_fifo_pop(orphans);

        // A new parent: a neighbour of the same tree over a followable arc
        // that still hangs below the terminal.
        bool adopted = false;
        for (int32_t i = 0; i < p->arc_count && !adopted; ++i) {
            GraphArc* arc = p->arcs[i];
            GraphNode* q = maxflow_other_end(p, arc);
            if (q->tree == p->tree && arc->capacity > SEG_EPSILON && rooted_at_terminal(graph, q)) {
                p->parent = q;
                adopted = true;
            }
        }
        if (adopted)
            continue;

        // p falls free: its tree neighbours that could regrow into it are
        // rescanned, and its children become orphans in turn.
        for (int32_t i = 0; i < p->arc_count; ++i) {
            GraphArc* arc = p->arcs[i];
            GraphNode* q = maxflow_other_end(p, arc);
            if (q->tree != p->tree)
                continue;
            if (arc->capacity > SEG_EPSILON && !active_contains(active, q))
                active_append(active, q);
            if (q->parent == p) {
                maxflow_fifo_append(orphans, q);
                q->parent = nullptr;
            }
        }
        p->tree = nullptr;
        active_remove(active, p);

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

}  // namespace

void maxflow_grow(RegionGraph* graph, NodeFifo* active, ArcPath* path)
{
    (void)graph;
    ActiveList list{active, nullptr};
    grow(&list, path, nullptr);
}

void maxflow_build_path(GraphNode* p, GraphNode* q, ArcPath* path)
{
    for (GraphNode* node = p; node->parent; node = node->parent)
        maxflow_fifo_append(&path->list, joining_arc(node->parent, node));

    maxflow_fifo_append(&path->list, joining_arc(q, p));

    for (GraphNode* node = q; node->parent; node = node->parent)
        maxflow_fifo_append(&path->list, joining_arc(node, node->parent));
}

void maxflow_augment(RegionGraph* graph, ArcPath* path, NodeFifo* orphans)
{
    if (path->list.count == 0)
        return;

    // Bottleneck: an arc less than epsilon above the current value also
    // replaces it, so among near-equal minima the last one on the path wins.
    float b = static_cast<GraphArc*>(path->list.head->item)->capacity;
    for (path->cursor = path->list.head; path->cursor; path->cursor = path->cursor->next) {
        const GraphArc* arc = static_cast<const GraphArc*>(path->cursor->item);
        float slack = arc->capacity - b;
        if (slack < SEG_EPSILON)
            b = arc->capacity;
    }

    for (path->cursor = path->list.head; path->cursor; path->cursor = path->cursor->next) {
        GraphArc* arc = static_cast<GraphArc*>(path->cursor->item);
        float left = arc->capacity - b;
        arc->capacity = left;
        // The touching arc joins two trees and never cuts one.
        if (left < SEG_EPSILON && arc->node_a->tree == arc->node_b->tree) {
            GraphNode* child = maxflow_arc_child(arc);
            child->parent = nullptr;
            maxflow_fifo_append(orphans, child);
        }
    }
    path->cursor = nullptr;

    float flow = graph->flow + b;
    graph->flow = flow;
}

void maxflow_adopt(RegionGraph* graph, NodeFifo* orphans, NodeFifo* active)
{
    ActiveList list{active, nullptr};
    adopt(graph, orphans, &list, nullptr);
}

void maxflow_run(RegionGraph* graph)
{
    NodeFifo active{};
    NodeFifo orphans{};
    ArcPath path{};
    GrowCursor cursor{nullptr, 0};

    for (int32_t i = graph->first_terminal; i < graph->node_count; ++i)
        maxflow_fifo_append(&active, &graph->nodes[i]);

    // Cell table; without it the stages search the list instead.
    ActiveList list{&active,
                    static_cast<FifoCell**>(seg_calloc(graph->node_count, sizeof(FifoCell*)))};
    if (list.cell_of) {
        for (FifoCell* cell = active.count > 0 ? active.head : nullptr; cell; cell = cell->next)
            list.cell_of[static_cast<GraphNode*>(cell->item)->index] = cell;
    }

    for (;;) {
        grow(&list, &path, &cursor);
        if (path.list.count == 0)
            break;
        maxflow_augment(graph, &path, &orphans);
        adopt(graph, &orphans, &list, &cursor);
        maxflow_fifo_clear(&path.list);
        path.cursor = nullptr;
    }

    maxflow_fifo_clear(&active);
    maxflow_fifo_clear(&orphans);
    seg_free(list.cell_of);
}
