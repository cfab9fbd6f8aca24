// Writing a file so that it appears whole or not at all: the content goes to
// a temporary file in the target's own folder, is flushed to disk, and the
// temporary file is renamed over the target. A kill or a full disk leaves the
// old file (or none) under the name, never a partial one, and a symbolic link
// standing at the target is replaced, not followed.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Calls `write` with the open temporary file; when it returns true and every
// flush succeeds the file is renamed to `path`. False with *error set
// (errno's text, or `write`'s own failure as an I/O error) otherwise; the
// temporary file is then removed. The file gets the usual permissions
// (0666 less the umask).
bool io_write_atomically(const std::string& path, const std::function<bool(FILE*)>& write,
                         std::string* error);
