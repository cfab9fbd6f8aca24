// Whole-file reads of regular files only.
#include "io/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "io/file_kind.h"

namespace {

// Reads a regular file whole into a malloc'd block, or returns an error kind with a reason. The
// type and length come from the open descriptor, the block is sized from that length, and a last
// one-byte read checks that the file ends there. Each failure leaves the caller's bytes empty and
// the descriptor closed.
FileReadResult Fail(FileReadError error, const std::string& reason)
{
    FileReadResult result;
    result.error = error;
    result.reason = reason;
    return result;
}

}  // namespace

// Resetting the pointer makes a repeated call, or the destructor after it, free null, which does
// nothing.
void FileBytes::clear()
{
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
}

namespace {

// Reads `path` whole into the block room(size) gives (size + 1 bytes, null
// when memory ran out); drop() lets go of it when the read fails.
template <typename Room, typename Drop>
FileReadResult ReadWhole(const std::string& path, Room room, Drop drop)
{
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
    uint8_t* data = room(size);
    if (!data) {
        close(fd);
        return Fail(FileReadError::NoMemory,
                    "not enough memory to read its " + std::to_string(size) + " bytes");
    }
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            close(fd);
            drop();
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
        drop();
        return Fail(FileReadError::Unreadable, "the file changed while it was read");
    }
    return FileReadResult();
}

}  // namespace

FileReadResult io_read_file(const std::string& path, FileBytes* bytes)
{
    bytes->clear();
    return ReadWhole(
        path,
        [&](size_t size) {
            // One byte more than needed, so that an empty file has a block too.
            bytes->m_data = static_cast<uint8_t*>(std::malloc(size + 1));
            bytes->m_size = bytes->m_data ? size : 0;
            return bytes->m_data;
        },
        [&] { bytes->clear(); });
}

FileReadResult io_read_file(const std::string& path, std::vector<uint8_t>* bytes)
{
    std::vector<uint8_t>().swap(*bytes);
    auto drop = [&] { std::vector<uint8_t>().swap(*bytes); };
    return ReadWhole(
        path,
        [&](size_t size) -> uint8_t* {
            // A byte of room more, so that an empty file has a block too.
            try {
                bytes->reserve(size + 1);
                bytes->resize(size);
            } catch (const std::exception&) {
                drop();
                return nullptr;
            }
            return bytes->data();
        },
        drop);
}
