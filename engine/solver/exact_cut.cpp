// Exact minimum cuts: the two-tree max-flow, the Potts energy of the region
// graph and its expansion moves; see exact_cut.h.
#include "engine/solver/exact_cut.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/parallel.h"
#include "engine/seg_alloc.h"
#include "engine/solver/result.h"

namespace {

// Values of ExactNode::parent besides an arc index.
constexpr int32_t kNone = -1;      // the node is in no tree
constexpr int32_t kTerminal = -2;  // the node hangs directly below its terminal
constexpr int32_t kOrphan = -3;    // the node lost its parent arc in the last augmentation

// Values of ExactNode::next_active besides a node index.
constexpr int32_t kLast = -1;       // queued, last in the queue
constexpr int32_t kNotQueued = -2;  // not in the active queue

constexpr int32_t kFar = 1 << 30;  // a distance larger than any path

// At most this many rounds of expansion moves (each round tries every class;
// they stop earlier once no class can lower the energy).
constexpr int32_t kMaxRounds = 64;

double capacity_of(float value)
{
    return value == value ? static_cast<double>(value) : 0.0;
}

// One run of the two-tree method. Invariants between the stages:
// - a node with parent != kNone is in the source tree (sink_tree 0) or the
//   sink tree (sink_tree 1); following parent arcs from it reaches a node
//   with parent kTerminal, every arc on the way with residual capacity in the
//   direction of the flow (towards the node in the source tree, away from
//   it in the sink tree) and its root's terminal residual non-zero;
// - every tree node that may still have a free or other-tree neighbour
//   across an arc with residual capacity is in the active queue;
// - stamp/distance: a node whose stamp is the current step knows its
//   distance to its terminal exactly; an older stamp is a hint for choosing
//   short parents, never needed for correctness.
struct FlowRun {
    ExactFlow* f;
    int32_t queue_head = kLast;
    int32_t queue_tail = kLast;
    int32_t orphan_head = 0;
    int32_t orphan_count = 0;
    int32_t step = 1;
    double total = 0.0;

    // The arc where the last growth met the other tree, from the source's
    // tree to the sink's, and its two ends.
    int32_t middle_tail = -1;
    int32_t middle_head = -1;

    void activate(int32_t v)
    {
        if (f->node[v].next_active != kNotQueued)
            return;
        f->node[v].next_active = kLast;
        if (queue_tail != kLast)
            f->node[queue_tail].next_active = v;
        else
            queue_head = v;
        queue_tail = v;
    }

    // The next queued node still in a tree, taken out of the queue; -1 when none.
    int32_t next_active()
    {
        while (queue_head != kLast) {
            const int32_t v = queue_head;
            queue_head = f->node[v].next_active;
            if (queue_head == kLast)
                queue_tail = kLast;
            f->node[v].next_active = kNotQueued;
            if (f->node[v].parent != kNone)
                return v;
        }
        return -1;
    }

    // The orphan ring: an augmentation's orphans go to its front, those that
    // adoption makes to its back, so that the trees are mended near the
    // saturated arcs first.
    void make_orphan_front(int32_t v)
    {
        f->node[v].parent = kOrphan;
        orphan_head = orphan_head == 0 ? f->node_count - 1 : orphan_head - 1;
        f->orphans[orphan_head] = v;
        ++orphan_count;
    }
    void make_orphan(int32_t v)
    {
        f->node[v].parent = kOrphan;
        int32_t at = orphan_head + orphan_count++;
        if (at >= f->node_count)
            at -= f->node_count;
        f->orphans[at] = v;
    }

    void start()
    {
        for (int32_t v = 0; v < f->node_count; ++v) {
            f->node[v].next_active = kNotQueued;
            f->node[v].stamp = 0;
            f->node[v].distance = 0;
            if (f->node[v].terminal != 0.0) {
                f->node[v].parent = kTerminal;
                f->node[v].sink_tree = f->node[v].terminal < 0.0;
                f->node[v].distance = 1;
                activate(v);
            } else {
                f->node[v].parent = kNone;
                f->node[v].sink_tree = 0;
            }
        }
    }

