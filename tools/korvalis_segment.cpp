// korvalis-segment: runs the segmentation engine over an image and a series of
// seed maps, or over image and seed-map pairs (named, or a folder), without
// the window, and exports the results in the formats training code reads.
//
// The seed maps of one image form one session, request after request, through
// the same session layer as the window: the basins are computed once and
// reused, a map with fewer than two classes does nothing, and the half process
// runs exactly when the window would run it.
// Every input is checked before anything is written (the sizes the headers
// declare first, before any pixel is decoded); diagnostics go to standard
// error as one line naming the file or value that was wrong.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include <wx/image.h>
#include <wx/init.h>

#include "engine/presets.h"
#include "engine/seed_classes.h"
#include "engine/session.h"
#include "io/atomic_file.h"
#include "io/export_coco.h"
#include "io/export_labelmap.h"
#include "io/export_voc.h"
#include "io/export_yolo.h"
#include "io/file_kind.h"
#include "io/label_mask.h"
#include "io/label_set.h"
#include "io/pnm_write.h"
#include "io/png_write.h"
#include "tools/seed_io.h"

namespace {

const char* const PROGRAM = "korvalis-segment";

// Exit statuses: bad command line, bad input or output, engine out of memory.
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_INPUT = 1;
constexpr int EXIT_MEMORY = 3;

struct Settings {
    int lambda = 0;                          // lambda setting; the engine gets lambda^2 / 10000
    int sigma = 15;                          // sigma of the boundary weight
    std::string colour_model = "specified";  // "specified" or "likelihood"
    int refine = 0;                          // colour refinement passes (likelihood model)
    std::string out_dir = ".";               // where result-NNN.pgm and basins.ppm go
    bool help = false;                       // --help seen
    bool version = false;                    // --version seen
    bool keep_strokes = false;               // --keep-strokes seen
    std::string preset;                   // --preset NAME: the last one given; applied where it stands
    std::string mask;                     // --mask CLASS: class name of mask-NNN.png; empty = none
    bool cutout = false;                  // --cutout seen: write cutout-NNN.png
    std::string labels;                   // --labels FILE; empty = the three classes
    std::string formats;                  // --format LIST; empty = no export
    std::string tolerance = "1";          // --tolerance PX of the exported polygons
    bool coco_rle = false;                // --coco-rle seen: COCO masks as RLE
    bool pairs = false;                   // --pairs seen: IMAGE SEEDS pairs
    bool folder = false;                  // --folder seen: DIR [SEEDS_DIR]
    std::vector<std::string> positional;  // IMAGE then the SEEDS files (or pairs, or folders)
};

// One row per option; the parser and --help both read this table.
struct OptionSpec {
    const char* short_name;    // "-o", or null
    const char* long_name;     // "--lambda", or null
    const char* value_name;    // "N", "DIR", or null for a flag
    const char* help;          // one line for --help
    int Settings::*int_field;  // integer option target, or null
    int min_value;             // accepted range of an integer option
    int max_value;
    std::string Settings::*text_field;  // text option target, or null
    bool Settings::*flag_field;         // flag target, or null
};

const OptionSpec OPTIONS[] = {
    {nullptr, "--lambda", "N", "weight of the colour data term, 0..20 (default 0)",
     &Settings::lambda, 0, 20, nullptr, nullptr},
    {nullptr, "--sigma", "N", "sigma of the boundary weight between regions, 0..100 (default 15)",
     &Settings::sigma, 0, 100, nullptr, nullptr},
    {nullptr, "--colour-model", "MODEL",
     "colour model of the data term: specified (default) or likelihood", nullptr, 0, 0,
     &Settings::colour_model, nullptr},
    {nullptr, "--refine", "N",
     "colour refinement passes of the likelihood model, 0..10 (default 0)", &Settings::refine, 0,
     SEG_REFINE_MAX, nullptr, nullptr},
    {nullptr, "--preset", "NAME",
     "a named setting: best, the recommended one (see above)",
     nullptr, 0, 0, &Settings::preset, nullptr},
    {nullptr, "--keep-strokes", nullptr,
     "split regions holding strokes of two classes, so every stroke keeps its class", nullptr, 0, 0,
     nullptr, &Settings::keep_strokes},
    {"-o", nullptr, "DIR", "output directory (default: the current one; created when missing)",
     nullptr, 0, 0, &Settings::out_dir, nullptr},
    {nullptr, "--mask", "CLASS",
     "also write DIR/mask-NNN.png, 255 where CLASS won (background, foreground, other, "
     "or a label's name)",
     nullptr, 0, 0, &Settings::mask, nullptr},
    {nullptr, "--cutout", nullptr,
     "also write DIR/cutout-NNN.png, the image with alpha 255 on Foreground (with --labels, "
     "on every label but the first)",
     nullptr, 0, 0, nullptr, &Settings::cutout},
    {nullptr, "--labels", "FILE",
     "label set (name r g b a line, background first); seed value k seeds label k", nullptr, 0,
     0, &Settings::labels, nullptr},
    {nullptr, "--format", "LIST",
     "export formats, any of labelmap,coco,yolo,voc (comma-separated)", nullptr, 0, 0,
     &Settings::formats, nullptr},
    {nullptr, "--tolerance", "PX",
     "polygon simplification tolerance in pixels, 0..100 (default 1)", nullptr, 0, 0,
     &Settings::tolerance, nullptr},
    {nullptr, "--coco-rle", nullptr, "COCO masks as RLE instead of polygons", nullptr, 0, 0,
     nullptr, &Settings::coco_rle},
    {nullptr, "--pairs", nullptr, "arguments are IMAGE SEEDS pairs, one image each", nullptr, 0,
     0, nullptr, &Settings::pairs},
    {nullptr, "--folder", nullptr,
     "arguments are DIR [SEEDS_DIR]: every image of DIR with SEEDS_DIR/NAME.pgm or .png", nullptr,
     0, 0, nullptr, &Settings::folder},
    {"-h", "--help", nullptr, "print this help and exit", nullptr, 0, 0, nullptr, &Settings::help},
    {nullptr, "--version", nullptr, "print the version and exit", nullptr, 0, 0, nullptr,
     &Settings::version},
};

std::string option_label(const OptionSpec& o)
{
    std::string label;
    if (o.short_name)
        label = o.short_name;
    if (o.long_name)
        label += (label.empty() ? "" : ", ") + std::string(o.long_name);
    if (o.value_name)
        label += std::string(" ") + o.value_name;
    return label;
}

void print_usage(FILE* out)
{
    std::fprintf(
        out,
        "Usage: %s [--lambda N] [--sigma N] [--colour-model MODEL] [--refine N]\n"
        "       [--keep-strokes] [--mask CLASS] [--cutout] [-o DIR] IMAGE SEEDS [SEEDS ...]\n"
        "       %s [OPTIONS] [--labels FILE] [--format LIST] --pairs IMAGE SEEDS ...\n"
        "       %s [OPTIONS] [--labels FILE] [--format LIST] --folder DIR [SEEDS_DIR]\n"
        "       %s --preset NAME [OPTION ...] IMAGE SEEDS [SEEDS ...]\n"
        "\n"
        "Segments IMAGE into seed classes, once per SEEDS map, as one session:\n"
        "the regions (basins) are computed at the first request and reused; a map\n"
        "with fewer than two classes is skipped (said on standard error, and an\n"
        "earlier result under its name removed); a changed map after a result\n"
        "counts as new strokes, and with lambda not 0 and the same classes it is\n"
        "handled by the quicker half process (not under the likelihood model). Every map is "
        "checked before anything\n"
        "is written, and maps are read one at a time. With --keep-strokes a region\n"
        "whose pixels carry strokes of two classes is first split between them\n"
        "along the image's edges, as the window's \"Keep every stroke\" does.\n"
        "\n"
        "With --colour-model likelihood and lambda not 0, each region's pixels pull\n"
        "it towards the class under whose colours they are likely. When the strokes\n"
        "of the first class (Background, when painted) surround the others, which\n"
        "then reach less than half of the image's border without crossing them, the\n"
        "regions are first cut by their boundaries alone, and the colours act only\n"
        "where that cut contradicts the seeded colours (a class holding many pixels\n"
        "whose colour is far likelier under another class's strokes). Otherwise the\n"
        "colours always act, and every unseeded pixel that the cut by boundaries\n"
        "alone does not give to another class also counts as a colour of the first\n"
        "class. In both cases a region of another class that no stroke of its class\n"
        "reaches goes to the first class, and a region that the colours moved only\n"
        "onto neighbours of its own look, across a boundary that the cut by\n"
        "boundaries alone kept, goes back, as does one that this cut gave the\n"
        "first class and that meets its new class through a thin contact only\n"
        "(under 30 %% of its touching pairs). --refine N then estimates each class's\n"
        "colours N times more from the regions it won and cuts again.\n"
        "\n",
        PROGRAM, PROGRAM, PROGRAM, PROGRAM);
    const SegPreset& best = SEG_PRESET_BEST;
    std::fprintf(out,
                 "--preset %s is the recommended setting where colour is wanted (the window's\n"
                 "Segmentation > Best quality): --colour-model %s --lambda %d --refine %d%s.\n"
                 "It takes effect where it stands: options after it change single values,\n"
                 "options before it are overridden by it.\n"
                 "\n"
                 "Options:\n",
                 best.name, best.colour_model == SEG_COLOUR_LIKELIHOOD ? "likelihood" : "specified",
                 best.lambda_setting, best.refine, best.keep_strokes ? " --keep-strokes" : "");
    for (const OptionSpec& o : OPTIONS)
        std::fprintf(out, "  %-20s %s\n", option_label(o).c_str(), o.help);
    std::fprintf(out,
                 "\n"
                 "IMAGE  a PNG, JPEG, GIF, BMP, TIFF, XPM, PNM (P2, P3, P5, P6), TGA, PCX,\n"
                 "       ICO, CUR or ANI (first frame) file, taken as 8-bit RGB; every file is\n"
                 "       checked whole before it is decoded, and only regular files are read\n"
                 "       (not a directory, pipe or device).\n"
                 "SEEDS  a seed map of IMAGE's size: a binary PGM (P5, maxval 255) whose bytes\n"
                 "       are 0 unlabelled, 100 Background, 255 Foreground or 1 Other (the\n"
                 "       trimap.ppm format); a grey image (PNG, plain PGM, ...) of those\n"
                 "       values; or an image file whose pixels of exactly (0,0,255) are\n"
                 "       Background, (255,0,0) Foreground, (255,255,0) Other.\n"
                 "\n"
                 "Output: the engine's log and the time of each request (wall-clock seconds,\n"
                 "as the request runs on all cores) on standard output;\n"
                 "DIR/result-NNN.pgm for the SEEDS argument at zero-based position NNN (one\n"
                 "byte per pixel: the winning class's seed value, 0 where no class reached);\n"
                 "DIR/basins.ppm once, every basin in its mean colour. With --mask,\n"
                 "DIR/mask-NNN.png beside each result: an 8-bit grey PNG, 255 where CLASS won\n"
                 "and 0 elsewhere; with --cutout, DIR/cutout-NNN.png: IMAGE as an RGBA PNG,\n"
                 "alpha 255 where Foreground won and 0 elsewhere. Each file is written\n"
                 "under a temporary name and renamed into place; no output may replace an\n"
                 "input file, nor a directory, pipe, device or socket. SIGINT, SIGTERM and\n"
                 "SIGHUP remove the file being written; temporary files a killed run left\n"
                 "behind are removed by the next run, and runs writing into the same DIR at\n"
                 "once leave each other's alone.\n"
                 "\n"
                 "With --labels FILE, seed maps are grey (PGM or grey image) and value k\n"
                 "(1..N) seeds the k-th label of FILE; results hold the label numbers.\n"
                 "--pairs takes IMAGE SEEDS pairs, each its own image; --folder takes every\n"
                 "image of DIR (sorted by name) whose seed map SEEDS_DIR/NAME.pgm or\n"
                 "SEEDS_DIR/NAME.png exists (SEEDS_DIR: DIR/seeds); results are then\n"
                 "numbered by pair, and basins.ppm is not written. --format writes, for\n"
                 "each image's last result, under DIR: labelmap/NAME.png (indexed, value =\n"
                 "label index, 0 the first label) and labelmap/labels.txt; coco.json (one\n"
                 "file, an annotation per 4-connected part of each label but the first);\n"
                 "yolo/NAME.txt and yolo/classes.txt; voc/SegmentationClass/NAME.png,\n"
                 "voc/ImageSets/Segmentation/default.txt and voc/labels.txt.\n"
                 "\n"
                 "Exit status: 0 when at least one map was segmented; 1 for a file that\n"
                 "cannot be read or written, or when no map holds two classes; 2 for a\n"
                 "bad command line; 3 when memory runs out (reading, decoding or\n"
                 "segmenting).\n");
}

void report(const std::string& subject, const std::string& problem)
{
    std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, subject.c_str(), problem.c_str());
}

