// Writing a file so that it appears whole or not at all: the content goes to
// a temporary file in the target's own folder, is flushed to disk, and the
// temporary file is renamed over the target. A kill or a full disk leaves the
// old file (or none) under the name, never a partial one, and a symbolic link
// standing at the target is replaced, not followed. Only a regular file or a
// symbolic link is replaced (io_may_replace, io/file_kind.h).
//
// Several processes may write into one folder at once, the same names too
// (each file is then the whole content of one of the writes, the last one
// renamed): each temporary file is locked by its writer, and a clean-up of
// stale temporary files removes only those that nobody holds locked.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Calls `write` with the open temporary file; when it returns true and every
// flush succeeds the file is renamed to `path`. False with *error set
// (errno's text, or `write`'s own failure as an I/O error) otherwise; the
// temporary file is then removed. When something other than a file or a
// symbolic link stands at `path`, false with io_may_replace's reason before
// any temporary file is made and without calling `write`. The file gets the
// usual permissions (0666 less the umask) just before its rename; until then
// it is readable and writable by its owner only.
//
// The temporary file, .NAME.XXXXXX beside NAME, holds an exclusive flock(2)
// lock from just after its creation until it has been renamed or removed.
// The lock belongs to the open file, so it ends with the process however the
// process ends (kill -9 included). On a file system that refuses flock locks
// the write goes on without one.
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

// Removes the temporary files that writes of `path` left behind when they
// were killed: regular files named .NAME.XXXXXX in its folder (six
// characters after the dot, as io_write_atomically makes them) whose lock
// this call can take at once. A file locked by a write in progress, in this
// process or any other, stays; an unlocked one is stale, also one left by a
// writer that took no lock. Anything else under such a name (a directory, a
// pipe, a symbolic link), a file this process may not open for reading, and
// a file on a file system that refuses the lock are left alone. A file is
// unlinked only while this call holds its lock and only when the name still
// leads to the file locked: when its writer renamed it into place meanwhile
// and a new temporary took the name, the new one stays. Returns how many
// were removed.
int io_remove_stale_temporaries(const std::string& path);