    // Growth from the active node i: free neighbours across arcs with
    // residual capacity join its tree. Returns the arc, directed from the
    // source's tree to the sink's, where the two trees meet, or -1.
    int32_t grow(int32_t i)
    {
        const int32_t sink = f->node[i].sink_tree;
        const int32_t end = f->first[i + 1];
        for (int32_t s = f->first[i]; s < end; ++s) {
            const int32_t d = f->slot[s].arc;
            // Residual in the direction flow would take: away from the
            // source's tree, towards the sink's.
            if (!(f->cap[d ^ sink] > 0.0))
                continue;
            const int32_t j = f->slot[s].head;
            ExactNode& nj = f->node[j];
            if (nj.parent == kNone) {
                nj.sink_tree = sink;
                nj.parent = d ^ 1;
                nj.parent_head = i;
                nj.stamp = f->node[i].stamp;
                nj.distance = f->node[i].distance + 1;
                activate(j);
            } else if (nj.sink_tree != sink) {
                middle_tail = sink ? j : i;
                middle_head = sink ? i : j;
                return d ^ sink;
            } else if (nj.stamp <= f->node[i].stamp && nj.distance > f->node[i].distance) {
                // A shorter way to j's terminal through i: keeps paths short.
                nj.parent = d ^ 1;
                nj.parent_head = i;
                nj.stamp = f->node[i].stamp;
                nj.distance = f->node[i].distance + 1;
            }
        }
        return -1;
    }

    // Augmentation along source root .. tail(middle) -> head(middle) .. sink
    // root by its bottleneck; nodes whose parent arc saturates become orphans.
    void augment(int32_t middle)
    {
        double bottleneck = f->cap[middle];
        for (int32_t v = middle_tail;;) {
            const int32_t a = f->node[v].parent;
            if (a == kTerminal) {
                bottleneck = f->node[v].terminal < bottleneck ? f->node[v].terminal : bottleneck;
                break;
            }
            const double c = f->cap[a ^ 1];
            bottleneck = c < bottleneck ? c : bottleneck;
            v = f->node[v].parent_head;
        }
        for (int32_t v = middle_head;;) {
            const int32_t a = f->node[v].parent;
            if (a == kTerminal) {
                bottleneck = -f->node[v].terminal < bottleneck ? -f->node[v].terminal : bottleneck;
                break;
            }
            const double c = f->cap[a];
            bottleneck = c < bottleneck ? c : bottleneck;
            v = f->node[v].parent_head;
        }

        // The bottleneck equals one residual exactly, so that one becomes
        // exactly 0; a larger residual less it stays above 0.
        f->cap[middle ^ 1] += bottleneck;
        f->cap[middle] -= bottleneck;
        for (int32_t v = middle_tail;;) {
            const int32_t a = f->node[v].parent;
            if (a == kTerminal) {
                f->node[v].terminal -= bottleneck;
                if (f->node[v].terminal == 0.0)
                    make_orphan_front(v);
                break;
            }
            const int32_t up = f->node[v].parent_head;
            f->cap[a] += bottleneck;
            f->cap[a ^ 1] -= bottleneck;
            if (f->cap[a ^ 1] == 0.0)
                make_orphan_front(v);
            v = up;
        }
        for (int32_t v = middle_head;;) {
            const int32_t a = f->node[v].parent;
            if (a == kTerminal) {
                f->node[v].terminal += bottleneck;
                if (f->node[v].terminal == 0.0)
                    make_orphan_front(v);
                break;
            }
            const int32_t up = f->node[v].parent_head;
            f->cap[a ^ 1] += bottleneck;
            f->cap[a] -= bottleneck;
            if (f->cap[a] == 0.0)
                make_orphan_front(v);
            v = up;
        }
        total += bottleneck;
    }

    // Distance from node j (in a tree) to its terminal through parent arcs,
    // or kFar when the way up meets an orphan; marks the nodes on the way.
    int32_t rooted_distance(int32_t j)
    {
        int32_t d = 0;
        for (int32_t k = j;;) {
            if (f->node[k].stamp == step) {
                d += f->node[k].distance;
                break;
            }
            const int32_t a = f->node[k].parent;
            ++d;
            if (a == kTerminal) {
                f->node[k].stamp = step;
                f->node[k].distance = 1;
                break;
            }
            if (a == kOrphan)
                return kFar;
            k = f->node[k].parent_head;
        }
        for (int32_t k = j, left = d; f->node[k].stamp != step; k = f->node[k].parent_head) {
            f->node[k].stamp = step;
            f->node[k].distance = left--;
        }
        return d;
    }