bool parse_int(const std::string& text, int* value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    *value = static_cast<int>(v);
    return true;
}

const OptionSpec* find_option(const std::string& name)
{
    for (const OptionSpec& o : OPTIONS) {
        if ((o.short_name && name == o.short_name) || (o.long_name && name == o.long_name))
            return &o;
    }
    return nullptr;
}

// Fills *settings from the command line; false after reporting the first error.
bool parse_command_line(int argc, char** argv, Settings* settings)
{
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            settings->positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        std::string name = arg, value;
        bool inline_value = false;
        const size_t eq = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inline_value = true;
        }
        const OptionSpec* o = find_option(name);
        if (!o) {
            report(arg, "unknown option (see --help)");
            return false;
        }
        if (o->flag_field) {
            if (inline_value) {
                report(arg, "this option takes no value");
                return false;
            }
            settings->*(o->flag_field) = true;
            if (o->flag_field == &Settings::help || o->flag_field == &Settings::version)
                return true;  // --help and --version win over anything that follows
            continue;
        }
        if (!inline_value) {
            if (i + 1 >= argc) {
                report(name, std::string("missing value ") + o->value_name);
                return false;
            }
            value = argv[++i];
        }
        if (o->int_field) {
            int v = 0;
            if (!parse_int(value, &v)) {
                report(name, "'" + value + "' is not an integer");
                return false;
            }
            if (v < o->min_value || v > o->max_value) {
                report(name, std::to_string(v) + " is out of range " +
                                 std::to_string(o->min_value) + ".." +
                                 std::to_string(o->max_value));
                return false;
            }
            settings->*(o->int_field) = v;
        } else {
            if (value.empty()) {
                report(name, "empty " + std::string(o->value_name));
                return false;
            }
            settings->*(o->text_field) = value;
            if (o->text_field == &Settings::preset) {
                // Takes effect where it stands: later options change its values.
                const SegPreset* preset = seg_find_preset(value.c_str());
                if (!preset) {
                    report(name, "'" + value + "' is not a preset: best");
                    return false;
                }
                settings->colour_model =
                    preset->colour_model == SEG_COLOUR_LIKELIHOOD ? "likelihood" : "specified";
                settings->lambda = preset->lambda_setting;
                settings->refine = preset->refine;
                settings->keep_strokes = preset->keep_strokes;
            }
        }
    }
    if (settings->colour_model != "specified" && settings->colour_model != "likelihood") {
        report("--colour-model",
               "'" + settings->colour_model + "' is not a colour model: specified or likelihood");
        return false;
    }
    if (settings->pairs && settings->folder) {
        report("--pairs", "cannot go with --folder");
        return false;
    }
    if (settings->folder) {
        if (settings->positional.empty() || settings->positional.size() > 2) {
            report("arguments", "--folder takes DIR and an optional SEEDS_DIR (see --help)");
            return false;
        }
        return true;
    }
    if (settings->positional.empty()) {
        report("arguments", "missing IMAGE and SEEDS (see --help)");
        return false;
    }
    if (settings->pairs && settings->positional.size() % 2 != 0) {
        report("arguments", "--pairs needs IMAGE SEEDS pairs; " +
                                settings->positional.back() + " has no SEEDS");
        return false;
    }
    if (settings->positional.size() < 2) {
        report("arguments",
               "missing SEEDS after IMAGE " + settings->positional[0] + " (see --help)");
        return false;
    }
    return true;
}

