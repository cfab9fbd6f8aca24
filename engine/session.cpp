// Segmentation session: request policy and the fast paths over kept basins.
#include "engine/session.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/pair_boundary.h"
#include "engine/parallel.h"
#include "engine/session_steps.h"
#include "engine/seed_classes.h"
#include "engine/seed_update.h"
#include "engine/seg_alloc.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from `start` to now; restarts `start` for the next stage.
double lap(Clock::time_point* start)
{
    const Clock::time_point now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - *start).count();
    *start = now;
    return ms;
}

// What a seed map holds compared with the map of the last request that ran.
struct MapSurvey {
    bool present[SEG_CLASS_COUNT];   // classes present, in class order
    bool changed;                    // any byte differs (or there is no earlier map)
    bool removed;                    // a pixel seeded then is not seeded now
    int64_t first_diff;              // byte range to copy into last_map; empty when equal
    int64_t end_diff;
};

// Surveys bytes [begin, end) of the map; with `labels`, also what each
// basin's seeded pixels in that range hold (arrays zeroed by the caller).
void survey_range(const uint8_t* map, const uint8_t* last, const int32_t* labels, int64_t begin,
                  int64_t end, MapSurvey* out, BasinSeeds* seeds)
{
    int32_t class_of[256];
    seg_seed_class_table(class_of);
    bool seeded[256];
    for (int32_t v = 0; v < 256; ++v)
        seeded[v] = class_of[v] != 0;
    *out = MapSurvey{{false, false, false}, false, false, end, begin};
    int32_t missing = SEG_CLASS_COUNT;

    auto note_seed = [&](int32_t m, uint8_t v) {
        if (!seeds->first[m])
            seeds->first[m] = v;
        else if (seeds->first[m] != v)
            seeds->mixed[m] = 1;
        seeds->last[m] = v;
    };
    auto note_class = [&](uint8_t v) {
        if (missing > 0 && class_of[v] && !out->present[class_of[v] - 1]) {
            out->present[class_of[v] - 1] = true;
            --missing;
        }
    };
    auto look = [&](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; ++i) {
            const uint8_t v = map[i];
            note_class(v);
            if (labels && seeded[v])
                note_seed(labels[i] - 1, v);
            if (last && last[i] != v) {
                out->changed = true;
                if (i < out->first_diff)
                    out->first_diff = i;
                out->end_diff = i + 1;
                if (seeded[last[i]] && !seeded[v])
                    out->removed = true;
            }
        }
    };
    // Eight bytes at a time: words that are zero and unchanged (or, without
    // labels, unchanged once every class was seen) need no look.
    int64_t p = begin;
    for (; p + 8 <= end; p += 8) {
        uint64_t now, before = 0;
        std::memcpy(&now, map + p, 8);
        if (last)
            std::memcpy(&before, last + p, 8);
        if (now == before && (now == 0 || (missing == 0 && !labels)))
            continue;
        // Inside a stroke: eight unchanged pixels of one seed over one basin
        // are one seed of that basin.
        const uint8_t v = map[p];
        if (labels && now == before && now == v * 0x0101010101010101ull && seeded[v]) {
            const int32_t* l = labels + p;
            if (l[0] == l[7] && l[0] == l[1] && l[0] == l[2] && l[0] == l[3] && l[0] == l[4] &&
                l[0] == l[5] && l[0] == l[6]) {
                note_class(v);
                note_seed(l[0] - 1, v);
                continue;
            }
        }
        look(p, p + 8);
    }
    look(p, end);
}

