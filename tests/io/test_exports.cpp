// The exports of a label mask: the rings traced from literal masks (corners,
// holes, parts touching at a corner), and round trips over random masks from
// a fixed-seed generator: COCO RLE decoded back pixel-exact, polygons
// rasterised back within the tolerance, the label map's PNG (read by the
// toolkit's own PNG reader) back to the labels, YOLO coordinates back to the
// rings, the COCO file parsed back to its images, categories and instances.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <wx/image.h>

#include "io/export_coco.h"
#include "io/export_labelmap.h"
#include "io/export_voc.h"
#include "io/export_yolo.h"
#include "io/label_mask.h"
#include "io/mask_polygons.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// A 64-bit linear congruential generator: the same seed gives the same sequence on every run, so a
// failing round can be repeated. An added or removed draw shifts every later value in that test.
struct Rng {
    uint64_t state;
    uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Keeps the top 31 bits of the state, because the low bits of such a generator repeat with
        // short periods. The result is below 2^31.
        return static_cast<uint32_t>(state >> 33);
    }
    // Gives 0 to n - 1. n must be positive, since the remainder by zero is undefined.
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

// A grid from rows of '#' (set) and '.'.
Bytes Grid(const std::vector<std::string>& rows)
{
    Bytes grid;
    // Rows are joined with no padding, so all of them must have the same length; the caller takes
    // the width from the first row alone.
    for (const std::string& row : rows)
        for (char c : row)
            grid.push_back(c == '#');
    return grid;
}

// Writes corners as text such as "(0,0)(0,1)", so that a mismatch prints readably. The cast drops
// fractions, so this suits only rings whose corners lie on whole pixel edges.
std::string RingText(const Ring& ring)
{
    std::string text;
    for (const PolyPoint& p : ring)
        text += "(" + std::to_string(static_cast<int>(p.x)) + "," +
                std::to_string(static_cast<int>(p.y)) + ")";
    return text;
}

TEST(MaskPolygons, LiteralMasksGiveTheirRings)
{
    // Corners are pixel edges, not centres: pixel (0,0) spans 0 to 1 both ways. Outer rings have
    // negative area and holes positive, so the areas of a mask sum to minus its set pixels: the
    // diagonal hole gives -16 + 2 = -14, and its grid has 14 '#'.
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::vector<double> areas;  // of each ring, in order
        std::string first;          // the first ring's corners
    };
    const Case cases[] = {
        {"one pixel", {"#"}, {-1}, "(0,0)(0,1)(1,1)(1,0)"},
        {"L shape", {"#.", "##"}, {-3}, "(0,0)(0,2)(2,2)(2,1)(1,1)(1,0)"},
        {"ring with a hole", {"###", "#.#", "###"}, {-9, 1}, "(0,0)(0,3)(3,3)(3,0)"},
        // Two pixels touching at a corner are kept apart.
        {"diagonal pair", {"#.", ".#"}, {-1, -1}, "(0,0)(0,1)(1,1)(1,0)"},
        // Two hole pixels touching at a corner are one hole.
        {"diagonal hole", {"####", "#.##", "##.#", "####"}, {-16, 2}, "(0,0)(0,4)(4,4)(4,0)"},
    };
    for (const Case& c : cases) {
        const Bytes grid = Grid(c.rows);
        const int32_t w = static_cast<int32_t>(c.rows[0].size());
        const int32_t h = static_cast<int32_t>(c.rows.size());
        const std::vector<Ring> rings = io_trace_rings(grid.data(), w, h, 0, 0);
        // Has to be an ASSERT: the loop below indexes the expected areas by ring number, and the
        // corner check reads rings[0].
        ASSERT_EQ(rings.size(), c.areas.size()) << c.what;
        for (size_t k = 0; k < rings.size(); ++k)
            EXPECT_EQ(io_ring_area(rings[k]), c.areas[k]) << c.what << " ring " << k;
        EXPECT_EQ(RingText(rings[0]), c.first) << c.what;
    }
    // The offset moves every corner.
    const Bytes one = Grid({"#"});
    EXPECT_EQ(RingText(io_trace_rings(one.data(), 1, 1, 5, 7)[0]), "(5,7)(5,8)(6,8)(6,7)");
}

