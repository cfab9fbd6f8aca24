// korvalis-segment with a label set and exports, run as a subprocess over a
// folder of generated pictures and seed maps: the four formats decode back
// to the run's results (the label map and VOC PNGs through the toolkit's PNG
// reader, COCO RLE exactly, COCO polygons within the tolerance, YOLO
// coordinates equal to the COCO polygons), and bad label files, seed values
// past the label count and bad export options are refused before anything
// is written.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <wx/image.h>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using nlohmann::json;

namespace {

// A file that cannot be opened reads as an empty string, so an output the tool did not write shows
// up as a failed comparison or parse in the caller.
std::string ReadText(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text)
{
    // The temporary stream is flushed and closed at the end of this statement, so the bytes are in
    // the file before a later Tool() call starts the process that reads it.
    std::ofstream(path, std::ios::binary) << text;
}

std::string Pnm(const char* magic, int w, int h, const Bytes& data)
{
    // A "P6" body carries three bytes per pixel and a "P5" body one; the caller must pass data of
    // the matching length, as nothing here compares it with w and h.
    return std::string(magic) + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" +
           std::string(data.begin(), data.end());
}

// The pixels of a PGM the tool wrote ("P5\nW H\n255\n" then the bytes).
Bytes PgmPixels(const fs::path& path, int w, int h)
{
    const std::string text = ReadText(path);
    const std::string header = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    EXPECT_EQ(text.compare(0, header.size(), header), 0) << path;
    // Whatever follows the header is returned uncounted; the folder test asserts that it is w * h
    // bytes before indexing it.
    return Bytes(text.begin() + static_cast<long>(header.size()), text.end());
}

// `status` is the exit code, or -1 when the command did not exit normally; `err` is everything the
// run wrote to standard error.
struct ToolResult {
    int status;
    std::string err;
};

class SegmentExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/korvalis-exports-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    // The tool with `args`, without a display; standard output discarded.
    ToolResult Tool(const std::vector<std::string>& args)
    {
        // Arguments go through a shell inside single quotes, which keeps spaces and wildcards
        // literal. An argument must therefore not contain a single quote itself.
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY '" + std::string(KORVALIS_SEGMENT) + "'";
        for (const std::string& a : args)
            command += " '" + a + "'";
        // The redirection truncates this file on every run, so the text read back belongs to the
        // latest call only.
        const fs::path err = m_root / "stderr.txt";
        command += " >/dev/null 2>'" + err.string() + "'";
        // std::system returns a wait status, not an exit code: the W macros unpack it, and -1
        // equals none of the statuses the tests expect.
        const int status = std::system(command.c_str());
        return ToolResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(err)};
    }

    fs::path m_root;
};

// Five labels; label k's stripe colour and its crayon colour differ.
const char* const kLabels = "# five\nsky 0 0 0\nroad 255 0 0\ntree 0 255 0\ncar 0 0 255\nsign 255 255 0\n";
// Indexed by label - 1, with labels counted from 1 as in the seed maps. Picture() paints with
// these colours and the folder test compares results against them.
const uint8_t kColours[5][3] = {{40, 60, 200}, {90, 90, 90}, {30, 160, 40}, {200, 30, 30},
                                {230, 220, 40}};

