// Segmentation session: request policy and the fast paths over kept basins.
#include "engine/session/session_state.h"

#include <chrono>
#include <cstring>
#include <new>

#include "engine/colour/colour_model_ops.h"
#include "engine/parallel.h"
#include "engine/seed_classes.h"
#include "engine/graph/seed_update.h"
#include "engine/logged_steps.h"
#include "engine/seg_alloc.h"
#include "engine/seg_log.h"
#include "engine/session/session_survey.h"

namespace {

// What the colour model of `settings` asks of a request under them.
SegModelNeeds model_needs(const SegSettings& settings)
{
    return seg_colour_model_ops(settings.colour_model)
        ->needs(settings.lambda_setting, settings.refine);
}

using Clock = std::chrono::steady_clock;

// Milliseconds from `start` to now; restarts `start` for the next stage.
double lap(Clock::time_point* start)
{
    const Clock::time_point now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - *start).count();
    *start = now;
    return ms;
}

// Lends the request's seed map and class list to the context for the engine
// calls that read them there, and takes them back: the context holds no
// request between calls.
class Lend {
public:
    Lend(SegContext* ctx, const SegRequest* request)
        : m_ctx(ctx)
    {
        ctx->seed_map = request->seed_map;
        ctx->class_values = request->plan.graph.classes;
    }
    ~Lend()
    {
        m_ctx->seed_map = nullptr;
        m_ctx->class_values = nullptr;
    }
    Lend(const Lend&) = delete;
    Lend& operator=(const Lend&) = delete;

private:
    SegContext* m_ctx;
};

// --- What each change drops ---

void drop_seeds(SegSession* s)
{
    seg_free(s->seeds.basins.first);
    s->seeds = SegSessionSeeds{};
}

// What every colour model made over the current regions.
void drop_model_state(SegSession* s)
{
    for (int32_t m = 0; m < SEG_COLOUR_MODEL_COUNT; ++m) {
        const SegColourModelOps* model = seg_colour_model_ops(m);
        if (s->colour.state[m] && model->forget)
            model->forget(s->colour.state[m]);
    }
}

// The split of the basins; the relief is the image's and stays with it.
void drop_split(SegSession* s)
{
    seg_free_basin_split(&s->split.basins);
    seg_free(s->split.conflict);
    s->split.conflict = nullptr;
}

enum class Change {
    Basins,   // new labels from a watershed or a preparation
    Split,    // the split changed the basins
    FullCut,  // a full process starts cutting a graph of its own
    Image,    // a new image, or the session's release
};

// The one rule for what a change drops. New labels renew labels_id, so every
// cache made for the old ones (index, seeds, graph shape, weights, kept
// graph, drawn values, colour-model state) stops fitting, and their storage
// goes; new basins from the watershed or a preparation also drop the split
// made from the old ones. A full process drops the kept graph until its own
// is cut. A new image drops everything but the settings.
void invalidate(SegSession* s, Change change)
{
    switch (change) {
    case Change::Image: {
        seg_preparation_cancel(s->preparation);  // the worker reads the image: it stops first
        s->preparation = nullptr;
        invalidate(s, Change::Basins);
        seg_free(s->split.relief);
        seg_free(s->result.pixels);
        seg_free(s->result.shown);
        seg_free_kept_map(&s->result.last_map);
        for (int32_t m = 0; m < SEG_COLOUR_MODEL_COUNT; ++m) {
            const SegColourModelOps* model = seg_colour_model_ops(m);
            if (s->colour.state[m])
                model->state_free(s->colour.state[m]);
        }
        seg_release(&s->context);
        const SegSettings settings = s->settings;
        seg_session_init(s);
        s->settings = settings;
        return;
    }
    case Change::Basins: drop_split(s); [[fallthrough]];
    case Change::Split:
        ++s->labels_id;
        seg_free(s->regions.colours);
        seg_free_basin_index(&s->regions.index);
        drop_model_state(s);
        s->regions = SegSessionRegions{};
        drop_seeds(s);
        maxflow_shape_free(&s->graph.solver);
        seg_free_boundary_weights(&s->graph.weights);
        s->graph = SegSessionGraph{};
        s->graph.weights.count = -1;
        seg_free(s->result.shown);
        s->result.shown = nullptr;
        s->result.shown_for = 0;
        return;
    case Change::FullCut:
        s->graph.kept = SegGraphSettings{};
        s->graph.kept_for = 0;
        return;
    }
}