// Loads IMAGE as 8-bit RGB; its width * height * 3 bytes must fit the
// engine's 32-bit sizes. Returns 0 or the exit status of the failure reported.
int load_image(const std::string& path, wxImage* image)
{
    std::string error;
    bool no_memory = false;
    if (!load_toolkit_image(path, image, &error, &no_memory)) {
        report(path, error);
        return no_memory ? EXIT_MEMORY : EXIT_INPUT;
    }
    const int64_t bytes = static_cast<int64_t>(image->GetWidth()) * image->GetHeight() * 3;
    if (bytes > INT32_MAX) {
        report(path, "image of " + std::to_string(image->GetWidth()) + "x" +
                         std::to_string(image->GetHeight()) +
                         " pixels is too large: width*height*3 must fit a 32-bit signed integer");
        return EXIT_INPUT;
    }
    return 0;
}

// Compares the size each seed map's header declares with the size IMAGE's
// header declares, before either is decoded: a small file declaring a huge
// size is refused without allocating for it. Formats that tell their size
// only by decoding are compared when they are loaded. Returns 0 or the exit
// status of the failure reported.
int check_declared_sizes(const std::string& image_path, const std::vector<std::string>& map_paths)
{
    std::string error;
    bool no_memory = false;
    int64_t w = 0, h = 0;
    if (!image_declared_size(image_path, &w, &h, &error, &no_memory)) {
        report(image_path, error);
        return no_memory ? EXIT_MEMORY : EXIT_INPUT;
    }
    if (w == 0)
        return 0;
    for (const std::string& path : map_paths) {
        int64_t mw = 0, mh = 0;
        if (!seed_map_declared_size(path, &mw, &mh, &error, &no_memory)) {
            report(path, error);
            return no_memory ? EXIT_MEMORY : EXIT_INPUT;
        }
        if (mw != 0 && (mw != w || mh != h)) {
            report(path, "seed map is " + std::to_string(mw) + "x" + std::to_string(mh) +
                             " pixels but the image is " + std::to_string(w) + "x" +
                             std::to_string(h));
            return EXIT_INPUT;
        }
    }
    return 0;
}