// Surveys the whole map, in parts over the cores, merged in order. With
// `labels` the basins' seeds go to `seeds`; parts after the first use
// `scratch` (3 * basins bytes each).
void survey_map(const uint8_t* map, const uint8_t* last, const int32_t* labels, int32_t basins,
                int64_t count, int32_t parts, BasinSeeds* seeds, uint8_t* scratch, MapSurvey* out)
{
    MapSurvey part_survey[8];
    BasinSeeds part_seeds[8];
    const size_t n = static_cast<size_t>(basins);
    if (labels) {
        part_seeds[0] = *seeds;
        for (int32_t part = 1; part < parts; ++part) {
            uint8_t* block = scratch + 3 * n * static_cast<size_t>(part - 1);
            part_seeds[part] = BasinSeeds{block, block + n, block + 2 * n};
        }
        for (int32_t part = 0; part < parts; ++part) {
            std::memset(part_seeds[part].first, 0, n);
            std::memset(part_seeds[part].mixed, 0, n);
        }
    }
    seg_parallel(parts, [&](int32_t part) {
        int64_t begin, end;
        seg_part_range(count, parts, part, &begin, &end);
        survey_range(map, last, labels, begin, end, &part_survey[part], &part_seeds[part]);
    });

    *out = MapSurvey{{false, false, false}, last == nullptr, false, count, 0};
    for (int32_t part = 0; part < parts; ++part) {
        const MapSurvey& s = part_survey[part];
        for (int32_t k = 0; k < SEG_CLASS_COUNT; ++k)
            out->present[k] = out->present[k] || s.present[k];
        out->removed = out->removed || s.removed;
        if (!s.changed)
            continue;
        out->changed = true;
        if (s.first_diff < out->first_diff)
            out->first_diff = s.first_diff;
        if (s.end_diff > out->end_diff)
            out->end_diff = s.end_diff;
    }
    if (!last) {
        out->first_diff = 0;
        out->end_diff = count;
    }
    // Later parts continue each basin's sequence of seeded pixels.
    for (int32_t part = 1; labels && part < parts; ++part) {
        const BasinSeeds& later = part_seeds[part];
        for (size_t m = 0; m < n; ++m) {
            if (!later.first[m])
                continue;
            if (!seeds->first[m]) {
                seeds->first[m] = later.first[m];
            } else if (seeds->first[m] != later.first[m]) {
                seeds->mixed[m] = 1;
            }
            seeds->mixed[m] |= later.mixed[m];
            seeds->last[m] = later.last[m];
        }
    }
}

void drop_index(SegSession* s)
{
    maxflow_shape_free(&s->solver);
    s->shape_valid = false;
    seg_free(s->seeds.first);
    seg_free(s->seed_scratch);
    s->seeds = BasinSeeds{};
    s->seed_scratch = nullptr;
    s->seed_parts = 0;
    s->seeds_current = false;
    seg_free_basin_index(&s->index);
    seg_free_basin_colours(&s->colour_stats);
    seg_free(s->pair_sums);
    s->pair_sums = nullptr;
    seg_free_boundary_weights(&s->weights);
    seg_free(s->shown);
    s->shown = nullptr;
    s->redraw_all = true;
}

// The basin colour image, rebuilt from the labels and the session's list of
// basin colours (which holds them whenever the image is gone) for a split
// of the basins, the one step that needs the image.
int32_t restore_basin_image(SegSession* s)
{
    SegContext* ctx = &s->context;
    if (ctx->basin_image)
        return 0;
    const uint8_t* colours = s->basin_colours;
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
uint8_t basin_value(const SegContext* ctx, int32_t m)
{
    const GraphNode* tree = ctx->graph.nodes[m].tree;
    return tree ? ctx->class_values[tree->index - ctx->graph.first_terminal] : 0;
}

// Draws the cut into the result: every pixel after new basins, otherwise the
// runs of the basins whose value changed. Parts over the cores write
// disjoint pixels.
void render(SegSession* s)
{
    const SegContext* ctx = &s->context;
    const int32_t n = ctx->basin_count;
    uint8_t* result = s->result;
    int32_t* redrawn = s->redrawn;
    if (s->redraw_all) {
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
                const uint8_t value = basin_value(ctx, m);
                s->shown[m] = value;
                for (int32_t r = s->index.run_start[m]; r < s->index.run_start[m + 1]; ++r)
                    std::memset(result + 3 * static_cast<int64_t>(s->index.runs[r]), value,
                                3 * static_cast<size_t>(s->index.run_length[r]));
            }
        });
        s->redraw_all = false;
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
            const uint8_t value = basin_value(ctx, m);
            if (value == s->shown[m])
                continue;
            s->shown[m] = value;
            take_in(box, s->index.box + 4 * m);
            for (int32_t r = s->index.run_start[m]; r < s->index.run_start[m + 1]; ++r)
                std::memset(result + 3 * static_cast<int64_t>(s->index.runs[r]), value,
                            3 * static_cast<size_t>(s->index.run_length[r]));
        }
    });
    redrawn[0] = redrawn[1] = INT32_MAX;
    redrawn[2] = redrawn[3] = -1;
    for (int32_t part = 0; part < parts; ++part)
        take_in(redrawn, part_box[part]);
}