// What the session holds, as the plan reads it: each cache against its key.
SegCacheState cache_state(const SegSession* s)
{
    const SegContext& ctx = s->context;
    const SegLabelsId labels = s->labels_id;
    const bool basins = ctx.basin_count > 0;
    SegCacheState c{};
    c.image = ctx.image && ctx.pixel_count > 0;
    c.basins = basins;
    c.preparation = s->preparation != nullptr;
    c.regions_indexed = basins && s->regions.made_for == labels;
    c.shape_classes = basins && s->graph.shape_for == labels ? s->graph.shape_classes : 0;
    c.weights_sigma = basins && s->graph.weights_for == labels ? s->graph.weights.sigma : -1;
    const int32_t model = s->settings.colour_model;
    c.model_ready = basins && seg_colour_model_ops(model)->ready(s->colour.state[model], &ctx);
    c.seeds_in_hand = basins && s->seeds.read_for == labels;
    if (basins && s->graph.kept_for == labels)
        c.kept = s->graph.kept;
    c.result = s->result.valid;
    c.seeds_changed = s->result.seeds_changed;
    c.split_active = s->split.basins.part_count > 0;
    c.split_trusted = s->split.trusted;
    return c;
}

// The basin colour image, rebuilt from the labels and the regions' list of
// basin colours (which holds them whenever the image is gone) for a split
// of the basins, the one step that needs the image.
int32_t restore_basin_image(SegSession* s)
{
    SegContext* ctx = &s->context;
    if (ctx->basin_image)
        return 0;
    const uint8_t* colours = s->regions.colours;
    ctx->basin_image = static_cast<uint8_t*>(seg_malloc(ctx->pixel_count, 3));
    if (!ctx->basin_image)
        return -1;
    const int32_t parts = seg_parallel_parts(ctx->pixel_count);
    seg_parallel(parts, [&](int32_t part) {
        int64_t begin, end;
        seg_part_range(ctx->pixel_count, parts, part, &begin, &end);
        for (int64_t p = begin; p < end; ++p)
            std::memcpy(ctx->basin_image + 3 * p, colours + 3 * (ctx->labels[p] - 1), 3);
    });
    return 0;
}

// Surveys `map` against `last`, reading each basin's seeds into the
// session's room when `read_seeds`.
void survey_map(SegSession* s, const uint8_t* map, const KeptMap* last, bool read_seeds,
                int32_t label_count, MapSurvey* out)
{
    const SegContext* ctx = &s->context;
    seg_survey_map(map, last, read_seeds ? ctx->labels : nullptr, &s->regions.index,
                   ctx->basin_count, ctx->pixel_count, seg_parallel_parts(ctx->pixel_count),
                   label_count, &s->seeds.basins, out);
}

// Widens box (first column, first row, last column, last row) to take in `other`.
void take_in(int32_t box[4], const int32_t other[4])
{
    for (int c = 0; c < 2; ++c) {
        if (other[c] < box[c])
            box[c] = other[c];
        if (other[c + 2] > box[c + 2])
            box[c + 2] = other[c + 2];
    }
}

// Value drawn for basin m: its class's seed value, 0 when it is in no tree.
uint8_t basin_value(const SegContext* ctx, const uint8_t* classes, int32_t m)
{
    const GraphNode* tree = ctx->graph.nodes[m].tree;
    return tree ? classes[tree->index - ctx->graph.first_terminal] : 0;
}

// The regions a preparation made for this image, waited for and taken
// over: labels, basin colours, index, graph shape for two classes and
// weights for one sigma, as the basins, regions and graph steps would have
// made them (the graph step remakes the shape or weights that do not fit).
// False when there was none or it failed.
bool take_prepared(SegSession* s)
{
    if (!s->preparation)
        return false;
    SegPrepared got;
    const int32_t status = seg_preparation_finish(s->preparation, &got);
    s->preparation = nullptr;
    if (status != 0)
        return false;
    invalidate(s, Change::Basins);
    SegContext* ctx = &s->context;
    seg_free_graph(&ctx->graph);
    seg_free(ctx->labels);
    seg_free(ctx->basin_image);
    ctx->basin_image = nullptr;
    ctx->labels = got.labels;
    ctx->basin_count = got.basin_count;
    s->regions.colours = got.colours;
    s->regions.index = got.index;
    s->regions.made_for = s->labels_id;
    ctx->graph = got.graph;
    s->graph.solver = got.solver;
    s->graph.shape_for = s->labels_id;
    s->graph.lists_for = s->labels_id;
    s->graph.shape_classes = got.graph.terminal_count;
    s->graph.weights = got.weights;
    s->graph.weights_for = s->labels_id;
    s->times.watershed = got.times;
    s->times.index_ms = got.index_ms;
    // The request's buffers, already touched on the worker.
    if (!s->result.pixels) {
        s->result.pixels = got.result;
        got.result = nullptr;
    }
    seg_free(got.result);
    s->regions.taken = true;
    return true;
}