// Creates DIR when missing and checks that files can be created in it.
bool prepare_output_dir(const std::string& dir)
{
    std::error_code ec;
    if (std::filesystem::exists(dir, ec) && !std::filesystem::is_directory(dir, ec)) {
        report(dir, "output path exists and is not a directory");
        return false;
    }
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir)) {
        report(dir, "cannot create the output directory: " +
                        (ec ? ec.message() : std::string("unknown error")));
        return false;
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        report(dir, std::string("output directory is not writable: ") + std::strerror(errno));
        return false;
    }
    return true;
}

// Runs the maps as one session of requests over one image and writes what
// each request shows.
class Batch {
public:
    Batch(const wxImage& image, const std::string& image_path, const Settings& settings,
          int32_t label_count, bool write_basins)
        : m_imagePath(image_path),
          m_outDir(settings.out_dir),
          m_basinsWritten(!write_basins),
          m_rgb(image.GetData()),
          m_width(image.GetWidth()),
          m_height(image.GetHeight())
    {
        if (!m_session)
            return;
        SegSettings engine = seg_session_settings(m_session);
        engine.lambda_setting = settings.lambda;
        engine.sigma_setting = settings.sigma;
        engine.colour_model =
            settings.colour_model == "likelihood" ? SEG_COLOUR_LIKELIHOOD : SEG_COLOUR_SPECIFIED;
        engine.refine = settings.refine;
        engine.keep_strokes = settings.keep_strokes;
        engine.label_count = label_count;
        seg_session_set_settings(m_session, &engine);
        seg_session_set_image(m_session, image.GetData(), image.GetWidth(), image.GetHeight());
    }
    ~Batch() { seg_session_free(m_session); }
    // False when there was no memory for the session.
    bool Ready() const { return m_session != nullptr; }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Handles the map of the SEEDS argument at `position` (file `seeds_path`);
    // returns 0 or the exit status of a failure it has reported.
    int Request(size_t position, const std::string& seeds_path, const std::vector<uint8_t>& seeds);
    // How many maps produced a result.
    int Results() const { return m_results; }
    // Also write mask-NNN.png of the class with seed value `value`.
    void WriteMasks(uint8_t value)
    {
        m_maskValue = value;
        m_masks = true;
    }
    // Also write cutout-NNN.png, opaque where the result's value is `value`
    // (or, with `any_but` set, where it is neither `value` nor 0).
    void WriteCutouts(uint8_t value, bool any_but)
    {
        m_cutouts = true;
        m_cutoutValue = value;
        m_cutoutAnyBut = any_but;
    }
    // The last result (null before one).
    const uint8_t* Result() const { return seg_session_result(m_session); }

private:
    SegSession* m_session = seg_session_new();  // request rule, engine storage, last result
    std::string m_imagePath;                    // IMAGE, for diagnostics
    std::string m_outDir;                       // output directory
    bool m_basinsWritten;                       // basins.ppm written (or not wanted)
    int m_results = 0;     // maps that produced a result
    const uint8_t* m_rgb;  // IMAGE's pixels, for the cutouts
    int32_t m_width;       // IMAGE's size, that of every map and result
    int32_t m_height;
    bool m_masks = false;     // write mask-NNN.png
    uint8_t m_maskValue = 0;  // seed value of the mask's class
    bool m_cutouts = false;   // write cutout-NNN.png
    uint8_t m_cutoutValue = SEG_SEED_FOREGROUND;  // value the cutout keeps ...
    bool m_cutoutAnyBut = false;                  // ... or every value but it and 0
};

