// Test access to a segmentation session: what the window's and the tool's
// tests need to see or stage inside a session, as functions, so that those
// tests hold only the handle of engine/session.h and never write a record of
// the session. Not for the program itself: nothing in app/, tools/ or bench/
// includes this.
//
// The staging functions put the session in a state a request would have left
// (a result, regions, a kept graph) with storage the session owns and frees
// as its own, so that a test can check what the window does with that state
// without running the engine.
#pragma once

#include <cstdint>

#include "engine/session.h"

// The settings the kept graph was built and cut for (class_count 0: no kept
// graph).
struct SegTestGraphKey {
    int32_t class_count;
    int32_t lambda;
    int32_t sigma;
    int32_t colour_model;
    int32_t refine;
};

// A copy of the context fields a planned request set, and whether the
// context holds engine storage.
struct SegTestContext {
    const uint8_t* image;
    int32_t channels;
    int32_t pixel_count;
    float lambda;  // data-term weight of the last planned request
    int32_t sigma;
    uint8_t bins_r, bins_g, bins_b;
    int32_t terminal_count;  // classes of the graph's shape
    bool has_labels;
    bool has_basin_image;
    bool has_graph;
};

SegTestGraphKey seg_test_kept_graph(const SegSession* session);
SegTestContext seg_test_context(const SegSession* session);
// Whether the seeds changed since the last result (what makes the next
// request a half process when the rest allows it).
bool seg_test_seeds_changed(const SegSession* session);
// Whether a preparation was started and not yet taken over or cancelled.
bool seg_test_preparing(const SegSession* session);

// Gives the session a result of the image's size, every byte `value`, as if
// a request had succeeded. Returns false when memory ran out.
bool seg_test_stage_result(SegSession* session, uint8_t value);
// Marks the seeds as changed since that result.
void seg_test_stage_seeds_changed(SegSession* session);
// Marks a graph as kept for `class_count` classes under the current settings.
void seg_test_stage_kept_graph(SegSession* session, int32_t class_count);
// Gives the image `basin_count` regions: labels (all 1) and a basin colour
// image (black), as a watershed leaves them. Returns false when memory ran out.
bool seg_test_stage_regions(SegSession* session, int32_t basin_count);