// Whether the split in place is what a resplit for `request` would give: the
// same watershed basins conflict as when it was made, and no seed changed on
// the rows of any of them (their pieces' boxes in the index), so each is
// flooded from the same seeds again.
bool split_still_holds(const SegSession* s, const SegRequest* request, const uint8_t* conflict)
{
    const SegContext* ctx = &s->context;
    const BasinSplit* split = &s->split.basins;
    const BasinIndex* index = &s->regions.index;
    const int32_t plain = split->plain_count;
    if (!s->split.conflict || s->regions.made_for != s->labels_id ||
        std::memcmp(conflict, s->split.conflict, static_cast<size_t>(plain)) != 0)
        return false;
    if (request->end_diff <= request->first_diff)
        return true;  // the same map
    const int64_t first_row = request->first_diff / ctx->width;
    const int64_t last_row = (request->end_diff - 1) / ctx->width;
    auto touched = [&](int32_t label) {
        int32_t box[4];
        seg_basin_box(index, ctx->width, label - 1, box);
        return box[3] >= first_row && box[1] <= last_row;
    };
    for (int32_t b = 1; b <= plain; ++b) {
        if (conflict[b - 1] && touched(b))
            return false;
    }
    for (int32_t part = 0; part < split->part_count; ++part) {
        if (conflict[split->parents[part] - 1] && touched(plain + 1 + part))
            return false;
    }
    return true;
}

// --- The steps of a request, in pipeline order ---

// Basins: the lines of the regions a preparation made, or the watershed when
// the plan asks for it.
int32_t basins_step(SegSession* s, const SegPlan& plan)
{
    SegContext* ctx = &s->context;
    if (s->regions.taken) {
        // The lines the watershed step prints, for the regions made ahead.
        s->regions.taken = false;
        seg_log("Watershed .....");
        seg_log_flush();
        seg_log("OK  (%d)\n", ctx->basin_count);
        return 0;
    }
    if (!plan.watershed)
        return 0;
    invalidate(s, Change::Basins);  // the watershed below makes new basins
    return seg_flood_basins(ctx, &s->times.watershed, &s->regions.colours);
}

// Split: recomputes the split of the basins for the request's seeds and the
// option. Returns 1 when the basins changed (what was made over the old ones
// dropped), 0 when they did not, -1 when memory ran out.
int32_t split_step(SegSession* s, const SegRequest* request)
{
    SegContext* ctx = &s->context;
    SegSessionSplit* kept = &s->split;
    BasinSplit* split = &kept->basins;
    const bool keep_strokes = s->settings.keep_strokes;
    if (split->plain_count == 0)
        split->plain_count = ctx->basin_count;
    const bool trusted = kept->trusted;  // the split in place is the last request's
    kept->trusted = false;
    if (!keep_strokes && split->part_count == 0)
        return 0;
    uint8_t* conflict = static_cast<uint8_t*>(seg_malloc(split->plain_count, 1));
    if (!conflict)
        return -1;
    int32_t conflicts = 0;
    if (keep_strokes) {
        const Lend lend(ctx, request);
        conflicts = seg_split_conflicts(ctx, split, conflict);
    } else
        std::memset(conflict, 0, static_cast<size_t>(split->plain_count));
    int32_t changed = conflicts < 0 ? -1 : 0;
    if (conflicts > 0 && !kept->relief) {
        kept->relief = static_cast<uint8_t*>(seg_malloc(ctx->pixel_count, 1));
        // The engine's relief: the same bytes as seg_split_relief.
        if (!kept->relief ||
            seg_relief(ctx->image, ctx->channels, ctx->width, ctx->height, kept->relief) < 0) {
            seg_free(kept->relief);
            kept->relief = nullptr;
            changed = -1;
        }
    }
    const bool holds =
        changed == 0 && trusted && keep_strokes && split_still_holds(s, request, conflict);
    if (changed == 0 && !holds && (conflicts > 0 || split->part_count > 0)) {
        const Lend lend(ctx, request);
        changed = restore_basin_image(s) < 0
                      ? -1
                      : seg_resplit_basins(ctx, kept->relief, conflict, split);
    }
    if (changed >= 0) {
        seg_free(kept->conflict);  // the conflicts the split in place was made for
        kept->conflict = conflict;
    } else {
        seg_free(conflict);
    }
    if (changed == 1)
        invalidate(s, Change::Split);  // the colour image holds the new basins' colours
    return changed;
}