// Name of an output file of the SEEDS argument at `position`: "result-NNN.pgm" ...
std::string numbered(const char* stem, size_t position, const char* extension)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s-%03zu.%s", stem, position, extension);
    return name;
}

int Batch::Request(size_t position, const std::string& seeds_path,
                   const std::vector<uint8_t>& seeds)
{
    const std::string name = numbered("result", position, "pgm");
    const std::string result_path = (std::filesystem::path(m_outDir) / name).string();

    const SegPlanned planned = seg_session_plan(m_session, seeds.data());
    if (planned.kind == SEG_REQUEST_SKIPPED) {
        // A result of an earlier run under this name would pass for this map's.
        std::error_code ec;
        bool stale = std::filesystem::remove(result_path, ec);
        // Nor may its mask or cutout.
        for (const char* stem : {"mask", "cutout"}) {
            const bool wanted = stem[0] == 'm' ? m_masks : m_cutouts;
            if (wanted)
                stale =
                    std::filesystem::remove(
                        std::filesystem::path(m_outDir) / numbered(stem, position, "png"), ec) ||
                    stale;
        }
        report(seeds_path, "skipped: it holds " + std::to_string(planned.class_count) +
                               " seed class" + (planned.class_count == 1 ? "" : "es") +
                               ", segmenting needs two; no " + name + " written" +
                               (stale ? " (the earlier one removed)" : ""));
        return 0;
    }

    // Wall-clock time: the request runs on all cores, whose summed processor
    // time would overstate it.
    const auto start = std::chrono::steady_clock::now();
    const SegStatus status = seg_session_run(m_session);
    const auto end = std::chrono::steady_clock::now();
    if (status == SEG_STATUS_OUT_OF_MEMORY) {
        std::fflush(stdout);
        report(m_imagePath, "the image is too large to segment with the memory available");
        return EXIT_MEMORY;
    }
    std::printf("%2.3f seconds\n", std::chrono::duration<double>(end - start).count());

    // One byte per pixel: the three bytes of a rendered pixel are equal.
    std::string error;
    const uint8_t* result = seg_session_result(m_session);
    const auto grey_row = [&](int32_t y, uint8_t* row) {
        const uint8_t* in = result + 3 * static_cast<size_t>(y) * static_cast<size_t>(m_width);
        for (int32_t x = 0; x < m_width; ++x)
            row[x] = in[3 * x];
    };
    if (!io_write_pnm_rows(result_path, "P5", m_width, m_height, grey_row, &error)) {
        report(result_path, "cannot write: " + error);
        return EXIT_INPUT;
    }
    const std::string mask_path =
        (std::filesystem::path(m_outDir) / numbered("mask", position, "png")).string();
    if (m_masks && !io_write_mask_png(mask_path, result, m_width, m_height, m_maskValue, &error)) {
        report(mask_path, "cannot write: " + error);
        return EXIT_INPUT;
    }
    const std::string cutout_path =
        (std::filesystem::path(m_outDir) / numbered("cutout", position, "png")).string();
    if (m_cutouts && !io_write_cutout_png(cutout_path, m_rgb, result, m_width, m_height,
                                          m_cutoutValue, m_cutoutAnyBut, &error)) {
        report(cutout_path, "cannot write: " + error);
        return EXIT_INPUT;
    }
    ++m_results;
    if (!m_basinsWritten) {
        const std::string basins_path = (std::filesystem::path(m_outDir) / "basins.ppm").string();
        if (!io_write_pnm_rows(
                basins_path, "P6", m_width, m_height,
                [&](int32_t y, uint8_t* row) { seg_session_basin_colour_row(m_session, y, row); },
                &error)) {
            report(basins_path, "cannot write: " + error);
            return EXIT_INPUT;
        }
        m_basinsWritten = true;
    }
    return 0;
}

// An output that would replace one of the inputs; empty when none does.
std::string OverwrittenInput(const std::string& output, const std::vector<std::string>& inputs)
{
    std::error_code ec;
    for (const std::string& input : inputs) {
        if (std::filesystem::equivalent(output, input, ec))
            return input;
    }
    return std::string();
}

// One image and its seed maps, as the run takes them.
struct Job {
    std::string image;              // IMAGE
    std::vector<std::string> maps;  // its SEEDS files
    size_t first;                   // position of its first map among all (NNN of result-NNN)
    std::string name;               // the image's file name less its extension: export names
};

// The formats --format asked for.
struct Formats {
    bool labelmap = false;
    bool coco = false;
    bool yolo = false;
    bool voc = false;
    bool any() const { return labelmap || coco || yolo || voc; }
};

