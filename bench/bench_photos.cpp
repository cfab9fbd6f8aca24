// bench_photos: cut quality on real photos with ground truth, the guide for
// choosing settings. Every method segments each photo from its two stroke
// kinds (ring, sparse; with --kinds also the generated scribble and multi
// kinds, see bench/scribble_strokes.h) and is driven by the click robot (click_robot.h); the
// shipped engine runs through its session under each setting, and with
// --peers OpenCV's grabCut and watershed run from the same seeds.
//
//   bench_photos [--dir PATH] [--setting S]... [--limit N] [--only NAME]...
//                [--no-robot] [--no-engine] [--peers] [--grabcut-unseeded bg|fg|both]
//                [--jobs N] [--peer-cache FILE] [--csv FILE] [--kinds K,K...]
//                [--batch 1|2 | --names FILE] [--versus NAME] [--write-seeds DIR]
//
// --batch 2 runs the photos listed in PATH/BATCH2.txt, --batch 1 the others,
// --names FILE those listed in FILE. For every row the table counts the
// photos more than 10 points worse, per stroke kind, than under the setting
// named by --versus (default "lambda 0 + keep" when there is one).
//
// --write-seeds DIR writes every photo's generated seed maps (scribble and
// multi) to DIR/NAME-KIND.pgm before the run, to look at.
//
// PATH (or the environment variable KORVALIS_PHOTOS_GT) is a folder with
// images/NAME.jpg, truth/NAME.png and strokes/NAME-ring.png, NAME-sparse.png;
// without one the benchmark says so and exits 0. A setting is
// "name=...,model=specified|likelihood,lambda=N,sigma=N,keep=0|1,refine=N"
// (or "preset=best" for the values of korvalis-segment --preset best).
// Each photo and stroke kind gets a fresh session; the robot's clicks are
// requests of one session per photo. With --jobs N photos run N at a time:
// quality figures stay the same, times do not (the table marks them). Peer
// results can be kept in a cache file and are then computed once per photo.
//
// The engine's own lines go to /dev/null for the whole run; the report goes
// to standard output, progress to standard error.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "bench/bench_support.h"
#include "bench/click_robot.h"
#include "bench/photo_methods.h"
#include "bench/photo_peers.h"
#include "bench/photo_records.h"
#include "bench/photo_set.h"
#include "engine/seed_classes.h"