// The steps run (0,0), (1,0), (1,1), (2,1) and so on, then two far corners close the shape, 42
// corners in all. A chord from (0,0) to (2,1) passes about 0.45 from both corners between them, so
// even tolerance 0.5 leaves something to drop.
TEST(MaskPolygons, SimplifyKeepsDroppedCornersWithinTheTolerance)
{
    // A staircase: every dropped corner lies within the tolerance of the
    // simplified ring, and tolerance 0 keeps every corner.
    Ring stairs;
    for (int i = 0; i < 20; ++i) {
        stairs.push_back({static_cast<double>(i), static_cast<double>(i)});
        stairs.push_back({static_cast<double>(i + 1), static_cast<double>(i)});
    }
    stairs.push_back({20.0, 30.0});
    stairs.push_back({0.0, 30.0});
    EXPECT_EQ(io_simplify_ring(stairs, 0.0).size(), stairs.size());
    for (double tolerance : {0.5, 1.0, 3.0}) {
        const Ring simple = io_simplify_ring(stairs, tolerance);
        EXPECT_LT(simple.size(), stairs.size()) << tolerance;
        EXPECT_GE(simple.size(), 3u);
        for (const PolyPoint& p : stairs) {
            double nearest = 1e9;
            for (size_t i = 0; i < simple.size(); ++i) {
                const PolyPoint& a = simple[i];
                // The modulo joins the last corner to the first, as the ring does not repeat its
                // start.
                const PolyPoint& b = simple[(i + 1) % simple.size()];
                const double dx = b.x - a.x, dy = b.y - a.y;
                // t is where the corner projects onto the edge, 0 at a and 1 at b. Clamping it
                // measures the distance to the edge itself; without that, a corner beyond an end
                // would be compared with the endless line and look too near.
                double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
                t = std::max(0.0, std::min(1.0, t));
                nearest = std::min(nearest, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
            }
            // The small extra term absorbs rounding in the projection, for a corner that lies
            // exactly at the tolerance.
            EXPECT_LE(nearest, tolerance + 1e-9) << tolerance;
        }
    }
}

// A random label mask: blobs of labels 0..labels-1 over label 0, some
// pixels no label reached.
Bytes RandomMask(Rng& rng, int32_t w, int32_t h, int labels)
{
    Bytes mask(static_cast<size_t>(w) * h, 0);
    const int blobs = 3 + rng.below(10);
    for (int b = 0; b < blobs; ++b) {
        // The radius is 1 to w / 3, so w must be at least 3 or below() would divide by zero. Blobs
        // may run over the border and over earlier blobs; the later one wins.
        const int cx = rng.below(w), cy = rng.below(h), r = 1 + rng.below(w / 3);
        const uint8_t label = static_cast<uint8_t>(rng.below(labels));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    mask[static_cast<size_t>(y) * w + x] = label;
    }
    // Speckle: lone pixels, holes and parts touching at corners.
    for (int i = 0; i < w * h / 12; ++i)
        mask[static_cast<size_t>(rng.below(h)) * w + rng.below(w)] =
            static_cast<uint8_t>(rng.below(labels));
    // Done last so that no blob or speckle can overwrite it: each mask holds at least one
    // unreached pixel.
    mask[static_cast<size_t>(rng.below(h)) * w + rng.below(w)] = IO_NO_LABEL;
    return mask;
}

// Even-odd fill of `rings` at pixel centres: 1 inside.
Bytes Rasterise(const std::vector<Ring>& rings, int32_t w, int32_t h)
{
    // Fills all rings of an instance together: a pixel in a hole lies inside both the outer ring
    // and the hole's ring, crosses an even number of edges and stays 0. Ring direction plays no
    // part.
    Bytes out(static_cast<size_t>(w) * h, 0);
    for (int32_t y = 0; y < h; ++y) {
        const double cy = y + 0.5;
        for (int32_t x = 0; x < w; ++x) {
            const double cx = x + 0.5;
            bool in = false;
            for (const Ring& ring : rings)
                for (size_t i = 0; i < ring.size(); ++i) {
                    const PolyPoint& a = ring[i];
                    const PolyPoint& b = ring[(i + 1) % ring.size()];
                    // Counts the edges crossed by a ray going right from the pixel centre. The
                    // first test takes only edges with one end above the centre line and one not,
                    // so horizontal edges drop out before the division by b.y - a.y, and a corner
                    // shared by two edges is not counted twice. For a one-pixel ring, centre (0.5,
                    // 0.5) misses the edge at x = 0 and crosses the one at x = 1, so it is inside.
                    if ((a.y > cy) != (b.y > cy) &&
                        cx < a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y))
                        in = !in;
                }
            out[static_cast<size_t>(y) * w + x] = in;
        }
    }
    return out;
}