bool parse_formats(const std::string& list, Formats* formats)
{
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos)
            comma = list.size();
        const std::string name = list.substr(pos, comma - pos);
        if (name == "labelmap")
            formats->labelmap = true;
        else if (name == "coco")
            formats->coco = true;
        else if (name == "yolo")
            formats->yolo = true;
        else if (name == "voc")
            formats->voc = true;
        else {
            report("--format", "'" + name + "' is not a format: labelmap, coco, yolo or voc");
            return false;
        }
        pos = comma + 1;
    }
    return true;
}

bool parse_tolerance(const std::string& text, double* tolerance)
{
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !(v >= 0.0 && v <= 100.0)) {
        report("--tolerance", "'" + text + "' is not a number of pixels 0..100");
        return false;
    }
    *tolerance = v;
    return true;
}

bool has_image_extension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : {".png", ".jpg", ".jpeg", ".bmp", ".gif", ".tif", ".tiff", ".ppm",
                              ".pgm", ".pnm", ".tga", ".pcx", ".xpm", ".ico", ".cur", ".ani"})
        if (ext == known)
            return true;
    return false;
}

// The jobs of the command line; false after reporting why there are none.
bool make_jobs(const Settings& settings, bool exports, std::vector<Job>* jobs)
{
    namespace fs = std::filesystem;
    const std::vector<std::string>& args = settings.positional;
    auto stem = [](const std::string& path) { return fs::path(path).stem().string(); };
    if (settings.folder) {
        const fs::path dir = args[0];
        const fs::path seeds = args.size() > 1 ? fs::path(args[1]) : dir / "seeds";
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) {
            report(args[0], "not a folder of images");
            return false;
        }
        std::vector<fs::path> images;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec))
            if (entry.is_regular_file(ec) && has_image_extension(entry.path()))
                images.push_back(entry.path());
        if (ec) {
            report(args[0], "cannot list the folder: " + ec.message());
            return false;
        }
        std::sort(images.begin(), images.end());
        for (const fs::path& image : images) {
            const std::string name = image.stem().string();
            std::string map;
            for (const char* ext : {".pgm", ".png"})
                if (map.empty() && fs::is_regular_file(seeds / (name + ext), ec))
                    map = (seeds / (name + ext)).string();
            if (map.empty()) {
                report(image.string(), "no seed map " + (seeds / name).string() +
                                           ".pgm or .png: skipped");
                continue;
            }
            jobs->push_back(Job{image.string(), {map}, jobs->size(), name});
        }
        if (jobs->empty()) {
            report(args[0], "no image has a seed map in " + seeds.string());
            return false;
        }
    } else if (settings.pairs) {
        for (size_t i = 0; i + 1 < args.size(); i += 2)
            jobs->push_back(Job{args[i], {args[i + 1]}, i / 2, stem(args[i])});
    } else {
        jobs->push_back(
            Job{args[0], std::vector<std::string>(args.begin() + 1, args.end()), 0, stem(args[0])});
    }
    for (size_t i = 0; exports && i < jobs->size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if ((*jobs)[i].name == (*jobs)[j].name) {
                report((*jobs)[i].image, "has the name of " + (*jobs)[j].image +
                                             ": their exports would take the same files");
                return false;
            }
    return true;
}

// The label of `name` for --mask: its seed value, 0 when there is none.
uint8_t mask_value(const LabelSet& labels, const std::string& name)
{
    if (labels.specified) {
        const int32_t k = seg_class_of_name(name.c_str());
        return k ? SEG_SEED_VALUES[k - 1] : 0;
    }
    for (size_t k = 0; k < labels.labels.size(); ++k)
        if (labels.labels[k].name == name)
            return static_cast<uint8_t>(k + 1);
    return 0;
}

bool write_text(const std::string& path, const std::string& text, std::string* error)
{
    return io_write_atomically(
        path, [&](FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); },
        error);
}

// Where the exports go under the output directory.
struct ExportPaths {
    std::filesystem::path out;
    std::string labelmap(const std::string& name) const { return sub("labelmap", name + ".png"); }
    std::string voc(const std::string& name) const
    {
        return sub("voc/SegmentationClass", name + ".png");
    }
    std::string yolo(const std::string& name) const { return sub("yolo", name + ".txt"); }
    std::string sub(const char* dir, const std::string& file) const
    {
        return (out / dir / file).string();
    }
    // The per-image files of `name` in `formats`.
    std::vector<std::string> of_image(const Formats& f, const std::string& name) const
    {
        std::vector<std::string> paths;
        if (f.labelmap)
            paths.push_back(labelmap(name));
        if (f.voc)
            paths.push_back(voc(name));
        if (f.yolo)
            paths.push_back(yolo(name));
        return paths;
    }
    // The files written once.
    std::vector<std::string> lists(const Formats& f) const
    {
        std::vector<std::string> paths;
        if (f.labelmap)
            paths.push_back(sub("labelmap", "labels.txt"));
        if (f.voc) {
            paths.push_back(sub("voc", "labels.txt"));
            paths.push_back(sub("voc/ImageSets/Segmentation", "default.txt"));
        }
        if (f.yolo)
            paths.push_back(sub("yolo", "classes.txt"));
        if (f.coco)
            paths.push_back((out / "coco.json").string());
        return paths;
    }
    // The folders they need.
    std::vector<std::string> folders(const Formats& f) const
    {
        std::vector<std::string> dirs;
        if (f.labelmap)
            dirs.push_back((out / "labelmap").string());
        if (f.voc) {
            dirs.push_back((out / "voc/SegmentationClass").string());
            dirs.push_back((out / "voc/ImageSets/Segmentation").string());
        }
        if (f.yolo)
            dirs.push_back((out / "yolo").string());
        return dirs;
    }
};