// Regions: the basins indexed, each basin's colour kept (the colour image
// then goes until a split needs it again), and the per-basin room of the
// seeds and the drawn result.
int32_t regions_step(SegSession* s, const SegPlan& plan)
{
    SegContext* ctx = &s->context;
    SegSessionRegions* regions = &s->regions;
    if (plan.index) {
        seg_free_basin_index(&regions->index);
        drop_model_state(s);
        regions->made_for = 0;
        // Colours from the list, or from the colour image (a split of the
        // basins left one).
        if (!ctx->basin_image && !regions->colours)
            return -1;  // nothing holds the colours: cannot happen
        if (seg_index_basins(ctx, &regions->index, ctx->basin_image ? nullptr : regions->colours) <
            0)
            return -1;
        regions->made_for = s->labels_id;
    }
    if (!s->result.shown) {
        s->result.shown = static_cast<uint8_t*>(seg_malloc(ctx->basin_count, 1));
        if (!s->result.shown)
            return -1;
        s->result.shown_for = 0;  // nothing drawn per basin yet
    }
    if (s->seeds.room_for != s->labels_id) {
        drop_seeds(s);
        // Room to read each basin's seeds, in the survey or from the map.
        const size_t n = static_cast<size_t>(ctx->basin_count);
        uint8_t* block = static_cast<uint8_t*>(seg_malloc(3 * n, 1));
        if (!block)
            return -1;
        s->seeds = SegSessionSeeds{BasinSeeds{block, block + n, block + 2 * n}, s->labels_id, 0};
    }
    // Without room for the list the colour image stays.
    if (!regions->colours) {
        regions->colours = static_cast<uint8_t*>(seg_malloc(ctx->basin_count, 3));
        if (regions->colours)
            std::memcpy(regions->colours, regions->index.colours,
                        3 * static_cast<size_t>(ctx->basin_count));
    }
    if (regions->colours) {
        seg_free(ctx->basin_image);
        ctx->basin_image = nullptr;
    }
    return 0;
}

// Graph: the shape for the class count with the solver's arrays, and the
// boundary weights for sigma, as the plan asks. The index's neighbour lists
// are read only to build a shape: once context.graph holds one over these
// basins its lists stand for them (the weights are read from there too), and
// they come back from the graph when a request needs another shape. They go
// last, once the solver's arrays are made: made after the lists went, those
// arrays landed elsewhere in memory and the cut of a textured 12 MP photo
// took a fifth to a third longer.
int32_t graph_step(SegSession* s, const SegRequest* request)
{
    SegContext* ctx = &s->context;
    SegSessionGraph* graph = &s->graph;
    BasinIndex* index = &s->regions.index;
    const SegLabelsId labels = s->labels_id;
    if (request->plan.shape) {
        if (!index->neighbours &&
            (graph->lists_for != labels || seg_graph_neighbours(&ctx->graph, index) < 0))
            return -1;
        maxflow_shape_free(&graph->solver);
        graph->shape_for = 0;
        graph->lists_for = 0;
        const Lend lend(ctx, request);
        if (seg_graph_shape(ctx, index) < 0)
            return -1;
        graph->lists_for = labels;
    }
    if (request->plan.weights) {
        graph->weights_for = 0;
        const int32_t made =
            graph->lists_for == labels
                ? seg_graph_boundary_weights(&ctx->graph, index->colours, ctx->sigma,
                                             &graph->weights)
                : seg_boundary_weights(index, ctx->sigma, &graph->weights);
        if (made < 0)
            return -1;
        graph->weights_for = labels;
    }
    if (request->plan.shape) {
        if (maxflow_shape_build(&ctx->graph, &graph->solver) < 0)
            return -1;
        graph->shape_for = labels;
        graph->shape_classes = ctx->class_count;
    }
    if (graph->lists_for == labels)
        seg_drop_neighbours(index);
    return 0;
}

