// The kind of file under a name, and the rule for replacing it.
#include "io/file_kind.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

const char* io_file_kind(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a named pipe (FIFO)";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "something other than a regular file";
}

bool io_may_replace(const std::string& path, std::string* reason)
{
    // lstat: a symbolic link is replaced itself, whatever it points to.
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return true;
        *reason = std::strerror(errno);
        return false;
    }
    if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))
        return true;
    *reason = std::string(io_file_kind(info.st_mode)) +
              " stands under this name, and only a file or a symbolic link is replaced";
    return false;
}