// A picture and its seed map: image 0 five vertical stripes, one per label;
// image 1 a square ring of label 2 around a hole of label 1 (the
// background), with a dot of label 4 beside it.
void Picture(int which, int w, int h, Bytes* rgb, Bytes* seeds)
{
    // Both buffers are resized and cleared, so callers may pass used ones. A seed byte left at 0
    // marks a pixel without a seed.
    rgb->assign(static_cast<size_t>(w) * h * 3, 0);
    seeds->assign(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int label = 1;
            if (which == 0) {
                // Integer division gives five equal stripes when w is a multiple of 5: at w = 50,
                // x = 9 gives 1 + 45 / 50 = 1, x = 10 gives 2 and x = 49 gives 5.
                label = 1 + x * 5 / w;
            } else {
                // The square covers 4..23 both ways and the hole 10..17, leaving a ring 6 pixels
                // thick. With the dot ending at column 33, the picture must be at least 34 wide
                // and 24 high.
                const bool in_square = x >= 4 && x < 24 && y >= 4 && y < 24;
                const bool in_hole = x >= 10 && x < 18 && y >= 10 && y < 18;
                if (in_square && !in_hole)
                    label = 2;
                if (x >= 28 && x < 34 && y >= 8 && y < 14)
                    label = 4;
            }
            std::memcpy(&(*rgb)[(static_cast<size_t>(y) * w + x) * 3], kColours[label - 1], 3);
        }
    auto seed = [&](int x, int y, int label) { (*seeds)[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(label); };
    if (which == 0) {
        // One vertical seed line down the middle of each stripe, in the middle third of the rows:
        // for 50 x 20 these are columns 5, 15, 25, 35 and 45, rows 6 to 12.
        for (int k = 0; k < 5; ++k)
            for (int y = h / 3; y < 2 * h / 3; ++y)
                seed(k * w / 5 + w / 10, y, k + 1);
    } else {
        for (int y = 1; y < h - 1; ++y)
            seed(1, y, 1);
        // The ring cuts the hole off from the outer background, so the hole gets background seeds
        // of its own.
        for (int y = 12; y < 16; ++y)
            seed(13, y, 1);
        // Row 6 lies in the top side of the ring (rows 4 to 9), so this line stays clear of the
        // hole.
        for (int x = 6; x < 22; ++x)
            seed(x, 6, 2);
        seed(30, 10, 4);
        seed(31, 10, 4);
    }
}

// Even-odd fill at pixel centres of one polygon [x1, y1, x2, y2, ...].
Bytes Fill(const json& polygon, int w, int h)
{
    Bytes out(static_cast<size_t>(w) * h, 0);
    const size_t n = polygon.size() / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Sampling at the centre keeps the test clear of vertices and edges that lie on whole
            // pixel coordinates.
            const double cx = x + 0.5, cy = y + 0.5;
            bool in = false;
            for (size_t i = 0; i < n; ++i) {
                const double ax = polygon[2 * i], ay = polygon[2 * i + 1];
                // The modulo joins the last vertex to the first, so the polygon need not repeat
                // its starting point.
                const double bx = polygon[2 * ((i + 1) % n)], by = polygon[2 * ((i + 1) % n) + 1];
                // An edge counts when its ends lie on different sides of the centre's row and it
                // crosses that row to the right of the centre. Horizontal edges fail the first
                // part, so by - ay is not zero in the division. For the square (0,0) (2,0) (2,2)
                // (0,2) and centre (0.5, 0.5) only the edge at x = 2 counts: one crossing, inside.
                if ((ay > cy) != (by > cy) && cx < ax + (cy - ay) * (bx - ax) / (by - ay))
                    in = !in;
            }
            out[static_cast<size_t>(y) * w + x] = in;
        }
    return out;
}

// Counts are alternating run lengths, the first one outside the mask, running down the columns.
// With w = 2, h = 3 and counts [3, 2, 1], positions 3 and 4 are set: column 1, rows 0 and 1. A
// mask that covers the top left pixel starts with a count of 0.
Bytes DecodeRle(const json& counts, int w, int h)
{
    Bytes out(static_cast<size_t>(w) * h, 0);
    int64_t pos = 0;
    bool in = false;
    for (const auto& c : counts) {
        // The bound on pos keeps writes inside the buffer even if the runs add up to more than the
        // picture.
        for (int64_t i = 0; i < c.get<int64_t>() && pos < static_cast<int64_t>(w) * h; ++i, ++pos)
            out[static_cast<size_t>((pos % h) * w + pos / h)] = in;
        in = !in;
    }
    // Runs that stop short of the last pixel fail here.
    EXPECT_EQ(pos, static_cast<int64_t>(w) * h);
    return out;
}