    // Adoption: every orphan takes the nearest rooted neighbour of its tree
    // across an arc with residual capacity as its parent, or leaves its tree,
    // making its children orphans and the tree's neighbours that could grow
    // into it active.
    void adopt()
    {
        while (orphan_count > 0) {
            const int32_t i = f->orphans[orphan_head];
            if (++orphan_head == f->node_count)
                orphan_head = 0;
            --orphan_count;
            const int32_t sink = f->node[i].sink_tree;
            // Residual from the candidate parent towards i (source's tree)
            // or from i towards it (sink's): arc d xor `into`.
            const int32_t into = sink ^ 1;
            const int32_t begin = f->first[i], end = f->first[i + 1];

            int32_t best = -1;
            int32_t best_head = -1;
            int32_t best_distance = kFar;
            for (int32_t s = begin; s < end; ++s) {
                const int32_t d = f->slot[s].arc;
                if (!(f->cap[d ^ into] > 0.0))
                    continue;
                const int32_t j = f->slot[s].head;
                if (f->node[j].parent == kNone || f->node[j].sink_tree != sink)
                    continue;
                const int32_t dist = rooted_distance(j);
                if (dist < best_distance) {
                    best = d;
                    best_head = j;
                    best_distance = dist;
                }
            }
            if (best >= 0) {
                f->node[i].parent = best;
                f->node[i].parent_head = best_head;
                f->node[i].stamp = step;
                f->node[i].distance = best_distance + 1;
                continue;
            }

            for (int32_t s = begin; s < end; ++s) {
                const int32_t d = f->slot[s].arc;
                const int32_t j = f->slot[s].head;
                if (f->node[j].parent == kNone || f->node[j].sink_tree != sink)
                    continue;
                if (f->cap[d ^ into] > 0.0)
                    activate(j);
                const int32_t a = f->node[j].parent;
                if (a != kTerminal && a != kOrphan && f->node[j].parent_head == i)
                    make_orphan(j);
            }
            f->node[i].parent = kNone;
        }
    }

