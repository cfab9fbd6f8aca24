// korvalis-segment, run as a subprocess over images and seed maps that the
// tests generate. Every run has DISPLAY and WAYLAND_DISPLAY removed from its
// environment: the tool must not need a display.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>

#include "bench/session_calls.h"
#include "engine/presets.h"
#include "engine/session.h"
#include "tests/unix_socket.h"

namespace fs = std::filesystem;

namespace {

// What the tool sees of the session is a handle: the header leaves the
// session incomplete, so no caller can hold one by value or reach a field.
template <typename T, typename = void> struct IsComplete : std::false_type {};
template <typename T> struct IsComplete<T, std::void_t<decltype(sizeof(T))>> : std::true_type {};
static_assert(!IsComplete<SegSession>::value, "engine/session.h must leave SegSession opaque");

// The test process writes PNG files through the toolkit's handlers.
class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_init = new wxInitializer;
        ASSERT_TRUE(m_init->IsOk());
        wxInitAllImageHandlers();
    }
    void TearDown() override { delete m_init; }

private:
    wxInitializer* m_init = nullptr;
};
::testing::Environment* const g_toolkit =
    ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// Image used by most tests: three flat vertical stripes of 16 x 24 pixels,
// blue-ish, red-ish and yellow-ish, so the watershed finds one flat basin per
// stripe and a seed square inside a stripe decides the whole stripe.
constexpr int W = 48;
constexpr int H = 24;
const uint8_t STRIPE_COLOURS[3][3] = {{20, 40, 160}, {200, 30, 30}, {230, 220, 40}};

std::vector<uint8_t> stripes_rgb()
{
    std::vector<uint8_t> rgb(W * H * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(y * W + x) * 3 + c] = STRIPE_COLOURS[x / 16][c];
    return rgb;
}

// One byte per pixel of the session's result for `seeds` over the stripes,
// with the keep-strokes option on, lambda 0 and sigma 15 (the tool's
// defaults).
std::vector<uint8_t> keep_strokes_reference(const std::vector<uint8_t>& seeds)
{
    const std::vector<uint8_t> rgb = stripes_rgb();
    SegSession* session = seg_session_new();
    seg_session_set_image(session, rgb.data(), W, H);
    session_keep_strokes(session, true);
    SegRequestKind kind;
    std::vector<uint8_t> out;
    testing::internal::CaptureStdout();
    const int32_t status = session_request(session, seeds.data(), 0, 15, &kind);
    testing::internal::GetCapturedStdout();
    if (status == 0 && seg_session_result(session))
        for (int p = 0; p < W * H; ++p)
            out.push_back(seg_session_result(session)[3 * p]);
    seg_session_free(session);
    return out;
}

// A seed map drawn as squares: {stripe, x offset in stripe, y, size, value}.
struct Square {
    int stripe, dx, y, size;
    uint8_t value;
};
std::vector<uint8_t> seed_squares(const std::vector<Square>& squares)
{
    std::vector<uint8_t> map(W * H, 0);
    for (const Square& s : squares)
        for (int y = s.y; y < s.y + s.size; ++y)
            for (int x = s.stripe * 16 + s.dx; x < s.stripe * 16 + s.dx + s.size; ++x)
                map[y * W + x] = s.value;
    return map;
}

void write_bytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

std::string read_bytes(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string pgm(int w, int h, const std::vector<uint8_t>& data,
                const std::string& header_middle = "")
{
    std::string header = "P5\n" + header_middle + std::to_string(w) + " " + std::to_string(h) +
                         "\n255\n";
    return header + std::string(data.begin(), data.end());
}

std::string ppm(int w, int h, const std::vector<uint8_t>& rgb)
{
    return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" +
           std::string(rgb.begin(), rgb.end());
}

void write_png(const fs::path& path, int w, int h, const std::vector<uint8_t>& rgb)
{
    wxImage image(w, h, false);
    std::copy(rgb.begin(), rgb.end(), image.GetData());
    ASSERT_TRUE(image.SaveFile(path.string(), wxBITMAP_TYPE_PNG));
}

// Crayon-colour picture of a seed map, as the canvas's seed layer holds it.
std::vector<uint8_t> crayon_rgb(const std::vector<uint8_t>& seeds)
{
    std::vector<uint8_t> rgb(seeds.size() * 3, 0);
    for (size_t i = 0; i < seeds.size(); ++i) {
        uint8_t* p = &rgb[i * 3];
        if (seeds[i] == 100) { p[2] = 255; }
        if (seeds[i] == 255) { p[0] = 255; }
        if (seeds[i] == 1) { p[0] = 255; p[1] = 255; }
    }
    return rgb;
}

// A PNM file as the tool writes it: "Pn\nW H\n255\n" then the data.
struct Pnm {
    std::string magic;
    int width = 0, height = 0;
    std::string data;
};
Pnm read_pnm(const fs::path& path)
{
    Pnm p;
    const std::string bytes = read_bytes(path);
    std::istringstream in(bytes);
    int maxval = 0;
    in >> p.magic >> p.width >> p.height >> maxval;
    EXPECT_EQ(maxval, 255) << path;
    in.get();
    p.data = bytes.substr(static_cast<size_t>(in.tellg()));
    return p;
}

struct ToolRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
    long max_rss_kb = 0;  // peak resident memory of the run
};

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/korvalis-tool-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        fs::create_directory(m_root / "in");
        fs::create_directory(m_root / "work");
        fs::create_directory(m_root / "capture");
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path In(const std::string& name) const { return m_root / "in" / name; }
    fs::path Work() const { return m_root / "work"; }

    // Writes the stripes image and returns its path.
    std::string StripesImage()
    {
        write_bytes(In("stripes.ppm"), ppm(W, H, stripes_rgb()));
        return In("stripes.ppm").string();
    }
    std::string SeedPgm(const std::string& name, const std::vector<uint8_t>& seeds)
    {
        write_bytes(In(name), pgm(W, H, seeds));
        return In(name).string();
    }

    // Runs the tool in the empty work directory, without a display.
    ToolRun Tool(const std::vector<std::string>& args,
             const std::vector<std::pair<std::string, std::string>>& env = {})
    {
        return Finish(Start(args, env), "");
    }

    // Starts the tool as Tool() does, without waiting for it; its standard
    // output and error go to capture files named after `capture`. Finish()
    // waits for it and reads them.
    pid_t Start(const std::vector<std::string>& args,
                const std::vector<std::pair<std::string, std::string>>& env = {},
                const std::string& capture = "")
    {
        const std::string out_path = (m_root / "capture" / ("stdout" + capture)).string();
        const std::string err_path = (m_root / "capture" / ("stderr" + capture)).string();
        const std::string cwd = Work().string();
        std::vector<std::string> all = {KORVALIS_SEGMENT};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(cwd.c_str()) != 0)
                _exit(126);
            const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
                _exit(126);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            for (const auto& [name, value] : env)
                setenv(name.c_str(), value.c_str(), 1);
            // A run that hangs ends by SIGALRM (128 + 14) instead of hanging the suite.
            if (m_timeout_seconds)
                alarm(m_timeout_seconds);
            execv(argv[0], argv.data());
            _exit(127);
        }
        EXPECT_GT(pid, 0);
        return pid;
    }
    ToolRun Finish(pid_t pid, const std::string& capture)
    {
        ToolRun run;
        int wstatus = 0;
        struct rusage usage {};
        EXPECT_EQ(wait4(pid, &wstatus, 0, &usage), pid);
        run.max_rss_kb = usage.ru_maxrss;
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        run.out = read_bytes(m_root / "capture" / ("stdout" + capture));
        run.err = read_bytes(m_root / "capture" / ("stderr" + capture));
        return run;
    }

    std::vector<std::string> WorkFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(Work()))
            names.push_back(fs::relative(entry.path(), Work()).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_root;
    unsigned m_timeout_seconds = 0;  // SIGALRM after this long, when not 0
};

