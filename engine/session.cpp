// Segmentation session: request policy and the fast paths over kept basins.
#include "engine/session_state.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/pair_boundary.h"
#include "engine/parallel.h"
#include "engine/session_steps.h"
#include "engine/seed_classes.h"
#include "engine/seed_update.h"
#include "engine/seg_alloc.h"

namespace {

// Refinement passes a request is planned with: they belong to the likelihood
// model and change nothing otherwise.
int32_t planned_refine(const SegSettings& settings)
{
    return settings.colour_model == SEG_COLOUR_LIKELIHOOD ? settings.refine : 0;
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

// What a seed map holds compared with the map of the last request that ran.
struct MapSurvey {
    bool present[SEG_CLASS_COUNT];  // classes present, in class order
    bool changed;                   // any byte differs (or there is no earlier map)
    bool removed;                   // a pixel seeded then is not seeded now
    int64_t first_diff;             // byte range to copy into last_map; empty when equal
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

// --- Dropping the records (see session.h for when each is valid) ---

void drop_seeds(SegSession* s)
{
    seg_free(s->seeds.basins.first);
    seg_free(s->seeds.scratch);
    s->seeds = SegSessionSeeds{};
}

void drop_graph(SegSession* s)
{
    maxflow_shape_free(&s->graph.solver);
    seg_free_boundary_weights(&s->graph.weights);
    s->graph.kept = SegSessionGraphKey{};
}

// The regions and what is made per basin from them: seeds, graph, the
// result's drawn values.
void drop_regions(SegSession* s)
{
    seg_free(s->regions.colours);
    seg_free_basin_index(&s->regions.index);
    seg_free_basin_colours(&s->regions.colour_stats);
    seg_free(s->regions.pair_sums);
    s->regions = SegSessionRegions{};
    drop_seeds(s);
    drop_graph(s);
    seg_free(s->result.shown);
    s->result.shown = nullptr;
    s->result.redraw_all = true;
}

// The split of the basins; the relief is the image's and stays with it.
void drop_split(SegSession* s)
{
    seg_free_basin_split(&s->split.basins);
    seg_free(s->split.conflict);
    s->split.conflict = nullptr;
}

void drop_result(SegSession* s)
{
    seg_free(s->result.pixels);
    seg_free(s->result.shown);
    seg_free(s->result.last_map);
    s->result = SegSessionResult{};
    s->result.redraw_all = true;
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
    drop_regions(s);
    drop_split(s);
    SegContext* ctx = &s->context;
    seg_free_graph(&ctx->graph);
    seg_free(ctx->labels);
    seg_free(ctx->basin_image);
    ctx->basin_image = nullptr;
    ctx->labels = got.labels;
    ctx->basin_count = got.basin_count;
    s->regions.colours = got.colours;
    s->regions.index = got.index;
    ctx->graph = got.graph;
    s->graph.solver = got.solver;
    s->graph.weights = got.weights;
    s->times.watershed = got.times;
    s->times.index_ms = got.index_ms;
    // The request's buffers, already touched on the worker.
    if (!s->result.pixels) {
        s->result.pixels = got.result;
        got.result = nullptr;
    }
    if (!s->result.last_map) {
        s->result.last_map = got.last_map;
        got.last_map = nullptr;
    }
    seg_free(got.result);
    seg_free(got.last_map);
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
    if (!s->split.conflict || index->basin_count != ctx->basin_count ||
        std::memcmp(conflict, s->split.conflict, static_cast<size_t>(plain)) != 0)
        return false;
    if (request->end_diff <= request->first_diff)
        return true;  // the same map
    const int64_t first_row = request->first_diff / ctx->width;
    const int64_t last_row = (request->end_diff - 1) / ctx->width;
    auto touched = [&](int32_t label) {
        const int32_t* box = index->box + 4 * static_cast<int64_t>(label - 1);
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

// Basins: the regions a preparation made, or the watershed when the image
// has none.
int32_t basins_step(SegSession* s)
{
    SegContext* ctx = &s->context;
    if (s->regions.taken) {
        // The lines the watershed step prints, for the regions made ahead.
        s->regions.taken = false;
        printf("Watershed .....");
        fflush(stdout);
        printf("OK  (%d)\n", ctx->basin_count);
        return 0;
    }
    if (ctx->basin_count != 0)
        return 0;
    drop_regions(s);  // the watershed below makes new basins
    drop_split(s);
    return seg_flood_basins(ctx, &s->times.watershed, &s->regions.colours);
}

// Split: recomputes the split of the basins for the request's seeds and the
// option. Returns 1 when the basins changed (regions dropped), 0 when they
// did not, -1 when memory ran out.
int32_t split_step(SegSession* s, const SegRequest* request)
{
    SegContext* ctx = &s->context;
    SegSessionSplit* kept = &s->split;
    BasinSplit* split = &kept->basins;
    const bool keep_strokes = s->settings.keep_strokes;
    if (split->plain_count == 0)
        split->plain_count = ctx->basin_count;
    const bool trusted = !kept->dirty;  // the split in place is the last request's
    kept->dirty = true;
    if (!keep_strokes && split->part_count == 0)
        return 0;
    uint8_t* conflict = static_cast<uint8_t*>(seg_malloc(split->plain_count, 1));
    if (!conflict)
        return -1;
    int32_t conflicts = 0;
    if (keep_strokes)
        conflicts = seg_split_conflicts(ctx, split, conflict);
    else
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
    if (changed == 0 && !holds && (conflicts > 0 || split->part_count > 0))
        changed = restore_basin_image(s) < 0
                      ? -1
                      : seg_resplit_basins(ctx, kept->relief, conflict, split);
    if (changed >= 0) {
        seg_free(kept->conflict);  // the conflicts the split in place was made for
        kept->conflict = conflict;
    } else {
        seg_free(conflict);
    }
    if (changed == 1)
        drop_regions(s);  // of the other basins; the colour image holds the new basins' colours
    return changed;
}

// Regions: the basins indexed, each basin's colour kept (the colour image
// then goes until a split needs it again), and the per-basin room of the
// seeds and the drawn result.
int32_t regions_step(SegSession* s)
{
    SegContext* ctx = &s->context;
    SegSessionRegions* regions = &s->regions;
    if (regions->index.basin_count != ctx->basin_count) {
        seg_free_basin_index(&regions->index);
        seg_free_basin_colours(&regions->colour_stats);
        seg_free(regions->pair_sums);
        regions->pair_sums = nullptr;
        // Colours from the list, or from the colour image (a split of the
        // basins left one).
        if (!ctx->basin_image && !regions->colours)
            return -1;  // nothing holds the colours: cannot happen
        if (seg_index_basins(ctx, &regions->index, ctx->basin_image ? nullptr : regions->colours) <
            0)
            return -1;
    }
    if (!s->result.shown) {
        s->result.shown = static_cast<uint8_t*>(seg_malloc(ctx->basin_count, 1));
        if (!s->result.shown)
            return -1;
        s->result.redraw_all = true;
    }
    if (!s->seeds.basins.first) {
        // Room to read each basin's seeds, in the survey or from the map.
        const size_t n = static_cast<size_t>(ctx->basin_count);
        const int32_t parts = seg_parallel_parts(ctx->pixel_count);
        uint8_t* block = static_cast<uint8_t*>(seg_malloc(3 * n, 1));
        uint8_t* scratch =
            parts > 1 ? static_cast<uint8_t*>(seg_malloc(3 * n * (parts - 1), 1)) : nullptr;
        if (!block || (parts > 1 && !scratch)) {
            seg_free(block);
            seg_free(scratch);
            return -1;
        }
        s->seeds =
            SegSessionSeeds{BasinSeeds{block, block + n, block + 2 * n}, scratch, parts, false};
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
// boundary weights for sigma.
int32_t graph_step(SegSession* s)
{
    SegContext* ctx = &s->context;
    SegSessionGraph* graph = &s->graph;
    if (graph->solver.node_count == 0 || ctx->graph.terminal_count != ctx->class_count) {
        maxflow_shape_free(&graph->solver);
        if (seg_graph_shape(ctx, &s->regions.index) < 0 ||
            maxflow_shape_build(&ctx->graph, &graph->solver) < 0)
            return -1;
    }
    if (graph->weights.count < 0 || graph->weights.sigma != ctx->sigma) {
        if (seg_boundary_weights(&s->regions.index, ctx->sigma, &graph->weights) < 0)
            return -1;
    }
    return 0;
}

// Seeds: each basin's seeds in the request's map, read in one pass when the
// survey could not (the basins were new or not indexed then). Needs the room
// the regions step makes.
void seeds_step(SegSession* s)
{
    SegSessionSeeds* seeds = &s->seeds;
    if (seeds->read)
        return;
    const SegContext* ctx = &s->context;
    MapSurvey unused;
    survey_map(ctx->seed_map, nullptr, ctx->labels, ctx->basin_count, ctx->pixel_count,
               seeds->parts, &seeds->basins, seeds->scratch, &unused);
    seeds->read = true;
}

// Capacities: the graph's seed classes and capacities refilled for this
// request, into the solver's array.
int32_t capacities_step(SegSession* s)
{
    return seg_graph_refill(&s->context, &s->regions.index, &s->graph.weights, &s->seeds.basins,
                            s->graph.solver.capacity);
}

// Colour statistics of the likelihood model: each basin's colour counts and
// the pixel-pair boundary sums of the graph's pair arcs, made once per set of
// regions (dropped with the index).
int32_t colour_stats_step(SegSession* s)
{
    SegSessionRegions* regions = &s->regions;
    const SegContext* ctx = &s->context;
    if (regions->colour_stats.basin_count == ctx->basin_count && regions->pair_sums)
        return 0;
    seg_free_basin_colours(&regions->colour_stats);
    seg_free(regions->pair_sums);
    regions->pair_sums =
        static_cast<float*>(seg_malloc(seg_pair_arc_count(&ctx->graph) + 1, sizeof(float)));
    if (!regions->pair_sums ||
        seg_pair_boundary(ctx->image, ctx->labels, ctx->width, ctx->height, &ctx->graph,
                          regions->pair_sums) < 0 ||
        seg_basin_colours(ctx->image, &regions->index, &regions->colour_stats) < 0) {
        seg_free_basin_colours(&regions->colour_stats);
        seg_free(regions->pair_sums);
        regions->pair_sums = nullptr;
        return -1;
    }
    return 0;
}

// Cut: the solver on the capacities in place; with the likelihood model, its
// gated colour terms, cut and refinement passes (engine/colour_model.h).
int32_t cut_step(SegSession* s, const SegRequest* request, bool likelihood)
{
    SegContext* ctx = &s->context;
    if (!likelihood) {
        seg_solve_cut(ctx, &s->graph.solver);
        return 0;
    }
    return seg_likelihood_cut(ctx, &s->regions.colour_stats, &s->graph.weights,
                              s->regions.pair_sums, &s->graph.solver, request->lambda_setting,
                              request->refine);
}

// Render: draws the cut into the result, every pixel after new basins,
// otherwise the runs of the basins whose value changed. Parts over the cores
// write disjoint pixels.
void render_step(SegSession* s)
{
    const SegContext* ctx = &s->context;
    const BasinIndex* index = &s->regions.index;
    SegSessionResult* out = &s->result;
    const int32_t n = ctx->basin_count;
    uint8_t* result = out->pixels;
    uint8_t* shown = out->shown;
    int32_t* redrawn = out->redrawn;
    if (out->redraw_all) {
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
                shown[m] = value;
                for (int32_t r = index->run_start[m]; r < index->run_start[m + 1]; ++r)
                    std::memset(result + 3 * static_cast<int64_t>(index->runs[r]), value,
                                3 * static_cast<size_t>(index->run_length[r]));
            }
        });
        out->redraw_all = false;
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
            if (value == shown[m])
                continue;
            shown[m] = value;
            take_in(box, index->box + 4 * m);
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
// capacities -> colour statistics -> cut (with the colour terms) -> render. On success the graph is kept for the
// request's settings.
int32_t run_full(SegSession* s, const SegRequest* request, bool split_check)
{
    SegContext* ctx = &s->context;
    printf("\n===Full Process===\n");
    s->graph.kept.class_count = 0;  // no kept graph until this one is cut
    if (basins_step(s) < 0)
        return -1;
    if (split_check && split_step(s, request) < 0)
        return -1;
    Clock::time_point start = Clock::now();
    const bool indexing = s->regions.index.basin_count != ctx->basin_count;
    if (regions_step(s) < 0 || graph_step(s) < 0)
        return -1;
    if (indexing)
        s->times.index_ms = lap(&start);
    seeds_step(s);
    if (capacities_step(s) < 0)
        return -1;
    // The likelihood model acts only with a data term; lambda 0 is the same
    // graph under either model.
    const bool likelihood =
        request->colour_model == SEG_COLOUR_LIKELIHOOD && request->lambda_setting != 0;
    if (likelihood && colour_stats_step(s) < 0)
        return -1;
    s->times.graph_ms = lap(&start);
    if (cut_step(s, request, likelihood) < 0)
        return -1;
    s->times.cut_ms = lap(&start);
    render_step(s);
    s->times.render_ms = lap(&start);

    SegSessionGraphKey& kept = s->graph.kept;
    std::memcpy(kept.classes, request->classes, static_cast<size_t>(request->class_count));
    kept.class_count = request->class_count;
    kept.lambda = request->lambda_setting;
    kept.sigma = request->sigma_setting;
    kept.colour_model = request->colour_model;
    kept.refine = request->refine;
    return 0;
}

// The half process on the kept graph: seeds -> seed update -> cut ->
// render. Cannot fail.
void run_half(SegSession* s)
{
    SegContext* ctx = &s->context;
    printf("\n===Half Process===\n");
    printf("NbBasins : %d\n", ctx->basin_count);
    // The solver's array holds the residual capacities of the last cut.
    Clock::time_point start = Clock::now();
    seeds_step(s);
    seg_update_basin_seeds(ctx, &s->seeds.basins, s->graph.solver.capacity);
    s->times.graph_ms = lap(&start);
    seg_solve_cut(ctx, &s->graph.solver);
    s->times.cut_ms = lap(&start);
    render_step(s);
    s->times.render_ms = lap(&start);
    s->result.seeds_changed = false;
}

void plan_request(SegSession* s, const uint8_t* seed_map, SegRequest* request);
int32_t run_request(SegSession* s, SegRequest* request);

}  // namespace

void seg_session_init(SegSession* session)
{
    *session = SegSession{};
    session->context.channels = 3;
    session->settings = SegSettings{0, 15, SEG_COLOUR_SPECIFIED, 0, false};
    session->graph.weights.count = -1;
    session->result.redraw_all = true;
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
    // The worker reads the image: it stops before anything else goes.
    seg_session_cancel_prepare(session);
    drop_regions(session);
    drop_split(session);
    seg_free(session->split.relief);
    drop_result(session);
    seg_release(&session->context);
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
    kept.colour_model = settings->colour_model == SEG_COLOUR_LIKELIHOOD ? SEG_COLOUR_LIKELIHOOD
                                                                        : SEG_COLOUR_SPECIFIED;
    kept.refine = settings->refine < 0                ? 0
                  : settings->refine > SEG_REFINE_MAX ? SEG_REFINE_MAX
                                                      : settings->refine;
}

SegSettings seg_session_settings(const SegSession* session)
{
    return session->settings;
}

void seg_session_set_image(SegSession* session, const uint8_t* rgb, int32_t width, int32_t height)
{
    // The settings are the user's, not the image's.
    const SegSettings settings = session->settings;
    seg_session_release(session);
    session->settings = settings;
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
    return SegPlanned{request->kind, request->class_count};
}

SegStatus seg_session_run(SegSession* s)
{
    SegRequest* request = &s->planned;
    const int32_t status = run_request(s, request);
    const SegRequestKind kind = request->kind;
    request->kind = SEG_REQUEST_SKIPPED;  // a plan runs once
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

namespace {

void plan_request(SegSession* s, const uint8_t* seed_map, SegRequest* request)
{
    const int32_t lambda_setting = s->settings.lambda_setting;
    const int32_t sigma_setting = s->settings.sigma_setting;
    *request = SegRequest{};
    request->kind = SEG_REQUEST_SKIPPED;
    request->seed_map = seed_map;
    request->lambda_setting = lambda_setting;
    request->sigma_setting = sigma_setting;
    request->colour_model = s->settings.colour_model;
    request->refine = planned_refine(s->settings);
    SegContext* ctx = &s->context;
    if (!ctx->image || ctx->pixel_count <= 0 || !seed_map)
        return;

    // With basins indexed (and room for them), the same pass reads each
    // basin's seeds.
    MapSurvey survey;
    SegSessionSeeds* seeds = &s->seeds;
    const bool read_seeds = seeds->basins.first &&
                            s->regions.index.basin_count == ctx->basin_count &&
                            ctx->basin_count > 0;
    survey_map(seed_map, s->result.last_map, read_seeds ? ctx->labels : nullptr, ctx->basin_count,
               ctx->pixel_count, read_seeds ? seeds->parts : seg_parallel_parts(ctx->pixel_count),
               &seeds->basins, seeds->scratch, &survey);
    seeds->read = read_seeds;
    for (int32_t k = 0; k < SEG_CLASS_COUNT; ++k) {
        if (survey.present[k])
            request->classes[request->class_count++] = SEG_SEED_VALUES[k];
    }
    request->removed = survey.removed;
    request->first_diff = survey.first_diff;
    request->end_diff = survey.end_diff;
    if (s->result.valid && survey.changed)
        s->result.seeds_changed = true;

    // The split can change only with the seeds or the option; with the
    // basins unsplit, only when a basin holds two classes.
    const bool split_active = s->split.basins.part_count > 0;
    const bool split_dirty = s->split.dirty;
    if (!s->settings.keep_strokes) {
        request->split_check = split_active || split_dirty;
    } else if (split_active || split_dirty) {
        request->split_check = survey.changed || split_dirty;
    } else if (!read_seeds) {
        request->split_check = true;  // the run reads each basin's classes
    } else {
        const uint8_t* mixed = seeds->basins.mixed;
        for (int32_t m = 0; m < ctx->basin_count && !request->split_check; ++m)
            request->split_check = mixed[m] != 0;
    }

    ctx->class_count = request->class_count;
    ctx->lambda = seg_lambda_weight(lambda_setting);
    ctx->sigma = sigma_setting;
    ctx->bins_r = ctx->bins_g = ctx->bins_b = SEG_HISTOGRAM_BINS;
    if (request->class_count < 2)
        return;

    const SegSessionGraphKey& kept = s->graph.kept;
    const bool same_graph = kept.class_count == request->class_count &&
                            std::memcmp(kept.classes, request->classes,
                                        static_cast<size_t>(request->class_count)) == 0 &&
                            kept.lambda == lambda_setting && kept.sigma == sigma_setting &&
                            kept.colour_model == request->colour_model &&
                            kept.refine == request->refine;
    const bool half = s->result.seeds_changed && lambda_setting != 0 && same_graph &&
                      !survey.removed && request->colour_model != SEG_COLOUR_LIKELIHOOD;
    request->kind = half ? SEG_REQUEST_HALF : SEG_REQUEST_FULL;
}

int32_t run_request(SegSession* s, SegRequest* request)
{
    s->result.last_kind = request->kind;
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
    SegSessionResult* out = &s->result;
    if (!out->pixels)
        out->pixels = static_cast<uint8_t*>(seg_malloc(count, 3));
    if (!out->last_map) {
        out->last_map = static_cast<uint8_t*>(seg_malloc(count, 1));
        request->first_diff = 0;
        request->end_diff = count;
    }
    if (!out->pixels || !out->last_map)
        return -1;

    const Clock::time_point start = Clock::now();
    ctx->seed_map = request->seed_map;
    ctx->class_values = request->classes;
    ctx->class_count = request->class_count;
    int32_t status = 0;
    if (request->kind == SEG_REQUEST_HALF && request->split_check) {
        status = split_step(s, request);
        if (status == 1)
            request->kind = SEG_REQUEST_FULL;  // new basins need a new graph
    }
    if (status < 0) {
        // Out of memory before anything ran.
    } else if (request->kind == SEG_REQUEST_HALF) {
        run_half(s);
    } else {
        status = run_full(s, request, request->split_check && status == 0);
    }
    out->last_kind = request->kind;
    ctx->seed_map = nullptr;
    ctx->class_values = nullptr;
    if (status != 0)
        return -1;

    if (request->end_diff > request->first_diff)
        std::memcpy(out->last_map + request->first_diff, request->seed_map + request->first_diff,
                    static_cast<size_t>(request->end_diff - request->first_diff));
    out->valid = true;
    s->split.dirty = false;

    s->times.total_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return 0;
}

}  // namespace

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
    return s->context.class_count;
}

bool seg_session_graph_fits_settings(const SegSession* s)
{
    const SegSessionGraphKey& kept = s->graph.kept;
    return kept.class_count > 0 && kept.lambda == s->settings.lambda_setting &&
           kept.sigma == s->settings.sigma_setting &&
           kept.colour_model == s->settings.colour_model &&
           kept.refine == planned_refine(s->settings);
}

const int32_t* seg_session_labels(const SegSession* s)
{
    return s->context.basin_count > 0 ? s->context.labels : nullptr;
}
