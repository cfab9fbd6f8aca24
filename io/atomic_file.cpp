// Files written under a temporary name and renamed into place.
#include "io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

bool io_write_atomically(const std::string& path, const std::function<bool(FILE*)>& write,
                         std::string* error)
{
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = dir + (slash == std::string::npos ? "/." : ".") + name + ".XXXXXX";
    std::vector<char> buffer(temp.begin(), temp.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    temp = buffer.data();
    // mkstemp makes the file private; a result gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    FILE* file = fdopen(fd, "wb");
    errno = 0;
    bool ok = file != nullptr && write(file);
    ok = ok && std::fflush(file) == 0 && fsync(fd) == 0;
    int saved = ok ? 0 : errno;
    if (file) {
        if (std::fclose(file) != 0 && ok) {
            ok = false;
            saved = errno;
        }
    } else {
        close(fd);
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        std::remove(temp.c_str());
        *error = std::strerror(saved ? saved : EIO);
    }
    return ok;
}