int count_lines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// One letter per request that reached the engine, from the log on standard
// output: W full process with watershed, F full process over kept basins,
// H half process. Each request must end with its timing line.
std::string request_kinds(const std::string& out)
{
    static const std::regex timing("[0-9]+\\.[0-9]{3} seconds");
    std::istringstream in(out);
    std::string line, kinds;
    char current = 0;
    while (std::getline(in, line)) {
        if (line == "===Full Process===") {
            EXPECT_EQ(current, 0) << "request without timing line";
            current = 'F';
        } else if (line == "===Half Process===") {
            EXPECT_EQ(current, 0) << "request without timing line";
            current = 'H';
        } else if (line.rfind("Watershed .....", 0) == 0) {
            EXPECT_EQ(current, 'F');
            current = 'W';
        } else if (std::regex_match(line, timing)) {
            EXPECT_NE(current, 0) << "timing line without request";
            kinds += current;
            current = 0;
        }
    }
    EXPECT_EQ(current, 0) << "last request without timing line";
    return kinds;
}

// ---------------------------------------------------------------------------
// Command line and input errors: one line on standard error naming the file
// or value, a non-zero exit, and nothing written.

TEST_F(ToolTest, BadInputIsReportedBeforeAnythingIsWritten)
{
    const std::string image = StripesImage();
    const std::string good = SeedPgm("good.pgm", seed_squares({{0, 4, 8, 4, 100}, {2, 4, 8, 4, 255}}));
    std::vector<uint8_t> bad_byte = seed_squares({{0, 4, 8, 4, 100}});
    bad_byte[2 * W + 3] = 7;
    write_bytes(In("bad_byte.pgm"), pgm(W, H, bad_byte));
    write_bytes(In("small.pgm"), pgm(5, 4, std::vector<uint8_t>(20, 0)));
    write_bytes(In("truncated.pgm"), pgm(W, H, std::vector<uint8_t>(W * H - 1, 0)));
    write_bytes(In("maxval.pgm"), "P5\n48 24\n65535\n" + std::string(W * H * 2, '\0'));
    write_bytes(In("no_height.pgm"), "P5\n48\n");
    write_bytes(In("crlf.pgm"), "P5\r\n48 24\r\n255\r\n" + std::string(W * H, '\0'));
    write_bytes(In("text.txt"), "just some words\n");
    write_png(In("small.png"), 8, 8, std::vector<uint8_t>(8 * 8 * 3, 0));
    write_bytes(In("a_file"), "x");
    // Files that crashed or fooled the toolkit's own readers.
    write_bytes(In("maxval0.pgm"), std::string("P5\n2 2\n0\n") + std::string(4, '\1'));
    write_bytes(In("maxval0.ppm"), "P6\n48 24\n0\n");
    write_bytes(In("short.ppm"), "P6\n48 24\n255\nabc");
    write_bytes(In("wide.ppm"), "P6\n4294967297 1\n255\nabc");
    write_bytes(In("signature.gif"), "GIF89a");
    std::vector<uint8_t> bad_grey(W * H * 3, 0);
    for (int c = 0; c < 3; ++c)
        bad_grey[(2 * W + 5) * 3 + c] = 50;
    write_png(In("bad_grey.png"), W, H, bad_grey);
    const std::string a_file = In("a_file").string();

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> expected;  // pieces of the one stderr line
    };
    const std::vector<Case> cases = {
        {"no arguments", {}, {"missing IMAGE"}},
        {"image only", {image}, {"missing SEEDS", image}},
        {"unknown option", {"--frobnicate", image, good}, {"--frobnicate", "unknown option"}},
        {"lambda above range", {"--lambda", "21", image, good}, {"--lambda", "21", "0..20"}},
        {"lambda below range", {"--lambda", "-1", image, good}, {"--lambda", "-1", "0..20"}},
        {"lambda not integer", {"--lambda", "2.5", image, good}, {"--lambda", "'2.5'", "not an integer"}},
        {"lambda empty", {"--lambda=", image, good}, {"--lambda", "not an integer"}},
        {"lambda without value", {image, good, "--lambda"}, {"--lambda", "missing value"}},
        {"sigma above range", {"--sigma", "101", image, good}, {"--sigma", "101", "0..100"}},
        {"sigma not integer", {"--sigma=abc", image, good}, {"--sigma", "'abc'", "not an integer"}},
        {"missing image file", {In("nope.png").string(), good}, {"nope.png", "cannot open"}},
        {"image not an image", {In("text.txt").string(), good}, {"text.txt", "not an image"}},
        {"missing seed file", {image, good, In("gone.pgm").string()}, {"gone.pgm", "cannot open"}},
        {"seed map of another size", {image, In("small.pgm").string()},
         {"small.pgm", "5x4", "48x24"}},
        {"seed image of another size", {image, In("small.png").string()},
         {"small.png", "8x8", "48x24"}},
        {"byte that is not a seed value", {image, good, In("bad_byte.pgm").string()},
         {"bad_byte.pgm", "pixel (3, 2)", "7", "not a seed value"}},
        {"grey level that is not a seed value", {image, good, In("bad_grey.png").string()},
         {"bad_grey.png", "pixel (5, 2)", "50", "not a seed value"}},
        {"truncated data", {image, In("truncated.pgm").string()}, {"truncated.pgm", "truncated"}},
        {"maxval not 255", {image, In("maxval.pgm").string()}, {"maxval.pgm", "65535"}},
        {"header without height", {image, In("no_height.pgm").string()}, {"no_height.pgm", "height"}},
        // A CR before the data's single separator shifts the data by one byte.
        {"CR LF header", {image, In("crlf.pgm").string()}, {"crlf.pgm", "pixel (0, 0)", "10"}},
        {"seeds neither PGM nor image", {image, In("text.txt").string()}, {"text.txt", "not a P5 seed map", "not an image"}},
        {"image PNM with maxval 0", {In("maxval0.pgm").string(), good}, {"maxval0.pgm", "maximum value 0"}},
        {"image PNM with short data", {In("short.ppm").string(), good}, {"short.ppm", "truncated"}},
        {"image PNM 4294967297 wide", {In("wide.ppm").string(), good}, {"wide.ppm", "more than"}},
        {"image GIF signature only", {In("signature.gif").string(), good}, {"signature.gif", "GIF"}},
        {"seed image PNM with maxval 0", {image, In("maxval0.ppm").string()},
         {"maxval0.ppm", "maximum value 0"}},
        {"mask of no class", {"--mask", "purple", image, good}, {"--mask", "'purple'", "not a class"}},
        {"mask without class", {image, good, "--mask"}, {"--mask", "missing value"}},
        {"cutout with a value", {"--cutout=yes", image, good}, {"--cutout", "takes no value"}},
        {"output is a file", {"-o", a_file, image, good}, {a_file, "not a directory"}},
        {"output below a file", {"-o", a_file + "/out", image, good}, {a_file + "/out", "cannot create"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = Tool(c.args);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(count_lines(run.err), 1) << run.err;
        EXPECT_EQ(run.err.rfind("korvalis-segment: ", 0), 0u) << run.err;
        for (const std::string& piece : c.expected)
            EXPECT_NE(run.err.find(piece), std::string::npos) << "'" << piece << "' not in " << run.err;
        EXPECT_TRUE(WorkFiles().empty());
    }
}

TEST_F(ToolTest, HelpListsUsageAndEveryOption)
{
    for (const char* flag : {"--help", "-h"}) {
        const ToolRun run = Tool({flag, "ignored", "arguments"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind("Usage: korvalis-segment [--lambda N] [--sigma N] [--colour-model MODEL] [--refine N]\n"
                                "       [--keep-strokes] [--mask CLASS] [--cutout] [-o DIR] IMAGE SEEDS [SEEDS ...]\n",
                                0),
                  0u)
            << run.out;
        for (const char* option : {"--lambda N", "--sigma N", "--keep-strokes", "-o DIR", "--mask CLASS",
                                   "--cutout", "--help"})
            EXPECT_NE(run.out.find(option), std::string::npos) << option;
        EXPECT_TRUE(WorkFiles().empty());
    }
}

TEST_F(ToolTest, VersionPrintsTheProjectVersionAndWinsOverOtherArguments)
{
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--version"},
                                               {"--version", "--lambda", "99", "x"},
                                               {"--lambda", "3", "--version", "--bogus"}}) {
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.status, 0) << args.size();
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "korvalis-segment " KORVALIS_VERSION "\n");
        EXPECT_TRUE(WorkFiles().empty());
    }
    const ToolRun help = Tool({"--help"});
    EXPECT_NE(help.out.find("  --version            print the version and exit\n"),
              std::string::npos)
        << help.out;
}

