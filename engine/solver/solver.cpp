// The solver: the stages of the reference maxflow_run over index arrays.
#include "engine/solver/solver.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/parallel.h"
#include "engine/seg_alloc.h"

namespace {

int32_t power_of_two_above(int64_t n)
{
    int64_t room = 16;
    while (room < n)
        room *= 2;
    return static_cast<int32_t>(room);
}

// The bottleneck of a path by its tie rule: b starts at the first capacity,
// and every capacity less than epsilon above the current b replaces it, in
// path order. Most capacities are well above b; they are skipped four at a
// time (the same subtraction and comparison per capacity) until one in a
// block replaces b, which is then taken one by one.
float bottleneck(const float* caps, int32_t count)
{
    float b = caps[0];
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128 epsilon = _mm_set1_ps(SEG_EPSILON);
    while (i + 4 <= count) {
        const __m128 slack = _mm_sub_ps(_mm_loadu_ps(caps + i), _mm_set1_ps(b));
        if (_mm_movemask_ps(_mm_cmplt_ps(slack, epsilon)) == 0) {
            i += 4;
            continue;
        }
        for (const int32_t end = i + 4; i < end; ++i) {
            float one = caps[i] - b;
            if (one < SEG_EPSILON)
                b = caps[i];
        }
    }
#endif
    for (; i < count; ++i) {
        float slack = caps[i] - b;
        if (slack < SEG_EPSILON)
            b = caps[i];
    }
    return b;
}

// The run's state; the arrays belong to the shape.
struct Run {
    SolverShape* s;
    SolverLink* link;  // s->link
    int32_t* slot;     // s->slot
    uint8_t* tree;     // s->tree
    float* capacity;   // s->capacity
    const int32_t* offset;
    const SolverEntry* entries;
    float flow;
    int32_t active_head = 0;
    int32_t active_count = 0;  // entries from the head, taken-out ones included
    int32_t orphan_head = 0;
    int32_t orphan_count = 0;
    int32_t path_count = 0;
    int32_t cursor_node = -1;  // growth resumes this front node ...
    int32_t cursor_arc = 0;    // ... at this position of its list
    // One per adoption round. Within a round only orphans get parents and
    // only the children of orphans that fall free lose theirs, so a node seen
    // to hang below a terminal stays so until the round ends: the upward
    // walk of adoption stops at a node seen in the current round.
    uint32_t round = 0;

    // The remembered chains (see solver.h): chain c's entries at depths
    // below chain_valid[c] are still the links and capacities of the tree.
    // side_chain, side_begin and side_length: the chain, first path
    // position and length of each side of the current path.
    int32_t chain_valid[2] = {0, 0};
    bool chains_off = false;  // a chain could not grow: walk every path in full
    int32_t side_chain[2] = {0, 1};
    int32_t side_begin[2] = {0, 0};
    int32_t side_length[2] = {0, 0};
    int32_t side_hit[2] = {-1, -1};  // depth of the entry the walk stopped at, -1 = none