namespace {

using namespace bench;

// The position in this order is the kind's index everywhere: Options::kinds, kind_outcome,
// kind_seeds and the arrays of Row all use it. main also counts on 2 and 3 being the generated
// kinds, when it writes seed maps and when it checks cached results. A new kind has to be added in
// all of these places, because the two lookup functions take any index other than 0, 1 and 2 as
// multi.
constexpr int kKinds = 4;
const char* const kKindNames[kKinds] = {"ring", "sparse", "scribble", "multi"};
// Points of error above the --versus setting's that count a photo as worse.
constexpr double kWorsePoints = 10.0;

struct Options {
    std::string dir;
    // Decides what an unusable folder means: from the environment it is a skip with exit status 0,
    // from --dir an error with status 1.
    bool dir_from_env = false;
    std::vector<EngineSetting> settings;
    // 0 means no limit. The parser refuses values below 1, so 0 comes from this default alone.
    int limit = 0;
    std::vector<std::string> only;
    bool robot = true;
    bool engine = true;
    bool peers = false;
    std::string grabcut_unseeded = "bg";
    int jobs = 1;
    std::string peer_cache;
    std::string csv;
    bool kinds[kKinds] = {true, true, false, false};  // ring, sparse, scribble, multi
    int batch = 0;                                      // 0: every photo
    std::string names_file;
    // Compared with the method names as an exact string. When no method of the run has this name,
    // the table has no "worse" figures and the list of worse photos is left out.
    std::string versus = "lambda 0 + keep";
    std::string write_seeds;
};

const char* kUsage =
    "usage: bench_photos [--dir PATH] [--setting S]... [--limit N] [--only NAME]...\n"
    "                    [--no-robot] [--no-engine] [--peers] [--grabcut-unseeded bg|fg|both]\n"
    "                    [--jobs N] [--peer-cache FILE] [--csv FILE] [--kinds K,K...]\n"
    "                    [--batch 1|2 | --names FILE] [--versus NAME] [--write-seeds DIR]\n"
    "  PATH: the photo set (default: $KORVALIS_PHOTOS_GT)\n"
    "  K: ring, sparse, scribble or multi (default: ring,sparse)\n"
    "  S: name=...,model=specified|likelihood,lambda=N,sigma=N,keep=0|1,refine=N,preset=NAME\n";

std::vector<EngineSetting> default_settings()
{
    // The second name has to stay equal to the default of Options::versus, or a run without
    // options loses its comparison.
    const char* texts[] = {
        "name=lambda 0",
        "name=lambda 0 + keep,keep=1",
        "name=likelihood lambda 10 + keep,model=likelihood,lambda=10,keep=1",
        "name=likelihood lambda 10 refine 2 + keep,model=likelihood,lambda=10,refine=2,keep=1",
    };
    std::vector<EngineSetting> out;
    for (const char* t : texts) {
        EngineSetting s;
        std::string error;
        parse_setting(t, &s, &error);
        out.push_back(s);
    }
    return out;
}

// 0: go on; otherwise the exit status.
int parse_options(int argc, char** argv, Options* o)
{
    // An option that needs a value but stands last fails its has_value test, falls through to the
    // final branch and ends with the usage text and status 2.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--dir" && has_value) {
            o->dir = argv[++i];
        } else if (arg == "--setting" && has_value) {
            EngineSetting s;
            std::string error;
            if (!parse_setting(argv[++i], &s, &error)) {
                std::fprintf(stderr, "bench_photos: %s\n", error.c_str());
                return 2;
            }
            o->settings.push_back(s);
        } else if ((arg == "--limit" || arg == "--jobs") && has_value) {
            // atoi gives 0 for text that does not start with a number, so the one test below
            // refuses words, 0 and negative values alike. The accepted number then goes to limit
            // or jobs, whichever option was named.
            const int n = std::atoi(argv[++i]);
            if (n < 1) {
                std::fprintf(stderr, "bench_photos: %s takes a whole number above 0\n",
                             arg.c_str());
                return 2;
            }
            (arg == "--limit" ? o->limit : o->jobs) = n;
        } else if (arg == "--batch" && has_value) {
            const std::string b = argv[++i];
            if (b != "1" && b != "2") {
                std::fprintf(stderr, "bench_photos: --batch takes 1 or 2\n");
                return 2;
            }
            o->batch = b == "1" ? 1 : 2;
        } else if (arg == "--names" && has_value) {
            o->names_file = argv[++i];
        } else if (arg == "--write-seeds" && has_value) {
            o->write_seeds = argv[++i];
        } else if (arg == "--versus" && has_value) {
            o->versus = argv[++i];
        } else if (arg == "--only" && has_value) {
            o->only.push_back(argv[++i]);
        } else if (arg == "--no-robot") {
            o->robot = false;
        } else if (arg == "--no-engine") {
            o->engine = false;
        } else if (arg == "--peers") {
            o->peers = true;
        } else if (arg == "--grabcut-unseeded" && has_value) {
            o->grabcut_unseeded = argv[++i];
            if (o->grabcut_unseeded != "bg" && o->grabcut_unseeded != "fg" &&
                o->grabcut_unseeded != "both") {
                std::fprintf(stderr, "bench_photos: --grabcut-unseeded takes bg, fg or both\n");
                return 2;
            }
        } else if (arg == "--peer-cache" && has_value) {
            o->peer_cache = argv[++i];
        } else if (arg == "--kinds" && has_value) {
            // The added comma lets the loop find an end for the last piece too: "ring,multi"
            // becomes "ring,multi," and yields the pieces at 0 to 4 and 5 to 10. An empty piece
            // matches no kind name, so an empty list or a doubled comma is refused.
            const std::string list = std::string(argv[++i]) + ",";
            // The option replaces the default ring and sparse instead of adding to them, and a
            // second --kinds replaces the first.
            std::fill(o->kinds, o->kinds + kKinds, false);
            for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos;
                 at = comma + 1) {
                const std::string kind = list.substr(at, comma - at);
                int k = -1;
                for (int j = 0; j < kKinds; ++j)
                    if (kind == kKindNames[j])
                        k = j;
                if (k < 0) {
                    std::fprintf(stderr, "bench_photos: --kinds takes ring, sparse, scribble and "
                                         "multi, comma-separated\n");
                    return 2;
                }
                o->kinds[k] = true;
            }
        } else if (arg == "--csv" && has_value) {
            o->csv = argv[++i];
        } else {
            std::fprintf(stderr, "%s", kUsage);
            return 2;
        }
    }
    if (o->batch && !o->names_file.empty()) {
        std::fprintf(stderr, "bench_photos: --batch and --names choose the photos both: give one\n");
        return 2;
    }
    if (o->dir.empty()) {
        // Looked up only when --dir left the folder empty, so the command line wins over the
        // environment. A variable set to an empty text counts as not set.
        const char* env = std::getenv("KORVALIS_PHOTOS_GT");
        if (env && *env) {
            o->dir = env;
            o->dir_from_env = true;
        }
    }
    // One --setting is enough to drop all the default settings, including the one that --versus
    // names by default.
    if (o->settings.empty())
        o->settings = default_settings();
    return 0;
}

// Returns a reference into o, so that run_photo can store a result through it. Callers that hold a
// const outcome cast the const away and must only read.
StrokeOutcome& kind_outcome(PhotoOutcome* o, int kind)
{
    return kind == 0 ? o->ring : kind == 1 ? o->sparse : kind == 2 ? o->scribble : o->multi;
}

