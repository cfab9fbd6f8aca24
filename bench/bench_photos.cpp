// bench_photos: cut quality on real photos with ground truth, the guide for
// choosing settings. Every method segments each photo from its two stroke
// kinds (ring, sparse; with --kinds also a generated scribble kind, see
// bench/scribble_strokes.h) and is driven by the click robot (click_robot.h); the
// shipped engine runs through its session under each setting, and with
// --peers OpenCV's grabCut and watershed run from the same seeds.
//
//   bench_photos [--dir PATH] [--setting S]... [--limit N] [--only NAME]...
//                [--no-robot] [--no-engine] [--peers] [--grabcut-unseeded bg|fg|both]
//                [--jobs N] [--peer-cache FILE] [--csv FILE] [--kinds K,K...]
//
// PATH (or the environment variable KORVALIS_PHOTOS_GT) is a folder with
// images/NAME.jpg, truth/NAME.png and strokes/NAME-ring.png, NAME-sparse.png;
// without one the benchmark says so and exits 0. A setting is
// "name=...,model=specified|likelihood,lambda=N,sigma=N,keep=0|1,refine=N".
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

// Turns the command line into a list of methods, runs each method over the loaded photos and
// reduces the outcomes to one table row per method. Control runs from parse_options through photo
// loading to a loop in main, where worker threads call run_photo and fill one slot per photo;
// summarise then reads the full set, and print_table and write_csv come last. Stroke kinds travel
// as the index 0, 1 or 2, and arrays of three share that order. Standard output must be redirected
// before the first method runs, and the peer cache read before its file is opened for appending.
struct Options {
    std::string dir;
    bool dir_from_env = false;
    std::vector<EngineSetting> settings;
    // 0 means no limit; a value from the command line is at least 1.
    int limit = 0;
    // Empty means that the whole photo list is used.
    std::vector<std::string> only;
    bool robot = true;
    bool engine = true;
    bool peers = false;
    std::string grabcut_unseeded = "bg";
    int jobs = 1;
    std::string peer_cache;
    std::string csv;
    bool kinds[3] = {true, true, false};  // ring, sparse, scribble
};

// Printed for an unknown option and for an option whose value is missing, so it has to be kept in
// step with parse_options.
const char* kUsage =
    "usage: bench_photos [--dir PATH] [--setting S]... [--limit N] [--only NAME]...\n"
    "                    [--no-robot] [--no-engine] [--peers] [--grabcut-unseeded bg|fg|both]\n"
    "                    [--jobs N] [--peer-cache FILE] [--csv FILE] [--kinds K,K...]\n"
    "  PATH: the photo set (default: $KORVALIS_PHOTOS_GT)\n"
    "  K: ring, sparse or scribble (default: ring,sparse)\n"
    "  S: name=...,model=specified|likelihood,lambda=N,sigma=N,keep=0|1,refine=N\n";