    void run()
    {
        start();
        int32_t current = -1;  // the node grown last, kept while it finds paths
        for (;;) {
            int32_t i = current;
            if (i >= 0 && f->node[i].parent == kNone)
                i = -1;
            if (i < 0 && (i = next_active()) < 0)
                break;
            const int32_t middle = grow(i);
            if (middle < 0) {
                current = -1;
                continue;
            }
            current = i;
            ++step;
            augment(middle);
            adopt();
        }
    }
};

void run_from(const ExactPotts* p, ExactFlow* flow, double* held, double* capacity);

// Labels of the two-class energy: class 0 on the source side. The run
// starts from `held` when that is given (run_from).
void minimise_two(const ExactPotts* p, ExactFlow* flow, int32_t* labels, double* held,
                  double* capacity)
{
    const int32_t n = p->basin_count;
    for (int32_t d = 0; d < flow->arc_count; ++d)
        flow->cap[d] = p->weight[d >> 1];
    // The source side pays each basin's link to class 1, the sink side its
    // link to class 0.
    for (int32_t m = 0; m < n; ++m)
        flow->node[m].terminal =
            p->link[2 * static_cast<int64_t>(m)] - p->link[2 * static_cast<int64_t>(m) + 1];
    if (held)
        run_from(p, flow, held, capacity);
    else
        exact_flow_run(flow);
    for (int32_t m = 0; m < n; ++m)
        labels[m] = exact_flow_source_side(flow, m) ? 0 : 1;
}

// Two classes: a basin in neither tree of the last flow lies on a minimum
// cut whichever side it takes. Such basins take their class as the free
// basins of the specified solver do (the class of the other end of their
// first arc, in index order, engine/solver/result.h), so that where the
// minimum is not unique both cuts agree, unless that costs more than the
// minimum (beyond rounding). Returns whether the labels changed.
bool break_ties(RegionGraph* graph, const ExactPotts* p, const ExactFlow* flow, int32_t* labels,
                double least)
{
    const int32_t n = p->basin_count;
    GraphNode* nodes = graph->nodes;
    bool any = false;
    for (int32_t m = 0; m < n; ++m) {
        if (flow->node[m].parent == kNone) {
            nodes[m].tree = nullptr;
            any = true;
        }
    }
    int32_t* tied = any ? static_cast<int32_t*>(seg_malloc(n, sizeof(int32_t))) : nullptr;
    bool usable = tied != nullptr;
    if (usable)
        seg_fix_free_basins(graph);
    for (int32_t m = 0; m < n && usable; ++m) {
        usable = nodes[m].tree != nullptr;
        if (usable)
            tied[m] = nodes[m].tree->index - graph->first_terminal;
    }
    if (usable && exact_potts_energy(p, tied) <= least + 1e-9 * (1.0 + least)) {
        std::memcpy(labels, tied, sizeof(int32_t) * static_cast<size_t>(n));
        seg_free(tied);
        return true;
    }
    seg_free(tied);
    for (int32_t m = 0; m < n; ++m)
        nodes[m].tree = &nodes[graph->first_terminal + labels[m]];
    return false;
}

// The grid on which every value a run of the cut's flow computes is exact
// in double precision. Let B bound the magnitude of every such value and
// q = 2^g the smallest power of two with B < 2^53 q. If every capacity is a
// whole multiple of q, so is every sum and difference of them, and each is
// exact while it stays below 2^53 q, so no value rounds. The bound: a
// terminal value of basin u (the difference of two of its links plus
// boundary weights, less the flow over its edges) stays below its largest
// link plus twice the sum of its boundary weights; an arc residual below
// twice its edge's weight. The sum the flow returns is not counted; it
// decides nothing.
//
// With exact arithmetic the side a run leaves each basin on is a property of
// the network alone: the source side is every node the source still reaches
// through residual capacity, and the sink side every node that still
// reaches the sink, the same sets after any maximum flow. So a run may then
// start from any flow that fits the capacities and lies on the grid, such as
// an earlier run's.
//
// Capacities that are not whole multiples of q (a boundary weight of 1e-30
// beside weights near 10) are rounded to the nearest multiple once, before
// the cut's first run (round_to_grid); the flows then run on those. The
// rounding moves each capacity by at most q / 2, under 2^-53 of the largest
// value a run computes, far below a float's own rounding of the capacities;
// where every capacity lies on the grid it changes nothing.
//
// Returns g, or kNoGrid when some capacity is not finite. `incident` holds
// basin_count doubles.
constexpr int32_t kNoGrid = INT32_MIN;

int32_t exact_grid(const ExactPotts* p, double* incident)
{
    const int32_t n = p->basin_count;
    const int32_t k_count = p->class_count;
    for (int32_t m = 0; m < n; ++m)
        incident[m] = 0.0;
    double bound = 0.0;
    for (int64_t e = 0; e < p->edge_count; ++e) {
        const double w = std::fabs(p->weight[e]);
        incident[p->ends[2 * e]] += w;
        incident[p->ends[2 * e + 1]] += w;
        bound = std::fmax(bound, 2.0 * w);
    }
    for (int32_t m = 0; m < n; ++m) {
        const double* link = p->link + static_cast<int64_t>(m) * k_count;
        double largest = 0.0;
        for (int32_t k = 0; k < k_count; ++k)
            largest = std::fmax(largest, std::fabs(link[k]));
        bound = std::fmax(bound, largest + 2.0 * incident[m]);
    }
    if (!(bound - bound == 0.0))  // NaN or infinite somewhere
        return kNoGrid;
    // A margin far above the rounding of the sums in `bound` itself, and
    // of the rounding to the grid.
    int32_t exponent = 0;
    std::frexp(bound * (1.0 + 1e-9) + 1e-300, &exponent);  // bound < 2^exponent
    return exponent - 53;
}

// Whether every capacity of `p` is a whole multiple of 2^grid.
bool on_grid(const ExactPotts* p, int32_t grid)
{
    const double scale = std::ldexp(1.0, -grid);  // exact: every value times it stays below 2^53
    auto whole = [scale](double v) {
        const double units = v * scale;
        return units == std::floor(units);
    };
    const int64_t links = static_cast<int64_t>(p->basin_count) * p->class_count;
    for (int64_t i = 0; i < links; ++i) {
        if (!whole(p->link[i]))
            return false;
    }
    for (int64_t e = 0; e < p->edge_count; ++e) {
        if (!whole(p->weight[e]))
            return false;
    }
    return true;
}

// `to` as `p` with every capacity rounded to the nearest whole multiple of
// 2^grid (ties to even); its `ends` are p's (not its own: free only its
// link and weight). Returns 0, or -1 when memory ran out.
int32_t round_to_grid(const ExactPotts* p, int32_t grid, ExactPotts* to)
{
    *to = ExactPotts{};
    const int64_t links = static_cast<int64_t>(p->basin_count) * p->class_count;
    to->link = static_cast<double*>(seg_malloc(links > 0 ? links : 1, sizeof(double)));
    to->weight =
        static_cast<double*>(seg_malloc(p->edge_count > 0 ? p->edge_count : 1, sizeof(double)));
    if (!to->link || !to->weight) {
        seg_free(to->link);
        seg_free(to->weight);
        *to = ExactPotts{};
        return -1;
    }
    const double scale = std::ldexp(1.0, -grid);
    const double unit = std::ldexp(1.0, grid);
    for (int64_t i = 0; i < links; ++i)
        to->link[i] = std::nearbyint(p->link[i] * scale) * unit;
    for (int64_t e = 0; e < p->edge_count; ++e)
        to->weight[e] = std::nearbyint(p->weight[e] * scale) * unit;
    to->basin_count = p->basin_count;
    to->class_count = p->class_count;
    to->edge_count = p->edge_count;
    to->ends = p->ends;
    return 0;
}

// Pushes, before a run over the whole network, what each of a few parts of
// it carries on its own: the nodes cut into runs of consecutive indices
// (bands of the image, as basins are numbered in scan order), each part's
// network of its nodes and the edges between them run on its own thread
// from the residuals in `flow`, which then take the part's. The parts'
// flows join into one that fits the capacities, so a run from it leaves the
// same sides as one from no flow, while most of the flow has gone along the
// parts' short paths instead of the whole run's long ones. A part that
// cannot get its memory pushes nothing; with fewer than two parts nothing
// is pushed.
void push_in_parts(ExactFlow* flow, int32_t parts)
{
    const int32_t n = flow->node_count;
    if (parts < 2 || n < 2 * parts)
        return;
    seg_parallel(parts, [&](int32_t part) {
        int64_t begin = 0, end = 0;
        seg_part_range(n, parts, part, &begin, &end);
        const int32_t lo = static_cast<int32_t>(begin), hi = static_cast<int32_t>(end);
        int64_t edges = 0;
        for (int32_t u = lo; u < hi; ++u)
            for (int32_t s = flow->first[u]; s < flow->first[u + 1]; ++s)
                edges += (flow->slot[s].arc & 1) == 0 && flow->slot[s].head >= lo &&
                         flow->slot[s].head < hi;
        // Per local edge its two ends, then the whole network's arc from
        // the first to the second.
        int32_t* ends = static_cast<int32_t*>(seg_malloc(3 * edges + 1, sizeof(int32_t)));
        ExactFlow local{};
        if (!ends)
            return;
        int32_t* arc = ends + 2 * edges;
        int64_t e = 0;
        for (int32_t u = lo; u < hi; ++u) {
            for (int32_t s = flow->first[u]; s < flow->first[u + 1]; ++s) {
                const ExactSlot slot = flow->slot[s];
                if ((slot.arc & 1) == 0 && slot.head >= lo && slot.head < hi) {
                    ends[2 * e] = u - lo;
                    ends[2 * e + 1] = slot.head - lo;
                    arc[e++] = slot.arc;
                }
            }
        }
        if (exact_flow_build(&local, hi - lo, edges, ends) == 0) {
            for (e = 0; e < edges; ++e) {
                local.cap[2 * e] = flow->cap[arc[e]];
                local.cap[2 * e + 1] = flow->cap[arc[e] + 1];
            }
            for (int32_t v = 0; v < hi - lo; ++v)
                local.node[v].terminal = flow->node[lo + v].terminal;
            exact_flow_run(&local);
            for (e = 0; e < edges; ++e) {
                flow->cap[arc[e]] = local.cap[2 * e];
                flow->cap[arc[e] + 1] = local.cap[2 * e + 1];
            }
            for (int32_t v = 0; v < hi - lo; ++v)
                flow->node[lo + v].terminal = local.node[v].terminal;
        }
        exact_flow_free(&local);
        seg_free(ends);
    });
}

// A run over the capacities set in `flow` that starts from `held` (per
// edge, the flow from its first end to its second that an earlier run left,
// cut back to the new capacities; each node's terminal takes what its edges
// then carry in or out); afterwards `held` is this run's flow. Only on
// capacities on exact_grid's grid (and `held` on it); with every held flow 0
// it is the plain run.
// `capacity` holds edge_count doubles.
void run_from(const ExactPotts* p, ExactFlow* flow, double* held, double* capacity)
{
    for (int64_t e = 0; e < p->edge_count; ++e) {
        double& forward = flow->cap[2 * e];
        double& back = flow->cap[2 * e + 1];
        capacity[e] = forward;
        double f = held[e];
        f = f > forward ? forward : f;
        f = f < -back ? -back : f;
        forward -= f;
        back += f;
        // The flow leaves the edge's first end and enters its second.
        flow->node[p->ends[2 * e]].terminal -= f;
        flow->node[p->ends[2 * e + 1]].terminal += f;
    }
    push_in_parts(flow, seg_parallel_parts(flow->arc_count));
    exact_flow_run(flow);
    for (int64_t e = 0; e < p->edge_count; ++e)
        held[e] = capacity[e] - flow->cap[2 * e];
}

void release_potts(ExactPotts* p)
{
    seg_free(p->link);
    seg_free(p->ends);
    seg_free(p->weight);
    *p = ExactPotts{};
}

}  // namespace

