// Temporary files of atomic writes: removed when the process is interrupted
// mid-write by SIGINT, SIGTERM or SIGHUP (which then still ends it), and
// stale ones from a killed writer cleared by name without touching others.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "io/atomic_file.h"

namespace {

// Runs the atomic writer in fresh temporary folders and judges it by the names left there, hidden
// ones included. For each signal, a forked child stops inside its write callback and reports
// through a pipe; only then does the parent list the folder, send the signal and check both how
// the child ended and that the folder is empty. The other test plants stale and similar-looking
// names and checks which survive the clearing.
std::string MakeFolder()
{
    std::string pattern = testing::TempDir() + "korvalis-atomic-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
    buffer.push_back('\0');
    EXPECT_NE(mkdtemp(buffer.data()), nullptr);
    return buffer.data();
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (dir) {
        const dirent* entry = readdir(dir);
        if (!entry)
            break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    if (dir)
        closedir(dir);
    // readdir promises no order; sorting lets callers compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

void Touch(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fclose(f);
}

TEST(AtomicFile, SignalMidWriteRemovesTheTemporaryFileAndStillEndsTheProcess)
{
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        const std::string folder = MakeFolder();
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            // Called in the child only, and before the write starts, so the test runner's own
            // signal handling is unchanged.
            io_remove_temporaries_on_signals();
            std::string error;
            io_write_atomically(folder + "/result-000.pgm", [&](FILE* file) {
                std::fputs("P5\n1 1\n255\n", file);
                // Moves the text out of the stdio buffer before the parent is told the file is
                // half written.
                std::fflush(file);
                // The temporary file exists and is half written: wait here.
                if (write(ready[1], "x", 1) != 1)
                    _exit(3);
                for (;;)
                    pause();
                return true;
            }, &error);
            _exit(4);  // not reached: the signal ends the process
        }
        // With the parent's copy closed, a child that dies early makes the read return 0 instead
        // of blocking forever.
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        const std::vector<std::string> during = Names(folder);
        ASSERT_EQ(during.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(during[0].rfind(".result-000.pgm.", 0), 0u) << during[0];
        ASSERT_EQ(kill(child, signal_number), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Holds only if the signal itself ended the child; a handler that cleaned up and then
        // called exit would fail here, as would the exit codes 3 and 4.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_TRUE(Names(folder).empty());
        rmdir(folder.c_str());
    }
}

TEST(AtomicFile, StaleTemporaryFilesOfANameAreRemovedAndNothingElse)
{
    const std::string folder = MakeFolder();
    const std::vector<std::string> kept = {
        "result-000.pgm",             // the result itself
        ".result-000.pgm.ABCDEFG",    // not six characters after the dot
        ".result-001.pgm.ABCDEF",     // another output's
        "result-000.pgm.ABCDEF",      // not hidden
    };
    for (const std::string& name : kept)
        Touch(folder + "/" + name);
    Touch(folder + "/.result-000.pgm.ABCDEF");
    Touch(folder + "/.result-000.pgm.x1y2z3");
    EXPECT_EQ(io_remove_stale_temporaries(folder + "/result-000.pgm"), 2);
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(folder), expected);
    for (const std::string& name : kept)
        std::remove((folder + "/" + name).c_str());
    // rmdir removes only an empty folder, so the kept files go first.
    rmdir(folder.c_str());
}

}  // namespace