const std::vector<uint8_t>& kind_seeds(const Photo& photo, int kind)
{
    return kind == 0 ? photo.ring : kind == 1 ? photo.sparse : kind == 2 ? photo.scribble : photo.multi;
}

// One photo under one method: the chosen stroke kinds, then the robot.
PhotoOutcome run_photo(const Method& method, const Photo& photo, const bool* kinds, bool robot,
                       int jobs)
{
    PhotoOutcome o;
    o.method = method.name;
    o.photo = photo.name;
    o.jobs = jobs;
    // The cast comes before the multiplication, so the product is formed in 64 bits and cannot
    // overflow int for a large picture.
    const int64_t n = static_cast<int64_t>(photo.width) * photo.height;
    std::vector<uint8_t> fg(n);
    for (int kind = 0; kind < kKinds; ++kind) {
        if (!kinds[kind])
            continue;
        const std::vector<uint8_t>& seeds = kind_seeds(photo, kind);
        StrokeOutcome& s = kind_outcome(&o, kind);
        // A new run for each kind keeps anything the method remembers from one kind's seeds out of
        // the next kind's result and time.
        std::unique_ptr<MethodRun> run = method.start(photo);
        double ms = 0;
        // When the method fails, the outcome of this kind stays as it was constructed, and the
        // summary counts it as missing if its ok flag is not set. The time is stored after
        // measure_strokes because that assignment replaces the whole outcome.
        if (run->segment(seeds.data(), fg.data(), &ms)) {
            s = measure_strokes(photo.truth.data(), seeds.data(), fg.data(), n);
            s.ms = ms;
        }
    }
    if (robot) {
        // Unlike the stroke kinds, all clicks on this photo go to one run, so a method that keeps
        // state between requests can use it here. The callback records a time only for a request
        // that succeeded, so robot.ms may hold fewer entries than there were requests.
        std::unique_ptr<MethodRun> run = method.start(photo);
        std::vector<double>& times = o.robot.ms;
        const RobotRun r =
            run_robot(photo.truth.data(), photo.width, photo.height, 0.90, SEG_SEED_FOREGROUND,
                      SEG_SEED_BACKGROUND, [&](const uint8_t* seeds, uint8_t* result) {
                          double ms = 0;
                          if (!run->segment(seeds, result, &ms))
                              return false;
                          times.push_back(ms);
                          return true;
                      });
        o.robot.ran = true;
        o.robot.noc85 = r.clicks_to(0.85);
        o.robot.noc90 = r.clicks_to(0.90);
        // Reads the IoU after the last click. If no click gave a result the list is empty, and
        // back() would be undefined; the photo then counts as not reaching 90 % with a final IoU
        // of 0.
        o.robot.reached90 = !r.iou.empty() && r.iou.back() >= 0.90;
        o.robot.final_iou = r.iou.empty() ? 0.0 : r.iou.back();
    }
    return o;
}

// Results already in the peer cache, by method and photo.
std::map<std::pair<std::string, std::string>, PhotoOutcome> read_cache(const std::string& path)
{
    // A file that cannot be opened gives an empty map without a message, which is the normal case
    // on the first run with a new cache. The run appends to the file, so a method and photo can
    // occur several times; the last line wins, apart from the optional kinds merged below.
    std::map<std::pair<std::string, std::string>, PhotoOutcome> cache;
    std::ifstream in(path);
    std::string line;
    int bad = 0;
    while (std::getline(in, line)) {
        PhotoOutcome o;
        if (outcome_from_line(line, &o)) {
            // A later line without an optional kind keeps an earlier one's.
            PhotoOutcome& kept = cache[{o.method, o.photo}];
            // For a pair seen for the first time, the lookup above has just created an empty
            // outcome, so this copies nothing of value. For a repeated pair, a line with scribble
            // followed by one without ends as the later line's ring and sparse plus the earlier
            // line's scribble.
            if (!o.scribble.ok)
                o.scribble = kept.scribble;
            if (!o.multi.ok)
                o.multi = kept.multi;
            kept = o;
        } else
            ++bad;
    }
    if (bad)
        std::fprintf(stderr, "bench_photos: %s: %d lines left out (not results)\n", path.c_str(),
                     bad);
    return cache;
}

// One line of the table. summarise first uses err, iou, noc85 and noc90 as running sums and
// divides them at the end, so they are means only once it has returned; err and iou are then
// percentages.
struct Row {
    std::string name;
    int photos = 0;
    double err[kKinds] = {}, iou[kKinds] = {};  // ring, sparse, scribble, multi
    bool kinds[kKinds] = {};
    // A sum over all photos and chosen kinds, not a mean, so it grows with the number of photos
    // and is comparable only between rows of one run.
    int64_t seeded_wrong = 0;
    int missing[kKinds] = {};
    bool has_versus = false;
    int worse[kKinds] = {};  // photos more than kWorsePoints worse than the --versus setting
    bool robot = false;
    double noc85 = 0, noc90 = 0;
    int over20 = 0;
    double stroke_median_ms = 0, stroke_mean_ms = 0, robot_median_ms = 0, robot_mean_ms = 0;
    // Cleared by a single photo measured with more than one job. That includes results from the
    // peer cache, which carry the job count of the run that made them.
    bool times_valid = true;
};