    void next_round()
    {
        if (++round == 0) {  // wrapped: forget every mark
            for (int32_t i = 0; i < s->node_count; ++i)
                link[i].rooted_at = 0;
            round = 1;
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
            slot[n] = at;
        }
        active_count = kept;
    }
    void active_append(int32_t n)
    {
        if (active_count == s->active_room)
            squeeze();
        const int32_t at = (active_head + active_count++) & (s->active_room - 1);
        s->active[at] = n;
        slot[n] = at;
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
        slot[s->active[active_head]] = -1;
        active_head = (active_head + 1) & (s->active_room - 1);
        --active_count;
    }
    void active_remove(int32_t n)
    {
        if (slot[n] >= 0) {
            s->active[slot[n]] = -1;
            slot[n] = -1;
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
        while (link[top].rooted_at != round && link[top].parent >= 0)
            top = link[top].parent;
        if (link[top].rooted_at != round && !is_terminal(top))
            return false;
        for (int32_t n = q; n != top; n = link[n].parent)
            link[n].rooted_at = round;
        link[top].rooted_at = round;
        return true;
    }

    // Position of node q in node p's arc list, -1 when none; a terminal's list
    // holds basin i at position i.
    int32_t arc_position(int32_t p, int32_t q) const
    {
        const SolverEntry* list = entries + offset[p];
        const int32_t length = offset[p + 1] - offset[p];
        if (q < length && list[q].node == q)
            return q;
        for (int32_t i = 0; i < length; ++i) {
            if (list[i].node == q)
                return i;
        }
        return -1;
    }

    // One side of the path from `start` up to its terminal, each arc with the
    // node it hangs from its parent and its capacity, from path position k
    // on. The walk stops at a node of a remembered chain's valid part (not
    // the chain the other side took) and copies that chain from there up.
    int32_t walk_side(int32_t start, int32_t k, int32_t side, int32_t taken)
    {
        int32_t* arcs = s->path_arc;
        int32_t* children = s->path_child;
        float* caps = s->path_capacity;
        const int32_t* mark = s->chain_mark;
        side_begin[side] = k;
        side_hit[side] = -1;
        side_chain[side] = -1;
        for (int32_t n = start; link[n].parent >= 0; n = link[n].parent) {
            const int32_t m = mark[n];
            if (m >= 0) {
                const int32_t c = m & 1, d = m >> 1;
                if (c != taken && d < chain_valid[c] && s->chain[c][d].node == n) {
                    const SolverChainEntry* e = s->chain[c];
                    for (int32_t t = d; t >= 0; --t, ++k) {
                        arcs[k] = e[t].arc;
                        children[k] = e[t].node;
                        caps[k] = e[t].capacity;
                    }
                    side_hit[side] = d;
                    side_chain[side] = c;
                    break;
                }
            }
            arcs[k] = link[n].parent_arc;
            children[k] = n;
            caps[k++] = link[n].parent_capacity;
        }
        side_length[side] = k - side_begin[side];
        return k;
    }

    // Stores one side of the path as its chain, terminal first: entries up
    // to the depth the walk stopped at are already there.
    void remember_side(int32_t side)
    {
        const int32_t c = side_chain[side];
        const int32_t length = side_length[side];
        if (length > s->chain_room[c]) {
            int64_t room = 2 * static_cast<int64_t>(s->chain_room[c]);
            if (room < length)
                room = length;
            void* grown =
                seg_realloc(s->chain[c], static_cast<size_t>(room), sizeof(SolverChainEntry));
            if (!grown) {
                chains_off = true;
                chain_valid[0] = chain_valid[1] = 0;
                return;
            }
            s->chain[c] = static_cast<SolverChainEntry*>(grown);
            s->chain_room[c] = static_cast<int32_t>(room);
        }
        SolverChainEntry* e = s->chain[c];
        const int32_t begin = side_begin[side];
        for (int32_t t = side_hit[side] + 1; t < length; ++t) {
            const int32_t i = begin + length - 1 - t;
            e[t] = SolverChainEntry{s->path_child[i], s->path_arc[i], s->path_capacity[i]};
            s->chain_mark[s->path_child[i]] = 2 * t + c;
        }
    }

    void build_path(int32_t p, int32_t q, int32_t touching)
    {
        const bool chains = !chains_off;
        if (!chains)
            chain_valid[0] = chain_valid[1] = 0;
        int32_t k = walk_side(p, 0, 0, -1);
        s->path_arc[k] = touching;
        s->path_child[k] = -1;
        s->path_capacity[k++] = capacity[touching];
        path_count = walk_side(q, k, 1, side_chain[0]);
        if (!chains)
            return;
        // A side that found no chain takes the one the other side left.
        if (side_chain[0] < 0)
            side_chain[0] = side_chain[1] == 0 ? 1 : 0;
        if (side_chain[1] < 0)
            side_chain[1] = 1 - side_chain[0];
        for (int32_t side = 0; side < 2 && !chains_off; ++side)
            remember_side(side);
    }

    // Loads started ahead of a node's list scan, for the nodes a few places
    // behind the front of the active or orphan list: first its list, then,
    // once that has arrived, the capacities and trees its entries lead to.
    // Terminals' lists are scanned in blocks and left out.
    void fetch_offset(int32_t n) const
    {
        if (n >= 0)
            __builtin_prefetch(offset + n);
    }
    void fetch_list(int32_t n) const
    {
        if (n >= 0 && n < s->first_terminal)
            __builtin_prefetch(entries + offset[n]);
    }
    void fetch_ends(int32_t n) const
    {
        if (n < 0 || n >= s->first_terminal)
            return;
        const SolverEntry* list = entries + offset[n];
        const int32_t length = offset[n + 1] - offset[n];
        for (int32_t i = 0; i < length; ++i) {
            __builtin_prefetch(capacity + list[i].arc);
            __builtin_prefetch(tree + list[i].node);
        }
    }
    static constexpr int32_t kOffsetAhead = 12, kListAhead = 8, kEndsAhead = 4;
    // The nodes a few places behind the front of a ring queue (room a power
    // of two), fetched ahead of their turn.
    void fetch_ahead(const int32_t* queue, int32_t room, int32_t head, int32_t count) const
    {
        const int32_t mask = room - 1;
        if (kOffsetAhead < count)
            fetch_offset(queue[(head + kOffsetAhead) & mask]);
        if (kListAhead < count)
            fetch_list(queue[(head + kListAhead) & mask]);
        if (kEndsAhead < count)
            fetch_ends(queue[(head + kEndsAhead) & mask]);
    }
    void fetch_active_ahead() const
    {
        fetch_ahead(s->active, s->active_room, active_head, active_count);
    }
    void fetch_orphans_ahead() const
    {
        fetch_ahead(s->orphans, s->orphan_room, orphan_head, orphan_count);
    }

    // The bits of the 64 nodes from `first` on whose tree is `own`.
    static uint64_t in_tree(const uint8_t* first, uint8_t own)
    {
        uint64_t bits = 0;
#if defined(__SSE2__)
        const __m128i mine = _mm_set1_epi8(static_cast<char>(own));
        for (int32_t k = 0; k < 4; ++k) {
            const __m128i cells =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 16 * k));
            const uint32_t eq =
                static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(cells, mine)));
            bits |= static_cast<uint64_t>(eq) << (16 * k);
        }