int32_t exact_flow_build(ExactFlow* flow, int32_t node_count, int64_t edge_count,
                         const int32_t* ends)
{
    *flow = ExactFlow{};
    if (edge_count < 0 || edge_count > (INT32_MAX - 1) / 2)
        return -1;
    const int32_t arcs = static_cast<int32_t>(2 * edge_count);
    const size_t nodes = node_count > 0 ? static_cast<size_t>(node_count) : 1;
    const size_t arc_room = arcs > 0 ? static_cast<size_t>(arcs) : 1;
    flow->node = static_cast<ExactNode*>(seg_calloc(nodes, sizeof(ExactNode)));
    flow->first = static_cast<int32_t*>(seg_calloc(nodes + 1, sizeof(int32_t)));
    flow->slot = static_cast<ExactSlot*>(seg_malloc(arc_room, sizeof(ExactSlot)));
    flow->cap = static_cast<double*>(seg_calloc(arc_room, sizeof(double)));
    flow->orphans = static_cast<int32_t*>(seg_malloc(nodes, sizeof(int32_t)));
    if (!flow->node || !flow->first || !flow->slot || !flow->cap || !flow->orphans) {
        exact_flow_free(flow);
        return -1;
    }
    flow->node_count = node_count;
    flow->arc_count = arcs;

    // Counting sort of the arcs by their tail: first[v + 1] counts v's
    // arcs, then becomes the running start; `fill` walks it forward.
    int32_t* first = flow->first;
    for (int64_t e = 0; e < edge_count; ++e) {
        ++first[ends[2 * e] + 1];
        ++first[ends[2 * e + 1] + 1];
    }
    for (int32_t v = 0; v < node_count; ++v)
        first[v + 1] += first[v];
    int32_t* fill = flow->orphans;  // scratch until a run
    for (int32_t v = 0; v < node_count; ++v)
        fill[v] = first[v];
    for (int64_t e = 0; e < edge_count; ++e) {
        const int32_t a = ends[2 * e], b = ends[2 * e + 1];
        const int32_t ab = static_cast<int32_t>(2 * e);
        flow->slot[fill[a]++] = ExactSlot{ab, b};
        flow->slot[fill[b]++] = ExactSlot{ab + 1, a};
    }
    return 0;
}