// Basins indexed, graph shaped for the class count, weights for sigma.
int32_t prepare_graph(SegSession* s)
{
    SegContext* ctx = &s->context;
    if (s->index.basin_count != ctx->basin_count) {
        drop_index(s);
        // Colours from the session's list, or from the colour image (a split
        // of the basins left one).
        if (!ctx->basin_image && !s->basin_colours_valid)
            return -1;  // nothing holds the colours: cannot happen
        if (seg_index_basins(ctx, &s->index, ctx->basin_image ? nullptr : s->basin_colours) < 0)
            return -1;
    }
    // What goes with an index, made or taken over from a preparation.
    if (!s->shown) {
        s->shown = static_cast<uint8_t*>(seg_malloc(ctx->basin_count, 1));
        if (!s->shown) {
            drop_index(s);
            return -1;
        }
        // Room for the survey to read each basin's seeds; without it the
        // seeds are read from the map when the graph needs them.
        const size_t n = static_cast<size_t>(ctx->basin_count);
        const int32_t parts = seg_parallel_parts(ctx->pixel_count);
        uint8_t* block = static_cast<uint8_t*>(seg_malloc(3 * n, 1));
        uint8_t* scratch =
            parts > 1 ? static_cast<uint8_t*>(seg_malloc(3 * n * (parts - 1), 1)) : nullptr;
        if (block && (parts == 1 || scratch)) {
            s->seeds = BasinSeeds{block, block + n, block + 2 * n};
            s->seed_scratch = scratch;
            s->seed_parts = parts;
        } else {
            seg_free(block);
            seg_free(scratch);
        }
    }
    if (!s->shape_valid || ctx->graph.terminal_count != ctx->class_count) {
        s->shape_valid = false;
        maxflow_shape_free(&s->solver);
        if (seg_graph_shape(ctx, &s->index) < 0 || maxflow_shape_build(&ctx->graph, &s->solver) < 0)
            return -1;
        s->shape_valid = true;
    }
    if (s->weights.count < 0 || s->weights.sigma != ctx->sigma) {
        if (seg_boundary_weights(&s->index, ctx->sigma, &s->weights) < 0)
            return -1;
    }
    // Each basin's colour stays in the session's list; the colour image goes
    // until a split needs it again (seg_session_basin_colour_row reads the
    // list). Without room for the list the image stays.
    if (!s->basin_colours_valid) {
        uint8_t* list = static_cast<uint8_t*>(seg_malloc(ctx->basin_count, 3));
        if (list) {
            std::memcpy(list, s->index.colours, 3 * static_cast<size_t>(ctx->basin_count));
            seg_free(s->basin_colours);
            s->basin_colours = list;
            s->basin_colours_valid = true;
        }
    }
    if (s->basin_colours_valid) {
        seg_free(ctx->basin_image);
        ctx->basin_image = nullptr;
    }
    return 0;
}

// Everything made from the current basins, before new ones come.
void forget_basins(SegSession* s)
{
    drop_index(s);
    seg_free_basin_split(&s->split);
    seg_free(s->split_conflict);
    s->split_conflict = nullptr;
    seg_free(s->basin_colours);
    s->basin_colours = nullptr;
    s->basin_colours_valid = false;
}