// ---------------------------------------------------------------------------
// End to end.

TEST_F(ToolTest, TwoClassesSegmentTheSeededStripes)
{
    const std::string image = StripesImage();
    const std::string seeds = SeedPgm("two.pgm", seed_squares({{0, 4, 8, 4, 100}, {2, 4, 8, 4, 255}}));
    const ToolRun run = Tool({image, seeds});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Exactly the engine's log of a first full process and the timing line.
    EXPECT_TRUE(std::regex_match(run.out, std::regex(
        "\n===Full Process===\nWatershed \\.\\.\\.\\.\\.OK  \\([0-9]+\\)\n"
        "MaxFlow MinCut \\.\\.\\.\\.\\.OK \\([0-9]+\\.[0-9]{6}\\)\nnbNull : [0-9]+\n"
        "[0-9]+\\.[0-9]{3} seconds\n")))
        << run.out;
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"basins.ppm", "result-000.pgm"}));

    const std::string header = "P5\n48 24\n255\n";
    const std::string file = read_bytes(Work() / "result-000.pgm");
    ASSERT_EQ(file.size(), header.size() + W * H);
    EXPECT_EQ(file.substr(0, header.size()), header);
    const Pnm result = read_pnm(Work() / "result-000.pgm");
    for (unsigned char v : result.data)
        EXPECT_TRUE(v == 0 || v == 100 || v == 255) << int(v);
    EXPECT_EQ(uint8_t(result.data[12 * W + 8]), 100);       // centre of the seeded blue stripe
    EXPECT_EQ(uint8_t(result.data[12 * W + 40]), 255);      // centre of the seeded yellow stripe

    // The basin image: every flat stripe is a basin of its own colour.
    const Pnm basins = read_pnm(Work() / "basins.ppm");
    EXPECT_EQ(basins.magic, "P6");
    EXPECT_EQ(basins.width, W);
    EXPECT_EQ(basins.height, H);
    ASSERT_EQ(basins.data.size(), size_t(W * H * 3));
    for (int stripe = 0; stripe < 3; ++stripe)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(uint8_t(basins.data[(12 * W + stripe * 16 + 8) * 3 + c]),
                      STRIPE_COLOURS[stripe][c]);
}

// Background and Foreground squares in the blue stripe (one basin), and
// Foreground in the yellow one. Without --keep-strokes the blue stripe takes
// one class; with it every seeded pixel keeps its class, and the result is
// the session's with the option on over the same seeds.
TEST_F(ToolTest, KeepStrokesSplitsAStripeHoldingTwoClasses)
{
    const std::string image = StripesImage();
    const std::vector<uint8_t> seeds =
        seed_squares({{0, 1, 8, 3, 100}, {0, 12, 14, 3, 255}, {2, 4, 8, 4, 255}});
    const std::string map = SeedPgm("mixed.pgm", seeds);
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "--keep-strokes" : "without the option");
        std::vector<std::string> args = {"-o", (m_root / (keep ? "keep" : "plain")).string()};
        if (keep)
            args.push_back("--keep-strokes");
        args.push_back(image);
        args.push_back(map);
        const ToolRun run = Tool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Pnm result = read_pnm(m_root / (keep ? "keep" : "plain") / "result-000.pgm");
        ASSERT_EQ(result.data.size(), seeds.size());
        int kept = 0, seeded = 0;
        for (size_t p = 0; p < seeds.size(); ++p) {
            if (seeds[p]) {
                ++seeded;
                kept += uint8_t(result.data[p]) == seeds[p];
            }
        }
        if (keep) {
            EXPECT_EQ(kept, seeded);
            const std::vector<uint8_t> expected = keep_strokes_reference(seeds);
            EXPECT_EQ(result.data, std::string(expected.begin(), expected.end()));
        } else {
            EXPECT_LT(kept, seeded);
        }
    }
}