// Writes the per-image exports of one result; returns 0 or EXIT_INPUT after reporting.
int export_image(const ExportPaths& paths, const Formats& formats, const Job& job,
                 const uint8_t* result, int32_t width, int32_t height, int32_t label_count,
                 const LabelSet& labels, double tolerance, CocoExport* coco)
{
    std::vector<uint8_t> mask(static_cast<size_t>(width) * static_cast<size_t>(height));
    io_label_mask_from_result(result, static_cast<int64_t>(mask.size()), label_count,
                              mask.data());
    std::string error;
    auto failed = [&](const std::string& path) {
        report(path, "cannot write: " + error);
        return EXIT_INPUT;
    };
    if (formats.labelmap &&
        !io_export_labelmap(paths.labelmap(job.name), mask.data(), width, height, labels, &error))
        return failed(paths.labelmap(job.name));
    if (formats.voc &&
        !io_export_voc_image(paths.voc(job.name), mask.data(), width, height, &error))
        return failed(paths.voc(job.name));
    if (formats.yolo && !write_text(paths.yolo(job.name),
                                    io_yolo_text(mask.data(), width, height, tolerance), &error))
        return failed(paths.yolo(job.name));
    if (coco)
        coco->Add(std::filesystem::path(job.image).filename().string(), mask.data(), width,
                  height);
    return 0;
}

// The files written once, over the images exported.
int export_lists(const ExportPaths& paths, const Formats& formats, const LabelSet& labels,
                 const std::vector<std::string>& names, const CocoExport* coco)
{
    std::string error;
    auto failed = [&](const std::string& path) {
        report(path, "cannot write: " + error);
        return EXIT_INPUT;
    };
    const std::string labelmap_list = paths.sub("labelmap", "labels.txt");
    if (formats.labelmap && !io_write_label_set(labelmap_list, labels, &error))
        return failed(labelmap_list);
    const std::string voc_list = paths.sub("voc", "labels.txt");
    if (formats.voc && !io_write_label_set(voc_list, io_voc_labels(labels), &error))
        return failed(voc_list);
    const std::string voc_images = paths.sub("voc/ImageSets/Segmentation", "default.txt");
    if (formats.voc && !write_text(voc_images, io_voc_image_list(names), &error))
        return failed(voc_images);
    const std::string classes = paths.sub("yolo", "classes.txt");
    if (formats.yolo && !write_text(classes, io_yolo_classes(labels), &error))
        return failed(classes);
    const std::string coco_path = (paths.out / "coco.json").string();
    if (coco && !coco->Write(coco_path, &error))
        return failed(coco_path);
    return 0;
}