// Seeds: each basin's seeds in the request's map, read in one pass when the
// survey could not (the basins were new or not indexed then). Needs the room
// the regions step makes.
void seeds_step(SegSession* s, const SegRequest* request)
{
    SegSessionSeeds* seeds = &s->seeds;
    if (!request->plan.read_seeds)
        return;
    MapSurvey unused;
    survey_map(s, request->seed_map, nullptr, true, request->plan.graph.label_count, &unused);
    seeds->read_for = s->labels_id;
}

// Capacities: the graph's seed classes and capacities refilled for this
// request, into the solver's array.
int32_t capacities_step(SegSession* s, const SegRequest* request)
{
    const Lend lend(&s->context, request);
    return seg_graph_refill(&s->context, &s->regions.index, &s->graph.weights, &s->seeds.basins,
                            s->graph.solver.capacity);
}

// Colour model: what the colour model of the request needs once per set of
// regions, in its own state (made on first use).
int32_t model_prepare_step(SegSession* s, const SegRequest* request)
{
    const int32_t m = request->plan.graph.colour_model;
    const SegColourModelOps* model = seg_colour_model_ops(m);
    if (!model->prepare)
        return 0;
    if (!s->colour.state[m] && model->state_new) {
        s->colour.state[m] = model->state_new();
        if (!s->colour.state[m])
            return -1;
    }
    return model->prepare(s->colour.state[m], &s->context, &s->regions.index);
}

// Cut: the solver on the capacities in place, or, when the colour model's
// terms act, the model's own capacities and cut.
int32_t cut_step(SegSession* s, const SegRequest* request)
{
    SegContext* ctx = &s->context;
    if (!request->plan.model_cut) {
        seg_solve_cut(ctx, &s->graph.solver);
        return 0;
    }
    const int32_t m = request->plan.graph.colour_model;
    const Lend lend(ctx, request);
    return seg_colour_model_ops(m)->cut(s->colour.state[m], ctx, &s->graph.weights,
                                        &s->graph.solver, request->plan.graph.lambda,
                                        request->plan.graph.refine);
}

// Render: draws the cut into the result, every pixel after new basins,
// otherwise the runs of the basins whose value changed. Parts over the cores
// write disjoint pixels.
void render_step(SegSession* s, const SegRequest* request)
{
    const SegContext* ctx = &s->context;
    const BasinIndex* index = &s->regions.index;
    SegSessionResult* out = &s->result;
    const int32_t n = ctx->basin_count;
    uint8_t* result = out->pixels;
    uint8_t* shown = out->shown;
    int32_t* redrawn = out->redrawn;
    const uint8_t* classes = request->plan.graph.classes;
    if (out->shown_for != s->labels_id) {
        // Every basin's runs, which cover every pixel once: block fills
        // instead of a label lookup per pixel.
        redrawn[0] = redrawn[1] = 0;
        redrawn[2] = ctx->width - 1;
        redrawn[3] = ctx->height - 1;
        const int32_t parts = seg_parallel_parts(ctx->pixel_count);
        seg_parallel(parts, [&](int32_t part) {
            int64_t begin, end;
            seg_part_range(n, parts, part, &begin, &end);
            for (int32_t m = static_cast<int32_t>(begin); m < end; ++m) {
                const uint8_t value = basin_value(ctx, classes, m);
                shown[m] = value;
                for (int32_t r = index->run_start[m]; r < index->run_start[m + 1]; ++r)
                    std::memset(result + 3 * static_cast<int64_t>(index->runs[r]), value,
                                3 * static_cast<size_t>(index->run_length[r]));
            }
        });
        out->shown_for = s->labels_id;
        return;
    }
    const int32_t parts = seg_parallel_parts(ctx->pixel_count);
    int32_t part_box[8][4];
    seg_parallel(parts, [&](int32_t part) {
        int64_t begin, end;
        seg_part_range(n, parts, part, &begin, &end);
        int32_t* box = part_box[part];
        box[0] = box[1] = INT32_MAX;
        box[2] = box[3] = -1;
        for (int32_t m = static_cast<int32_t>(begin); m < end; ++m) {
            const uint8_t value = basin_value(ctx, classes, m);
            if (value == shown[m])
                continue;
            shown[m] = value;
            int32_t basin[4];
            seg_basin_box(index, ctx->width, m, basin);
            take_in(box, basin);
            for (int32_t r = index->run_start[m]; r < index->run_start[m + 1]; ++r)
                std::memset(result + 3 * static_cast<int64_t>(index->runs[r]), value,
                            3 * static_cast<size_t>(index->run_length[r]));
        }
    });
    redrawn[0] = redrawn[1] = INT32_MAX;
    redrawn[2] = redrawn[3] = -1;
    for (int32_t part = 0; part < parts; ++part)
        take_in(redrawn, part_box[part]);
}