// Masks and cutouts beside the results, read back against the result file.
TEST_F(ToolTest, MasksAndCutoutsMatchTheResult)
{
    const std::string image = StripesImage();
    const std::string two = SeedPgm("two.pgm", seed_squares({{0, 4, 8, 4, 100}, {2, 4, 8, 4, 255}}));
    const std::string three = SeedPgm("three.pgm", seed_squares({{0, 4, 8, 4, 100}, {1, 4, 8, 4, 1},
                                                                 {2, 4, 8, 4, 255}}));
    struct Case {
        const char* mask;  // --mask value
        uint8_t value;     // seed value of its class
    };
    const Case cases[] = {{"foreground", 255}, {"Background", 100}, {"OTHER", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        fs::remove_all(Work());
        fs::create_directory(Work());
        const ToolRun run = Tool({"--mask", c.mask, "--cutout", image, two, three});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"basins.ppm", "cutout-000.png",
                                                         "cutout-001.png", "mask-000.png",
                                                         "mask-001.png", "result-000.pgm",
                                                         "result-001.pgm"}));
        for (int n = 0; n < 2; ++n) {
            SCOPED_TRACE(n);
            const std::string number = "-00" + std::to_string(n);
            const Pnm result = read_pnm(Work() / ("result" + number + ".pgm"));
            ASSERT_EQ(result.data.size(), size_t(W * H));
            // A single 8-bit grey channel (PNG colour type 0).
            const std::string mask_file = read_bytes(Work() / ("mask" + number + ".png"));
            ASSERT_GT(mask_file.size(), 26u);
            EXPECT_EQ(mask_file[24], 8);
            EXPECT_EQ(mask_file[25], 0);
            wxImage mask, cutout;
            ASSERT_TRUE(mask.LoadFile((Work() / ("mask" + number + ".png")).string(), wxBITMAP_TYPE_PNG));
            ASSERT_TRUE(cutout.LoadFile((Work() / ("cutout" + number + ".png")).string(), wxBITMAP_TYPE_PNG));
            ASSERT_EQ(mask.GetWidth(), W);
            ASSERT_EQ(cutout.GetHeight(), H);
            ASSERT_TRUE(cutout.HasAlpha());
            EXPECT_EQ(std::vector<uint8_t>(cutout.GetData(), cutout.GetData() + W * H * 3), stripes_rgb());
            int in_mask = 0;
            for (int i = 0; i < W * H; ++i) {
                const uint8_t v = uint8_t(result.data[i]);
                ASSERT_EQ(mask.GetData()[3 * i], v == c.value ? 255 : 0) << "pixel " << i;
                ASSERT_EQ(cutout.GetAlpha()[i], v == 255 ? 255 : 0) << "pixel " << i;
                in_mask += v == c.value;
            }
            // Other is in the second map only.
            EXPECT_EQ(in_mask > 0, c.value != 1 || n == 1);
        }
    }

    // A skipped map's earlier mask and cutout go with its result; an input
    // where a mask would go is refused before anything is written.
    const std::string one = SeedPgm("one.pgm", seed_squares({{0, 4, 8, 4, 100}}));
    ToolRun run = Tool({"--mask", "foreground", "--cutout", image, two, one});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("(the earlier one removed)"), std::string::npos) << run.err;
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"basins.ppm", "cutout-000.png",
                                                     "mask-000.png", "result-000.pgm"}));
    fs::copy_file(two, Work() / "mask-001.png");
    run = Tool({"--mask", "other", image, two, (Work() / "mask-001.png").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("would overwrite the input file"), std::string::npos) << run.err;
    // Without --mask that name is no output.
    run = Tool({image, two, (Work() / "mask-001.png").string()});
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(ToolTest, ThreeClassesFromACrayonImageIntoANewDirectory)
{
    // The image as PNG and the seeds as the canvas's crayon colours, with a
    // stray non-crayon colour that must count as unlabelled.
    write_png(In("stripes.png"), W, H, stripes_rgb());
    std::vector<uint8_t> crayons =
        crayon_rgb(seed_squares({{0, 4, 8, 4, 100}, {1, 4, 8, 4, 255}, {2, 4, 8, 4, 1}}));
    crayons[(2 * W + 8) * 3 + 0] = 254;  // almost red, above the Background square
    write_png(In("crayons.png"), W, H, crayons);
    const fs::path out = m_root / "nested" / "out";
    const ToolRun run = Tool({"-o", out.string(), In("stripes.png").string(), In("crayons.png").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(request_kinds(run.out), "W");

    const Pnm result = read_pnm(out / "result-000.pgm");
    EXPECT_EQ(result.magic, "P5");
    ASSERT_EQ(result.data.size(), size_t(W * H));
    EXPECT_EQ(uint8_t(result.data[12 * W + 8]), 100);
    EXPECT_EQ(uint8_t(result.data[12 * W + 24]), 255);
    EXPECT_EQ(uint8_t(result.data[12 * W + 40]), 1);
    EXPECT_TRUE(fs::exists(out / "basins.ppm"));
    EXPECT_FALSE(fs::exists(out / "trimap.ppm"));
    EXPECT_TRUE(WorkFiles().empty());
}

// A grey map of seed values in another format than P5 (a grey PNG, a plain
// PGM) is read as its PGM is; it used to be read as a crayon image without
// seeds, and skipped.
TEST_F(ToolTest, GreyMapsInOtherFormatsGiveTheResultOfTheirPgm)
{
    const std::string image = StripesImage();
    const std::vector<uint8_t> seeds =
        seed_squares({{0, 4, 8, 4, 100}, {1, 4, 8, 4, 255}, {2, 4, 8, 4, 1}});
    const std::string three = SeedPgm("three.pgm", seeds);
    std::vector<uint8_t> grey;
    std::string plain = "P2\n48 24\n255\n";
    for (uint8_t v : seeds) {
        grey.insert(grey.end(), {v, v, v});
        plain += std::to_string(v) + "\n";
    }
    write_png(In("grey.png"), W, H, grey);
    write_bytes(In("plain.pgm"), plain);
    const ToolRun run = Tool({image, three, In("grey.png").string(), In("plain.pgm").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(request_kinds(run.out), "WFF");
    const std::string first = read_bytes(Work() / "result-000.pgm");
    EXPECT_EQ(uint8_t(first[first.size() - W * H + 12 * W + 40]), 1);
    EXPECT_EQ(read_bytes(Work() / "result-001.pgm"), first);
    EXPECT_EQ(read_bytes(Work() / "result-002.pgm"), first);
}

TEST_F(ToolTest, PgmHeaderLayoutsGiveTheSameResult)
{
    const std::string image = StripesImage();
    const std::vector<uint8_t> seeds = seed_squares({{0, 4, 8, 4, 100}, {2, 4, 8, 4, 255}});
    const std::string data(seeds.begin(), seeds.end());
    const std::vector<std::string> headers = {
        "P5\n48 24\n255\n",
        "P5\n# CREATOR: someone\n48 24\n255\n",
        "P5 48 24 255 ",
        "P5#c\n\t48\n#between\n#two comments\n  24 \r\n255\t",
    };
    std::vector<std::string> args = {image};
    for (size_t i = 0; i < headers.size(); ++i) {
        write_bytes(In("h" + std::to_string(i) + ".pgm"), headers[i] + data);
        args.push_back(In("h" + std::to_string(i) + ".pgm").string());
    }
    const ToolRun run = Tool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(request_kinds(run.out), "WFFF");  // lambda 0: every request is a full process
    const std::string first = read_bytes(Work() / "result-000.pgm");
    for (size_t i = 1; i < headers.size(); ++i)
        EXPECT_EQ(read_bytes(Work() / ("result-00" + std::to_string(i) + ".pgm")), first) << headers[i];
}

// The window's choice between full and half process (the session layer's
// rule), one session per row.
TEST_F(ToolTest, HalfProcessIsChosenAsTheWindowChoosesIt)
{
    const std::string image = StripesImage();
    // two: Background and Foreground; more: the same plus a Background square;
    // three: more plus Other; one: Background only; none: empty.
    const std::string two = SeedPgm("two.pgm", seed_squares({{0, 4, 8, 4, 100}, {2, 4, 8, 4, 255}}));
    const std::string more = SeedPgm("more.pgm",
        seed_squares({{0, 4, 8, 4, 100}, {2, 4, 8, 4, 255}, {0, 6, 16, 3, 100}}));
    const std::string three = SeedPgm("three.pgm",
        seed_squares({{0, 4, 8, 4, 100}, {2, 4, 8, 4, 255}, {0, 6, 16, 3, 100}, {1, 4, 8, 4, 1}}));
    const std::string one = SeedPgm("one.pgm", seed_squares({{0, 4, 8, 4, 100}}));
    const std::string none = SeedPgm("none.pgm", seed_squares({}));

    struct Case {
        const char* name;
        const char* lambda;
        std::vector<std::string> maps;
        std::string kinds;       // W/F/H per request that reached the engine
        std::string skipped;     // positions of maps that did nothing, as digits
    };
    const std::vector<Case> cases = {
        {"lambda 0 is always full", "0", {two, more, more, three, three}, "WFFFF", ""},
        // Same map twice: no new strokes, full. Grown strokes: half. Unchanged
        // after a half: full. First Other stroke: full (3 classes); the full
        // process keeps the change flag, so the same map once more: half.
        {"strokes grow and a class appears", "20", {two, two, more, more, three, three}, "WFHFFH", ""},
        // Maps before the first result change nothing; the first result is a full process.
        {"no result yet", "20", {none, one, two, more}, "WH", "01"},
        // A one-class map after a result counts as a change; back to two classes
        // after a three-class graph needs a full process, which keeps the flag.
        {"class count drops", "5", {three, one, two, two, two}, "WFHF", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Work());
        fs::create_directory(Work());
        std::vector<std::string> args = {"--lambda", c.lambda, image};
        args.insert(args.end(), c.maps.begin(), c.maps.end());
        const ToolRun run = Tool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // Each skipped map is said on standard error, one line each.
        EXPECT_EQ(count_lines(run.err), static_cast<int>(c.skipped.size())) << run.err;
        for (char position : c.skipped)
            EXPECT_NE(run.err.find(std::string("no result-00") + position + ".pgm written"),
                      std::string::npos)
                << run.err;
        EXPECT_EQ(request_kinds(run.out), c.kinds) << run.out;

        std::vector<std::string> expected = {"basins.ppm"};
        for (size_t i = 0; i < c.maps.size(); ++i) {
            if (c.skipped.find(char('0' + i)) == std::string::npos)
                expected.push_back("result-00" + std::to_string(i) + ".pgm");
        }
        EXPECT_EQ(WorkFiles(), expected);
    }
}

// Maps with fewer than two classes are reported one by one, a stale result of
// an earlier run under their name is removed, and a run with no result at all
// fails.
TEST_F(ToolTest, SkippedMapsAreReportedAndARunWithoutResultFails)
{
    const std::string image = StripesImage();
    const std::string two = SeedPgm("two.pgm", seed_squares({{0, 4, 8, 4, 100}, {2, 4, 8, 4, 255}}));
    const std::string one = SeedPgm("one.pgm", seed_squares({{0, 4, 8, 4, 100}}));
    const std::string none = SeedPgm("none.pgm", seed_squares({}));

    ToolRun run = Tool({"--lambda", "20", image, none, one, one});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(count_lines(run.err), 4) << run.err;
    EXPECT_NE(run.err.find("none.pgm: skipped: it holds 0 seed classes"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("one.pgm: skipped: it holds 1 seed class,"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was segmented"), std::string::npos) << run.err;
    EXPECT_TRUE(WorkFiles().empty());

    // An earlier run's result-001.pgm must not stand for the skipped map.
    write_bytes(Work() / "result-001.pgm", "an earlier result");
    run = Tool({image, two, one});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("no result-001.pgm written (the earlier one removed)"), std::string::npos)
        << run.err;
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"basins.ppm", "result-000.pgm"}));
}

// Results are written under a temporary name and renamed into place: no
// temporary file is left, a symbolic link in the way is replaced (its target
// untouched), and an output that would replace an input is refused before
// anything is written.
TEST_F(ToolTest, OutputsNeverFollowLinksOrReplaceInputs)
{
    const std::string image = StripesImage();
    const std::string two = SeedPgm("two.pgm", seed_squares({{0, 4, 8, 4, 100}, {2, 4, 8, 4, 255}}));
    write_bytes(In("target.txt"), "keep me");
    fs::create_symlink(In("target.txt"), Work() / "result-000.pgm");

    ToolRun run = Tool({image, two});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::is_symlink(Work() / "result-000.pgm"));
    EXPECT_EQ(read_bytes(Work() / "result-000.pgm").rfind("P5\n48 24\n255\n", 0), 0u);
    EXPECT_EQ(read_bytes(In("target.txt")), "keep me");
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"basins.ppm", "result-000.pgm"}));

    // The map itself where its result would go.
    fs::remove_all(Work());
    fs::create_directory(Work());
    fs::copy_file(two, Work() / "result-000.pgm");
    const std::string before = read_bytes(Work() / "result-000.pgm");
    run = Tool({image, (Work() / "result-000.pgm").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(count_lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("would overwrite the input file"), std::string::npos) << run.err;
    EXPECT_EQ(read_bytes(Work() / "result-000.pgm"), before);
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"result-000.pgm"}));
}