// Error of one kind in points (a missing result counts as 100).
double kind_points(const PhotoOutcome& o, int kind)
{
    // A missing result has 100 points, so it is counted as worse only when the other setting is
    // below 90: against 85 the test is 100 > 95, against 95 it is 100 > 105. Two missing results
    // are equal and count as no loss.
    const StrokeOutcome& s = kind_outcome(const_cast<PhotoOutcome*>(&o), kind);
    return s.ok ? 100 * s.error : 100.0;
}

// outcomes and versus are compared by position, so both must list the same photos in the same
// order; main builds both from its photos vector. The setting compared with itself gets zeros,
// since no value exceeds itself by kWorsePoints.
Row summarise(const std::string& name, const std::vector<PhotoOutcome>& outcomes, const bool* kinds,
              const std::vector<PhotoOutcome>* versus)
{
    Row r;
    r.name = name;
    std::copy(kinds, kinds + kKinds, r.kinds);
    r.has_versus = versus != nullptr;
    if (versus)
        for (size_t i = 0; i < outcomes.size(); ++i)
            for (int k = 0; k < kKinds; ++k)
                if (kinds[k] &&
                    kind_points(outcomes[i], k) > kind_points((*versus)[i], k) + kWorsePoints)
                    ++r.worse[k];
    r.photos = static_cast<int>(outcomes.size());
    std::vector<double> stroke_ms, robot_ms;
    int robots = 0;
    for (const PhotoOutcome& o : outcomes) {
        // Cleared by the first outcome not measured alone, and never set again within the row.
        r.times_valid &= o.jobs == 1;
        for (int k = 0; k < kKinds; ++k) {
            if (!kinds[k])
                continue;
            const StrokeOutcome& s = kind_outcome(const_cast<PhotoOutcome*>(&o), k);
            // A missing result counts as all wrong: error 1, IoU 0.
            r.missing[k] += !s.ok;
            r.err[k] += s.ok ? s.error : 1.0;
            // Added without a test of ok, unlike the error above, so this relies on a missing
            // result holding an IoU of 0.
            r.iou[k] += s.iou;
            r.seeded_wrong += s.seeded_wrong;
            if (s.ok)
                stroke_ms.push_back(s.ms);
        }
        // The click means are taken over the photos the robot ran on, counted in robots, while the
        // stroke means are taken over all photos of the row.
        if (o.robot.ran) {
            ++robots;
            r.noc85 += o.robot.noc85;
            r.noc90 += o.robot.noc90;
            r.over20 += !o.robot.reached90;
            // The requests of all photos go into one list, so the median is over requests, not
            // photos: a photo that took 20 clicks weighs ten times as much as one that took 2.
            robot_ms.insert(robot_ms.end(), o.robot.ms.begin(), o.robot.ms.end());
        }
    }
    // At least 1, so a run without photos gives zeros instead of a division by zero. With four
    // photos whose errors are 0.02, 0.04, 0.01 and one missing, the sum is 1.07 and the mean shown
    // is 26.75 %.
    const double n = std::max(1, r.photos);
    for (int k = 0; k < kKinds; ++k) {
        r.err[k] = 100 * r.err[k] / n;
        r.iou[k] = 100 * r.iou[k] / n;
    }
    r.robot = robots > 0;
    if (robots) {
        r.noc85 /= robots;
        r.noc90 /= robots;
    }
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return v.empty() ? 0.0 : sum / v.size();
    };
    // Only successful segmentations are in the list. If all of them failed it is empty, and the
    // time is shown as 0 without calling median.
    r.stroke_median_ms = stroke_ms.empty() ? 0 : median(stroke_ms);
    r.stroke_mean_ms = mean(stroke_ms);
    r.robot_median_ms = robot_ms.empty() ? 0 : median(robot_ms);
    r.robot_mean_ms = mean(robot_ms);
    return r;
}