// Label index of each pixel of a PNG, by the colours of a label file.
Bytes PngLabels(const fs::path& png, const fs::path& labels, int w, int h)
{
    std::map<std::vector<int>, int> index_of;
    std::istringstream lines(ReadText(labels));
    std::string line;
    while (std::getline(lines, line)) {
        // Comments and blank lines take no index, so the first label read is 0. For kLabels that
        // makes sky 0 and sign 4, one less than their seed values.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name;
        int r, g, b;
        fields >> name >> r >> g >> b;
        const int k = static_cast<int>(index_of.size());
        index_of[{r, g, b}] = k;
    }
    wxImage image;
    EXPECT_TRUE(image.LoadFile(png.string(), wxBITMAP_TYPE_PNG)) << png;
    EXPECT_EQ(image.GetWidth(), w);
    EXPECT_EQ(image.GetHeight(), h);
    Bytes out;
    // If the image did not load, the loop is skipped and the empty result fails the caller's
    // comparison without touching pixel data.
    for (int i = 0; image.IsOk() && i < w * h; ++i) {
        const unsigned char* p = image.GetData() + 3 * i;
        const auto found = index_of.find({p[0], p[1], p[2]});
        // 255 stands for a colour missing from the label file; with five labels it cannot match a
        // real index.
        out.push_back(found == index_of.end() ? 255 : static_cast<uint8_t>(found->second));
    }
    return out;
}