// Something other than a file under an output's name (a named pipe, a
// directory, a socket) was replaced by the result, or failed the run after
// other results had been written: it is refused before anything is written,
// as a write that failed, and stays as it was. The alarm turns a run blocked
// on the pipe into a failure.
TEST_F(ToolTest, NonFilesUnderOutputNamesAreRefusedBeforeAnythingIsWritten)
{
    const std::string image = StripesImage();
    const std::string two = SeedPgm("two.pgm", seed_squares({{0, 4, 8, 4, 100}, {2, 4, 8, 4, 255}}));
    const std::string one = SeedPgm("one.pgm", seed_squares({{0, 4, 8, 4, 100}}));
    const struct Case {
        const char* name;
        std::vector<std::string> args;  // after -o DIR
        const char* output;             // what stands there
        mode_t kind;
        const char* what;
    } cases[] = {
        {"pipe under a result", {image, two}, "result-000.pgm", S_IFIFO, "a named pipe (FIFO)"},
        {"pipe under the basin image", {image, two}, "basins.ppm", S_IFIFO, "a named pipe (FIFO)"},
        {"pipe under a skipped map's result", {image, two, one}, "result-001.pgm", S_IFIFO,
         "a named pipe (FIFO)"},
        {"directory under a mask", {"--mask", "foreground", image, two}, "mask-000.png", S_IFDIR,
         "a directory"},
        {"socket under a cutout", {"--cutout", image, two}, "cutout-000.png", S_IFSOCK, "a socket"},
    };
    m_timeout_seconds = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Work());
        fs::create_directory(Work());
        const fs::path output = Work() / c.output;
        if (c.kind == S_IFIFO) {
            ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
        } else if (c.kind == S_IFDIR) {
            fs::create_directory(output);
        } else {
            ASSERT_TRUE(MakeSocketFile(output.string()));
        }
        std::vector<std::string> args = {"-o", Work().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(count_lines(run.err), 1) << run.err;
        EXPECT_EQ(run.err.rfind("korvalis-segment: " + output.string() + ": cannot write: " + c.what +
                                    " stands under this name",
                                0),
                  0u)
            << run.err;
        EXPECT_EQ(WorkFiles(), std::vector<std::string>{c.output});
        struct stat info;
        ASSERT_EQ(lstat(output.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, c.kind);
    }
}