void print_table(FILE* out, const std::vector<Row>& rows, const std::string& versus)
{
    std::fprintf(out, "\n%-34s %6s", "method / setting", "photos");
    // The two heading rows and the data rows must give each kind the same width: 1 + 7 + 1 + 1 + 6
    // + 3 here, and 1 + 8 + 1 + 9 below, are both 19 characters. The precisions cut long names, so
    // "scribble" is shown as "scribbl%" and "scribbIoU".
    for (int k = 0; k < kKinds; ++k)
        std::fprintf(out, " %7.7s%% %6.6sIoU", kKindNames[k], kKindNames[k]);
    std::fprintf(out, " %8s %6s %6s %5s %15s %17s %17s\n", "seedwrg", "NoC85", "NoC90", ">20",
                 "worse r/s/sc/m", "ms/req strokes", "ms/req robot");
    std::fprintf(out, "%-34s %6s", "", "");
    for (int k = 0; k < kKinds; ++k)
        std::fprintf(out, " %8s %9s", "err", "mean");
    std::fprintf(out, " %8s %6s %6s %5s %15s %17s %17s\n", "sum", "mean", "mean", "@90",
                 "than versus", "median (mean)", "median (mean)");
    bool invalid = false;
    for (const Row& r : rows) {
        // Entry 0 holds the times of the stroke kinds, entry 1 those of the robot, in the same
        // order as med and avg. A star marks times that were taken with photos side by side.
        char times[2][40];
        const double med[2] = {r.stroke_median_ms, r.robot_median_ms};
        const double avg[2] = {r.stroke_mean_ms, r.robot_mean_ms};
        for (int k = 0; k < 2; ++k)
            std::snprintf(times[k], sizeof times[k], "%.1f (%.1f)%s", med[k], avg[k],
                          r.times_valid ? "" : "*");
        invalid |= !r.times_valid;
        std::fprintf(out, "%-34s %6d", r.name.c_str(), r.photos);
        for (int k = 0; k < kKinds; ++k) {
            if (r.kinds[k])
                std::fprintf(out, " %7.2f%% %9.2f", r.err[k], r.iou[k]);
            else
                std::fprintf(out, " %8s %9s", "-", "-");
        }
        // The robot columns are formatted to their full width first, so that a row with figures
        // and a row with dashes can share the one print call below.
        char robot[3][16];
        if (r.robot) {
            std::snprintf(robot[0], sizeof robot[0], "%6.2f", r.noc85);
            std::snprintf(robot[1], sizeof robot[1], "%6.2f", r.noc90);
            std::snprintf(robot[2], sizeof robot[2], "%5d", r.over20);
        } else {
            std::snprintf(robot[0], sizeof robot[0], "%6s", "-");
            std::snprintf(robot[1], sizeof robot[1], "%6s", "-");
            std::snprintf(robot[2], sizeof robot[2], "%5s", "-");
        }
        std::string worse = "-";
        if (r.has_versus) {
            // One entry for each kind in index order, with a dash for a kind that was not run:
            // with ring and sparse chosen, two and zero worse photos give "2/0/-/-".
            worse.clear();
            for (int k = 0; k < kKinds; ++k)
                worse += (k ? "/" : "") + (r.kinds[k] ? std::to_string(r.worse[k]) : "-");
        }
        std::fprintf(out, " %8lld %s %s %s %15s %17s %17s\n",
                     static_cast<long long>(r.seeded_wrong), robot[0], robot[1], robot[2],
                     worse.c_str(), times[0], r.robot ? times[1] : "-");
        // Missing results pull the means of the row down, so a note under the row tells how many
        // there were for each chosen kind. Without any, the note is left out.
        int missing = 0;
        for (int k = 0; k < kKinds; ++k)
            missing += r.missing[k];
        if (missing) {
            std::fprintf(out, "  (%s:", r.name.c_str());
            for (int k = 0; k < kKinds; ++k)
                if (r.kinds[k])
                    std::fprintf(out, " %d %s", r.missing[k], kKindNames[k]);
            std::fprintf(out, " results missing, counted as all wrong)\n");
        }
    }
    if (invalid)
        std::fprintf(out,
                     "* measured with photos run side by side (--jobs above 1): times not valid\n");
    // The first row can speak for all, because main passes the comparison to every row or to none.
    // The test for an empty table is needed when --no-engine is given without --peers: there are
    // no methods then, and so no rows.
    if (!rows.empty() && rows.front().has_versus)
        std::fprintf(out, "worse: photos more than %.0f points of error worse than under \"%s\", "
                          "per stroke kind\n",
                     kWorsePoints, versus.c_str());
}

// Every photo more than kWorsePoints worse than the --versus setting, per
// row and kind, with both errors.
void print_worse(FILE* out, const std::vector<std::string>& methods,
                 const std::vector<std::vector<PhotoOutcome>>& all, int versus, const bool* kinds)
{
    // Holds back the heading until the first photo is found, so nothing is printed when no photo
    // is worse.
    bool any = false;
    for (size_t m = 0; m < all.size(); ++m) {
        if (static_cast<int>(m) == versus)
            continue;
        for (size_t i = 0; i < all[m].size(); ++i)
            for (int k = 0; k < kKinds; ++k) {
                if (!kinds[k])
                    continue;
                // versus is used as an index here, so the caller must not pass -1. The test is the
                // same as in summarise, so the photos listed for a row agree with the counts in
                // its "worse" column.
                const double mine = kind_points(all[m][i], k);
                const double theirs = kind_points(all[versus][i], k);
                if (mine > theirs + kWorsePoints) {
                    if (!any)
                        std::fprintf(out, "\nphotos more than %.0f points worse:\n", kWorsePoints);
                    any = true;
                    std::fprintf(out, "  %s, %s, %s: %.2f%% against %.2f%%\n", methods[m].c_str(),
                                 kKindNames[k], all[m][i].photo.c_str(), mine, theirs);
                }
            }
    }
}