// The regions a preparation made for this image, waited for and taken
// over: labels, basin colours, index, graph shape for two classes and
// weights for one sigma, as the watershed step and prepare_graph would have
// made them (prepare_graph remakes the shape or weights that do not fit). False when there was none or it failed.
bool take_prepared(SegSession* s)
{
    if (!s->preparation)
        return false;
    SegPrepared got;
    const int32_t status = seg_preparation_finish(s->preparation, &got);
    s->preparation = nullptr;
    if (status != 0)
        return false;
    forget_basins(s);
    SegContext* ctx = &s->context;
    seg_free_graph(&ctx->graph);
    seg_free(ctx->labels);
    seg_free(ctx->basin_image);
    ctx->basin_image = nullptr;
    ctx->labels = got.labels;
    ctx->basin_count = got.basin_count;
    s->basin_colours = got.colours;
    s->basin_colours_valid = true;
    s->index = got.index;
    ctx->graph = got.graph;
    s->solver = got.solver;
    s->shape_valid = true;
    s->weights = got.weights;
    s->times.watershed = got.times;
    s->times.index_ms = got.index_ms;
    // The request's buffers, already touched on the worker.
    if (!s->result) {
        s->result = got.result;
        got.result = nullptr;
    }
    if (!s->last_map) {
        s->last_map = got.last_map;
        got.last_map = nullptr;
    }
    seg_free(got.result);
    seg_free(got.last_map);
    s->regions_taken = true;
    return true;
}