// Runs into one folder at once (batch users segment several images in
// parallel): the clean-up a run does of temporaries a killed run left used
// to delete the live temporary of the other run's write, which then failed
// with "cannot write: No such file or directory". Pairs are started
// together, or the second while the first is stopped mid-write (SIGSTOP
// with a temporary file of its own open), so that the second run's clean-up
// surely meets it; both must succeed, and every file in the folder must hold
// the bytes a run alone writes.
TEST_F(ToolTest, RunsSharingAnOutputFolderBothSucceedWithWholeResults)
{
    // 1200 x 900: a 1 MB result per map and a 3.2 MB basin image, whose
    // writes last long enough to be caught.
    const int w = 1200, h = 900;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>((i * 7919u) >> 7);
    write_bytes(In("big.ppm"), ppm(w, h, rgb));
    std::vector<uint8_t> seeds(static_cast<size_t>(w) * h, 0);
    seeds[0] = 100;
    seeds[seeds.size() - 1] = 255;
    write_bytes(In("big.pgm"), pgm(w, h, seeds));
    const fs::path shared = m_root / "shared";
    auto args_into = [&](const fs::path& dir) {
        return std::vector<std::string>{"--mask", "foreground", "--cutout", "-o", dir.string(),
                                        In("big.ppm").string(), In("big.pgm").string(),
                                        In("big.pgm").string()};
    };
    auto files_in = [](const fs::path& dir) {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::directory_iterator(dir))
            files.push_back({entry.path().filename().string(), read_bytes(entry.path())});
        std::sort(files.begin(), files.end());
        return files;
    };
    auto temporaries = [&] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(shared))
            count += entry.path().filename().string()[0] == '.';
        return count;
    };

    ASSERT_EQ(Tool(args_into(m_root / "alone")).status, 0);
    const std::vector<std::pair<std::string, std::string>> expected = files_in(m_root / "alone");
    ASSERT_EQ(expected.size(), 7u);

    m_timeout_seconds = 120;
    int stopped_mid_write = 0;
    for (int pair = 0; pair < 6; ++pair) {
        const bool together = pair % 2 == 1;
        SCOPED_TRACE(testing::Message() << "pair " << pair
                                        << (together ? ", started together" : ", one stopped mid-write"));
        fs::remove_all(shared);
        fs::create_directory(shared);
        const pid_t first = Start(args_into(shared), {}, "-first");
        bool stopped = false;
        while (!together && !stopped) {
            siginfo_t ended{};
            if (waitid(P_PID, first, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0)
                break;  // the first run ended before it was caught writing
            if (temporaries() == 0)
                continue;
            ASSERT_EQ(kill(first, SIGSTOP), 0);
            int status = 0;
            ASSERT_EQ(waitpid(first, &status, WUNTRACED), first);
            ASSERT_TRUE(WIFSTOPPED(status)) << status;
            // Stopped with a temporary open, or just after its rename.
            stopped = temporaries() > 0;
            if (!stopped) {
                ASSERT_EQ(kill(first, SIGCONT), 0);
            }
        }
        const pid_t second = Start(args_into(shared), {}, "-second");
        ToolRun runs[2];
        if (stopped) {
            ++stopped_mid_write;
            runs[1] = Finish(second, "-second");
            ASSERT_EQ(kill(first, SIGCONT), 0);
            runs[0] = Finish(first, "-first");
        } else {
            runs[0] = Finish(first, "-first");
            runs[1] = Finish(second, "-second");
        }
        for (const ToolRun& run : runs)
            EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<std::pair<std::string, std::string>> written = files_in(shared);
        ASSERT_EQ(written.size(), expected.size());
        for (size_t i = 0; i < written.size(); ++i) {
            EXPECT_EQ(written[i].first, expected[i].first);
            EXPECT_TRUE(written[i].second == expected[i].second) << written[i].first << " differs";
        }
    }
    EXPECT_GE(stopped_mid_write, 1);
}

// Maps are loaded one at a time: 200 maps take no more memory than 2.
TEST_F(ToolTest, MemoryStaysFlatOverManyMaps)
{
    // 400 x 300: a map held in memory is 120 KB, 200 of them 24 MB.
    const int w = 400, h = 300;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>((i / 3 % w) < w / 2 ? 40 : 200);
    write_bytes(In("wide.ppm"), ppm(w, h, rgb));
    std::vector<uint8_t> seeds(static_cast<size_t>(w) * h, 0);
    seeds[10 * w + 10] = 100;
    seeds[10 * w + 390] = 255;
    write_bytes(In("map.pgm"), pgm(w, h, seeds));
    auto run_with = [&](int maps) {
        std::vector<std::string> args = {In("wide.ppm").string()};
        for (int i = 0; i < maps; ++i)
            args.push_back(In("map.pgm").string());
        fs::remove_all(Work());
        fs::create_directory(Work());
        // AddressSanitizer's quarantine keeps freed blocks; without it the
        // memory measured is the program's own.
        const ToolRun run = Tool(args, {{"ASAN_OPTIONS", "detect_leaks=1:quarantine_size_mb=0"}});
        EXPECT_EQ(run.status, 0) << run.err;
        return run.max_rss_kb;
    };
    const long few = run_with(2);
    const long many = run_with(200);
    EXPECT_LT(many, few + 12 * 1024) << few << " KB with 2 maps, " << many << " KB with 200";
}

// The engine cannot allocate its label map: a clear message, no result, no leak.
TEST_F(ToolTest, ImageTooLargeForMemoryIsReported)
{
#if defined(__SANITIZE_ADDRESS__)
    // Allocations above 3 MiB fail: the 3,000,000-byte image and result
    // buffers fit, the engine's 4,000,000-byte label map does not.
    const int w = 1000, h = 1000;
    std::vector<uint8_t> rgb(w * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t((i * 7919u) >> 5);
    write_bytes(In("big.ppm"), ppm(w, h, rgb));
    std::vector<uint8_t> seeds(w * h, 0);
    seeds[0] = 100;
    seeds[w * h - 1] = 255;
    write_bytes(In("big.pgm"), pgm(w, h, seeds));
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") +
                                ":allocator_may_return_null=1:max_allocation_size_mb=3";
    const ToolRun run = Tool({In("big.ppm").string(), In("big.pgm").string()},
                         {{"ASAN_OPTIONS", options}});
    EXPECT_NE(run.status, 0);
    // The sanitizer notes each refused allocation on a line of its own.
    const std::string err = std::regex_replace(
        run.err, std::regex("==[0-9]+==WARNING: AddressSanitizer failed to allocate[^\n]*\n"), "");
    EXPECT_EQ(count_lines(err), 1) << run.err;
    EXPECT_NE(run.err.find("big.ppm"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("too large to segment with the memory available"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("seconds"), std::string::npos) << run.out;
    EXPECT_TRUE(WorkFiles().empty());
#else
    GTEST_SKIP() << "needs AddressSanitizer's allocation limit (build with KORVALIS_SANITIZE=ON)";
#endif
}

// ---------------------------------------------------------------------------
// Inputs that are not files, declared sizes, memory, interruption.

// A named pipe, a directory or a device as IMAGE or SEEDS: refused at once
// saying what it is (a pipe used to block the tool forever; a directory was
// reported as too large for memory).
TEST_F(ToolTest, InputsThatAreNotFilesAreRefusedAtOnce)
{
    const std::string image = StripesImage();
    const std::string good = SeedPgm("good.pgm", seed_squares({{0, 4, 8, 4, 100}, {2, 4, 8, 4, 255}}));
    const std::string fifo = In("pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string dir = In("").string();
    const struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string subject;
        const char* what;
    } cases[] = {
        {"pipe as image", {fifo, good}, fifo, "a named pipe (FIFO)"},
        {"pipe as seeds", {image, fifo}, fifo, "a named pipe (FIFO)"},
        {"pipe as later seeds", {image, good, fifo}, fifo, "a named pipe (FIFO)"},
        {"directory as image", {dir, good}, dir, "a directory"},
        {"directory as seeds", {image, dir}, dir, "a directory"},
        {"device as image", {"/dev/zero", good}, "/dev/zero", "a character device"},
        {"device as seeds", {image, "/dev/null"}, "/dev/null", "a character device"},
    };
    m_timeout_seconds = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(count_lines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.subject + ": it is " + c.what), std::string::npos) << run.err;
        EXPECT_TRUE(WorkFiles().empty());
    }
}

// Extra sanitizer options for a run whose allocations above `megabytes` fail
// (malloc returns null) instead of being made.
[[maybe_unused]] std::string allocation_cap(int megabytes)
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    return std::string(asan ? asan : "") +
           ":allocator_may_return_null=1:max_allocation_size_mb=" + std::to_string(megabytes);
}

