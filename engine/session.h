// Segmentation session: the engine as the window, the batch tool and the
// benchmarks see it. A session holds one image and whatever the engine keeps
// between requests (basins, graph, result); callers reach it only through a
// handle and these functions, so what it caches can change without them.
//
// - The user's settings (lambda, sigma, colour model, refinement passes,
//   keep-strokes) are one record, set whenever they change; they outlive an
//   image and apply to the requests planned from then on.
// - A request takes a seed map (one seed value per pixel: 0, 100, 255 or 1;
//   with a label set of N labels, 0..N, value k seeding label k; values of
//   no class are unseeded). Its class list is the seed classes present in
//   the map, in class order;
//   with fewer than two classes, or no image, nothing runs. Otherwise the
//   session decides what runs: the full process (the watershed only when the
//   image has no basins yet) or the quicker half process on the graph it
//   kept, when only seeds were added under the same classes and settings.
// - A request can be planned and run in two steps, so that a caller can do
//   its own work (a busy cursor, a copy of the map) only when the engine will
//   run: seg_session_plan says what the run would do, seg_session_run does
//   it. The map must stay as it was planned until the run.
//
// Ownership: seg_session_new allocates the session and seg_session_free
// releases it with everything it holds; the image stays the caller's and must
// outlive its use. The result (width * height * 3 bytes) is the session's and
// changes only when a request succeeds. The engine's progress lines go to
// standard output.
#pragma once

#include <cstdint>

#include "engine/seg_types.h"

struct SegSession;

enum SegRequestKind {
    SEG_REQUEST_SKIPPED = 0,  // fewer than two classes, or no image: nothing ran
    SEG_REQUEST_FULL = 1,
    SEG_REQUEST_HALF = 2,
};

// What a run or a request came to.
enum SegStatus {
    SEG_STATUS_OK = 0,             // it ran; the result is new
    SEG_STATUS_SKIPPED = 1,        // nothing ran (fewer than two classes, or no image)
    SEG_STATUS_OUT_OF_MEMORY = 2,  // memory ran out: the previous result stays, and the
                                   // next request is a full process
};

// The user's settings.
struct SegSettings {
    int32_t lambda_setting;       // weight of the data term, 0..20 (0 = boundaries alone)
    int32_t sigma_setting;        // boundary contrast, 0..100
    SegColourModel colour_model;  // data term
    int32_t refine;               // refinement passes, 0..SEG_REFINE_MAX (likelihood model only)
    bool keep_strokes;            // split regions that hold strokes of two classes
    // 0: the three classes of engine/seed_classes.h (seed values 100, 255, 1;
    // the result holds those values). 2..SEG_LABEL_MAX: seed value k in
    // 1..label_count seeds label k, and the result's value is the label number.
    int32_t label_count = 0;
};

// What a planned request will do.
struct SegPlanned {
    SegRequestKind kind;  // SEG_REQUEST_SKIPPED when nothing will run
    int32_t class_count;  // classes present in the map
};

// Wall-clock milliseconds of the stages of the last request that ran.
struct SegRequestTimes {
    SegWatershedTimes watershed;  // all zero when the basins were kept
    double index_ms;              // basin index: once per watershed
    double graph_ms;              // graph shape, boundary weights, capacities, seeds
    double cut_ms;                // solver and the basins no class reached
    double render_ms;             // result pixels
    double total_ms;              // the whole run
};

// A session without an image, with the default settings (lambda 0, sigma 15,
// the specified model, no refinement, keep-strokes off); null when memory ran
// out. seg_session_free releases it (null is ignored).
SegSession* seg_session_new(void);
void seg_session_free(SegSession* session);

// Starts on a new image (3 bytes per pixel, red, green, blue): drops the
// basins, graph, result and request state; the settings stay. `rgb` is not
// copied.
void seg_session_set_image(SegSession* session, const uint8_t* rgb, int32_t width, int32_t height);

// The settings of the requests planned from now on (refine clamped to
// 0..SEG_REFINE_MAX). The image, basins and result stay.
void seg_session_set_settings(SegSession* session, const SegSettings* settings);
SegSettings seg_session_settings(const SegSession* session);

// Starts computing the image's regions on a worker thread while the caller
// waits for strokes, for the current sigma; the first request then takes
// over what is ready, with exactly the lines and result it would have had.
// Only with an image and no basins yet. A new image or seg_session_free
// cancels it. The image must stay unchanged while it runs.
void seg_session_prepare(SegSession* session);
// Whether no preparation is running: none was started, it finished, or a
// request took it over.
bool seg_session_prepared(const SegSession* session);
// Stops a preparation (after its current stage) and drops what it made; the
// next request computes the regions itself.
void seg_session_cancel_prepare(SegSession* session);

// First half of a request: reads the seed map (width * height bytes) and
// decides what runs, with the settings in place. Allocates nothing. The map
// must stay as it is until seg_session_run.
SegPlanned seg_session_plan(SegSession* session, const uint8_t* seed_map);
// Second half: runs the request planned last, printing the engine's lines.
// SEG_STATUS_SKIPPED when it was planned to skip (or was already run).
SegStatus seg_session_run(SegSession* session);
// Both halves; *kind (when given) says what ran.
SegStatus seg_session_request(SegSession* session, const uint8_t* seed_map, SegRequestKind* kind);

// The result of the last request that succeeded (width * height * 3 bytes,
// every pixel's three bytes its class's seed value (with a label set, its
// label number), 0 where no class reached); null before the first. It moves only when a new image comes.
const uint8_t* seg_session_result(const SegSession* session);
// Pixels the last request redrew: first column, first row, last column, last
// row; empty when the last is below the first.
void seg_session_redrawn(const SegSession* session, int32_t box[4]);
// What the last seg_session_run ran (SEG_REQUEST_SKIPPED before the first,
// or when it ran nothing).
SegRequestKind seg_session_last_kind(const SegSession* session);
// Stage times of the last request that ran.
SegRequestTimes seg_session_times(const SegSession* session);
// Width and height of the session's image; 0 without one.
int32_t seg_session_width(const SegSession* session);
int32_t seg_session_height(const SegSession* session);
// Regions (basins) of the current image; 0 before the first full process.
int32_t seg_session_basin_count(const SegSession* session);
// Classes in the seed map of the last planned request.
int32_t seg_session_class_count(const SegSession* session);
// Whether the graph the last full process cut (if any) was cut with the
// settings in place, so that the result shown is theirs.
bool seg_session_graph_fits_settings(const SegSession* session);
// Each pixel's region label, 1..seg_session_basin_count (width * height
// values), while the session has regions; null otherwise.
const int32_t* seg_session_labels(const SegSession* session);
// Row y of the basin colour image (every pixel its region's mean colour, 3
// bytes per pixel) into `row` (width * 3 bytes). Requires regions.
void seg_session_basin_colour_row(const SegSession* session, int32_t y, uint8_t* row);