// Distance from the centre of pixel (x, y) to the nearest edge between a
// pixel of instance n and one that is not (the image's border included).
double DistanceToBoundary(const Instances& inst, int32_t w, int32_t h, int32_t n, int32_t x,
                          int32_t y)
{
    // Tests the bounds before indexing, so a position outside the image counts as not of the
    // instance. That makes the image border a boundary.
    auto of = [&](int32_t px, int32_t py) {
        return px >= 0 && py >= 0 && px < w && py < h && inst.id[static_cast<size_t>(py) * w + px] == n;
    };
    // Stays at this large value if no pixel has id n, and a tolerance check on it then fails. The
    // search walks the whole image, which is why the caller asks only for pixels that differ.
    double best = 1e9;
    for (int32_t py = 0; py < h; ++py)
        for (int32_t px = 0; px < w; ++px) {
            if (!of(px, py))
                continue;
            // Each of the pixel's edges facing a pixel not of the instance.
            const int32_t nx[4] = {px - 1, px + 1, px, px};
            const int32_t ny[4] = {py, py, py - 1, py + 1};
            for (int e = 0; e < 4; ++e) {
                if (of(nx[e], ny[e]))
                    continue;
                double ax, ay, bx, by;
                // Edges 0 and 1 are the pixel's left and right sides, 2 and 3 its top and bottom,
                // in the order of nx and ny above.
                if (e < 2) {
                    ax = bx = e == 0 ? px : px + 1;
                    ay = py;
                    by = py + 1;
                } else {
                    ay = by = e == 2 ? py : py + 1;
                    ax = px;
                    bx = px + 1;
                }
                const double cx = x + 0.5, cy = y + 0.5;
                // Clamping the centre to the edge's extent on each axis gives the nearest point,
                // as the edge runs along an axis. From pixel (2,0) to the right side of a lone
                // pixel (0,0): centre (2.5, 0.5) clamps to (1, 0.5), distance 1.5.
                const double qx = std::max(std::min(cx, std::max(ax, bx)), std::min(ax, bx));
                const double qy = std::max(std::min(cy, std::max(ay, by)), std::min(ay, by));
                best = std::min(best, std::hypot(qx - cx, qy - cy));
            }
        }
    return best;
}

// Decodes column-major runs into a w x h grid of 0/1.
Bytes DecodeRle(const std::vector<uint32_t>& counts, int32_t w, int32_t h)
{
    Bytes out(static_cast<size_t>(w) * h, 0);
    int64_t pos = 0;
    // The first run counts pixels outside the instance, and each later run flips the state.
    bool in = false;
    for (uint32_t run : counts) {
        for (uint32_t i = 0; i < run; ++i, ++pos) {
            // EXPECT rather than ASSERT, because GoogleTest's ASSERT needs a function returning
            // void. The return below it then keeps an overlong run from writing past the grid.
            EXPECT_LT(pos, static_cast<int64_t>(w) * h);
            if (pos >= static_cast<int64_t>(w) * h)
                return out;
            // Runs go down each column, while the grid returned is row by row like the masks. With
            // h = 2, position 5 is column 2, row 1.
            const int64_t x = pos / h, y = pos % h;
            out[static_cast<size_t>(y * w + x)] = in;
        }
        in = !in;
    }
    // The runs must cover the whole image, including the pixels after the instance's last one.
    EXPECT_EQ(pos, static_cast<int64_t>(w) * h);
    return out;
}

