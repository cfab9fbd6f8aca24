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

// Linear membership test; the active list is only searched when a node falls free.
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

void maxflow_grow(RegionGraph* graph, NodeFifo* active, ArcPath* path)
{
    (void)graph;
    maxflow_fifo_clear(&path->list);
    path->cursor = nullptr;

    while (active->count > 0) {
        // p stays at the front while it is scanned: when its trees meet
        // another, the next growth rescans p from its first arc.
        GraphNode* p = static_cast<GraphNode*>(maxflow_fifo_front(active));
        for (int32_t i = 0; i < p->arc_count; ++i) {
            GraphArc* arc = p->arcs[i];
            if (!(arc->capacity > SEG_EPSILON))
                continue;
            GraphNode* q = maxflow_other_end(p, arc);
            if (!q->tree) {
                q->tree = p->tree;
                q->parent = p;
                maxflow_fifo_append(active, q);
            }
            if (q->tree != p->tree) {
                maxflow_build_path(p, q, path);
                return;
            }
        }
        maxflow_fifo_pop(active);
    }
}

void maxflow_build_path(GraphNode* p, GraphNode* q, ArcPath* path)
{
    for (GraphNode* node = p; node->parent; node = node->parent)
        maxflow_fifo_append(&path->list, maxflow_find_arc(node->parent, node));

    maxflow_fifo_append(&path->list, maxflow_find_arc(q, p));

    for (GraphNode* node = q; node->parent; node = node->parent)
        maxflow_fifo_append(&path->list, maxflow_find_arc(node, node->parent));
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
            if (arc->capacity > SEG_EPSILON && !fifo_contains(active, q))
                maxflow_fifo_append(active, q);
            if (q->parent == p) {
                maxflow_fifo_append(orphans, q);
                q->parent = nullptr;
            }
        }
        p->tree = nullptr;
        maxflow_fifo_remove(active, p);
    }
}

void maxflow_run(RegionGraph* graph)
{
    NodeFifo active{};
    NodeFifo orphans{};
    ArcPath path{};

    for (int32_t i = graph->first_terminal; i < graph->node_count; ++i)
        maxflow_fifo_append(&active, &graph->nodes[i]);

    for (;;) {
        maxflow_grow(graph, &active, &path);
        if (path.list.count == 0)
            break;
        maxflow_augment(graph, &path, &orphans);
        maxflow_adopt(graph, &orphans, &active);
        maxflow_fifo_clear(&path.list);
        path.cursor = nullptr;
    }

    maxflow_fifo_clear(&active);
    maxflow_fifo_clear(&orphans);
}