// Two runs over the same folder feed the checks: one writes all four formats with COCO polygons,
// the other COCO as RLE with tolerance 0. The tool's result PGM is first checked against the
// painted picture, then serves as the reference for the decoded exports.
TEST_F(SegmentExports, FolderExportsDecodeBackToTheResults)
{
    const fs::path images = m_root / "photos";
    fs::create_directories(images / "seeds");
    WriteText(m_root / "labels.txt", kLabels);
    // Neither picture is square, so an export that swaps width and height or rows and columns does
    // not decode correctly. The second is large enough for the ring and the dot.
    const int sizes[2][2] = {{50, 20}, {40, 30}};
    for (int which = 0; which < 2; ++which) {
        Bytes rgb, seeds;
        Picture(which, sizes[which][0], sizes[which][1], &rgb, &seeds);
        const std::string name = "photo" + std::to_string(which);
        WriteText(images / (name + ".ppm"), Pnm("P6", sizes[which][0], sizes[which][1], rgb));
        WriteText(images / "seeds" / (name + ".pgm"), Pnm("P5", sizes[which][0], sizes[which][1], seeds));
    }
    // An image without a seed map is passed over, said on standard error.
    Bytes rgb, seeds;
    Picture(0, 10, 10, &rgb, &seeds);
    WriteText(images / "unseeded.ppm", Pnm("P6", 10, 10, rgb));

    const fs::path polygons = m_root / "polygons", rle = m_root / "rle";
    const std::string labels = (m_root / "labels.txt").string();
    ToolResult run = Tool({"--labels", labels, "--format", "coco,yolo,labelmap,voc", "--folder",
                    images.string(), "-o", polygons.string()});
    // Fatal, because everything below reads files that a failed run may not have written.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("unseeded.ppm: no seed map"), std::string::npos) << run.err;
    run = Tool({"--labels", labels, "--format", "coco", "--coco-rle", "--tolerance", "0",
                "--folder", images.string(), "-o", rle.string()});
    ASSERT_EQ(run.status, 0) << run.err;

    const json coco = json::parse(ReadText(polygons / "coco.json"));
    const json coco_rle = json::parse(ReadText(rle / "coco.json"));
    ASSERT_EQ(coco["images"].size(), 2u);
    // Five labels give four categories: the first label, sky, is the background and gets none.
    ASSERT_EQ(coco["categories"].size(), 4u);
    EXPECT_EQ(coco["categories"][0]["name"], "road");
    EXPECT_EQ(coco["categories"][3]["name"], "sign");
    // YOLO classes count from 0 at the first label after the background, so road is class 0 here
    // while its COCO category id is 1.
    EXPECT_EQ(ReadText(polygons / "yolo/classes.txt"), "road\ntree\ncar\nsign\n");
    EXPECT_EQ(ReadText(polygons / "voc/ImageSets/Segmentation/default.txt"), "photo0\nphoto1\n");
    // The label list reads as the label file did.
    EXPECT_NE(ReadText(polygons / "labelmap/labels.txt").find("sky 0 0 0\nroad 255 0 0\n"),
              std::string::npos);

    for (int which = 0; which < 2; ++which) {
        const int w = sizes[which][0], h = sizes[which][1];
        const std::string name = "photo" + std::to_string(which);
        char result_name[32];
        std::snprintf(result_name, sizeof result_name, "result-%03d.pgm", which);
        const Bytes result = PgmPixels(polygons / result_name, w, h);
        ASSERT_EQ(result.size(), static_cast<size_t>(w) * h);
        // The pictures are flat per label: the result is the picture's labels.
        Bytes truth, unused;
        Bytes picture;
        Picture(which, w, h, &picture, &unused);
        Bytes index(result.size());
        for (size_t i = 0; i < result.size(); ++i) {
            // Result pixels hold labels from 1 to 5. The two range checks are fatal because the
            // value is used next as an index into kColours.
            ASSERT_GE(result[i], 1);
            ASSERT_LE(result[i], 5);
            // From here on labels count from 0, with 0 the background. The ring, seeded with 2,
            // has index 1, which is also its COCO category id, and YOLO class 0.
            index[i] = static_cast<uint8_t>(result[i] - 1);
            EXPECT_EQ(std::memcmp(&picture[3 * i], kColours[index[i]], 3), 0) << name << " " << i;
        }
        // Label map and VOC: the label indices.
        EXPECT_EQ(PngLabels(polygons / "labelmap" / (name + ".png"), polygons / "labelmap/labels.txt", w, h), index)
            << name;
        EXPECT_EQ(PngLabels(polygons / "voc/SegmentationClass" / (name + ".png"), polygons / "voc/labels.txt", w, h),
                  index)
            << name;

        // Annotations are matched to their picture through the id found in the polygon run's file;
        // the same id is used for the RLE run, so both runs must number the images alike.
        const int64_t image_id = coco["images"][which]["id"];
        EXPECT_EQ(coco["images"][which]["file_name"], name + ".ppm");
        EXPECT_EQ(coco["images"][which]["width"], w);
        // RLE: every non-background pixel in exactly one instance, of its label.
        Bytes rebuilt(result.size(), 0);
        for (const json& a : coco_rle["annotations"]) {
            if (a["image_id"] != image_id)
                continue;
            const Bytes one = DecodeRle(a["segmentation"]["counts"], w, h);
            for (size_t i = 0; i < one.size(); ++i)
                if (one[i]) {
                    // A nonzero value means an earlier instance already claimed this pixel, so
                    // overlapping instances fail here.
                    EXPECT_EQ(rebuilt[i], 0);
                    rebuilt[i] = static_cast<uint8_t>(a["category_id"].get<int>());
                }
        }
        // Pixels no instance claimed are still 0, the background's index, so this comparison
        // catches missing pixels as well as wrong labels.
        for (size_t i = 0; i < rebuilt.size(); ++i)
            ASSERT_EQ(rebuilt[i], index[i]) << name << " pixel " << i;

        // Polygons within the tolerance (1): a pixel the polygon gets wrong
        // has a pixel of another side among its eight neighbours. YOLO lines
        // are the same polygons, normalised, in the same order.
        std::istringstream yolo(ReadText(polygons / "yolo" / (name + ".txt")));
        size_t holes = 0;
        for (const json& a : coco["annotations"]) {
            if (a["image_id"] != image_id)
                continue;
            const json& s = a["segmentation"];
            const int label = a["category_id"];
            if (s.is_object()) {
                ++holes;  // an instance with a hole: RLE even here
                const Bytes one = DecodeRle(s["counts"], w, h);
                // Only one direction is checked: pixels in the mask carry the label. Full coverage
                // was established by the rebuilt map above.
                for (size_t i = 0; i < one.size(); ++i) {
                    if (one[i]) {
                        EXPECT_EQ(index[i], label);
                    }
                }
            } else {
                const Bytes filled = Fill(s[0], w, h);
                // The annotation has no pixel mask of its own here, so membership is taken as the
                // right label inside its bounding box [x, y, width, height]. Positions off the
                // picture count as outside, which lets pixels on the picture's border pass as
                // boundary pixels below.
                auto in_instance = [&](int x, int y) {
                    if (x < 0 || y < 0 || x >= w || y >= h)
                        return false;
                    const json& box = a["bbox"];
                    return index[static_cast<size_t>(y) * w + x] == label && x >= box[0] &&
                           x < box[0].get<int>() + box[2].get<int>() && y >= box[1] &&
                           y < box[1].get<int>() + box[3].get<int>();
                };
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        if (filled[static_cast<size_t>(y) * w + x] == in_instance(x, y))
                            continue;
                        bool mixed = false;
                        // A wrong pixel is accepted only on the instance's boundary. In the stripe
                        // over columns 10 to 19, an error at column 10 passes because column 9 is
                        // outside; one at column 12, away from the top and bottom rows, fails.
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx)
                                mixed = mixed || in_instance(x + dx, y + dy) != in_instance(x, y);
                        EXPECT_TRUE(mixed) << name << " at " << x << "," << y;
                    }
            }
            std::string line;
            // One line is consumed per annotation, including those stored as RLE. This has to come
            // before the `continue` below, or later lines would be compared with the wrong
            // annotation.
            std::getline(yolo, line);
            std::istringstream fields(line);
            // A missing or empty line does not leave a valid class here, so it fails the next
            // check.
            int cls = -1;
            fields >> cls;
            EXPECT_EQ(cls, label - 1);
            if (s.is_object())
                continue;  // YOLO's line of it is its outer ring, COCO's its RLE
            size_t v = 0;
            for (double x, y; fields >> x >> y; v += 2) {
                // Stops a line with more points than the polygon before it indexes past the end;
                // the check after the loop catches one with fewer.
                ASSERT_LT(v + 1, s[0].size());
                // YOLO divides x by the width and y by the height, so multiplying restores pixels:
                // 0.2 in a picture 50 wide is 10.
                EXPECT_NEAR(x * w, s[0][v].get<double>(), 1e-4);
                EXPECT_NEAR(y * h, s[0][v + 1].get<double>(), 1e-4);
            }
            EXPECT_EQ(v, s[0].size());
        }
        // Only the ring in image 1 has a hole; the dot and the stripes must come out as polygons.
        EXPECT_EQ(holes, which == 1 ? 1u : 0u) << name;
    }
}

