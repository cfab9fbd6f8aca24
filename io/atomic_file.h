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

// Temporary files and signals. Each write's temporary file is entered in a
// fixed table of live names (no allocation, so a signal handler may read it)
// from its creation until it is renamed or removed. After
// io_remove_temporaries_on_signals(), SIGINT, SIGTERM and SIGHUP unlink every
// live temporary file and then end the process by the same signal, as if
// unhandled. Writes beyond the table's 16 entries at once are not covered.
// A kill that cannot be caught (SIGKILL, power loss) still leaves temporary
// files behind; their names (.NAME.XXXXXX, beside NAME) never match a
// result's name, and io_remove_stale_temporaries clears them.
void io_remove_temporaries_on_signals();

// Removes the temporary files an earlier, killed write of `path` left
// behind: .NAME.XXXXXX in its folder (six characters after the dot, as
// io_write_atomically makes them). Returns how many were removed.
int io_remove_stale_temporaries(const std::string& path);
