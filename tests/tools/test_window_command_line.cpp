// The window program's --help and --version, run as a child process without
// a display (DISPLAY and WAYLAND_DISPLAY removed): they print to standard
// output and exit 0 without starting the toolkit, wherever they stand before
// a "--"; after a "--" the same word is an image name for the window, which
// then needs the display and so fails here.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct WindowRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

// Runs the built korvalis with `args`, without a display; standard output
// and error go to unlinked temporary files read back after the exit.
WindowRun RunWindow(const std::vector<std::string>& args)
{
    char out_name[] = "/tmp/korvalis-window-out-XXXXXX";
    char err_name[] = "/tmp/korvalis-window-err-XXXXXX";
    const int out = mkstemp(out_name), err = mkstemp(err_name);
    EXPECT_GE(out, 0);
    EXPECT_GE(err, 0);
    unlink(out_name);
    unlink(err_name);
    std::vector<std::string> all = {KORVALIS_WINDOW};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    WindowRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        alarm(60);  // a window that opened after all ends by SIGALRM
        execv(argv[0], argv.data());
        _exit(127);
    }
    EXPECT_GT(pid, 0);
    int wstatus = 0;
    EXPECT_EQ(waitpid(pid, &wstatus, 0), pid);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    close(out);
    close(err);
    return run;
}

const char* const kVersionLine = "korvalis " KORVALIS_VERSION "\n";

}  // namespace

TEST(WindowCommandLine, HelpAndVersionAnswerWithoutADisplay)
{
    struct Case {
        std::vector<std::string> args;
        bool help;  // the help text, else the version line
    } const cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--version"}, false},
        {{"image.png", "--version"}, false},
        {{"--version", "--help"}, false},
        {{"--help", "--", "--version"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const WindowRun run = RunWindow(c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        if (c.help) {
            EXPECT_EQ(run.out.rfind("Usage: korvalis [--] [IMAGE]\n", 0), 0u) << run.out;
            for (const char* option : {"-h, --help", "--version", "--  "})
                EXPECT_NE(run.out.find(option), std::string::npos) << option;
        } else {
            EXPECT_EQ(run.out, kVersionLine);
        }
    }
}

// After "--", --help is the name of an image: the window starts and, with no
// display, the toolkit refuses to; nothing is printed on standard output.
TEST(WindowCommandLine, AfterTheEndOfOptionsHelpIsAnImageName)
{
    const WindowRun run = RunWindow({"--", "--help"});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("DISPLAY"), std::string::npos) << run.err;
}