TEST(Exports, InstancesAreTheFourConnectedPartsOfEachLabel)
{
    // Label 1 twice (touching only at a corner), label 2 once around a hole
    // of label 0; background (0) and unreached (255) are no instance.
    const int32_t w = 5, h = 4;
    const Bytes mask = {1, 0, 2, 2, 2,  //
                        0, 1, 2, 0, 2,  //
                        0, 0, 2, 2, 2,  //
                        255, 0, 0, 0, 0};
    Instances inst;
    io_find_instances(mask.data(), w, h, &inst);
    ASSERT_EQ(inst.items.size(), 3u);
    // Ids start at 1 in the order a row-by-row scan first meets each part, with 0 for no instance.
    // So id n belongs to items[n - 1], and the second pixel of label 1, touching the first only at
    // a corner, gets id 3.
    const int32_t ids[] = {1, 0, 2, 2, 2, 0, 3, 2, 0, 2, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < mask.size(); ++i)
        EXPECT_EQ(inst.id[i], ids[i]) << i;
    EXPECT_EQ(inst.items[1].label, 2);
    EXPECT_EQ(inst.items[1].area, 8);
    EXPECT_TRUE(inst.items[1].holes);
    EXPECT_FALSE(inst.items[0].holes);
    // The box holds first column, first row, last column and last row, the last ones included: the
    // ring of label 2 covers columns 2 to 4 and rows 0 to 2.
    const int32_t box[4] = {2, 0, 4, 2};
    EXPECT_EQ(std::memcmp(inst.items[1].box, box, sizeof box), 0);
}

TEST(Exports, RleIsExactAndPolygonsAreWithinTheTolerance)
{
    // Literal runs, column-major, starting with the pixels outside: a
    // two-column instance as tall as the image, and one in a corner.
    {
        const Bytes mask = {0, 1, 1, 0,  //
                            0, 1, 1, 2};
        Instances inst;
        io_find_instances(mask.data(), 4, 2, &inst);
        ASSERT_EQ(inst.items.size(), 2u);
        // Read down the columns, instance 1 is preceded by the 2 pixels of column 0, fills the 4
        // of columns 1 and 2, and leaves 2 behind it. Instance 2 is the final pixel, so its runs
        // end after 7 and 1 with no empty run added.
        EXPECT_EQ(io_instance_rle(inst, 4, 2, 1), (std::vector<uint32_t>{2, 4, 2}));
        EXPECT_EQ(io_instance_rle(inst, 4, 2, 2), (std::vector<uint32_t>{7, 1}));
    }
    Rng rng{7};
    for (int round = 0; round < 12; ++round) {
        const int32_t w = 12 + rng.below(20), h = 10 + rng.below(20);
        const Bytes mask = RandomMask(rng, w, h, 4);
        Instances inst;
        io_find_instances(mask.data(), w, h, &inst);
        ASSERT_FALSE(inst.items.empty());
        Bytes covered(mask.size(), 0);
        for (size_t k = 0; k < inst.items.size(); ++k) {
            const int32_t n = static_cast<int32_t>(k) + 1;
            const std::vector<uint32_t> counts = io_instance_rle(inst, w, h, n);
            // Starts at 1 because the first run may be empty: an instance that owns pixel (0,0)
            // has no outside pixels before it.
            for (size_t c = 1; c < counts.size(); ++c)
                ASSERT_GT(counts[c], 0u) << "an empty run inside the counts";
            const Bytes decoded = DecodeRle(counts, w, h);
            int64_t area = 0;
            for (size_t i = 0; i < mask.size(); ++i) {
                ASSERT_EQ(decoded[i], inst.id[i] == n) << "round " << round << " instance " << n;
                area += decoded[i];
                // Gathers the pixels of every instance, for the check after the loop that none of
                // a nonzero label was left out.
                covered[i] |= decoded[i];
            }
            EXPECT_EQ(area, inst.items[k].area);

            // Every ring, tolerance 0: the instance exactly.
            const Bytes exact = Rasterise(io_instance_rings(inst, w, n, 0.0), w, h);
            for (size_t i = 0; i < mask.size(); ++i)
                ASSERT_EQ(exact[i], inst.id[i] == n) << "round " << round << " instance " << n;
            for (double tolerance : {1.0, 2.5}) {
                const Bytes approx = Rasterise(io_instance_rings(inst, w, n, tolerance), w, h);
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x) {
                        const size_t i = static_cast<size_t>(y) * w + x;
                        // Simplified rings may gain or lose pixels, but only those whose centre
                        // lies within the tolerance of the instance's true boundary. A wrong pixel
                        // deep inside or far outside fails.
                        if (approx[i] != (inst.id[i] == n)) {
                            ASSERT_LE(DistanceToBoundary(inst, w, h, n, x, y), tolerance + 1e-9)
                                << "round " << round << " instance " << n << " at " << x << ","
                                << y;
                        }
                    }
            }
        }
        // Together the instances are every pixel of labels 1.. .
        for (size_t i = 0; i < mask.size(); ++i)
            EXPECT_EQ(covered[i], mask[i] != 0 && mask[i] != IO_NO_LABEL);
    }
}