void exact_flow_free(ExactFlow* flow)
{
    seg_free(flow->node);
    seg_free(flow->first);
    seg_free(flow->slot);
    seg_free(flow->cap);
    seg_free(flow->orphans);
    *flow = ExactFlow{};
}

double exact_flow_run(ExactFlow* flow)
{
    if (flow->node_count <= 0)
        return 0.0;
    FlowRun run{flow};
    run.run();
    return run.total;
}

bool exact_flow_source_side(const ExactFlow* flow, int32_t v)
{
    return flow->node[v].parent != kNone && !flow->node[v].sink_tree;
}

int32_t exact_potts_from_shape(const SolverShape* shape, ExactPotts* potts)
{
    *potts = ExactPotts{};
    const int32_t n = shape->first_terminal;
    const int32_t k_count = shape->node_count - shape->first_terminal;
    // Each arc's ends, lower index first, from the nodes' arc lists.
    int32_t* ends = static_cast<int32_t*>(
        seg_malloc(shape->arc_count > 0 ? 2 * static_cast<int64_t>(shape->arc_count) : 1,
                   sizeof(int32_t)));
    if (!ends)
        return -1;
    for (int32_t i = 0; i < shape->node_count; ++i)
        for (int32_t e = shape->offset[i]; e < shape->offset[i + 1]; ++e)
            if (shape->entries[e].node > i) {
                ends[2 * shape->entries[e].arc] = i;
                ends[2 * shape->entries[e].arc + 1] = shape->entries[e].node;
            }
    int64_t edges = 0;
    for (int32_t a = 0; a < shape->arc_count; ++a)
        edges += ends[2 * a + 1] < n;
    potts->link = static_cast<double*>(
        seg_calloc(n > 0 && k_count > 0 ? static_cast<size_t>(n) * k_count : 1, sizeof(double)));
    potts->ends = static_cast<int32_t*>(seg_malloc(edges > 0 ? 2 * edges : 1, sizeof(int32_t)));
    potts->weight = static_cast<double*>(seg_malloc(edges > 0 ? edges : 1, sizeof(double)));
    if (!potts->link || !potts->ends || !potts->weight) {
        release_potts(potts);
        seg_free(ends);
        return -1;
    }
    potts->basin_count = n;
    potts->class_count = k_count;
    potts->edge_count = edges;
    int64_t e = 0;
    for (int32_t a = 0; a < shape->arc_count; ++a) {
        const int32_t low = ends[2 * a], high = ends[2 * a + 1];
        const double c = capacity_of(shape->capacity[a]);
        if (high < n) {
            potts->ends[2 * e] = low;
            potts->ends[2 * e + 1] = high;
            potts->weight[e++] = c;
        } else {
            potts->link[static_cast<int64_t>(low) * k_count + (high - n)] = c;
        }
    }
    seg_free(ends);
    return 0;
}

void exact_potts_free(ExactPotts* potts)
{
    release_potts(potts);
}

double exact_potts_energy(const ExactPotts* p, const int32_t* labels)
{
    const int32_t k_count = p->class_count;
    double energy = 0.0;
    for (int32_t m = 0; m < p->basin_count; ++m) {
        const double* link = p->link + static_cast<int64_t>(m) * k_count;
        for (int32_t k = 0; k < k_count; ++k) {
            if (k != labels[m])
                energy += link[k];
        }
    }
    for (int64_t e = 0; e < p->edge_count; ++e) {
        if (labels[p->ends[2 * e]] != labels[p->ends[2 * e + 1]])
            energy += p->weight[e];
    }
    return energy;
}