// The sanitizer's note on each refused allocation, removed from stderr.
[[maybe_unused]] std::string without_allocation_notes(const std::string& err)
{
    return std::regex_replace(
        err, std::regex("==[0-9]+==WARNING: AddressSanitizer failed to allocate[^\n]*\n"), "");
}

// A 5 KB TIFF or TGA declaring 20000 x 20000 pixels (1.2 GB decoded), as
// IMAGE or as SEEDS: the size mismatch is reported from the headers, before
// anything is decoded. Under an allocation cap of 64 MB a decode would fail
// for memory instead.
TEST_F(ToolTest, SizeMismatchIsFoundFromTheHeadersBeforeDecoding)
{
    const std::string image = StripesImage();
    const std::string good = SeedPgm("good.pgm", seed_squares({{0, 4, 8, 4, 100}, {2, 4, 8, 4, 255}}));
    const std::string corpus = KORVALIS_IO_CORPUS;
    const std::string tiff = corpus + "/tiff-5k-declaring-20000x20000.tif";
    const std::string tga = corpus + "/tga-5k-declaring-20000x20000.tga";
    std::vector<std::pair<std::string, std::string>> env;
#if defined(__SANITIZE_ADDRESS__)
    env.push_back({"ASAN_OPTIONS", allocation_cap(64)});
#endif
    const struct Case {
        std::vector<std::string> args;
        std::string subject, sizes;
    } cases[] = {
        {{image, tiff}, tiff, "seed map is 20000x20000 pixels but the image is 48x24"},
        {{image, good, tga}, tga, "seed map is 20000x20000 pixels but the image is 48x24"},
        {{tiff, good}, good, "seed map is 48x24 pixels but the image is 20000x20000"},
        {{tga, good}, good, "seed map is 48x24 pixels but the image is 20000x20000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const ToolRun run = Tool(c.args, env);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "korvalis-segment: " + c.subject + ": " + c.sizes + "\n");
        EXPECT_TRUE(WorkFiles().empty());
    }
}

// Memory running out while an image is read or decoded, in every format's
// path: the documented exit status 3 and one line saying so (it was 1).
TEST_F(ToolTest, OutOfMemoryExitsWithStatusThreeOnEveryPath)
{
#if defined(__SANITIZE_ADDRESS__)
    // 700 x 700: 1.47 MB of pixels, above a cap of 1 MB; the encoded files
    // of the compressed formats fit under it.
    const int w = 700, h = 700;
    wxImage picture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.SetRGB(x, y, static_cast<unsigned char>(x), static_cast<unsigned char>(y), 40);
    std::vector<uint8_t> rgb(picture.GetData(), picture.GetData() + w * h * 3);
    write_bytes(In("big.ppm"), ppm(w, h, rgb));
    for (const auto& [type, name] : std::vector<std::pair<wxBitmapType, std::string>>{
             {wxBITMAP_TYPE_PNG, "big.png"}, {wxBITMAP_TYPE_JPEG, "big.jpg"},
             {wxBITMAP_TYPE_TIFF, "big.tif"}, {wxBITMAP_TYPE_TGA, "big.tga"},
             {wxBITMAP_TYPE_PCX, "big.pcx"}}) {
        wxImage copy = picture;
        if (type == wxBITMAP_TYPE_TIFF)
            copy.SetOption(wxIMAGE_OPTION_TIFF_COMPRESSION, 8);
        ASSERT_TRUE(copy.SaveFile(In(name).string(), type)) << name;
    }
    std::vector<uint8_t> seeds(w * h, 0);
    seeds[0] = 100;
    seeds[w * h - 1] = 255;
    write_bytes(In("seeds.pgm"), pgm(w, h, seeds));
    for (const char* name : {"big.ppm", "big.png", "big.jpg", "big.tif", "big.tga", "big.pcx"}) {
        SCOPED_TRACE(name);
        const ToolRun run = Tool({In(name).string(), In("seeds.pgm").string()},
                                 {{"ASAN_OPTIONS", allocation_cap(1)}});
        EXPECT_EQ(run.status, 3) << run.err;
        const std::string err = without_allocation_notes(run.err);
        EXPECT_EQ(count_lines(err), 1) << run.err;
        EXPECT_NE(err.find("memory"), std::string::npos) << run.err;
        EXPECT_TRUE(WorkFiles().empty());
    }
#else
    GTEST_SKIP() << "needs AddressSanitizer's allocation limit (build with KORVALIS_SANITIZE=ON)";
#endif
}

// Temporary files: SIGTERM while results are being written leaves none
// behind (and still ends the tool by that signal); those a killed run left
// are removed, never taken for results.
TEST_F(ToolTest, TemporaryFilesNeverOutliveTheRun)
{
    // 1200 x 900: a 1 MB result and a 3.2 MB basin image to write.
    const int w = 1200, h = 900;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>((i * 7919u) >> 7);
    write_bytes(In("big.ppm"), ppm(w, h, rgb));
    std::vector<uint8_t> seeds(static_cast<size_t>(w) * h, 0);
    seeds[0] = 100;
    seeds[seeds.size() - 1] = 255;
    write_bytes(In("big.pgm"), pgm(w, h, seeds));
    const std::vector<std::string> args = {KORVALIS_SEGMENT, In("big.ppm").string(),
                                           In("big.pgm").string(), In("big.pgm").string(),
                                           In("big.pgm").string()};
    auto temporaries = [&] {
        std::vector<std::string> names;
        for (const std::string& name : WorkFiles())
            if (name[0] == '.')
                names.push_back(name);
        return names;
    };
    int caught_mid_write = 0;
    for (int attempt = 0; attempt < 6 && caught_mid_write < 2; ++attempt) {
        fs::remove_all(Work());
        fs::create_directory(Work());
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(Work().c_str()) != 0)
                _exit(126);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            alarm(120);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // Wait until a temporary file appears, then interrupt at once.
        bool seen = false;
        int status = 0;
        pid_t done = 0;
        while (!seen && (done = waitpid(pid, &status, WNOHANG)) == 0) {
            seen = !temporaries().empty();
            if (!seen)
                usleep(200);
        }
        if (done == 0) {
            kill(pid, SIGTERM);
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), SIGTERM);
            ++caught_mid_write;
        }
        EXPECT_TRUE(temporaries().empty())
            << "left behind: " << (temporaries().empty() ? "" : temporaries()[0]);
    }
    EXPECT_GE(caught_mid_write, 1);

    // What a run killed without warning leaves: a half-written result under
    // a temporary name. The next run removes it and writes its own.
    fs::remove_all(Work());
    fs::create_directory(Work());
    const std::string image = StripesImage();
    const std::string two = SeedPgm("two.pgm", seed_squares({{0, 4, 8, 4, 100}, {2, 4, 8, 4, 255}}));
    write_bytes(Work() / ".result-000.pgm.Ab12Cd", "P5\n48 24\n255\nhalf");
    write_bytes(Work() / ".basins.ppm.xYz987", "P6\n");
    const ToolRun run = Tool({image, two});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"basins.ppm", "result-000.pgm"}));
}