// The full process: basins -> split -> regions -> graph -> seeds ->
// capacities -> colour model's regions step -> cut (the model's, when its
// terms act) -> render.
// The steps after the split are planned once the basins are settled. On
// success the graph is kept for the request's settings.
int32_t run_full(SegSession* s, SegRequest* request, bool split_check)
{
    SegPlan& plan = request->plan;
    seg_log("\n===Full Process===\n");
    invalidate(s, Change::FullCut);  // no kept graph until this one is cut
    seg_plan_steps(cache_state(s), &plan);
    if (basins_step(s, plan) < 0)
        return -1;
    if (split_check && split_step(s, request) < 0)
        return -1;
    seg_plan_steps(cache_state(s), &plan);
    Clock::time_point start = Clock::now();
    const bool indexing = plan.index;
    if (regions_step(s, plan) < 0 || graph_step(s, request) < 0)
        return -1;
    if (indexing)
        s->times.index_ms = lap(&start);
    seeds_step(s, request);
    if (capacities_step(s, request) < 0)
        return -1;
    if (plan.model_prepare && model_prepare_step(s, request) < 0)
        return -1;
    s->times.graph_ms = lap(&start);
    if (cut_step(s, request) < 0)
        return -1;
    s->times.cut_ms = lap(&start);
    render_step(s, request);
    s->times.render_ms = lap(&start);

    s->graph.kept = plan.graph;
    s->graph.kept_for = s->labels_id;
    return 0;
}

// The half process on the kept graph: seeds -> seed update -> cut ->
// render. Cannot fail.
void run_half(SegSession* s, const SegRequest* request)
{
    SegContext* ctx = &s->context;
    seg_log("\n===Half Process===\n");
    seg_log("NbBasins : %d\n", ctx->basin_count);
    // The solver's array holds the residual capacities of the last cut.
    Clock::time_point start = Clock::now();
    seeds_step(s, request);
    {
        const Lend lend(ctx, request);
        seg_update_basin_seeds(ctx, &s->seeds.basins, s->graph.solver.capacity);
    }
    s->times.graph_ms = lap(&start);
    seg_solve_cut(ctx, &s->graph.solver);
    s->times.cut_ms = lap(&start);
    render_step(s, request);
    s->times.render_ms = lap(&start);
    s->result.seeds_changed = false;
}

// Plans a request for `seed_map`: the survey (which reads each basin's
// seeds on the way when the basins are indexed), then the plan from the
// cache's keys, the survey and the settings. It notes what the survey saw
// (the basins' seeds, seeds changed since the result) and nothing else.
void plan_request(SegSession* s, const uint8_t* seed_map, SegRequest* request)
{
    *request = SegRequest{};
    request->seed_map = seed_map;
    SegCacheState cache = cache_state(s);
    cache.image = cache.image && seed_map;
    SegSurvey survey{};
    if (cache.image) {
        const SegContext* ctx = &s->context;
        SegSessionSeeds* seeds = &s->seeds;
        const bool read_seeds = cache.regions_indexed && seeds->room_for == s->labels_id;
        const int32_t label_count = s->settings.label_count;
        MapSurvey map;
        survey_map(s, seed_map, s->result.last_map.held ? &s->result.last_map : nullptr,
                   read_seeds, label_count, &map);
        seeds->read_for = read_seeds ? s->labels_id : 0;
        for (int32_t k = 0; k < seg_class_limit(label_count); ++k) {
            if (map.present[k])
                survey.classes[survey.class_count++] =
                    label_count > 0 ? static_cast<uint8_t>(k + 1) : SEG_SEED_VALUES[k];
        }
        survey.changed = map.changed;
        survey.removed = map.removed;
        survey.seeds_read = read_seeds;
        for (int32_t m = 0; read_seeds && m < ctx->basin_count && !survey.mixed; ++m)
            survey.mixed = seeds->basins.mixed[m] != 0;
        request->first_diff = map.first_diff;
        request->end_diff = map.end_diff;
    }
    request->plan = seg_plan_request(cache, survey, s->settings, model_needs(s->settings));
    s->result.seeds_changed = request->plan.seeds_changed;
}

