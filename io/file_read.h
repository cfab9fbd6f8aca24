// Reading a whole input file, only when it is a regular file.
//
// The file is opened without blocking and looked at before anything is read:
// a directory, a named pipe, a device or a socket is refused at once with a
// reason saying what it is (a pipe would block the reader forever, and a
// directory or device has no meaningful length). A regular file is read to
// the length it has when opened; a file that shrinks or grows meanwhile is
// refused. Running out of memory for the bytes is told apart from the rest:
// the buffer comes from malloc, so a failed allocation is an error returned,
// never an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

enum class FileReadError {
    None,
    Unreadable,  // missing, no permission, read error, changed while read
    NotAFile,    // a directory, named pipe, device or socket
    NoMemory,    // the bytes do not fit in memory
};

struct FileReadResult {
    FileReadError error = FileReadError::None;
    std::string reason;  // for the user, without the file name
};

// A file's bytes; owns its malloc'd block.
class FileBytes {
public:
    FileBytes() = default;
    ~FileBytes() { std::free(m_data); }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Frees the bytes (a caller done with them before a long step).
    void clear();

private:
    friend FileReadResult io_read_file(const std::string& path, FileBytes* bytes);
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

// Reads `path` whole into *bytes (cleared first).
FileReadResult io_read_file(const std::string& path, FileBytes* bytes);
// The same into a vector, whose earlier block goes first: the file's bytes
// and what the vector held are never in memory at once. A failed
// allocation is the NoMemory error, not an exception.
FileReadResult io_read_file(const std::string& path, std::vector<uint8_t>* bytes);