// Each case spoils one thing in an otherwise usable command line. Status 1 goes with input files
// whose contents are refused, status 2 with options or arguments that are. A final run with good
// inputs shows that the shared picture, seed map and label file are accepted.
TEST_F(SegmentExports, BadLabelInputsAreRefusedBeforeAnythingIsWritten)
{
    const int w = 50, h = 20;
    Bytes rgb, seeds;
    Picture(0, w, h, &rgb, &seeds);
    const std::string image = (m_root / "photo.ppm").string();
    WriteText(image, Pnm("P6", w, h, rgb));
    const std::string good = (m_root / "good.pgm").string();
    WriteText(good, Pnm("P5", w, h, seeds));
    Bytes past = seeds;
    // Row 3, column 7; the expected message names it x first, as pixel (7, 3).
    past[3 * w + 7] = 6;  // one past five labels
    const std::string past_path = (m_root / "past.pgm").string();
    WriteText(past_path, Pnm("P5", w, h, past));
    const std::string colour_path = (m_root / "colour.ppm").string();
    // The size matches the picture, so colour is the only reason left to refuse this seed map.
    WriteText(colour_path, Pnm("P6", w, h, rgb));
    const std::string labels = (m_root / "labels.txt").string();
    WriteText(labels, kLabels);
    const std::string bad_labels = (m_root / "bad.txt").string();
    WriteText(bad_labels, "sky 0 0 0\nroad 1 1 1\n\nroad 2 2 2\n");
    const std::string out = (m_root / "out").string();

    // `message` is the whole expected standard error, not a fragment of it.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"--labels", bad_labels, image, good}, 1,
         "korvalis-segment: " + bad_labels + ", line 4: duplicate name \"road\" (line 2)\n"},
        {{"--labels", labels, image, past_path}, 1,
         "korvalis-segment: " + past_path +
             ": pixel (7, 3) holds 6, which is not a seed value (0 to 5 for 5 labels)\n"},
        {{"--labels", labels, image, colour_path}, 1,
         "korvalis-segment: " + colour_path +
             ": a colour image; with a label set a seed map is grey, its values (0 to 5 for 5 "
             "labels) the labels\n"},
        {{"--labels", labels, "--format", "coco,json", image, good}, 2,
         "korvalis-segment: --format: 'json' is not a format: labelmap, coco, yolo or voc\n"},
        {{"--labels", labels, "--format", "yolo", "--tolerance", "-1", image, good}, 2,
         "korvalis-segment: --tolerance: '-1' is not a number of pixels 0..100\n"},
        {{"--labels", labels, "--format", "yolo", "--coco-rle", image, good}, 2,
         "korvalis-segment: --coco-rle: needs --format with coco\n"},
        {{"--labels", labels, "--mask", "boat", image, good}, 2,
         "korvalis-segment: --mask: 'boat' is not a label of " + labels + "\n"},
        {{"--labels", labels, "--pairs", image, good, image}, 2,
         "korvalis-segment: arguments: --pairs needs IMAGE SEEDS pairs; " + image +
             " has no SEEDS\n"},
        {{"--labels", labels, "--format", "voc", "--pairs", image, good, image, good}, 2,
         "korvalis-segment: " + image + ": has the name of " + image +
             ": their exports would take the same files\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // All cases share one output folder, so its absence afterwards shows that the refusal came
        // before even the folder was created.
        args.insert(args.begin(), {"-o", out});
        const ToolResult run = Tool(args);
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_EQ(run.err, c.message);
        EXPECT_FALSE(fs::exists(out)) << c.message;
        // If a case did create the folder, removing it keeps that failure from spreading to the
        // following cases.
        fs::remove_all(out);
    }

    // The good map with a mask of one label and the cutout of every label
    // but the background.
    const ToolResult run = Tool({"--labels", labels, "--mask", "car", "--cutout", "-o", out, image, good});
    ASSERT_EQ(run.status, 0) << run.err;
    wxImage mask, cutout;
    ASSERT_TRUE(mask.LoadFile((fs::path(out) / "mask-000.png").string(), wxBITMAP_TYPE_PNG));
    ASSERT_TRUE(cutout.LoadFile((fs::path(out) / "cutout-000.png").string(), wxBITMAP_TYPE_PNG));
    // Checked first because GetAlpha() below is only valid on an image with an alpha channel.
    ASSERT_TRUE(cutout.HasAlpha());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The same stripe formula as in Picture(): at this width car, label 4, covers columns
            // 30 to 39 and the background, label 1, columns 0 to 9.
            const int label = 1 + x * 5 / w;
            EXPECT_EQ(mask.GetRed(x, y), label == 4 ? 255 : 0) << x << "," << y;
            EXPECT_EQ(cutout.GetAlpha(x, y), label == 1 ? 0 : 255) << x << "," << y;
        }
}

}  // namespace
