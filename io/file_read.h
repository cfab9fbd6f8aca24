// Reading a whole input file, only when it is a regular file.
//
// The file is opened without blocking and looked at before anything is read:
// a directory, a named pipe, a device or a socket is refused at once with a
// reason saying what it is (a pipe would block the reader forever, and a
// directory or device has no meaningful length). A regular file is read to
// the length it has when opened; a file that shrinks or grows meanwhile is
// refused. Running out of memory for the bytes is told apart from the rest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class FileReadError {
    None,
    Unreadable,   // missing, no permission, read error, changed while read
    NotAFile,     // a directory, named pipe, device or socket
    NoMemory,     // the bytes do not fit in memory
};

struct FileReadResult {
    FileReadError error = FileReadError::None;
    std::string reason;   // for the user, without the file name
};

// Reads `path` whole into *bytes (cleared first).
FileReadResult io_read_file(const std::string& path, std::vector<uint8_t>* bytes);
