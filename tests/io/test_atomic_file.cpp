// Temporary files of atomic writes: removed when the process is interrupted
// mid-write by SIGINT, SIGTERM or SIGHUP (which then still ends it), and
// stale ones from a killed writer cleared by name without touching others,
// nor the live temporary of a write in progress in any process.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "io/atomic_file.h"
#include "tests/unix_socket.h"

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

std::string ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The names in `folder` that start with `prefix`.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    for (const std::string& name : Names(folder))
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    return names;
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

// Two writers into one folder: the clean-up a run does before it writes
// used to delete the live temporary of another run's write in progress, whose
// rename then failed with "No such file or directory". Here the clean-up
// runs from inside the write, while its temporary is open and half written.
TEST(AtomicFile, ACleanUpDuringAWriteKeepsItsLiveTemporaryAndTheWriteSucceeds)
{
    const std::string folder = MakeFolder();
    const std::string path = folder + "/result-000.pgm";
    int removed = -1;
    std::vector<std::string> during;
    std::string error;
    const bool written = io_write_atomically(
        path,
        [&](FILE* file) {
            std::fputs("P5\n1 1\n", file);
            std::fflush(file);
            removed = io_remove_stale_temporaries(path);
            during = Names(folder);
            std::fputs("255\n\x64", file);
            return true;
        },
        &error);
    EXPECT_TRUE(written) << error;
    EXPECT_EQ(removed, 0);
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].rfind(".result-000.pgm.", 0), 0u) << during[0];
    EXPECT_EQ(ReadBytes(path), "P5\n1 1\n255\n\x64");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"result-000.pgm"});
    std::remove(path.c_str());
    rmdir(folder.c_str());
}

// The same across processes: a writer stopped mid-write in a child keeps its
// temporary through the parent's clean-up; once the child is killed without
// a chance to clean up (SIGKILL), its lock is gone and the file is stale.
TEST(AtomicFile, AnotherProcessesLiveTemporaryIsKeptUntilItsWriterIsKilled)
{
    const std::string folder = MakeFolder();
    const std::string path = folder + "/basins.ppm";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        std::string error;
        io_write_atomically(path, [&](FILE* file) {
            std::fputs("P6\n", file);
            std::fflush(file);
            if (write(ready[1], "x", 1) != 1)
                _exit(3);
            for (;;)
                pause();
            return true;
        }, &error);
        _exit(4);  // not reached: the process is killed mid-write
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    const std::vector<std::string> live = Names(folder);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(io_remove_stale_temporaries(path), 0);
    EXPECT_EQ(Names(folder), live);

    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(Names(folder), live);  // what a run killed without warning leaves
    EXPECT_EQ(io_remove_stale_temporaries(path), 1);
    EXPECT_TRUE(Names(folder).empty());
    rmdir(folder.c_str());
}

// Writes and clean-ups of one name in a loop on two threads: every write
// succeeds, whenever the clean-up looks (between the temporary's creation
// and its lock too), and the file is always whole.
TEST(AtomicFile, WritesSucceedWhileAnotherThreadCleansUpTheSameName)
{
    const std::string folder = MakeFolder();
    const std::string path = folder + "/mask-000.png";
    const std::string content(4096, 'm');
    std::atomic<bool> writing{true};
    std::thread cleaner([&] {
        while (writing.load())
            io_remove_stale_temporaries(path);
    });
    int failed = 0;
    std::string first_error;
    for (int i = 0; i < 300; ++i) {
        std::string error;
        const bool written = io_write_atomically(
            path, [&](FILE* file) { return std::fwrite(content.data(), 1, content.size(), file) == content.size(); },
            &error);
        if (!written && failed++ == 0)
            first_error = error;
    }
    writing.store(false);
    cleaner.join();
    EXPECT_EQ(failed, 0) << "first failure: " << first_error;
    EXPECT_TRUE(ReadBytes(path) == content) << "the file is not the last write's content";
    EXPECT_EQ(Names(folder), std::vector<std::string>{"mask-000.png"});
    std::remove(path.c_str());
    rmdir(folder.c_str());
}

// What the clean-up counts as stale among names of the temporary's shape:
// an unlocked regular file (a killed run's, or one left by a version that
// took no lock) goes; a file another open file holds locked, and anything
// that is not a regular file, stays.
TEST(AtomicFile, OnlyUnlockedRegularFilesOfTheTemporaryShapeAreStale)
{
    const std::string folder = MakeFolder();
    const std::string base = folder + "/.result-000.pgm.";
    Touch(base + "Stale1");
    Touch(base + "Stale2");
    Touch(base + "Locked");
    const int held = open((base + "Locked").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    ASSERT_EQ(mkfifo((base + "FIFO00").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((base + "Folder").c_str(), 0700), 0);
    Touch(folder + "/target");
    ASSERT_EQ(symlink("target", (base + "Link00").c_str()), 0);

    alarm(20);  // opening the pipe must not block the clean-up
    EXPECT_EQ(io_remove_stale_temporaries(folder + "/result-000.pgm"), 2);
    alarm(0);
    EXPECT_EQ(NamesStartingWith(folder, ".result-000.pgm."),
              (std::vector<std::string>{".result-000.pgm.FIFO00", ".result-000.pgm.Folder",
                                        ".result-000.pgm.Link00", ".result-000.pgm.Locked"}));
    // Its lock released, the last one is stale too.
    close(held);
    EXPECT_EQ(io_remove_stale_temporaries(folder + "/result-000.pgm"), 1);
    for (const char* name : {"FIFO00", "Link00"})
        std::remove((base + name).c_str());
    rmdir((base + "Folder").c_str());
    std::remove((folder + "/target").c_str());
    rmdir(folder.c_str());
}

// A result replaces a file or a symbolic link, never anything else: a
// named pipe, a socket or a directory under the name stays as it was, the
// write is not started and no temporary file is made.
TEST(AtomicFile, AWriteNeverReplacesAPipeSocketOrDirectory)
{
    const std::string folder = MakeFolder();
    const std::string pipe_path = folder + "/pipe.pgm";
    ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
    const std::string socket_path = folder + "/socket.pgm";
    ASSERT_TRUE(MakeSocketFile(socket_path));
    const std::string dir_path = folder + "/folder.pgm";
    ASSERT_EQ(mkdir(dir_path.c_str(), 0700), 0);
    const struct Case {
        std::string path;
        mode_t kind;
        const char* reason;
    } cases[] = {
        {pipe_path, S_IFIFO, "a named pipe (FIFO)"},
        {socket_path, S_IFSOCK, "a socket"},
        {dir_path, S_IFDIR, "a directory"},
    };
    const std::vector<std::string> before = Names(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        bool called = false;
        std::string error;
        EXPECT_FALSE(io_write_atomically(c.path, [&](FILE*) { return called = true; }, &error));
        EXPECT_FALSE(called);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        struct stat info;
        ASSERT_EQ(lstat(c.path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, c.kind);
        EXPECT_EQ(Names(folder), before);
    }
    for (const Case& c : cases)
        std::remove(c.path.c_str());
    rmdir(folder.c_str());
}

}  // namespace