// ---------------------------------------------------------------------------
// Colour models. Eleven flat stripes 8 pixels wide and 16 high (sigma 0 ties
// no two of them): a green X seeded Background four times, seeded
// Foreground once (four pixels of it) beside a purple Y stripe seeded
// Foreground, and unseeded last; light Z stripes between. The specified term
// sends the last X stripe to Foreground (X is rarer there, counted by
// regions); the likelihood model to Background (X is over 20 times likelier
// there, counted by pixels, against the boundary cut, which hands the stripe
// on from the Foreground stripe beside it). Refinement counts the whole
// partly seeded X stripe for Foreground, after which X is no longer clearly
// one class's and the boundary cut stands. The window's test of the same
// menu choices expects the same.
constexpr int kModelW = 88;
constexpr int kModelH = 16;

std::vector<uint8_t> model_stripes_rgb()
{
    const uint8_t X[3] = {60, 150, 60}, Y[3] = {150, 40, 150}, Z[3] = {230, 230, 230};
    const uint8_t* order[11] = {X, Z, X, Z, X, Z, X, Y, X, Z, X};
    std::vector<uint8_t> rgb(kModelW * kModelH * 3);
    for (int y = 0; y < kModelH; ++y)
        for (int x = 0; x < kModelW; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(y * kModelW + x) * 3 + c] = order[x / 8][c];
    return rgb;
}

std::vector<uint8_t> model_stripes_seeds()
{
    const uint8_t order[11] = {100, 0, 100, 0, 100, 0, 100, 255, 255, 0, 0};
    std::vector<uint8_t> map(kModelW * kModelH);
    for (int y = 0; y < kModelH; ++y)
        for (int x = 0; x < kModelW; ++x)
            map[y * kModelW + x] = x / 8 == 8 && (y > 0 || x >= 68) ? 0 : order[x / 8];
    return map;
}

TEST_F(ToolTest, ColourModelAndRefinementOptionsChooseTheDataTerm)
{
    write_bytes(In("model.ppm"), ppm(kModelW, kModelH, model_stripes_rgb()));
    write_bytes(In("model.pgm"), pgm(kModelW, kModelH, model_stripes_seeds()));
    const std::string image = In("model.ppm").string(), seeds = In("model.pgm").string();
    const struct {
        std::vector<std::string> options;
        uint8_t last_stripe;
        bool refined;
    } cases[] = {
        {{}, 255, false},
        {{"--colour-model", "specified", "--refine", "3"}, 255, false},
        {{"--colour-model", "likelihood"}, 100, false},
        {{"--colour-model=likelihood", "--refine=2"}, 100, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--lambda", "20", "--sigma", "0"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {image, seeds});
        SCOPED_TRACE(testing::Message() << c.options.size() << " options, refined " << c.refined);
        const ToolRun run = Tool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.find("Refine colours 2\n") != std::string::npos, c.refined) << run.out;
        const Pnm result = read_pnm(Work() / "result-000.pgm");
        ASSERT_EQ(result.data.size(), size_t(kModelW * kModelH));
        EXPECT_EQ(uint8_t(result.data[8 * kModelW + 84]), c.last_stripe);
        EXPECT_EQ(uint8_t(result.data[8 * kModelW + 4]), 100);   // seeded stripes keep their class
        EXPECT_EQ(uint8_t(result.data[8 * kModelW + 60]), 255);
    }

    // Bad values are reported before anything is written.
    fs::remove_all(Work());
    fs::create_directory(Work());
    const struct {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"--colour-model", "gaussian", image, seeds},
         "korvalis-segment: --colour-model: 'gaussian' is not a colour model: specified or likelihood\n"},
        {{"--refine", "11", image, seeds}, "korvalis-segment: --refine: 11 is out of range 0..10\n"},
        {{"--colour-model", "", image, seeds}, "korvalis-segment: --colour-model: empty MODEL\n"},
    };
    for (const auto& b : bad) {
        const ToolRun run = Tool(b.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, b.message);
        EXPECT_TRUE(WorkFiles().empty());
    }
    const ToolRun help = Tool({"--help"});
    for (const char* option : {"--colour-model MODEL", "--refine N"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

// --preset best sets the colour model, lambda, refinement and keep every
// stroke where it stands: the same result as those options spelled out,
// later options change single values, earlier ones are overridden.
TEST_F(ToolTest, PresetSetsItsValuesWhereItStands)
{
    write_bytes(In("model.ppm"), ppm(kModelW, kModelH, model_stripes_rgb()));
    write_bytes(In("model.pgm"), pgm(kModelW, kModelH, model_stripes_seeds()));
    const std::string image = In("model.ppm").string(), seeds = In("model.pgm").string();
    const SegPreset& best = SEG_PRESET_BEST;
    auto spelled = [&](int32_t lambda, int32_t refine) {
        std::vector<std::string> args = {
            "--colour-model", best.colour_model == SEG_COLOUR_LIKELIHOOD ? "likelihood" : "specified",
            "--lambda", std::to_string(lambda), "--refine", std::to_string(refine)};
        if (best.keep_strokes)
            args.push_back("--keep-strokes");
        return args;
    };
    auto result_of = [&](std::vector<std::string> args, std::string* out) {
        args.insert(args.end(), {"--sigma", "0", image, seeds});
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.status, 0) << run.err;
        *out = run.out;
        return read_pnm(Work() / "result-000.pgm").data;
    };
    const int32_t other_refine = best.refine == 2 ? 3 : 2;
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> same_as;
    } cases[] = {
        {"the preset alone", {"--preset", "best"}, spelled(best.lambda_setting, best.refine)},
        {"lambda after it", {"--preset", "best", "--lambda", "0"}, spelled(0, best.refine)},
        {"lambda before it", {"--lambda", "0", "--preset=best"},
         spelled(best.lambda_setting, best.refine)},
        {"refinement after it", {"--preset", "best", "--refine", std::to_string(other_refine)},
         spelled(best.lambda_setting, other_refine)},
        {"model and refinement before it",
         {"--colour-model", "specified", "--refine", std::to_string(other_refine), "--preset", "best"},
         spelled(best.lambda_setting, best.refine)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out, expected_out;
        const std::string got = result_of(c.args, &out);
        const std::string expected = result_of(c.same_as, &expected_out);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got, expected);
        const std::string refined = "Refine colours " + std::to_string(other_refine) + "\n";
        EXPECT_EQ(out.find(refined) != std::string::npos,
                  expected_out.find(refined) != std::string::npos)
            << out;
    }
    // Lambda acts on this scene, so the cases above tell its order apart.
    std::string out;
    EXPECT_NE(result_of(spelled(best.lambda_setting, best.refine), &out),
              result_of(spelled(0, best.refine), &out));

    fs::remove_all(Work());
    fs::create_directory(Work());
    const struct {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"--preset", "fast", image, seeds}, "korvalis-segment: --preset: 'fast' is not a preset: best\n"},
        {{"--preset", "", image, seeds}, "korvalis-segment: --preset: empty NAME\n"},
        {{"--preset", "best", "--lambda", "21", image, seeds},
         "korvalis-segment: --lambda: 21 is out of range 0..20\n"},
    };
    for (const auto& b : bad) {
        const ToolRun run = Tool(b.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, b.message);
        EXPECT_TRUE(WorkFiles().empty());
    }
    const ToolRun help = Tool({"--help"});
    EXPECT_NE(help.out.find("--preset NAME"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--lambda " + std::to_string(best.lambda_setting)), std::string::npos)
        << help.out;
}

}  // namespace