std::vector<EngineSetting> default_settings()
{
    // These texts use the syntax of --setting and go through the same parser, so a change to that
    // syntax has to be made here too. The first two differ only in keep, the last two only in
    // refine, which shows the effect of that one key.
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
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last on the line fails its has_value test and
        // falls through to the usage message, so argv[++i] does not run past the end.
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
            // atoi returns 0 for text that does not begin with a number, so such a value is turned
            // down by the same test as 0 itself.
            const int n = std::atoi(argv[++i]);
            if (n < 1) {
                std::fprintf(stderr, "bench_photos: %s takes a whole number above 0\n",
                             arg.c_str());
                return 2;
            }
            (arg == "--limit" ? o->limit : o->jobs) = n;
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
            // The added comma ends the last name too, so the loop needs no special case for it.
            // "ring,scribble" becomes "ring,scribble,": the commas at 4 and 13 give the two names,
            // and the search from 14 finds nothing and stops. An empty value becomes a single
            // comma, gives an empty name and is refused.
            const std::string list = std::string(argv[++i]) + ",";
            // The list replaces the default kinds instead of adding to them: "--kinds scribble"
            // runs neither ring nor sparse.
            std::fill(o->kinds, o->kinds + 3, false);
            for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos;
                 at = comma + 1) {
                const std::string kind = list.substr(at, comma - at);
                const int k = kind == "ring"       ? 0
                              : kind == "sparse"   ? 1
                              : kind == "scribble" ? 2
                                                   : -1;
                if (k < 0) {
                    std::fprintf(stderr, "bench_photos: --kinds takes ring, sparse and scribble, "
                                         "comma-separated\n");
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
    if (o->dir.empty()) {
        const char* env = std::getenv("KORVALIS_PHOTOS_GT");
        if (env && *env) {
            o->dir = env;
            // Remembered because main treats an unusable folder differently by source: one from
            // the environment skips the benchmark with status 0, one from --dir is an error with
            // status 1.
            o->dir_from_env = true;
        }
    }
    // One --setting is enough to drop the defaults, so a run with two settings measures exactly
    // those two.
    if (o->settings.empty())
        o->settings = default_settings();
    return 0;
}

// Maps a kind index to its member and returns a reference into *o, so run_photo can assign through
// it. It must use the same order as kind_seeds, or results would be filed under the wrong strokes.
StrokeOutcome& kind_outcome(PhotoOutcome* o, int kind)
{
    return kind == 0 ? o->ring : kind == 1 ? o->sparse : o->scribble;
}

const std::vector<uint8_t>& kind_seeds(const Photo& photo, int kind)
{
    return kind == 0 ? photo.ring : kind == 1 ? photo.sparse : photo.scribble;
}

// One photo under one method: the chosen stroke kinds, then the robot.
PhotoOutcome run_photo(const Method& method, const Photo& photo, const bool* kinds, bool robot,
                       int jobs)
{
    PhotoOutcome o;
    o.method = method.name;
    o.photo = photo.name;
    o.jobs = jobs;
    const int64_t n = static_cast<int64_t>(photo.width) * photo.height;
    // One result buffer serves the kinds in turn; it is read only after segment has reported
    // success, so a failed request cannot be scored on the mask of the kind before.
    std::vector<uint8_t> fg(n);
    for (int kind = 0; kind < 3; ++kind) {
        if (!kinds[kind])
            continue;
        const std::vector<uint8_t>& seeds = kind_seeds(photo, kind);
        StrokeOutcome& s = kind_outcome(&o, kind);
        // A new run for each kind keeps state from the ring strokes out of the sparse request, and
        // so on.
        std::unique_ptr<MethodRun> run = method.start(photo);
        double ms = 0;
        // On failure s keeps its default values, and summarise counts a result that is not ok as
        // missing.
        if (run->segment(seeds.data(), fg.data(), &ms)) {
            s = measure_strokes(photo.truth.data(), seeds.data(), fg.data(), n);
            s.ms = ms;
        }
    }
    if (robot) {
        // Here a single run lives through the whole click sequence, unlike above, so its later
        // requests can build on what earlier ones left in it.
        std::unique_ptr<MethodRun> run = method.start(photo);
        std::vector<double>& times = o.robot.ms;
        const RobotRun r =
            run_robot(photo.truth.data(), photo.width, photo.height, 0.90, SEG_SEED_FOREGROUND,
                      SEG_SEED_BACKGROUND, [&](const uint8_t* seeds, uint8_t* result) {
                          double ms = 0;
                          if (!run->segment(seeds, result, &ms))
                              return false;
                          // Only successful requests add a time, so the number of entries is the
                          // number of requests answered, which write_csv reports as
                          // robot_requests.
                          times.push_back(ms);
                          return true;
                      });
        // Set even when a request failed on the way: the robot then counts in the averages with
        // whatever it reached.
        o.robot.ran = true;
        o.robot.noc85 = r.clicks_to(0.85);
        o.robot.noc90 = r.clicks_to(0.90);
        // Judged by the last IoU in the list, not the best one; an empty list counts as not
        // reached, with a final IoU of 0.
        o.robot.reached90 = !r.iou.empty() && r.iou.back() >= 0.90;
        o.robot.final_iou = r.iou.empty() ? 0.0 : r.iou.back();
    }
    return o;
}

// Results already in the peer cache, by method and photo.
std::map<std::pair<std::string, std::string>, PhotoOutcome> read_cache(const std::string& path)
{
    std::map<std::pair<std::string, std::string>, PhotoOutcome> cache;
    // A file that does not exist yet makes the first getline fail, so the first run with a new
    // cache path simply starts from an empty map.
    std::ifstream in(path);
    std::string line;
    int bad = 0;
    while (std::getline(in, line)) {
        PhotoOutcome o;
        if (outcome_from_line(line, &o)) {
            // A later line without the scribble kind keeps an earlier one's.
            PhotoOutcome& kept = cache[{o.method, o.photo}];
            if (!o.scribble.ok)
                o.scribble = kept.scribble;
            // The file is only ever appended to here, so the same method and photo can occur more
            // than once; the last line wins, apart from the scribble result carried over above.
            kept = o;
        } else
            ++bad;
    }
    if (bad)
        std::fprintf(stderr, "bench_photos: %s: %d lines left out (not results)\n", path.c_str(),
                     bad);
    return cache;
}

// While summarise loops over the outcomes, err, iou, noc85 and noc90 hold sums; afterwards err and
// iou are mean percentages and the two click counts are means. seeded_wrong, missing and over20
// stay plain totals.
struct Row {
    std::string name;
    int photos = 0;
    double err[3] = {0, 0, 0}, iou[3] = {0, 0, 0};  // ring, sparse, scribble
    bool kinds[3] = {false, false, false};
    int64_t seeded_wrong = 0;
    int missing[3] = {0, 0, 0};
    bool robot = false;
    double noc85 = 0, noc90 = 0;
    int over20 = 0;
    double stroke_median_ms = 0, stroke_mean_ms = 0, robot_median_ms = 0, robot_mean_ms = 0;
    bool times_valid = true;
};

Row summarise(const std::string& name, const std::vector<PhotoOutcome>& outcomes, const bool* kinds)
{
    Row r;
    r.name = name;
    std::copy(kinds, kinds + 3, r.kinds);
    r.photos = static_cast<int>(outcomes.size());
    std::vector<double> stroke_ms, robot_ms;
    int robots = 0;
    for (const PhotoOutcome& o : outcomes) {
        // One outcome measured with several jobs marks the whole row, and a cached outcome brings
        // the job count of the run that measured it.
        r.times_valid &= o.jobs == 1;
        for (int k = 0; k < 3; ++k) {
            if (!kinds[k])
                continue;
            // The cast only lets the one accessor serve const outcomes as well; s is read, not
            // written.
            const StrokeOutcome& s = kind_outcome(const_cast<PhotoOutcome*>(&o), k);
            // A missing result counts as all wrong: error 1, IoU 0.
            r.missing[k] += !s.ok;
            // Counting a failure as 1 keeps a method from gaining by not answering: with errors of
            // 0.02 and one missing result, the mean is 1.02 / 2, or 51 %.
            r.err[k] += s.ok ? s.error : 1.0;
            r.iou[k] += s.iou;
            r.seeded_wrong += s.seeded_wrong;
            // A missing result has no time of its own, and its 0 would pull the median down.
            if (s.ok)
                stroke_ms.push_back(s.ms);
        }
        if (o.robot.ran) {
            ++robots;
            r.noc85 += o.robot.noc85;
            r.noc90 += o.robot.noc90;
            r.over20 += !o.robot.reached90;
            // Times are pooled over photos, so the median is taken over requests: a photo with 20
            // clicks weighs ten times as much as one with 2.
            robot_ms.insert(robot_ms.end(), o.robot.ms.begin(), o.robot.ms.end());
        }
    }
    // At least 1, so that an empty photo list gives zeros instead of a division by zero.
    const double n = std::max(1, r.photos);
    for (int k = 0; k < 3; ++k) {
        r.err[k] = 100 * r.err[k] / n;
        r.iou[k] = 100 * r.iou[k] / n;
    }
    r.robot = robots > 0;
    // The click means have their own divisor, the outcomes in which the robot ran, which can be
    // fewer than the photos.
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
    r.stroke_median_ms = stroke_ms.empty() ? 0 : median(stroke_ms);
    r.stroke_mean_ms = mean(stroke_ms);
    r.robot_median_ms = robot_ms.empty() ? 0 : median(robot_ms);
    r.robot_mean_ms = mean(robot_ms);
    return r;
}

void print_table(FILE* out, const std::vector<Row>& rows)
{
    // The two heading lines and the row format below share their column widths; a change to one
    // has to be made in all three.
    std::fprintf(out, "\n%-34s %6s %7s %7s %7s %7s %7s %7s %8s %6s %6s %5s %17s %17s\n",
                 "method / setting", "photos", "ring%", "ringIoU", "sparse%", "spIoU", "scrib%",
                 "scIoU", "seedwrg", "NoC85", "NoC90", ">20", "ms/req strokes", "ms/req robot");
    std::fprintf(out, "%-34s %6s %7s %7s %7s %7s %7s %7s %8s %6s %6s %5s %17s %17s\n", "", "",
                 "err", "mean", "err", "mean", "err", "mean", "sum", "mean", "mean", "@90",
                 "median (mean)", "median (mean)");
    bool invalid = false;
    for (const Row& r : rows) {
        char times[2][40];
        const double med[2] = {r.stroke_median_ms, r.robot_median_ms};
        const double avg[2] = {r.stroke_mean_ms, r.robot_mean_ms};
        for (int k = 0; k < 2; ++k)
            std::snprintf(times[k], sizeof times[k], "%.1f (%.1f)%s", med[k], avg[k],
                          r.times_valid ? "" : "*");
        invalid |= !r.times_valid;
        // Cells are formatted to text first, so that a kind that was not run can show "-" in the
        // same 7-character column as a number.
        char kinds[3][2][16];
        for (int k = 0; k < 3; ++k) {
            if (r.kinds[k]) {
                std::snprintf(kinds[k][0], sizeof kinds[k][0], "%6.2f%%", r.err[k]);
                std::snprintf(kinds[k][1], sizeof kinds[k][1], "%7.2f", r.iou[k]);
            } else {
                std::snprintf(kinds[k][0], sizeof kinds[k][0], "%7s", "-");
                std::snprintf(kinds[k][1], sizeof kinds[k][1], "%7s", "-");
            }
        }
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
        // The cast makes the 64-bit count match %lld on platforms where int64_t is long.
        std::fprintf(out, "%-34s %6d %s %s %s %s %s %s %8lld %s %s %s %17s %17s\n", r.name.c_str(),
                     r.photos, kinds[0][0], kinds[0][1], kinds[1][0], kinds[1][1], kinds[2][0],
                     kinds[2][1], static_cast<long long>(r.seeded_wrong), robot[0], robot[1],
                     robot[2], times[0], r.robot ? times[1] : "-");
        if (r.missing[0] || r.missing[1] || r.missing[2])
            std::fprintf(
                out,
                "  (%s: %d ring, %d sparse and %d scribble results missing, counted as all "
                "wrong)\n",
                r.name.c_str(), r.missing[0], r.missing[1], r.missing[2]);
    }
    if (invalid)
        std::fprintf(out,
                     "* measured with photos run side by side (--jobs above 1): times not valid\n");
}

bool write_csv(const std::string& path, const std::vector<std::vector<PhotoOutcome>>& all)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "bench_photos: %s: cannot be written\n", path.c_str());
        return false;
    }
    // The order must match the three groups of fprintf calls below: 11 columns up to sparse_ms, 6
    // for the robot, 4 for the scribble kind.
    std::fprintf(f, "method,photo,jobs,ring_error_pct,ring_iou,ring_seeded_wrong,ring_ms,"
                    "sparse_error_pct,sparse_iou,sparse_seeded_wrong,sparse_ms,noc85,noc90,"
                    "reached90,robot_final_iou,robot_requests,robot_median_ms,scribble_error_pct,"
                    "scribble_iou,scribble_seeded_wrong,scribble_ms\n");
    for (const std::vector<PhotoOutcome>& method : all)
        for (const PhotoOutcome& o : method) {
            std::fprintf(f, "\"%s\",%s,%d,%.4f,%.5f,%lld,%.2f,%.4f,%.5f,%lld,%.2f,",
                         o.method.c_str(), o.photo.c_str(), o.jobs,
                         o.ring.ok ? 100 * o.ring.error : 100.0, o.ring.iou,
                         static_cast<long long>(o.ring.seeded_wrong), o.ring.ms,
                         o.sparse.ok ? 100 * o.sparse.error : 100.0, o.sparse.iou,
                         static_cast<long long>(o.sparse.seeded_wrong), o.sparse.ms);
            // Without a robot run, six commas leave the six robot fields blank, so the scribble
            // columns stay in place.
            if (o.robot.ran)
                std::fprintf(f, "%d,%d,%d,%.5f,%zu,%.2f,", o.robot.noc85, o.robot.noc90,
                             o.robot.reached90 ? 1 : 0, o.robot.final_iou, o.robot.ms.size(),
                             o.robot.ms.empty() ? 0.0 : median(o.robot.ms));
            else
                std::fprintf(f, ",,,,,,");
            // Three commas make four blank fields, as the comma before the first is already
            // written.
            if (o.scribble.ok)
                std::fprintf(f, "%.4f,%.5f,%lld,%.2f\n", 100 * o.scribble.error, o.scribble.iou,
                             static_cast<long long>(o.scribble.seeded_wrong), o.scribble.ms);
            else
                std::fprintf(f, ",,,\n");
        }
    // Buffered text may reach the disk only on closing, so a full disk can show up here and
    // nowhere earlier.
    return std::fclose(f) == 0;
}

}  // namespace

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
    // The image library stays initialised for as long as this object lives, so it has to outlast
    // the photo loading below.
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        std::fprintf(stderr, "bench_photos: cannot initialise the image library\n");
        return 1;
    }
    // Silences the library's own log messages; failures are reported through the error strings
    // instead.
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
    // The kept names follow the order of the photo list, not that of the options. A name that
    // matches no photo leaves the result shorter than opt.only, which ends the run instead of
    // quietly measuring less.
    if (!opt.only.empty()) {
        std::vector<std::string> kept;
        for (const std::string& name : names)
            if (std::find(opt.only.begin(), opt.only.end(), name) != opt.only.end())
                kept.push_back(name);
        if (kept.size() != opt.only.size()) {
            std::fprintf(stderr, "bench_photos: --only names a photo that is not in %s/images\n",
                         opt.dir.c_str());
            return 1;
        }
        names = kept;
    }
    // Applied after --only: three chosen names with --limit 2 run the first two of them.
    if (opt.limit > 0 && static_cast<int>(names.size()) > opt.limit)
        names.resize(opt.limit);

    // Everything is loaded before the first measurement, so a broken photo ends the run early,
    // file reading stays out of the photo loop, and the workers share the photos read-only without
    // a lock. Memory use grows with the size of the set.
    std::vector<Photo> photos(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        if (!load_photo(opt.dir, names[i], &photos[i], &error)) {
            std::fprintf(stderr, "bench_photos: %s\n", error.c_str());
            return 1;
        }

    // The order in which methods are added here is the order of the table rows and of the CSV.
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
        // "bg" adds only the variant made with false, "fg" only the one made with true, and "both"
        // passes both tests.
        if (opt.grabcut_unseeded != "fg")
            methods.push_back(grabcut_method(false));
        if (opt.grabcut_unseeded != "bg")
            methods.push_back(grabcut_method(true));
    }

    // The engine prints its progress lines on standard output: those go to
    // /dev/null for the whole run, and the report to a copy of the stream.
    std::fflush(stdout);
    // The copy has to be taken while descriptor 1 still leads to the real output; after the dup2
    // below it would lead to /dev/null and the report would be lost.
    std::FILE* report = fdopen(dup(1), "w");
    const int null_fd = open("/dev/null", O_WRONLY);
    if (!report || null_fd < 0) {
        std::fprintf(stderr, "bench_photos: cannot redirect standard output\n");
        return 1;
    }
    // Replacing the descriptor itself catches output from any library or thread in the process,
    // whichever stream it uses. From here on, text meant for the user must go to report or
    // standard error.
    dup2(null_fd, 1);
    // Descriptor 1 now keeps /dev/null open by itself.
    close(null_fd);

    std::fprintf(report,
                 "bench_photos: %zu photos of %s; %u cores; %d photo%s at a time; robot %s\n",
                 photos.size(), opt.dir.c_str(), std::thread::hardware_concurrency(), opt.jobs,
                 opt.jobs == 1 ? "" : "s", opt.robot ? "on" : "off");
    std::fprintf(report,
                 "engine: the shipped session, a fresh one per photo and stroke kind, one per "
                 "photo for the robot's clicks; time = the session's total per request\n");
    if (opt.peers)
        std::fprintf(report,
                     "peers: cv::grabCut (GC_INIT_WITH_MASK, %d iterations, again from the "
                     "accumulated seeds at each click), cv::watershed (markers from the seeds)\n",
                     kGrabCutIterations);
    // Shows the heading before the long runs, even where the output is a file or pipe and thus
    // fully buffered.
    std::fflush(report);

    std::map<std::pair<std::string, std::string>, PhotoOutcome> cache;
    if (!opt.peer_cache.empty())
        cache = read_cache(opt.peer_cache);
    std::mutex cache_mutex;
    std::FILE* cache_out = nullptr;
    // Without --peers the cache is read but not opened for writing, as only peer results are
    // stored.
    if (!opt.peer_cache.empty() && opt.peers) {
        cache_out = std::fopen(opt.peer_cache.c_str(), "a");
        if (!cache_out) {
            std::fprintf(stderr, "bench_photos: %s: cannot be written\n", opt.peer_cache.c_str());
            return 1;
        }
    }

    std::vector<std::vector<PhotoOutcome>> all;
    std::vector<Row> rows;
    // Methods run one after another and only photos run side by side, so two methods do not
    // compete for the cores.
    for (const Method& method : methods) {
        // Sized before the threads start: each worker writes only the slots it has claimed, so the
        // vector does not move and needs no lock.
        std::vector<PhotoOutcome> outcomes(photos.size());
        std::vector<size_t> todo;
        for (size_t i = 0; i < photos.size(); ++i) {
            // The method name is part of the key, so a renamed method finds none of its old
            // results.
            const auto hit = cache.find({method.name, photos[i].name});
            // A cached result without the robot serves only a run without it,
            // one without the scribble kind only a run without that.
            if (method.peer && hit != cache.end() && (hit->second.robot.ran || !opt.robot) &&
                (hit->second.scribble.ok || !opt.kinds[2]))
                outcomes[i] = hit->second;
            else
                todo.push_back(i);
        }
        std::fprintf(stderr, "%s: %zu photos to run, %zu from the cache\n", method.name.c_str(),
                     todo.size(), photos.size() - todo.size());
        std::atomic<size_t> next{0};
        std::atomic<size_t> done{0};
        auto worker = [&] {
            // The atomic counter hands out each index once. With three photos and two threads, the
            // calls return 0, 1 and 2 for work, then 3 and 4, which end the two loops.
            for (size_t k; (k = next++) < todo.size();) {
                const size_t i = todo[k];
                outcomes[i] = run_photo(method, photos[i], opt.kinds, opt.robot, opt.jobs);
                // Taken only after run_photo, so measuring is not serialised; it keeps cache lines
                // whole and progress messages in order.
                std::lock_guard<std::mutex> lock(cache_mutex);
                if (cache_out && method.peer) {
                    std::fprintf(cache_out, "%s\n", outcome_to_line(outcomes[i]).c_str());
                    // Flushed line by line, so an interrupted run keeps the results finished so
                    // far.
                    std::fflush(cache_out);
                }
                std::fprintf(stderr, "\r%s: %zu/%zu", method.name.c_str(), ++done, todo.size());
            }
        };
        std::vector<std::thread> threads;
        // Starts at 1 because the main thread works as well: --jobs 4 creates three threads,
        // --jobs 1 none.
        for (int j = 1; j < opt.jobs; ++j)
            threads.emplace_back(worker);
        worker();
        for (std::thread& t : threads)
            t.join();
        if (!todo.empty())
            std::fprintf(stderr, "\n");
        // Must come before the move below, which hands the outcomes over to the list for the CSV.
        rows.push_back(summarise(method.name, outcomes, opt.kinds));
        all.push_back(std::move(outcomes));
    }
    if (cache_out)
        std::fclose(cache_out);

    print_table(report, rows);
    std::fprintf(report,
                 "error: unseeded pixels whose class differs from the truth (mean over photos); "
                 "IoU of the Foreground, mean; seeded-wrong: seeded pixels of both stroke kinds "
                 "that ended in another class, summed; NoC: robot clicks to 85 %% / 90 %% IoU "
                 "(20 when never), mean; >20@90: photos never reaching 90 %%\n");
    std::fclose(report);
    // Written after the report is closed, so a CSV that fails costs only the exit status, not the
    // table.
    if (!opt.csv.empty() && !write_csv(opt.csv, all))
        return 1;
    return 0;
}