#else
        for (int32_t k = 0; k < 64; ++k)
            bits |= static_cast<uint64_t>(first[k] == own) << k;
#endif
        return bits;
    }

    // Growth's scan of terminal p's list from position `from`, where the
    // entry at position i is basin i. An entry whose basin is in p's tree or
    // whose arc is dry does nothing in the scan, so whole blocks of them are
    // passed over; the others are taken in list order as in grow(). Returns
    // true when two trees met (path filled).
    bool grow_terminal(int32_t p, int32_t from)
    {
        const SolverEntry* list = entries + offset[p];
        const int32_t length = offset[p + 1] - offset[p];
        const uint8_t own = tree[p];
        uint64_t* dry = s->dry + static_cast<int64_t>(p - s->first_terminal) * s->dry_words;
        for (int32_t base = from & ~63; base < length; base += 64) {
            uint64_t skip = dry[base >> 6] | in_tree(tree + base, own);
            if (from > base)
                skip |= (uint64_t{1} << (from - base)) - 1;
            if (length - base < 64)
                skip |= ~uint64_t{0} << (length - base);
            for (uint64_t todo = ~skip; todo != 0; todo &= todo - 1) {
                const int32_t q = base + __builtin_ctzll(todo);
                const int32_t arc = list[q].arc;
                const float c = capacity[arc];
                if (!(c > SEG_EPSILON)) {
                    dry[base >> 6] |= uint64_t{1} << (q - base);
                    continue;
                }
                if (reach(p, q, arc, c, own, q))
                    return true;
            }
        }
        return false;
    }

    // One unsaturated arc p -> q met during growth: a free q joins p's tree
    // (false), a node of the other tree ends the growth with the path
    // through that arc, growth resuming at p's list entry `at` (true).
    bool reach(int32_t p, int32_t q, int32_t arc, float c, uint8_t own, int32_t at)
    {
        if (!tree[q]) {
            tree[q] = own;
            link[q].parent = p;
            link[q].parent_arc = arc;
            link[q].parent_capacity = c;
            active_append(q);
            return false;
        }
        cursor_node = p;
        cursor_arc = at;
        build_path(p, q, arc);
        return true;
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
            fetch_active_ahead();
            if (s->terminal_blocks && is_terminal(p)) {
                if (grow_terminal(p, first))
                    return true;
                active_pop();
                continue;
            }
            const SolverEntry* list = entries + offset[p];
            const int32_t length = offset[p + 1] - offset[p];
            const uint8_t own = tree[p];
            // An entry into p's own tree does nothing whatever its capacity,
            // so the tree (a byte per node) is read before the capacity.
            for (int32_t i = first; i < length; ++i) {
                const int32_t q = list[i].node;
                if (tree[q] == own)
                    continue;
                const int32_t arc = list[i].arc;
                const float c = capacity[arc];
                if (!(c > SEG_EPSILON))
                    continue;
                if (reach(p, q, arc, c, own, i))
                    return true;
            }
            active_pop();
        }
        return false;
    }

    // Every path arc but the touching one joins a node to its parent, so a
    // tree arc that runs dry makes an orphan of the node recorded with it.
    void augment()
    {
        const float* caps = s->path_capacity;
        const float b = bottleneck(caps, path_count);
        int32_t highest_cut[2] = {-1, -1};  // per side, path position
        for (int32_t i = 0; i < path_count; ++i) {
            float left = caps[i] - b;
            capacity[s->path_arc[i]] = left;
            const int32_t child = s->path_child[i];
            if (child < 0)
                continue;
            link[child].parent_capacity = left;
            if (left < SEG_EPSILON) {
                link[child].parent = -1;
                orphan_append(child);
                highest_cut[i < side_begin[1] ? 0 : 1] = i;
            }
        }
        float sum = flow + b;
        flow = sum;

        // The chains take the new capacities; each stays valid above its
        // side's highest emptied arc.
        if (chains_off)
            return;
        for (int32_t side = 0; side < 2; ++side) {
            const int32_t c = side_chain[side];
            const int32_t begin = side_begin[side], length = side_length[side];
            SolverChainEntry* e = s->chain[c];
            for (int32_t t = 0; t < length; ++t)
                e[t].capacity = caps[begin + length - 1 - t] - b;
            chain_valid[c] =
                highest_cut[side] < 0 ? length : begin + length - 1 - highest_cut[side];
        }
    }

    void adopt()
    {
        next_round();
        // The valid parts of the chains hang below their terminals.
        for (int32_t c = 0; c < 2; ++c) {
            const SolverChainEntry* e = s->chain[c];
            for (int32_t t = 0; t < chain_valid[c]; ++t)
                link[e[t].node].rooted_at = round;
        }
        while (orphan_count > 0) {
            fetch_orphans_ahead();
            const int32_t p = orphan_take();
            const SolverEntry* list = entries + offset[p];
            const int32_t length = offset[p + 1] - offset[p];
            const uint8_t own = tree[p];

            // A new parent: a neighbour of the same tree over a followable
            // arc that still hangs below the terminal (the tree is read
            // first: a byte per node, where the capacities lie far apart).
            bool adopted = false;
            for (int32_t i = 0; i < length; ++i) {
                const int32_t q = list[i].node;
                if (tree[q] != own)
                    continue;
                const float c = capacity[list[i].arc];
                if (!(c > SEG_EPSILON))
                    continue;
                if (rooted(q)) {
                    link[p].parent = q;
                    link[p].parent_arc = list[i].arc;
                    link[p].parent_capacity = c;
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
                if (tree[q] != own)
                    continue;
                if (capacity[list[i].arc] > SEG_EPSILON && slot[q] < 0)
                    active_append(q);
                if (link[q].parent == p) {
                    orphan_append(q);
                    link[q].parent = -1;
                }
            }
            tree[p] = 0;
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
    seg_free(shape->offset);
    seg_free(shape->entry_copy);
    seg_free(shape->capacity);
    seg_free(shape->link);
    seg_free(shape->slot);
    seg_free(shape->tree);
    seg_free(shape->active);
    seg_free(shape->orphans);
    seg_free(shape->path_arc);
    seg_free(shape->path_child);
    seg_free(shape->path_capacity);
    seg_free(shape->chain[0]);
    seg_free(shape->chain[1]);
    seg_free(shape->chain_mark);
    seg_free(shape->dry);
    seg_free(shape->memo_in);
    seg_free(shape->memo_tree);
    seg_free(shape->memo_parent);
    *shape = SolverShape{};
}

int32_t maxflow_shape_build(const RegionGraph* graph, SolverShape* shape)
{
    *shape = SolverShape{};
    const int32_t nodes = graph->node_count;
    const int32_t arcs = graph->arc_count;
    const size_t arc_room = arcs > 0 ? arcs : 1;
    // The graph's own lists serve when they lie in one block node after node.
    int64_t entries = 0;
    bool one_block = graph->list_block != nullptr;
    for (int32_t i = 0; i < nodes; ++i) {
        one_block = one_block && graph->nodes[i].arcs == graph->list_block + entries;
        entries += graph->nodes[i].arc_count;
    }

    shape->active_room = power_of_two_above(2 * static_cast<int64_t>(nodes) + 16);
    shape->orphan_room = power_of_two_above(static_cast<int64_t>(nodes) + 1);
    shape->offset = static_cast<int32_t*>(seg_malloc(nodes + 1, sizeof(int32_t)));
    if (one_block) {
        shape->entries = graph->list_block;
    } else {
        shape->entry_copy =
            static_cast<SolverEntry*>(seg_malloc(entries > 0 ? entries : 1, sizeof(SolverEntry)));
        shape->entries = shape->entry_copy;
    }
    shape->capacity = static_cast<float*>(seg_malloc(arc_room, sizeof(float)));
    shape->link = static_cast<SolverLink*>(seg_malloc(nodes > 0 ? nodes : 1, sizeof(SolverLink)));
    shape->slot = static_cast<int32_t*>(seg_malloc(nodes > 0 ? nodes : 1, sizeof(int32_t)));
    shape->tree = static_cast<uint8_t*>(seg_calloc(static_cast<size_t>(nodes) + 64, 1));
    shape->active = static_cast<int32_t*>(seg_malloc(shape->active_room, sizeof(int32_t)));
    shape->orphans = static_cast<int32_t*>(seg_malloc(shape->orphan_room, sizeof(int32_t)));
    shape->path_arc = static_cast<int32_t*>(seg_malloc(nodes + 1, sizeof(int32_t)));
    shape->path_child = static_cast<int32_t*>(seg_malloc(nodes + 1, sizeof(int32_t)));
    shape->path_capacity = static_cast<float*>(seg_malloc(nodes + 1, sizeof(float)));
    for (int32_t c = 0; c < 2; ++c) {
        shape->chain_room[c] = nodes < 1024 ? nodes + 1 : 1024;
        shape->chain[c] = static_cast<SolverChainEntry*>(
            seg_malloc(shape->chain_room[c], sizeof(SolverChainEntry)));
    }
    shape->chain_mark = static_cast<int32_t*>(seg_malloc(nodes > 0 ? nodes : 1, sizeof(int32_t)));
    const int32_t terminals = nodes - graph->first_terminal;
    shape->dry_words = (graph->first_terminal + 63) / 64;
    shape->dry = static_cast<uint64_t*>(
        seg_malloc(terminals > 0 ? static_cast<size_t>(terminals) * shape->dry_words + 1 : 1,
                   sizeof(uint64_t)));
    shape->memo_in = static_cast<float*>(seg_malloc(arc_room, sizeof(float)));
    shape->memo_tree = static_cast<uint8_t*>(seg_malloc(nodes > 0 ? nodes : 1, 1));
    shape->memo_parent = static_cast<int32_t*>(seg_malloc(nodes > 0 ? nodes : 1, sizeof(int32_t)));
    if (!shape->offset || !shape->entries || !shape->capacity || !shape->link || !shape->slot ||
        !shape->tree || !shape->active || !shape->orphans || !shape->path_arc ||
        !shape->path_child || !shape->path_capacity || !shape->chain[0] || !shape->chain[1] ||
        !shape->chain_mark || !shape->dry || !shape->memo_in || !shape->memo_tree ||
        !shape->memo_parent || entries > INT32_MAX || nodes - graph->first_terminal > 254) {
        maxflow_shape_free(shape);
        return -1;
    }

    // A copy of the lists, when needed, over ranges of nodes in parallel.
    int32_t at = 0;
    for (int32_t i = 0; i < nodes; ++i) {
        shape->offset[i] = at;
        at += graph->nodes[i].arc_count;
    }
    shape->offset[nodes] = at;
    const int32_t parts = seg_parallel_parts(entries);
    seg_parallel(parts, [&](int32_t part) {
        int64_t begin, end;
        seg_part_range(nodes, parts, part, &begin, &end);
        for (int64_t i = begin; shape->entry_copy && i < end; ++i) {
            const GraphNode& node = graph->nodes[i];
            SolverEntry* entry = shape->entry_copy + shape->offset[i];
            for (int32_t e = 0; e < node.arc_count; ++e)
                entry[e] = node.arcs[e];
        }
        for (int64_t i = begin; i < end; ++i)
            shape->chain_mark[i] = -1;
    });
    // Whether every terminal's list holds basin i at position i.
    bool blocks = true;
    for (int32_t t = graph->first_terminal; blocks && t < nodes; ++t) {
        const GraphNode& node = graph->nodes[t];
        blocks = node.arc_count == graph->first_terminal;
        for (int32_t i = 0; blocks && i < node.arc_count; ++i)
            blocks = node.arcs[i].node == i;
    }
    shape->terminal_blocks = blocks;
    shape->node_count = nodes;
    shape->first_terminal = graph->first_terminal;
    shape->arc_count = arcs;
    return 0;
}

void maxflow_load_capacities(const RegionGraph* graph, SolverShape* shape)
{
    shape->memo_valid = false;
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
    // The memo answers only on the graph whose arcs hold its output.
    const bool memo_here = shape->memo_valid && shape->memo_arcs == arcs;

    // The node states copied in, and whether the graph is at the usual
    // start (the memo holds runs from there only), over ranges of nodes in
    // parallel; then whether the capacities are the memo's, over ranges of
    // arcs.
    const int32_t parts = seg_parallel_parts(shape->arc_count);
    bool part_usual[8];
    bool part_same[8];
    seg_parallel(parts, [&](int32_t part) {
        int64_t begin, end;
        seg_part_range(n, parts, part, &begin, &end);
        bool usual = true;
        for (int64_t i = begin; i < end; ++i) {
            const GraphNode& node = nodes[i];
            usual = usual && !node.parent && node.tree == (i < first ? nullptr : &node);
            shape->tree[i] = node.tree ? static_cast<uint8_t>(node.tree->index - first + 1) : 0;
            shape->link[i] = SolverLink{node.parent ? node.parent->index : -1, -1, 0.0f, 0};
            shape->slot[i] = -1;
        }
        part_usual[part] = usual;
        seg_part_range(shape->arc_count, parts, part, &begin, &end);
        part_same[part] =
            !memo_here ||
            std::memcmp(shape->capacity + begin, shape->memo_in + begin,
                        sizeof(float) * static_cast<size_t>(end - begin)) == 0;
    });
    bool usual_start = graph->flow == 0.0f;
    bool same = memo_here;
    for (int32_t part = 0; part < parts; ++part) {
        usual_start = usual_start && part_usual[part];
        same = same && part_same[part];
    }
    const bool answered = usual_start && same;
    if (answered) {
        // The residual capacities from the arcs, where the last run left them.
        seg_parallel(parts, [&](int32_t part) {
            int64_t begin, end;
            seg_part_range(shape->arc_count, parts, part, &begin, &end);
            for (int64_t a = begin; a < end; ++a)
                shape->capacity[a] = arcs[a].capacity;
        });
        std::memcpy(shape->tree, shape->memo_tree, static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            shape->link[i].parent = shape->memo_parent[i];
        graph->flow = shape->memo_flow;
        ++shape->memo_answers;
    } else {
        shape->memo_valid = false;
        if (usual_start)
            std::memcpy(shape->memo_in, shape->capacity, capacity_bytes);
        std::memset(shape->dry, 0,
                    sizeof(uint64_t) * static_cast<size_t>(n - first) * shape->dry_words);
        Run run{shape,           shape->link,   shape->slot,    shape->tree,
                shape->capacity, shape->offset, shape->entries, graph->flow};
        for (int32_t t = first; t < n; ++t)
            run.active_append(t);
        while (run.grow()) {
            run.augment();
            run.adopt();
        }
        graph->flow = run.flow;
        if (usual_start) {
            // The residual capacities are kept by the write-back below.
            std::memcpy(shape->memo_tree, shape->tree, static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i)
                shape->memo_parent[i] = shape->link[i].parent;
            shape->memo_flow = graph->flow;
            shape->memo_arcs = arcs;
            shape->memo_valid = true;
        }
    }

    // Back into the graph, over ranges of arcs and nodes in parallel (an
    // answered run's capacities are the arcs' already).
    seg_parallel(parts, [&](int32_t part) {
        int64_t begin, end;
        seg_part_range(shape->arc_count, parts, part, &begin, &end);
        for (int64_t a = begin; !answered && a < end; ++a)
            arcs[a].capacity = shape->capacity[a];
        seg_part_range(n, parts, part, &begin, &end);
        for (int64_t i = begin; i < end; ++i) {
            const uint8_t t = shape->tree[i];
            const int32_t parent = shape->link[i].parent;
            nodes[i].tree = t ? &nodes[first + t - 1] : nullptr;
            nodes[i].parent = parent >= 0 ? &nodes[parent] : nullptr;
        }
    });
}