void exact_potts_set_expansion(const ExactPotts* p, ExactFlow* flow, int32_t alpha,
                               const int32_t* labels, double* extra)
{
    // Source side = switch to alpha, sink side = keep. A basin of class
    // alpha takes no part (its arcs carry nothing). For a boundary edge
    // (a, b), a < b, whose ends keep different classes, switching exactly
    // one end or neither costs its weight and switching both costs nothing:
    // b pays the weight when it keeps its class, and the arc b -> a carries
    // it (b switches, a keeps). An edge to a basin of class alpha costs its
    // weight when the other end keeps its class.
    const int32_t n = p->basin_count;
    const int32_t k_count = p->class_count;
    for (int32_t u = 0; u < n; ++u) {
        extra[u] = 0.0;
        const bool fixed = labels[u] == alpha;
        for (int32_t s = flow->first[u]; s < flow->first[u + 1]; ++s) {
            const int32_t d = flow->slot[s].arc;
            const int32_t j = flow->slot[s].head;
            const double w = p->weight[d >> 1];
            double c = 0.0;
            if (!fixed) {
                if (labels[j] == alpha) {
                    extra[u] += w;
                } else if (labels[j] == labels[u]) {
                    c = w;
                } else if (u > j) {
                    c = w;
                    extra[u] += w;
                }
            }
            flow->cap[d] = c;
        }
    }
    for (int32_t u = 0; u < n; ++u) {
        const double* link = p->link + static_cast<int64_t>(u) * k_count;
        // Keeping costs D(u, own) + extra, switching D(u, alpha); their
        // difference is link[alpha] - link[own] + extra.
        flow->node[u].terminal =
            labels[u] == alpha ? 0.0 : link[alpha] - link[labels[u]] + extra[u];
    }
}

void exact_potts_take_expansion(const ExactPotts* p, ExactFlow* flow, int32_t alpha,
                                int32_t* labels)
{
    for (int32_t u = 0; u < p->basin_count; ++u) {
        if (labels[u] != alpha && exact_flow_source_side(flow, u))
            labels[u] = alpha;
    }
}

void exact_potts_expand(const ExactPotts* p, ExactFlow* flow, int32_t alpha, int32_t* labels,
                        double* extra)
{
    exact_potts_set_expansion(p, flow, alpha, labels, extra);
    exact_flow_run(flow);
    exact_potts_take_expansion(p, flow, alpha, labels);
}

void exact_memory_free(ExactMemory* memory)
{
    seg_free(memory->held);
    *memory = ExactMemory{};
}