int run(int argc, char** argv)
{
    Settings settings;
    if (!parse_command_line(argc, argv, &settings))
        return EXIT_USAGE;
    if (settings.help) {
        print_usage(stdout);
        return 0;
    }
    if (settings.version) {
        std::printf("%s %s\n", PROGRAM, KORVALIS_VERSION);
        return 0;
    }
    Formats formats;
    if (!settings.formats.empty() && !parse_formats(settings.formats, &formats))
        return EXIT_USAGE;
    double tolerance = 1.0;
    if (!parse_tolerance(settings.tolerance, &tolerance))
        return EXIT_USAGE;
    if (settings.coco_rle && !formats.coco) {
        report("--coco-rle", "needs --format with coco");
        return EXIT_USAGE;
    }
    LabelSet labels = io_specified_labels();
    if (!settings.labels.empty()) {
        std::string message;
        if (!io_read_label_set(settings.labels, &labels, &message)) {
            std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
            return EXIT_INPUT;
        }
    }
    const int32_t label_count = labels.specified ? 0 : static_cast<int32_t>(labels.labels.size());
    const uint8_t mask_of = mask_value(labels, settings.mask);
    if (!settings.mask.empty() && mask_of == 0) {
        if (labels.specified)
            report("--mask",
                   "'" + settings.mask + "' is not a class: background, foreground or other");
        else
            report("--mask", "'" + settings.mask + "' is not a label of " + settings.labels);
        return EXIT_USAGE;
    }

    // Console initialisation only: no display is opened.
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        report("toolkit", "cannot initialise the image library");
        return EXIT_INPUT;
    }
    wxInitAllImageHandlers();
    // An image handler's failed internal check must not add lines of its own
    // to standard error; the failed load is reported here.
    wxSetAssertHandler(nullptr);

    std::vector<Job> jobs;
    if (!make_jobs(settings, formats.any(), &jobs))
        return settings.folder ? EXIT_INPUT : EXIT_USAGE;
    const bool one_image = !settings.pairs && !settings.folder;
    std::vector<std::string> inputs;
    if (!settings.labels.empty())
        inputs.push_back(settings.labels);

    // Every image and map is checked before anything is written, one at a
    // time, so that memory stays that of one image and one map however many
    // there are.
    std::vector<uint8_t> seeds;
    for (const Job& job : jobs) {
        inputs.push_back(job.image);
        inputs.insert(inputs.end(), job.maps.begin(), job.maps.end());
        if (const int status = check_declared_sizes(job.image, job.maps))
            return status;
        wxImage image;
        if (const int status = load_image(job.image, &image))
            return status;
        for (const std::string& path : job.maps) {
            std::string error;
            bool no_memory = false;
            if (!load_seed_map(path, image.GetWidth(), image.GetHeight(), &seeds, &error,
                               &no_memory, label_count)) {
                report(path, error);
                return no_memory ? EXIT_MEMORY : EXIT_INPUT;
            }
        }
    }
    if (!prepare_output_dir(settings.out_dir))
        return EXIT_INPUT;
    const ExportPaths paths{settings.out_dir};
    // No output may take the place of an input.
    std::vector<std::string> outputs;
    if (one_image)
        outputs.push_back((std::filesystem::path(settings.out_dir) / "basins.ppm").string());
    for (const Job& job : jobs) {
        for (size_t i = job.first; i < job.first + job.maps.size(); ++i) {
            outputs.push_back(
                (std::filesystem::path(settings.out_dir) / numbered("result", i, "pgm")).string());
            if (mask_of)
                outputs.push_back(
                    (std::filesystem::path(settings.out_dir) / numbered("mask", i, "png")).string());
            if (settings.cutout)
                outputs.push_back(
                    (std::filesystem::path(settings.out_dir) / numbered("cutout", i, "png"))
                        .string());
        }
        const std::vector<std::string> files = paths.of_image(formats, job.name);
        outputs.insert(outputs.end(), files.begin(), files.end());
    }
    const std::vector<std::string> lists = paths.lists(formats);
    outputs.insert(outputs.end(), lists.begin(), lists.end());
    for (const std::string& output : outputs) {
        const std::string input = OverwrittenInput(output, inputs);
        if (!input.empty()) {
            report(output, "would overwrite the input file " + input +
                               "; choose another output directory with -o");
            return EXIT_INPUT;
        }
    }
    // Nor may it replace a directory, pipe, device or socket (a skipped map's
    // result too, which would be removed).
    for (const std::string& output : outputs) {
        std::string reason;
        if (!io_may_replace(output, &reason)) {
            report(output, "cannot write: " + reason);
            return EXIT_INPUT;
        }
    }
    for (const std::string& dir : paths.folders(formats))
        if (!prepare_output_dir(dir))
            return EXIT_INPUT;

    // Temporary files of an earlier run killed while writing (which could not
    // remove its own) go before this run writes the same names; those of a
    // run writing into the same folder now are locked and stay.
    for (const std::string& output : outputs)
        io_remove_stale_temporaries(output);

    std::unique_ptr<CocoExport> coco;
    if (formats.coco)
        coco.reset(new CocoExport(labels, settings.coco_rle, tolerance));
    std::vector<std::string> exported;
    int results = 0;
    for (const Job& job : jobs) {
        wxImage image;
        if (const int status = load_image(job.image, &image))
            return status;  // changed since it was checked
        Batch batch(image, job.image, settings, label_count, one_image);
        if (!batch.Ready()) {
            report(job.image, "the image is too large to segment with the memory available");
            return EXIT_MEMORY;
        }
        if (mask_of)
            batch.WriteMasks(mask_of);
        if (settings.cutout)
            batch.WriteCutouts(labels.specified ? SEG_SEED_FOREGROUND : 1, !labels.specified);
        for (size_t i = 0; i < job.maps.size(); ++i) {
            std::string error;
            bool no_memory = false;
            if (!load_seed_map(job.maps[i], image.GetWidth(), image.GetHeight(), &seeds, &error,
                               &no_memory, label_count)) {
                report(job.maps[i], error);  // changed since it was checked
                return no_memory ? EXIT_MEMORY : EXIT_INPUT;
            }
            const int status = batch.Request(job.first + i, job.maps[i], seeds);
            if (status != 0)
                return status;
        }
        results += batch.Results();
        if (!formats.any())
            continue;
        if (batch.Results() == 0) {
            // Earlier exports of this image would pass for this run's.
            std::error_code ec;
            for (const std::string& path : paths.of_image(formats, job.name))
                std::filesystem::remove(path, ec);
            report(job.image, "no result: no export of it written");
            continue;
        }
        if (const int status =
                export_image(paths, formats, job, batch.Result(), image.GetWidth(),
                             image.GetHeight(), label_count, labels, tolerance, coco.get()))
            return status;
        exported.push_back(job.name);
    }
    if (results == 0) {
        report("seed maps", "none holds two seed classes: nothing was segmented");
        return EXIT_INPUT;
    }
    if (formats.any())
        return export_lists(paths, formats, labels, exported, coco.get());
    return 0;
}

// Out of memory where the standard library allocates: the documented exit
// status and message rather than an abort.
void ReportNoMemoryAndExit()
{
    std::fflush(stdout);
    std::fputs("korvalis-segment: memory: not enough memory for the image and its seed maps\n",
               stderr);
    std::_Exit(EXIT_MEMORY);
}

}  // namespace

int main(int argc, char** argv)
{
    std::set_new_handler(ReportNoMemoryAndExit);
    // Interrupted while writing: no temporary file is left behind.
    io_remove_temporaries_on_signals();
    const int status = run(argc, argv);
    std::fflush(stdout);
    return status;
}
