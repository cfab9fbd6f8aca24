// Whole-file reads of regular files only.
#include "io/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/file_kind.h"

namespace {

FileReadResult Fail(FileReadError error, const std::string& reason)
{
    FileReadResult result;
    result.error = error;
    result.reason = reason;
    return result;
}

}  // namespace

void FileBytes::clear()
{
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
}

FileReadResult io_read_file(const std::string& path, FileBytes* bytes)
{
    bytes->clear();
    // O_NONBLOCK: opening a named pipe with no writer returns at once.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Fail(FileReadError::Unreadable, std::string("cannot open: ") + std::strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        close(fd);
        return Fail(FileReadError::Unreadable, std::string("cannot read: ") + std::strerror(err));
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return Fail(FileReadError::NotAFile, std::string("it is ") + io_file_kind(st.st_mode) +
                                                 ", not a file that can be read");
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // One byte more than needed, so that an empty file has a block too.
    bytes->m_data = static_cast<uint8_t*>(std::malloc(size + 1));
    if (!bytes->m_data) {
        close(fd);
        return Fail(FileReadError::NoMemory,
                    "not enough memory to read its " + std::to_string(size) + " bytes");
    }
    bytes->m_size = size;
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, bytes->m_data + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            close(fd);
            bytes->clear();
            return Fail(FileReadError::Unreadable,
                        std::string("cannot read: ") + std::strerror(err));
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    // One byte more than its length means it grew while being read.
    uint8_t extra;
    ssize_t more;
    do {
        more = got == size ? read(fd, &extra, 1) : 0;
    } while (more < 0 && errno == EINTR);
    close(fd);
    if (got != size || more != 0) {
        bytes->clear();
        return Fail(FileReadError::Unreadable, "the file changed while it was read");
    }
    return FileReadResult();
}
