// Per-basin colour statistics over the basins' pixel runs.
#include "engine/colour/basin_colours.h"

#include <cstring>

#include "engine/parallel.h"
#include "engine/seg_alloc.h"

namespace {

// Walks basin m's pixels and calls cell_seen(cell) the first time each cell
// turns up, then pixel(cell) for every pixel; `seen` (one int32 per cell,
// all -1 on entry) holds each cell's position among the basin's cells and is
// all -1 again on return.
template <typename First, typename Pixel>
void scan_basin(const uint8_t* rgb, const BasinIndex* index, int32_t m, int32_t* seen,
                uint16_t* order, First cell_seen, Pixel pixel)
{
    int32_t distinct = 0;
    for (int32_t r = index->run_start[m]; r < index->run_start[m + 1]; ++r) {
        // The run start is widened to 64 bits before the product because three times a pixel
        // offset can exceed the int32 range.
        const uint8_t* at = rgb + 3 * static_cast<int64_t>(index->runs[r]);
        for (int32_t i = 0; i < index->run_length[r]; ++i, at += 3) {
            const int32_t cell = seg_colour_grid_cell(at);
            if (seen[cell] < 0) {
                // Positions follow first-seen order: cells 7, 7, 40 get positions 0, 0, 1. pixel()
                // receives this position, not the grid cell, and cell_seen() runs before it, so a
                // slot opened there is ready for its first pixel.
                seen[cell] = distinct;
                order[distinct++] = static_cast<uint16_t>(cell);
                cell_seen(cell);
            }
            pixel(seen[cell]);
        }
    }
    // Only the entries this basin touched are reset, so the cost follows its distinct cells
    // instead of all 32768. Without it the part's next basin would take these cells as already
    // met.
    for (int32_t i = 0; i < distinct; ++i)
        seen[order[i]] = -1;
}

}  // namespace

int32_t seg_basin_colours(const uint8_t* rgb, const BasinIndex* index, BasinColours* out)
{
    *out = BasinColours{};
    const int32_t n = index->basin_count;
    int64_t pixels = 0;
    for (int64_t r = 0; r < index->run_total; ++r)
        pixels += index->run_length[r];
    const int32_t parts = seg_parallel_parts(pixels);
    // Per part: the cell positions and the basin's cells in first-seen order.
    const int64_t scratch_each = SEG_COLOUR_GRID_CELLS * (sizeof(int32_t) + sizeof(uint16_t));
    // Each part gets 32768 * (4 + 2) = 196608 bytes, a multiple of 4, so every part's int32 table
    // stays aligned.
    uint8_t* scratch = static_cast<uint8_t*>(seg_malloc(parts * scratch_each, 1));
    out->start = static_cast<int64_t*>(seg_malloc(static_cast<int64_t>(n) + 1, sizeof(int64_t)));
    if (!scratch || !out->start) {
        seg_free(scratch);
        seg_free_basin_colours(out);
        return -1;
    }
    // Filling every byte with 0xff makes each int32 -1, the empty mark scan_basin expects. The
    // order half is filled too, but its entries are written before they are read.
    std::memset(scratch, 0xff, static_cast<size_t>(parts * scratch_each));
    auto seen_of = [&](int32_t part) {
        return reinterpret_cast<int32_t*>(scratch + part * scratch_each);
    };
    auto order_of = [&](int32_t part) {
        return reinterpret_cast<uint16_t*>(scratch + part * scratch_each +
                                           SEG_COLOUR_GRID_CELLS * sizeof(int32_t));
    };
    // First pass: how many cells each basin meets (into start[m + 1]).
    int64_t* start = out->start;
    start[0] = 0;
    // Parts cover separate ranges of m and write only start[m + 1], so no two threads share a slot
    // and start[0] stays 0.
    seg_parallel(parts, [&](int32_t part) {
        int64_t begin, end;
        seg_part_range(n, parts, part, &begin, &end);
        for (int32_t m = static_cast<int32_t>(begin); m < end; ++m) {
            int64_t cells = 0;
            scan_basin(
                rgb, index, m, seen_of(part), order_of(part), [&](int32_t) { ++cells; },
                [](int32_t) {});
            start[m + 1] = cells;
        }
    });
    // Counts become offsets: 2, 3, 1 turn start into 0, 2, 5, 6. Each step needs the sum before
    // it, so this runs serially after the first pass.
    for (int32_t m = 0; m < n; ++m)
        start[m + 1] += start[m];
    out->total = start[n];
    // With no pairs, one entry is requested instead of a zero-sized block.
    out->cell =
        static_cast<uint16_t*>(seg_malloc(out->total > 0 ? out->total : 1, sizeof(uint16_t)));
    out->count =
        static_cast<int32_t*>(seg_malloc(out->total > 0 ? out->total : 1, sizeof(int32_t)));
    if (!out->cell || !out->count) {
        seg_free(scratch);
        seg_free_basin_colours(out);
        return -1;
    }
    // Second pass: the pairs themselves.
    seg_parallel(parts, [&](int32_t part) {
        int64_t begin, end;
        seg_part_range(n, parts, part, &begin, &end);
        for (int32_t m = static_cast<int32_t>(begin); m < end; ++m) {
            uint16_t* cell = out->cell + start[m];
            int32_t* count = out->count + start[m];
            int64_t next = 0;
            // The first pass left the scratch at -1, so it is reused as it is. The same scan meets
            // the same cells, so exactly start[m + 1] - start[m] pairs are written, and position i
            // indexes count directly.
            scan_basin(
                rgb, index, m, seen_of(part), order_of(part),
                [&](int32_t c) {
                    cell[next] = static_cast<uint16_t>(c);
                    count[next++] = 0;
                },
                [&](int32_t i) { ++count[i]; });
        }
    });
    seg_free(scratch);
    // Set last, so a failed call leaves basin_count at 0.
    out->basin_count = n;
    return 0;
}

// Also called on half-built results, in which arrays not yet allocated are null because
// seg_basin_colours clears *out first.
void seg_free_basin_colours(BasinColours* colours)
{
    seg_free(colours->start);
    seg_free(colours->cell);
    seg_free(colours->count);
    *colours = BasinColours{};
}