namespace {

// The held flows for these potts on grid exponent `grid`: memory's, kept
// when it was made for the same numbers of basins, classes and edges (on a
// finer grid, each flow rounded to this grid's nearest multiple: a run may
// start from any flow on the grid, run_from cuts it back to the
// capacities), else made anew (all 0); or, without memory, ones of this
// call only (*own set). Null when memory ran out (the runs then start from
// no flow).
double* held_flows(const ExactPotts* p, ExactMemory* memory, int32_t grid, bool* own)
{
    const int32_t flows = p->class_count == 2 ? 1 : p->class_count;
    const size_t size = static_cast<size_t>(p->edge_count > 0 ? p->edge_count : 1) * flows;
    *own = memory == nullptr;
    if (!memory)
        return static_cast<double*>(seg_calloc(size, sizeof(double)));
    if (!memory->held || memory->basin_count != p->basin_count ||
        memory->class_count != p->class_count || memory->edge_count != p->edge_count) {
        exact_memory_free(memory);
        memory->held = static_cast<double*>(seg_calloc(size, sizeof(double)));
        if (!memory->held)
            return nullptr;
        memory->basin_count = p->basin_count;
        memory->class_count = p->class_count;
        memory->edge_count = p->edge_count;
    } else if (memory->grid < grid) {
        const double scale = std::ldexp(1.0, -grid);
        const double unit = std::ldexp(1.0, grid);
        for (size_t i = 0; i < size; ++i)
            memory->held[i] = std::nearbyint(memory->held[i] * scale) * unit;
    }
    // Every flow is run in this cut, so afterwards all are on this grid.
    memory->grid = grid;
    return memory->held;
}

int32_t minimise(const ExactPotts* p, ExactFlow* flow, int32_t* labels, double* energy,
                 ExactMemory* memory)
{
    const int32_t n = p->basin_count;
    const int32_t k_count = p->class_count;
    if (k_count <= 1) {
        for (int32_t m = 0; m < n; ++m)
            labels[m] = 0;
        *energy = exact_potts_energy(p, labels);
        return 0;
    }
    double* extra = static_cast<double*>(seg_malloc(n > 0 ? n : 1, sizeof(double)));
    int32_t* trial = static_cast<int32_t*>(seg_malloc(n > 0 ? n : 1, sizeof(int32_t)));
    if (!extra || !trial) {
        seg_free(extra);
        seg_free(trial);
        return -1;
    }
    // The flows run on the capacities rounded to the grid on which their
    // arithmetic is exact (`net`; p itself where they lie on it already).
    // Each run then starts from the flow the last run of the same network
    // left (the last cut's with two classes, the last move's of the same
    // class with more; kept in `memory` from one cut to the next); both give
    // the same labels as a run from no flow. The energies that decide the
    // moves and the one returned are p's.
    const int64_t edges = p->edge_count > 0 ? p->edge_count : 1;
    bool own = false;
    double* held = nullptr;
    double* capacity = nullptr;
    const int32_t grid = exact_grid(p, extra);
    ExactPotts rounded{};
    const ExactPotts* net = p;
    if (grid != kNoGrid && !on_grid(p, grid)) {
        if (round_to_grid(p, grid, &rounded) < 0) {
            seg_free(extra);
            seg_free(trial);
            return -1;
        }
        net = &rounded;

    }
    if (grid != kNoGrid) {
        capacity = static_cast<double*>(seg_malloc(edges, sizeof(double)));
        held = capacity ? held_flows(p, memory, grid, &own) : nullptr;
    }
    if (k_count == 2) {
        minimise_two(net, flow, labels, held, capacity);
    } else {
        double best = exact_potts_energy(p, labels);
        // A move is taken only when it lowers the energy, so the moves end.
        // They stop once every class has been tried on the current labels:
        // a move of the class that made them could reach nothing new (it
        // can only switch basins whose class has not changed since).
        int32_t untried = k_count;  // classes left to try on the current labels
        for (int32_t move = 0; move < kMaxRounds * k_count && untried > 0; ++move) {
            const int32_t alpha = move % k_count;
            std::memcpy(trial, labels, sizeof(int32_t) * static_cast<size_t>(n));
            exact_potts_set_expansion(net, flow, alpha, trial, extra);
            if (held)
                run_from(net, flow, held + alpha * edges, capacity);
            else
                exact_flow_run(flow);
            exact_potts_take_expansion(net, flow, alpha, trial);
            const double e = exact_potts_energy(p, trial);
            if (e < best) {
                best = e;
                std::memcpy(labels, trial, sizeof(int32_t) * static_cast<size_t>(n));
                untried = k_count - 1;
            } else {
                --untried;
            }
        }
    }
    if (own)
        seg_free(held);
    seg_free(capacity);
    seg_free(extra);
    seg_free(trial);
    seg_free(rounded.link);
    seg_free(rounded.weight);
    *energy = exact_potts_energy(p, labels);
    return 0;
}

}  // namespace

int32_t exact_potts_minimise(const ExactPotts* p, ExactFlow* flow, int32_t* labels, double* energy)
{
    return minimise(p, flow, labels, energy, nullptr);
}

int32_t seg_exact_cut(RegionGraph* graph, const SolverShape* shape, ExactMemory* memory)
{
    ExactPotts potts;
    if (exact_potts_from_shape(shape, &potts) < 0)
        return -1;
    const int32_t n = potts.basin_count;
    const int32_t k_count = potts.class_count;
    ExactFlow flow;
    int32_t* labels = static_cast<int32_t*>(seg_malloc(n > 0 ? n : 1, sizeof(int32_t)));
    if (!labels || exact_flow_build(&flow, n, potts.edge_count, potts.ends) < 0) {
        seg_free(labels);
        exact_potts_free(&potts);
        return -1;
    }
    // Start: each basin at its strongest link (a seeded basin's is its own
    // class), the lowest class on a tie.
    for (int32_t m = 0; m < n; ++m) {
        const double* link = potts.link + static_cast<int64_t>(m) * k_count;
        int32_t best = 0;
        for (int32_t k = 1; k < k_count; ++k) {
            if (link[k] > link[best])
                best = k;
        }
        labels[m] = best;
    }
    double energy = 0.0;
    const int32_t status = minimise(&potts, &flow, labels, &energy, memory);
    if (status == 0) {
        GraphNode* nodes = graph->nodes;
        for (int32_t m = 0; m < n; ++m) {
            nodes[m].tree = &nodes[graph->first_terminal + labels[m]];
            nodes[m].parent = nullptr;
        }
        if (k_count == 2 && break_ties(graph, &potts, &flow, labels, energy))
            energy = exact_potts_energy(&potts, labels);
        graph->flow = static_cast<float>(energy);
    }
    seg_free(labels);
    exact_flow_free(&flow);
    exact_potts_free(&potts);
    return status;
}