bool write_csv(const std::string& path, const std::vector<std::vector<PhotoOutcome>>& all)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "bench_photos: %s: cannot be written\n", path.c_str());
        return false;
    }
    // The order of these 25 names has to match the prints below. Scribble and multi stand after
    // the robot's columns, not next to ring and sparse.
    std::fprintf(f, "method,photo,jobs,ring_error_pct,ring_iou,ring_seeded_wrong,ring_ms,"
                    "sparse_error_pct,sparse_iou,sparse_seeded_wrong,sparse_ms,noc85,noc90,"
                    "reached90,robot_final_iou,robot_requests,robot_median_ms,scribble_error_pct,"
                    "scribble_iou,scribble_seeded_wrong,scribble_ms,multi_error_pct,multi_iou,"
                    "multi_seeded_wrong,multi_ms\n");
    for (const std::vector<PhotoOutcome>& method : all)
        for (const PhotoOutcome& o : method) {
            // A missing ring or sparse result is written as an error of 100, as in the table,
            // while a missing scribble or multi result leaves its fields empty. Readers of the
            // file have to treat the two pairs differently.
            std::fprintf(f, "\"%s\",%s,%d,%.4f,%.5f,%lld,%.2f,%.4f,%.5f,%lld,%.2f,",
                         o.method.c_str(), o.photo.c_str(), o.jobs,
                         o.ring.ok ? 100 * o.ring.error : 100.0, o.ring.iou,
                         static_cast<long long>(o.ring.seeded_wrong), o.ring.ms,
                         o.sparse.ok ? 100 * o.sparse.error : 100.0, o.sparse.iou,
                         static_cast<long long>(o.sparse.seeded_wrong), o.sparse.ms);
            // Both branches write six fields, each with its comma, so the columns after them stay
            // in place when the robot was off.
            if (o.robot.ran)
                std::fprintf(f, "%d,%d,%d,%.5f,%zu,%.2f,", o.robot.noc85, o.robot.noc90,
                             o.robot.reached90 ? 1 : 0, o.robot.final_iou, o.robot.ms.size(),
                             o.robot.ms.empty() ? 0.0 : median(o.robot.ms));
            else
                std::fprintf(f, ",,,,,,");
            for (const StrokeOutcome* s : {&o.scribble, &o.multi}) {
                if (s->ok)
                    std::fprintf(f, "%.4f,%.5f,%lld,%.2f", 100 * s->error, s->iou,
                                 static_cast<long long>(s->seeded_wrong), s->ms);
                else
                    std::fprintf(f, ",,,");
                // The four fields above are written without a comma at the end. This adds the
                // separator after scribble and the line end after multi, so a row does not end in
                // an empty extra field.
                std::fprintf(f, s == &o.multi ? "\n" : ",");
            }
        }
    // Output is buffered, so a full disk may show only when the file is closed; the result of the
    // close is therefore the result of the function.
    return std::fclose(f) == 0;
}

}  // namespace