// The line order sets the indices: bg is 0, cat 1, dog 2, bird 3. These match the labels 0 to 3
// that the tests draw with RandomMask(..., 4), so the count and order here must stay in step with
// those calls.
LabelSet FourLabels()
{
    LabelSet set;
    std::string message;
    EXPECT_TRUE(io_parse_label_set("bg 0 0 0\ncat 255 0 0\ndog 0 255 0\nbird 0 0 255\n", "t", &set,
                                   &message));
    return set;
}

// The process id keeps test processes running at the same time out of each other's directory, and
// clearing it first removes files left under the same name. The caller deletes it when done.
fs::path TempDir(const char* what)
{
    const fs::path dir = fs::temp_directory_path() / (std::string(what) + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(Exports, LabelMapAndVocPngsReadBackToTheLabels)
{
    Rng rng{11};
    // Width and height differ, so an export that swaps them fails the size checks.
    const int32_t w = 23, h = 17;
    const Bytes mask = RandomMask(rng, w, h, 4);
    const LabelSet labels = FourLabels();
    const fs::path dir = TempDir("labelmap_");
    std::string error;
    const std::string map_path = (dir / "a.png").string();
    const std::string voc_path = (dir / "voc.png").string();
    ASSERT_TRUE(io_export_labelmap(map_path, mask.data(), w, h, labels, &error)) << error;
    ASSERT_TRUE(io_export_voc_image(voc_path, mask.data(), w, h, &error)) << error;

    uint8_t map_palette[256 * 3], voc_palette[256 * 3];
    io_labelmap_palette(labels, map_palette);
    io_voc_palette(voc_palette);
    // VOC's colour map: background black, then (128, 0, 0), (0, 128, 0); void 224 224 192.
    const uint8_t voc_start[9] = {0, 0, 0, 128, 0, 0, 0, 128, 0};
    EXPECT_EQ(std::memcmp(voc_palette, voc_start, 9), 0);
    const uint8_t voc_void[3] = {224, 224, 192};
    EXPECT_EQ(std::memcmp(voc_palette + 3 * 255, voc_void, 3), 0);

    // make_pair turns both arrays into plain pointers, which gives the two pairs one type, as the
    // braced list requires. The pointers refer to the palettes above and not to copies.
    for (const auto& [path, palette] :
         {std::make_pair(map_path, map_palette), std::make_pair(voc_path, voc_palette)}) {
        wxImage image;
        ASSERT_TRUE(image.LoadFile(path, wxBITMAP_TYPE_PNG)) << path;
        ASSERT_EQ(image.GetWidth(), w);
        ASSERT_EQ(image.GetHeight(), h);
        // Each pixel's colour is its label's palette entry, and no two used
        // entries share a colour, so the colour gives the label back.
        std::map<std::vector<uint8_t>, int> label_of;
        // These are all the values the mask can hold. Two of them sharing a colour would merge
        // into one key, which the size check below catches before any pixel is looked up.
        for (int k : {0, 1, 2, 3, 255})
            label_of[{palette[3 * k], palette[3 * k + 1], palette[3 * k + 2]}] = k;
        ASSERT_EQ(label_of.size(), 5u) << path;
        for (int32_t i = 0; i < w * h; ++i) {
            // wxImage stores three bytes per pixel, row by row without padding, so pixel i matches
            // mask[i] directly.
            const uint8_t* p = image.GetData() + 3 * i;
            const auto found = label_of.find({p[0], p[1], p[2]});
            ASSERT_NE(found, label_of.end()) << path << " pixel " << i;
            ASSERT_EQ(found->second, mask[i]) << path << " pixel " << i;
        }
    }
    fs::remove_all(dir);
}

TEST(Exports, YoloLinesAreTheOuterRingsNormalised)
{
    Rng rng{5};
    const int32_t w = 31, h = 19;
    const Bytes mask = RandomMask(rng, w, h, 4);
    Instances inst;
    io_find_instances(mask.data(), w, h, &inst);
    std::istringstream text(io_yolo_text(mask.data(), w, h, 1.0));
    std::string line;
    size_t n = 0;
    while (std::getline(text, line)) {
        // Lines must come in the order of the instance ids; this guards the index into items on
        // the next lines.
        ASSERT_LT(n, inst.items.size());
        std::istringstream fields(line);
        int cls = -1;
        fields >> cls;
        // YOLO classes leave out the background, so label 1 (cat) becomes class 0, in step with
        // the class list checked at the end.
        EXPECT_EQ(cls, inst.items[n].label - 1) << line;
        // Uses the same tolerance, 1.0, as the io_yolo_text call: any other value could drop
        // different corners and the point by point comparison would fail. Ring 0 is the outer one;
        // holes are not written.
        const Ring ring = io_instance_rings(inst, w, static_cast<int32_t>(n) + 1, 1.0)[0];
        size_t points = 0;
        for (double x, y; fields >> x >> y; ++points) {
            ASSERT_LT(points, ring.size());
            EXPECT_GE(x, 0.0);
            EXPECT_LE(x, 1.0);
            // Scaled back to pixels, the margin equals 1e-6 in the file's 0 to 1 units, which
            // leaves room for decimals rounded when the text is written.
            EXPECT_NEAR(x * w, ring[points].x, 1e-6 * w);
            EXPECT_NEAR(y * h, ring[points].y, 1e-6 * h);
        }
        EXPECT_EQ(points, ring.size());
        ++n;
    }
    EXPECT_EQ(n, inst.items.size());
    EXPECT_EQ(io_yolo_classes(FourLabels()), "cat\ndog\nbird\n");
}

TEST(Exports, CocoFileParsesBackToItsImagesAndInstances)
{
    // Declared outside the loop, so the polygon pass and the RLE pass get different masks.
    Rng rng{3};
    const LabelSet labels = FourLabels();
    for (bool rle : {false, true}) {
        CocoExport coco(labels, rle, 1.0);
        std::vector<Bytes> masks;
        std::vector<std::pair<int32_t, int32_t>> sizes;
        for (int i = 0; i < 3; ++i) {
            const int32_t w = 15 + rng.below(15), h = 12 + rng.below(15);
            masks.push_back(RandomMask(rng, w, h, 4));
            sizes.push_back({w, h});
            coco.Add("img" + std::to_string(i) + ".jpg", masks.back().data(), w, h);
        }
        const nlohmann::json root = nlohmann::json::parse(coco.Text());
        ASSERT_EQ(root["images"].size(), 3u);
        // The background is no category, and each category id equals its label index. The rebuild
        // below relies on this when it writes category ids and compares them with the mask.
        ASSERT_EQ(root["categories"].size(), 3u);
        EXPECT_EQ(root["categories"][0]["id"], 1);
        EXPECT_EQ(root["categories"][0]["name"], "cat");
        EXPECT_EQ(root["categories"][2]["name"], "bird");
        EXPECT_EQ(root["images"][1]["file_name"], "img1.jpg");
        // Per image and label: the union of its instances' RLE is the label's
        // pixels exactly; polygons cover within the tolerance (checked above),
        // so here their vertex count and bounds.
        std::set<int64_t> ids;
        for (int i = 0; i < 3; ++i) {
            const auto [w, h] = sizes[i];
            EXPECT_EQ(root["images"][i]["width"], w);
            EXPECT_EQ(root["images"][i]["height"], h);
            Instances inst;
            io_find_instances(masks[i].data(), w, h, &inst);
            Bytes rebuilt(masks[i].size(), 0);
            size_t instances = 0;
            for (const auto& a : root["annotations"]) {
                // Image ids start at 1 in the order the images were added.
                if (a["image_id"] != i + 1)
                    continue;
                ++instances;
                ids.insert(a["id"].get<int64_t>());
                const int label = a["category_id"];
                const auto& s = a["segmentation"];
                const auto& box = a["bbox"];
                // An object holds RLE counts and an array holds polygons. The polygon pass accepts
                // either form for an instance, while the RLE pass must not yield an array.
                if (s.is_object()) {
                    // COCO gives the size as height, then width.
                    EXPECT_EQ(s["size"][0], h);
                    EXPECT_EQ(s["size"][1], w);
                    const Bytes one = DecodeRle(s["counts"].get<std::vector<uint32_t>>(), w, h);
                    int64_t area = 0;
                    for (size_t p = 0; p < one.size(); ++p) {
                        if (!one[p])
                            continue;
                        ++area;
                        EXPECT_EQ(rebuilt[p], 0) << "instances overlap";
                        rebuilt[p] = static_cast<uint8_t>(label);
                        const int64_t x = static_cast<int64_t>(p) % w, y = static_cast<int64_t>(p) / w;
                        EXPECT_GE(x, box[0].get<int64_t>());
                        // The box is x, y, width, height. Pixel columns are compared with <
                        // because columns 2 to 4 need x = 2 and width 3, and 5 is already outside.
                        EXPECT_LT(x, box[0].get<int64_t>() + box[2].get<int64_t>());
                        EXPECT_GE(y, box[1].get<int64_t>());
                        EXPECT_LT(y, box[1].get<int64_t>() + box[3].get<int64_t>());
                    }
                    EXPECT_EQ(a["area"].get<int64_t>(), area);
                } else {
                    ASSERT_FALSE(rle);
                    ASSERT_EQ(s.size(), 1u);
                    // The ring is one flat list x0, y0, x1, y1 and so on, so three corners, the
                    // fewest that enclose an area, take 6 numbers.
                    EXPECT_GE(s[0].size(), 6u);
                    EXPECT_EQ(s[0].size() % 2, 0u);
                    for (size_t v = 0; v < s[0].size(); v += 2) {
                        EXPECT_GE(s[0][v].get<double>(), box[0].get<double>());
                        // Here <= is right, unlike for pixels: a corner is a pixel edge, and the
                        // right side of column 4 is x = 5, exactly x + width.
                        EXPECT_LE(s[0][v].get<double>(), box[0].get<double>() + box[2].get<double>());
                    }
                }
            }
            EXPECT_EQ(instances, inst.items.size());
            // Only RLE instances are written into the rebuilt mask, so in the polygon pass it is
            // incomplete and is not compared.
            if (rle)
                for (size_t p = 0; p < rebuilt.size(); ++p) {
                    // No instance covers unreached pixels, so they stay 0 in the rebuilt mask,
                    // just like the background.
                    const uint8_t want = masks[i][p] == IO_NO_LABEL ? 0 : masks[i][p];
                    ASSERT_EQ(rebuilt[p], want) << "image " << i << " pixel " << p;
                }
        }
        // The set gathers ids over all three images, so an id repeated in another image also
        // fails.
        EXPECT_EQ(ids.size(), root["annotations"].size());  // ids unique
    }
}

TEST(Exports, ResultsBecomeLabelIndices)
{
    // The three classes by seed value, and labels by number; others unreached.
    const Bytes specified = {100, 100, 100, 255, 255, 255, 1, 1, 1, 0, 0, 0, 7, 7, 7};
    Bytes mask(5);
    io_label_mask_from_result(specified.data(), 5, 0, mask.data());
    EXPECT_EQ(mask, (Bytes{0, 1, 2, IO_NO_LABEL, IO_NO_LABEL}));
    // With a label count of 5, values 1 to 5 become indices 0 to 4, so 5 gives 4 and 2 gives 1. 6
    // is past the count and 0 is no label, so both become IO_NO_LABEL.
    const Bytes labelled = {1, 1, 1, 5, 5, 5, 6, 6, 6, 0, 0, 0, 2, 2, 2};
    io_label_mask_from_result(labelled.data(), 5, 5, mask.data());
    EXPECT_EQ(mask, (Bytes{0, 4, IO_NO_LABEL, IO_NO_LABEL, 1}));
}

}  // namespace