// Runs a planned request. Returns 0, or -1 when memory ran out.
int32_t run_request(SegSession* s, SegRequest* request)
{
    SegPlan& plan = request->plan;
    s->result.last_kind = plan.kind;
    if (plan.kind == SEG_REQUEST_SKIPPED)
        return 0;
    SegContext* ctx = &s->context;
    const int64_t count = ctx->pixel_count;

    s->times = SegRequestTimes{};
    // The first full process takes over what a preparation made (its lines
    // are printed where the watershed's would be).
    if (plan.take_preparation)
        take_prepared(s);
    // Buffers of every request, before anything runs or prints.
    SegSessionResult* out = &s->result;
    if (!out->pixels)
        out->pixels = static_cast<uint8_t*>(seg_malloc(count, 3));
    if (!out->pixels)
        return -1;
    if (!out->last_map.held) {
        request->first_diff = 0;
        request->end_diff = count;
    }

    const Clock::time_point start = Clock::now();
    // The map this request leaves for the next one's comparison, as spans
    // (a map kept whole is updated in place once the request succeeded).
    KeptMap next{};
    const bool whole = out->last_map.whole != nullptr;
    const bool same = out->last_map.held && request->end_diff <= request->first_diff;
    if (!whole && !same &&
        seg_keep_map(request->seed_map, count, seg_parallel_parts(count), &next) < 0)
        return -1;
    // The request's settings, which the engine's steps read in the context.
    ctx->class_count = plan.graph.class_count;
    ctx->label_count = plan.graph.label_count;
    ctx->lambda = seg_lambda_weight(plan.graph.lambda);
    ctx->sigma = plan.graph.sigma;
    ctx->bins_r = ctx->bins_g = ctx->bins_b = SEG_HISTOGRAM_BINS;
    int32_t status = 0;
    if (plan.kind == SEG_REQUEST_HALF && plan.split_check) {
        status = split_step(s, request);
        if (status == 1)
            plan.kind = SEG_REQUEST_FULL;  // new basins need a new graph
    }
    if (status < 0) {
        // Out of memory before anything ran.
    } else if (plan.kind == SEG_REQUEST_HALF) {
        run_half(s, request);
    } else {
        status = run_full(s, request, plan.split_check && status == 0);
    }
    out->last_kind = plan.kind;
    if (status != 0) {
        seg_free_kept_map(&next);
        return -1;
    }

    if (whole && request->end_diff > request->first_diff) {
        std::memcpy(out->last_map.whole + request->first_diff,
                    request->seed_map + request->first_diff,
                    static_cast<size_t>(request->end_diff - request->first_diff));
    } else if (!whole && !same) {
        seg_free_kept_map(&out->last_map);
        out->last_map = next;
    }
    out->valid = true;
    s->split.trusted = true;

    s->times.total_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return 0;
}

}  // namespace

void seg_session_init(SegSession* session)
{
    *session = SegSession{};
    session->context.channels = 3;
    session->settings = SegSettings{0, 15, SEG_COLOUR_DEFAULT, 0, false};
    session->graph.weights.count = -1;
    session->split.trusted = true;
}

SegSession* seg_session_new(void)
{
    SegSession* session = new (std::nothrow) SegSession;
    if (session)
        seg_session_init(session);
    return session;
}

void seg_session_free(SegSession* session)
{
    if (!session)
        return;
    seg_session_release(session);
    delete session;
}

void seg_session_cancel_prepare(SegSession* session)
{
    seg_preparation_cancel(session->preparation);
    session->preparation = nullptr;
}

void seg_session_release(SegSession* session)
{
    invalidate(session, Change::Image);
    seg_session_init(session);
}

void seg_session_prepare(SegSession* session)
{
    const SegContext& ctx = session->context;
    if (session->preparation || !ctx.image || ctx.pixel_count <= 0 || ctx.basin_count != 0)
        return;
    session->preparation =
        seg_preparation_start(ctx.image, ctx.width, ctx.height, session->settings.sigma_setting);
}

bool seg_session_prepared(const SegSession* session)
{
    return !session->preparation || seg_preparation_done(session->preparation);
}