// The exit status is 0 for a finished or skipped run, 1 when the library, the photos or an output
// file fails, and 2 for wrong options. Photos are narrowed by --only, then by --batch or --names,
// and cut by --limit last.
int main(int argc, char** argv)
{
    Options opt;
    if (const int status = parse_options(argc, argv, &opt))
        return status;
    if (opt.dir.empty()) {
        std::printf(
            "bench_photos: skipped: no photo set (give --dir PATH or set KORVALIS_PHOTOS_GT)\n");
        return 0;
    }
    // Has to stay alive while images are loaded, so it is a local of main and not of an inner
    // block.
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        std::fprintf(stderr, "bench_photos: cannot initialise the image library\n");
        return 1;
    }
    wxLog::EnableLogging(false);
    wxInitAllImageHandlers();

    std::vector<std::string> names;
    std::string error;
    if (!list_photos(opt.dir, &names, &error)) {
        if (opt.dir_from_env) {
            std::printf("bench_photos: skipped: KORVALIS_PHOTOS_GT: %s\n", error.c_str());
            return 0;
        }
        std::fprintf(stderr, "bench_photos: %s\n", error.c_str());
        return 1;
    }
    if (!opt.only.empty()) {
        std::vector<std::string> kept;
        for (const std::string& name : names)
            if (std::find(opt.only.begin(), opt.only.end(), name) != opt.only.end())
                kept.push_back(name);
        // Fewer photos kept than names asked for means that a name is unknown. The run stops, so
        // that a typing error does not quietly shrink the set.
        if (kept.size() != opt.only.size()) {
            std::fprintf(stderr, "bench_photos: --only names a photo that is not in %s/images\n",
                         opt.dir.c_str());
            return 1;
        }
        names = kept;
    }
    if (opt.batch && !batch_names(opt.dir, opt.batch, &names, &error)) {
        std::fprintf(stderr, "bench_photos: %s\n", error.c_str());
        return 1;
    }
    if (!opt.names_file.empty()) {
        std::vector<std::string> listed;
        if (!read_name_list(opt.names_file, &listed, &error)) {
            std::fprintf(stderr, "bench_photos: %s\n", error.c_str());
            return 1;
        }
        for (const std::string& name : listed)
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                std::fprintf(stderr, "bench_photos: %s: %s is not a photo of %s/images\n",
                             opt.names_file.c_str(), name.c_str(), opt.dir.c_str());
                return 1;
            }
        std::vector<std::string> kept;
        // Goes through the photo set and not the list, so the photos keep the order of the set and
        // a name listed twice is run once.
        for (const std::string& name : names)
            if (std::find(listed.begin(), listed.end(), name) != listed.end())
                kept.push_back(name);
        names = kept;
    }
    // Comes after the other choices, so --limit 5 with --batch 2 gives the first five photos of
    // that batch.
    if (opt.limit > 0 && static_cast<int>(names.size()) > opt.limit)
        names.resize(opt.limit);

    // All photos are loaded before any method runs and are held in memory until the end. The
    // workers share them and only read, so they need no lock.
    std::vector<Photo> photos(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        if (!load_photo(opt.dir, names[i], &photos[i], &error)) {
            std::fprintf(stderr, "bench_photos: %s\n", error.c_str());
            return 1;
        }

    if (!opt.write_seeds.empty())
        for (const Photo& photo : photos)
            for (int kind = 2; kind < kKinds; ++kind) {
                const std::string path =
                    opt.write_seeds + "/" + photo.name + "-" + kKindNames[kind] + ".pgm";
                std::FILE* f = std::fopen(path.c_str(), "wb");
                const std::vector<uint8_t>& seeds = kind_seeds(photo, kind);
                // The tests run from left to right and stop at the first failure, so nothing is
                // written through a null file. The file is a binary PGM: a short text header, then
                // the seed map as it is, one byte a pixel.
                const bool ok = f && std::fprintf(f, "P5\n%d %d\n255\n", photo.width,
                                                  photo.height) > 0 &&
                                std::fwrite(seeds.data(), 1, seeds.size(), f) == seeds.size();
                if (f)
                    std::fclose(f);
                if (!ok) {
                    std::fprintf(stderr, "bench_photos: %s: cannot be written\n", path.c_str());
                    return 1;
                }
            }

    // The order of this list is the order of the table. all, rows and method_names are filled in
    // the same order, so one index serves all of them.
    std::vector<Method> methods;
    if (opt.engine)
        for (const EngineSetting& s : opt.settings)
            methods.push_back(engine_method(s));
    if (opt.peers) {
        if (!photo_peers_available()) {
            std::fprintf(stderr,
                         "bench_photos: --peers: built without OpenCV (install libopencv-dev "
                         "and configure again)\n");
            return 1;
        }
        methods.push_back(watershed_method());
        // "bg" adds the variant made with false, "fg" the one made with true, and "both" passes
        // both tests and adds the two.
        if (opt.grabcut_unseeded != "fg")
            methods.push_back(grabcut_method(false));
        if (opt.grabcut_unseeded != "bg")
            methods.push_back(grabcut_method(true));
    }

    // The engine prints its progress lines on standard output: those go to
    // /dev/null for the whole run, and the report to a copy of the stream.
    std::fflush(stdout);
    // The copy must be made before descriptor 1 is replaced, or the report would go to /dev/null
    // as well. The flush before it sends out text still in the buffer while the descriptor leads
    // to the real output.
    std::FILE* report = fdopen(dup(1), "w");
    const int null_fd = open("/dev/null", O_WRONLY);
    if (!report || null_fd < 0) {
        std::fprintf(stderr, "bench_photos: cannot redirect standard output\n");
        return 1;
    }
    // From here on, anything printed with printf is lost; results must go to report and messages
    // to stderr. Descriptor 1 keeps /dev/null open, so null_fd can be closed.
    dup2(null_fd, 1);
    close(null_fd);

    // The text built for --names is a temporary that lives until the end of this statement, so its
    // c_str() is valid for this call but could not be kept in a pointer for later.
    std::fprintf(report,
                 "bench_photos: %zu photos of %s%s; %u cores; %d photo%s at a time; robot %s\n",
                 photos.size(), opt.dir.c_str(),
                 opt.batch == 1   ? " (batch 1)"
                 : opt.batch == 2 ? " (batch 2)"
                 : !opt.names_file.empty() ? (" (" + opt.names_file + ")").c_str()
                                          : "",
                 std::thread::hardware_concurrency(), opt.jobs, opt.jobs == 1 ? "" : "s",
                 opt.robot ? "on" : "off");
    std::fprintf(report,
                 "engine: the shipped session, a fresh one per photo and stroke kind, one per "
                 "photo for the robot's clicks; time = the session's total per request\n");
    if (opt.peers)
        std::fprintf(report,
                     "peers: cv::grabCut (GC_INIT_WITH_MASK, %d iterations, again from the "
                     "accumulated seeds at each click), cv::watershed (markers from the seeds)\n",
                     kGrabCutIterations);
    std::fflush(report);

    std::map<std::pair<std::string, std::string>, PhotoOutcome> cache;
    if (!opt.peer_cache.empty())
        cache = read_cache(opt.peer_cache);
    std::mutex cache_mutex;
    std::FILE* cache_out = nullptr;
    if (!opt.peer_cache.empty() && opt.peers) {
        // Opened for appending, so earlier results stay in the file. A run without --peers does
        // not open it for writing and creates no file.
        cache_out = std::fopen(opt.peer_cache.c_str(), "a");
        if (!cache_out) {
            std::fprintf(stderr, "bench_photos: %s: cannot be written\n", opt.peer_cache.c_str());
            return 1;
        }
    }

    std::vector<std::vector<PhotoOutcome>> all;
    std::vector<Row> rows;
    for (const Method& method : methods) {
        // Has its full size before the threads start, so each worker writes to an element of its
        // own without a lock, and the results are in photo order whatever order they finish in.
        // summarise and print_worse depend on that order.
        std::vector<PhotoOutcome> outcomes(photos.size());
        std::vector<size_t> todo;
        for (size_t i = 0; i < photos.size(); ++i) {
            // The key holds the method's name but none of the options of the run, which is why the
            // test below compares the stored parts with those asked for. Engine methods fail its
            // first condition and are measured on every run.
            const auto hit = cache.find({method.name, photos[i].name});
            // A cached result without the robot serves only a run without it,
            // one without an optional kind only a run without that.
            if (method.peer && hit != cache.end() && (hit->second.robot.ran || !opt.robot) &&
                (hit->second.scribble.ok || !opt.kinds[2]) &&
                (hit->second.multi.ok || !opt.kinds[3]))
                outcomes[i] = hit->second;
            else
                todo.push_back(i);
        }
        std::fprintf(stderr, "%s: %zu photos to run, %zu from the cache\n", method.name.c_str(),
                     todo.size(), photos.size() - todo.size());
        std::atomic<size_t> next{0};
        std::atomic<size_t> done{0};
        auto worker = [&] {
            for (size_t k; (k = next++) < todo.size();) {
                const size_t i = todo[k];
                outcomes[i] = run_photo(method, photos[i], opt.kinds, opt.robot, opt.jobs);
                // Taken after the photo has been measured, so it does not hold up the other
                // workers' segmentations. It keeps cache lines and progress text whole, and the
                // flush below lets finished photos survive a run that is broken off.
                std::lock_guard<std::mutex> lock(cache_mutex);
                if (cache_out && method.peer) {
                    std::fprintf(cache_out, "%s\n", outcome_to_line(outcomes[i]).c_str());
                    std::fflush(cache_out);
                }
                std::fprintf(stderr, "\r%s: %zu/%zu", method.name.c_str(), ++done, todo.size());
            }
        };
        std::vector<std::thread> threads;
        // Starts one thread fewer than --jobs, since the main thread works too. With --jobs 1 no
        // thread is started, and nothing else runs beside the measurement.
        for (int j = 1; j < opt.jobs; ++j)
            threads.emplace_back(worker);
        worker();
        for (std::thread& t : threads)
            t.join();
        if (!todo.empty())
            std::fprintf(stderr, "\n");
        all.push_back(std::move(outcomes));
    }
    // Looked up after all methods have run, because the setting compared with may stand anywhere
    // in the list and its outcomes are needed for every row. If two methods share the name, the
    // last one is taken.
    int versus = -1;
    for (size_t m = 0; m < methods.size(); ++m)
        if (methods[m].name == opt.versus)
            versus = static_cast<int>(m);
    std::vector<std::string> method_names;
    for (size_t m = 0; m < methods.size(); ++m) {
        method_names.push_back(methods[m].name);
        rows.push_back(summarise(methods[m].name, all[m], opt.kinds, versus >= 0 ? &all[versus] : nullptr));
    }
    if (cache_out)
        std::fclose(cache_out);

    print_table(report, rows, opt.versus);
    std::fprintf(report,
                 "error: unseeded pixels whose class differs from the truth (mean over photos); "
                 "IoU of the Foreground, mean; seeded-wrong: seeded pixels of both stroke kinds "
                 "that ended in another class, summed; NoC: robot clicks to 85 %% / 90 %% IoU "
                 "(20 when never), mean; >20@90: photos never reaching 90 %%\n");
    if (versus >= 0)
        print_worse(report, method_names, all, versus, opt.kinds);
    std::fclose(report);
    // The report has been written and closed by now, so a CSV file that cannot be written changes
    // the exit status but does not cost the results.
    if (!opt.csv.empty() && !write_csv(opt.csv, all))
        return 1;
    return 0;
}
