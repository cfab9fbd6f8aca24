// Label masks and their instances; see label_mask.h.
#include "io/label_mask.h"

#include "engine/seed_classes.h"

// Builds a 256-entry table once, so the pixel loop is a single lookup per pixel. Only the first of
// a pixel's three equal bytes is read.
void io_label_mask_from_result(const uint8_t* result, int64_t pixel_count, int32_t label_count,
                               uint8_t* mask)
{
    int32_t class_of[256];
    seg_seed_class_table_for(label_count, class_of);
    uint8_t index_of[256];
    // Class numbers in the table start at 1 and 0 means no class, hence the minus one: with N
    // labels, value 3 becomes index 2.
    for (int32_t v = 0; v < 256; ++v)
        index_of[v] = class_of[v] ? static_cast<uint8_t>(class_of[v] - 1) : IO_NO_LABEL;
    for (int64_t i = 0; i < pixel_count; ++i)
        mask[i] = index_of[result[3 * i]];
}

// Works in two passes: a flood fill numbers the parts and measures their boxes and areas, then
// each box is searched for holes. The second pass reads the ids and boxes, so it can start only
// when the first is complete.
void io_find_instances(const uint8_t* mask, int32_t width, int32_t height, Instances* out)
{
    const int64_t count = static_cast<int64_t>(width) * height;
    out->id.assign(static_cast<size_t>(count), 0);
    out->items.clear();
    std::vector<int64_t> stack;
    for (int64_t start = 0; start < count; ++start) {
        const uint8_t label = mask[start];
        if (label == 0 || label == IO_NO_LABEL || out->id[start] != 0)
            continue;
        const int32_t n = static_cast<int32_t>(out->items.size()) + 1;
        // The box starts inside out, so the first pixel popped sets all four sides.
        Instance item{label, {width, height, -1, -1}, 0, false};
        // A pixel gets its number when pushed, not when popped, so it enters the stack only once.
        out->id[start] = n;
        stack.push_back(start);
        while (!stack.empty()) {
            const int64_t p = stack.back();
            stack.pop_back();
            const int32_t x = static_cast<int32_t>(p % width);
            const int32_t y = static_cast<int32_t>(p / width);
            ++item.area;
            if (x < item.box[0])
                item.box[0] = x;
            if (y < item.box[1])
                item.box[1] = y;
            if (x > item.box[2])
                item.box[2] = x;
            if (y > item.box[3])
                item.box[3] = y;
            // Without the column tests a step left or right would wrap between rows: at width 5,
            // pixel 5 starts row 1 and pixel 4 ends row 0.
            const int64_t next[4] = {x > 0 ? p - 1 : -1, x + 1 < width ? p + 1 : -1,
                                     y > 0 ? p - width : -1, y + 1 < height ? p + width : -1};
            for (const int64_t q : next) {
                if (q >= 0 && out->id[q] == 0 && mask[q] == label) {
                    out->id[q] = n;
                    stack.push_back(q);
                }
            }
        }
        out->items.push_back(item);
    }
    // Holes: inside its box, a part of the pixels not of an instance that
    // does not reach the box's edge (8-connected, the complement of
    // 4-connected parts).
    for (size_t k = 0; k < out->items.size(); ++k) {
        Instance& item = out->items[k];
        const int32_t n = static_cast<int32_t>(k) + 1;
        const std::vector<uint8_t> grid = io_instance_grid(*out, width, n);
        const int32_t bw = item.box[2] - item.box[0] + 1, bh = item.box[3] - item.box[1] + 1;
        std::vector<uint8_t> outside(grid.size(), 0);
        std::vector<int32_t> todo;
        // Marks a cell as reached from the edge unless it belongs to the instance or is already
        // marked. It checks no bounds, so callers must stay inside the box.
        auto enter = [&](int32_t x, int32_t y) {
            const int32_t i = y * bw + x;
            if (!grid[i] && !outside[i]) {
                outside[i] = 1;
                todo.push_back(i);
            }
        };
        for (int32_t x = 0; x < bw; ++x) {
            enter(x, 0);
            enter(x, bh - 1);
        }
        for (int32_t y = 0; y < bh; ++y) {
            enter(0, y);
            enter(bw - 1, y);
        }
        while (!todo.empty()) {
            const int32_t i = todo.back();
            todo.pop_back();
            const int32_t x = i % bw, y = i / bw;
            // Diagonal steps count: in a 3 x 3 block lacking its centre and one corner, the centre
            // reaches that corner and is no hole. With all eight outer pixels present it is one.
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < bw && ny < bh)
                        enter(nx, ny);
                }
        }
        for (size_t i = 0; i < grid.size() && !item.holes; ++i)
            item.holes = !grid[i] && !outside[i];
    }
}

// `n` counts from 1 and must name an existing item; `width` must be that of the mask the instances
// came from.
std::vector<uint8_t> io_instance_grid(const Instances& instances, int32_t width, int32_t n)
{
    const Instance& item = instances.items[static_cast<size_t>(n) - 1];
    const int32_t bw = item.box[2] - item.box[0] + 1, bh = item.box[3] - item.box[1] + 1;
    std::vector<uint8_t> grid(static_cast<size_t>(bw) * bh, 0);
    for (int32_t y = 0; y < bh; ++y) {
        const int32_t* row = instances.id.data() + static_cast<int64_t>(item.box[1] + y) * width;
        // Compares instance numbers, not labels, so another part of the same label inside the box
        // gives 0.
        for (int32_t x = 0; x < bw; ++x)
            grid[static_cast<size_t>(y) * bw + x] = row[item.box[0] + x] == n;
    }
    return grid;
}

// The box's first column and row go to the tracer as the offset of the grid. Each ring is then
// simplified on its own, so their number and order stay as traced.
std::vector<Ring> io_instance_rings(const Instances& instances, int32_t width, int32_t n,
                                    double tolerance)
{
    const Instance& item = instances.items[static_cast<size_t>(n) - 1];
    const std::vector<uint8_t> grid = io_instance_grid(instances, width, n);
    std::vector<Ring> rings =
        io_trace_rings(grid.data(), item.box[2] - item.box[0] + 1, item.box[3] - item.box[1] + 1,
                       item.box[0], item.box[1]);
    for (Ring& ring : rings)
        ring = io_simplify_ring(ring, tolerance);
    return rings;
}