void seg_session_set_settings(SegSession* session, const SegSettings* settings)
{
    SegSettings& kept = session->settings;
    kept = *settings;
    // An enum from outside may hold any value: compared as the int it is.
    const int32_t model = static_cast<int32_t>(settings->colour_model);
    const bool known = model >= 0 && model < static_cast<int32_t>(SEG_COLOUR_MODEL_COUNT);
    kept.colour_model = known ? settings->colour_model : SEG_COLOUR_DEFAULT;
    kept.refine = settings->refine < 0                ? 0
                  : settings->refine > SEG_REFINE_MAX ? SEG_REFINE_MAX
                                                      : settings->refine;
    kept.label_count = settings->label_count < 0               ? 0
                       : settings->label_count > SEG_LABEL_MAX ? SEG_LABEL_MAX
                                                               : settings->label_count;
}

SegSettings seg_session_settings(const SegSession* session)
{
    return session->settings;
}

void seg_session_set_image(SegSession* session, const uint8_t* rgb, int32_t width, int32_t height)
{
    invalidate(session, Change::Image);  // the settings are the user's and stay
    SegContext& ctx = session->context;
    ctx.image = rgb;
    ctx.channels = 3;
    ctx.width = width;
    ctx.height = height;
    ctx.pixel_count = width * height;
    ctx.bins_r = ctx.bins_g = ctx.bins_b = SEG_HISTOGRAM_BINS;
}

SegPlanned seg_session_plan(SegSession* s, const uint8_t* seed_map)
{
    SegRequest* request = &s->planned;
    plan_request(s, seed_map, request);
    return SegPlanned{request->plan.kind, request->plan.graph.class_count};
}

SegStatus seg_session_run(SegSession* s)
{
    SegRequest* request = &s->planned;
    const int32_t status = run_request(s, request);
    const SegRequestKind kind = request->plan.kind;
    request->plan.kind = SEG_REQUEST_SKIPPED;  // a plan runs once
    if (status != 0)
        return SEG_STATUS_OUT_OF_MEMORY;
    return kind == SEG_REQUEST_SKIPPED ? SEG_STATUS_SKIPPED : SEG_STATUS_OK;
}

SegStatus seg_session_request(SegSession* s, const uint8_t* seed_map, SegRequestKind* kind)
{
    seg_session_plan(s, seed_map);
    const SegStatus status = seg_session_run(s);
    if (kind)
        *kind = s->result.last_kind;
    return status;
}

void seg_session_basin_colour_row(const SegSession* s, int32_t y, uint8_t* row)
{
    const SegContext* ctx = &s->context;
    const int64_t first = static_cast<int64_t>(y) * ctx->width;
    if (ctx->basin_image) {
        std::memcpy(row, ctx->basin_image + 3 * first, 3 * static_cast<size_t>(ctx->width));
        return;
    }
    for (int32_t x = 0; x < ctx->width; ++x)
        std::memcpy(row + 3 * x, s->regions.colours + 3 * (ctx->labels[first + x] - 1), 3);
}

const uint8_t* seg_session_result(const SegSession* s)
{
    return s->result.valid ? s->result.pixels : nullptr;
}

void seg_session_redrawn(const SegSession* s, int32_t box[4])
{
    std::memcpy(box, s->result.redrawn, sizeof s->result.redrawn);
}

SegRequestTimes seg_session_times(const SegSession* s)
{
    return s->times;
}

SegRequestKind seg_session_last_kind(const SegSession* s)
{
    return s->result.last_kind;
}

int32_t seg_session_width(const SegSession* s)
{
    return s->context.width;
}

int32_t seg_session_height(const SegSession* s)
{
    return s->context.height;
}

int32_t seg_session_basin_count(const SegSession* s)
{
    return s->context.basin_count;
}

int32_t seg_session_class_count(const SegSession* s)
{
    return s->planned.plan.graph.class_count;
}

bool seg_session_graph_fits_settings(const SegSession* s)
{
    const SegGraphSettings kept = cache_state(s).kept;
    const SegSettings& now = s->settings;
    return kept.class_count > 0 && kept.lambda == now.lambda_setting &&
           kept.sigma == now.sigma_setting && kept.colour_model == now.colour_model &&
           kept.refine == model_needs(now).refine_key;
}

const int32_t* seg_session_labels(const SegSession* s)
{
    return s->context.basin_count > 0 ? s->context.labels : nullptr;
}