// Whether the split in place is what a resplit for `request` would give: the
// same watershed basins conflict as when it was made, and no seed changed on
// the rows of any of them (their pieces' boxes in the index), so each is
// flooded from the same seeds again.
bool split_still_holds(const SegSession* s, const SegRequest* request, const uint8_t* conflict)
{
    const SegContext* ctx = &s->context;
    const BasinSplit* split = &s->split;
    const int32_t plain = split->plain_count;
    if (!s->split_conflict || s->index.basin_count != ctx->basin_count ||
        std::memcmp(conflict, s->split_conflict, static_cast<size_t>(plain)) != 0)
        return false;
    if (request->end_diff <= request->first_diff)
        return true;  // the same map
    const int64_t first_row = request->first_diff / ctx->width;
    const int64_t last_row = (request->end_diff - 1) / ctx->width;
    auto touched = [&](int32_t label) {
        const int32_t* box = s->index.box + 4 * static_cast<int64_t>(label - 1);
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

// Recomputes the split of the basins for the request's seeds and the
// option. Returns 1 when the basins changed (index, graph shape and weights
// dropped), 0 when they did not, -1 when memory ran out.
int32_t update_split(SegSession* s, const SegRequest* request)
{
    SegContext* ctx = &s->context;
    BasinSplit* split = &s->split;
    if (split->plain_count == 0)
        split->plain_count = ctx->basin_count;
    const bool trusted = !s->split_dirty;  // the split in place is the last request's
    s->split_dirty = true;
    if (!s->keep_strokes && split->part_count == 0)
        return 0;
    uint8_t* conflict = static_cast<uint8_t*>(seg_malloc(split->plain_count, 1));
    if (!conflict)
        return -1;
    int32_t conflicts = 0;
    if (s->keep_strokes)
        conflicts = seg_split_conflicts(ctx, split, conflict);
    else
        std::memset(conflict, 0, static_cast<size_t>(split->plain_count));
    int32_t changed = conflicts < 0 ? -1 : 0;
    if (conflicts > 0 && !s->relief) {
        s->relief = static_cast<uint8_t*>(seg_malloc(ctx->pixel_count, 1));
        // The fast relief: the same bytes as seg_split_relief.
        if (!s->relief ||
            seg_relief(ctx->image, ctx->channels, ctx->width, ctx->height, s->relief) < 0) {
            seg_free(s->relief);
            s->relief = nullptr;
            changed = -1;
        }
    }
    const bool holds = changed == 0 && trusted && s->keep_strokes &&
                       split_still_holds(s, request, conflict);
    if (changed == 0 && !holds && (conflicts > 0 || split->part_count > 0))
        changed = restore_basin_image(s) < 0 ? -1
                                              : seg_resplit_basins(ctx, s->relief, conflict, split);
    if (changed >= 0) {
        seg_free(s->split_conflict);  // the conflicts the split in place was made for
        s->split_conflict = conflict;
    } else {
        seg_free(conflict);
    }
    if (changed == 1) {
        s->basin_colours_valid = false;  // the colour image holds the new basins' colours
        drop_index(s);  // the index, shape and weights were of the other basins
        s->graph_valid = false;
    }
    return changed;
}

int32_t run_full(SegSession* s, const SegRequest* request, bool split_check)
{
    SegContext* ctx = &s->context;
    // The likelihood model acts only with a data term; lambda 0 is the same
    // graph under either model.
    const bool likelihood =
        request->colour_model == SEG_COLOUR_LIKELIHOOD && request->lambda_setting != 0;
    printf("\n===Full Process===\n");
    s->graph_valid = false;
    if (s->regions_taken) {
        // The lines the watershed step prints, for the regions made ahead.
        s->regions_taken = false;
        printf("Watershed .....");
        fflush(stdout);
        printf("OK  (%d)\n", ctx->basin_count);
    } else if (ctx->basin_count == 0) {
        forget_basins(s);  // the watershed below makes new basins
        if (seg_flood_basins(ctx, &s->times.watershed, &s->basin_colours) < 0)
            return -1;
        s->basin_colours_valid = s->basin_colours != nullptr;
    }
    if (split_check && update_split(s, request) < 0)
        return -1;
    // The capacities go straight to the solver, which writes them back.
    Clock::time_point start = Clock::now();
    const bool index_built = s->index.basin_count != ctx->basin_count;
    if (prepare_graph(s) < 0)
        return -1;
    if (index_built)
        s->times.index_ms = lap(&start);
    const bool seeds_read = s->seeds_current && s->seeds.first;
    if (seg_graph_refill(ctx, &s->index, &s->weights, s->solver.capacity,
                         seeds_read ? &s->seeds : nullptr) < 0)
        return -1;
    if (likelihood) {
        // Per-basin colour statistics, once per set of basins.
        if (s->colour_stats.basin_count != ctx->basin_count) {
            seg_free_basin_colours(&s->colour_stats);
            seg_free(s->pair_sums);
            s->pair_sums = static_cast<float*>(
                seg_malloc(seg_pair_arc_count(&ctx->graph) + 1, sizeof(float)));
            if (!s->pair_sums ||
                seg_pair_boundary(ctx->image, ctx->labels, ctx->width, ctx->height, &ctx->graph,
                                  s->pair_sums) < 0 ||
                seg_basin_colours(ctx->image, &s->index, &s->colour_stats) < 0) {
                seg_free_basin_colours(&s->colour_stats);
                return -1;
            }
        }
        s->times.graph_ms = lap(&start);
        if (seg_likelihood_cut(ctx, &s->colour_stats, &s->weights, s->pair_sums, &s->solver,
                               request->lambda_setting, request->refine) < 0)
            return -1;
    } else {
        s->times.graph_ms = lap(&start);
        seg_solve_cut(ctx, &s->solver);
    }
    s->times.cut_ms = lap(&start);
    render(s);
    s->times.render_ms = lap(&start);
    s->graph_valid = true;
    return 0;
}

int32_t run_half(SegSession* s)
{
    SegContext* ctx = &s->context;
    printf("\n===Half Process===\n");
    printf("NbBasins : %d\n", ctx->basin_count);
    // The solver's copy of the capacities is the graph's since the last cut.
    Clock::time_point start = Clock::now();
    seg_update_seeds_sparse(ctx, s->solver.capacity, s->seeds_current ? &s->seeds : nullptr);
    s->times.graph_ms = lap(&start);
    seg_solve_cut(ctx, &s->solver);
    s->times.cut_ms = lap(&start);
    render(s);
    s->times.render_ms = lap(&start);
    return 0;
}

}  // namespace

void seg_session_init(SegSession* session)
{
    *session = SegSession{};
    session->context.channels = 3;
    session->weights.count = -1;
    session->redraw_all = true;
}

void seg_session_cancel_prepare(SegSession* session)
{
    seg_preparation_cancel(session->preparation);
    session->preparation = nullptr;
}

void seg_session_release(SegSession* session)
{
    // The worker reads the image: it stops before anything else goes.
    seg_session_cancel_prepare(session);
    seg_free(session->basin_colours);
    seg_release(&session->context);
    drop_index(session);
    seg_free(session->result);
    seg_free(session->last_map);
    seg_free_basin_split(&session->split);
    seg_free(session->split_conflict);
    seg_free(session->relief);
    seg_session_init(session);
}

void seg_session_prepare(SegSession* session, int32_t sigma_setting)
{
    const SegContext& ctx = session->context;
    if (session->preparation || !ctx.image || ctx.pixel_count <= 0 || ctx.basin_count != 0)
        return;
    session->preparation = seg_preparation_start(ctx.image, ctx.width, ctx.height, sigma_setting);
}

bool seg_session_prepared(const SegSession* session)
{
    return !session->preparation || seg_preparation_done(session->preparation);
}

void seg_session_set_colour_model(SegSession* session, SegColourModel model, int32_t refine)
{
    session->colour_model = model == SEG_COLOUR_LIKELIHOOD ? SEG_COLOUR_LIKELIHOOD
                                                           : SEG_COLOUR_SPECIFIED;
    session->refine = refine < 0 ? 0 : refine > SEG_REFINE_MAX ? SEG_REFINE_MAX : refine;
}

void seg_session_keep_strokes(SegSession* session, bool on)
{
    session->keep_strokes = on;
}

void seg_session_set_image(SegSession* session, const uint8_t* rgb, int32_t width, int32_t height)
{
    // The colour model is a setting of the user's, not of the image.
    const int32_t model = session->colour_model;
    const int32_t refine = session->refine;
    const bool keep_strokes = session->keep_strokes;
    seg_session_release(session);
    session->keep_strokes = keep_strokes;
    session->colour_model = model;
    session->refine = refine;
    SegContext& ctx = session->context;
    ctx.image = rgb;
    ctx.channels = 3;
    ctx.width = width;
    ctx.height = height;
    ctx.pixel_count = width * height;
    ctx.bins_r = ctx.bins_g = ctx.bins_b = SEG_HISTOGRAM_BINS;
}

void seg_session_plan(SegSession* s, const uint8_t* seed_map, int32_t lambda_setting,
                      int32_t sigma_setting, SegRequest* request)
{
    *request = SegRequest{};
    request->kind = SEG_REQUEST_SKIPPED;
    request->seed_map = seed_map;
    request->lambda_setting = lambda_setting;
    request->sigma_setting = sigma_setting;
    request->colour_model = s->colour_model;
    // Refinement belongs to the likelihood model; it changes nothing otherwise.
    request->refine = s->colour_model == SEG_COLOUR_LIKELIHOOD ? s->refine : 0;
    SegContext* ctx = &s->context;
    if (!ctx->image || ctx->pixel_count <= 0 || !seed_map)
        return;

    // With basins indexed, the same pass reads each basin's seeds.
    MapSurvey survey;
    const bool read_seeds = s->seeds.first && s->index.basin_count == ctx->basin_count &&
                            ctx->basin_count > 0;
    survey_map(seed_map, s->last_map, read_seeds ? ctx->labels : nullptr, ctx->basin_count,
               ctx->pixel_count, read_seeds ? s->seed_parts : seg_parallel_parts(ctx->pixel_count),
               &s->seeds, s->seed_scratch, &survey);
    s->seeds_current = read_seeds;
    for (int32_t k = 0; k < SEG_CLASS_COUNT; ++k) {
        if (survey.present[k])
            request->classes[request->class_count++] = SEG_SEED_VALUES[k];
    }
    request->removed = survey.removed;
    request->first_diff = survey.first_diff;
    request->end_diff = survey.end_diff;
    if (s->result_valid && survey.changed)
        s->seeds_changed = true;

    // The split can change only with the seeds or the option; with the
    // basins unsplit, only when a basin holds two classes.
    const bool split_active = s->split.part_count > 0;
    if (!s->keep_strokes) {
        request->split_check = split_active || s->split_dirty;
    } else if (split_active || s->split_dirty) {
        request->split_check = survey.changed || s->split_dirty;
    } else if (!read_seeds) {
        request->split_check = true;  // the run reads each basin's classes
    } else {
        const uint8_t* mixed = s->seeds.mixed;
        for (int32_t m = 0; m < ctx->basin_count && !request->split_check; ++m)
            request->split_check = mixed[m] != 0;
    }

    ctx->class_count = request->class_count;
    ctx->lambda = seg_lambda_weight(lambda_setting);
    ctx->sigma = sigma_setting;
    ctx->bins_r = ctx->bins_g = ctx->bins_b = SEG_HISTOGRAM_BINS;
    if (request->class_count < 2)
        return;

    const bool same_classes = s->graph_valid && s->graph_class_count == request->class_count &&
                              std::memcmp(s->graph_classes, request->classes,
                                          static_cast<size_t>(request->class_count)) == 0;
    const bool half = s->seeds_changed && lambda_setting != 0 && same_classes &&
                      s->graph_lambda == lambda_setting && s->graph_sigma == sigma_setting &&
                      s->graph_colour_model == request->colour_model &&
                      s->graph_refine == request->refine && !survey.removed &&
                      request->colour_model != SEG_COLOUR_LIKELIHOOD;
    request->kind = half ? SEG_REQUEST_HALF : SEG_REQUEST_FULL;
}

int32_t seg_session_run(SegSession* s, SegRequest* request)
{
    if (request->kind == SEG_REQUEST_SKIPPED)
        return 0;
    SegContext* ctx = &s->context;
    const int64_t count = ctx->pixel_count;

    s->times = SegRequestTimes{};
    // The first full process takes over what a preparation made (its lines
    // are printed where the watershed's would be).
    if (request->kind == SEG_REQUEST_FULL && ctx->basin_count == 0)
        take_prepared(s);
    // Buffers of every request, before anything runs or prints.
    if (!s->result)
        s->result = static_cast<uint8_t*>(seg_malloc(count, 3));
    if (!s->last_map) {
        s->last_map = static_cast<uint8_t*>(seg_malloc(count, 1));
        request->first_diff = 0;
        request->end_diff = count;
    }
    if (!s->result || !s->last_map)
        return -1;

    const Clock::time_point start = Clock::now();
    ctx->seed_map = request->seed_map;
    ctx->class_values = request->classes;
    ctx->class_count = request->class_count;
    int32_t status = 0;
    if (request->kind == SEG_REQUEST_HALF && request->split_check) {
        status = update_split(s, request);
        if (status == 1)
            request->kind = SEG_REQUEST_FULL;  // new basins need a new graph
    }
    if (status < 0) {
        // Out of memory before anything ran.
    } else if (request->kind == SEG_REQUEST_HALF) {
        status = run_half(s);
        s->seeds_changed = false;
    } else {
        status = run_full(s, request, request->split_check && status == 0);
        if (status == 0) {
            s->graph_colour_model = request->colour_model;
            s->graph_refine = request->refine;
            std::memcpy(s->graph_classes, request->classes,
                        static_cast<size_t>(request->class_count));
            s->graph_class_count = request->class_count;
            s->graph_lambda = request->lambda_setting;
            s->graph_sigma = request->sigma_setting;
        }
    }
    ctx->seed_map = nullptr;
    ctx->class_values = nullptr;
    if (status != 0)
        return -1;

    if (request->end_diff > request->first_diff)
        std::memcpy(s->last_map + request->first_diff, request->seed_map + request->first_diff,
                    static_cast<size_t>(request->end_diff - request->first_diff));
    s->result_valid = true;
    s->split_dirty = false;

    s->times.total_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return 0;
}

int32_t seg_session_request(SegSession* s, const uint8_t* seed_map, int32_t lambda_setting,
                            int32_t sigma_setting, SegRequestKind* kind)
{
    SegRequest request;
    seg_session_plan(s, seed_map, lambda_setting, sigma_setting, &request);
    const int32_t status = seg_session_run(s, &request);
    *kind = request.kind;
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
        std::memcpy(row + 3 * x, s->basin_colours + 3 * (ctx->labels[first + x] - 1), 3);
}

const uint8_t* seg_session_result(const SegSession* s)
{
    return s->result_valid ? s->result : nullptr;
}

void seg_session_redrawn(const SegSession* s, int32_t box[4])
{
    std::memcpy(box, s->redrawn, sizeof s->redrawn);
}

SegRequestTimes seg_session_times(const SegSession* s)
{
    return s->times;
}

int32_t seg_session_basin_count(const SegSession* s)
{
    return s->context.basin_count;
}

int32_t seg_session_class_count(const SegSession* s)
{
    return s->context.class_count;
}

bool seg_session_keeps_strokes(const SegSession* s)
{
    return s->keep_strokes;
}

SegColourModel seg_session_colour_model(const SegSession* s)
{
    return static_cast<SegColourModel>(s->colour_model);
}

int32_t seg_session_refine(const SegSession* s)
{
    return s->refine;
}
