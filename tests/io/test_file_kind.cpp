// The rule for what a written file may replace: nothing, a regular file or a
// symbolic link (whatever it points to); never a directory, pipe, device or
// socket, each named in the reason.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io/file_kind.h"
#include "tests/unix_socket.h"

namespace {

TEST(FileKind, OnlyNothingAFileOrASymbolicLinkMayBeReplaced)
{
    std::string pattern = testing::TempDir() + "korvalis-kind-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    const std::string folder = buffer.data();
    const std::string file = folder + "/file";
    std::fclose(std::fopen(file.c_str(), "wb"));
    ASSERT_EQ(mkdir((folder + "/dir").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("file", (folder + "/link").c_str()), 0);
    ASSERT_EQ(symlink("dir", (folder + "/link-to-dir").c_str()), 0);
    ASSERT_EQ(symlink("gone", (folder + "/dangling").c_str()), 0);
    const std::string socket_path = folder + "/socket";
    ASSERT_TRUE(MakeSocketFile(socket_path));

    const struct Case {
        std::string path;
        bool may;
        const char* reason;  // the start of it, when refused
    } cases[] = {
        {folder + "/missing", true, ""},
        {file, true, ""},
        {folder + "/link", true, ""},
        {folder + "/link-to-dir", true, ""},  // the link is replaced, not the folder
        {folder + "/dangling", true, ""},
        {folder + "/dir", false, "a directory stands under this name"},
        {folder + "/pipe", false, "a named pipe (FIFO) stands under this name"},
        {socket_path, false, "a socket stands under this name"},
        {"/dev/null", false, "a character device stands under this name"},
        {file + "/below", false, "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string reason;
        EXPECT_EQ(io_may_replace(c.path, &reason), c.may);
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
        if (!c.may) {
            EXPECT_EQ(reason.find(c.path), std::string::npos) << "the caller names the file";
        }
    }
    for (const char* name : {"file", "pipe", "link", "link-to-dir", "dangling", "socket"})
        std::remove((folder + "/" + name).c_str());
    rmdir((folder + "/dir").c_str());
    rmdir(folder.c_str());
}

}  // namespace
