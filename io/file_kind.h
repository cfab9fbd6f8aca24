// What stands under a file name, in words for the user, and whether a file
// written under that name may take its place.
//
// Inputs are read only from a regular file (io/file_read.h). Outputs replace
// only a regular file or a symbolic link (the link itself, never what it
// points to; io_write_atomically renames over it): a directory, named pipe,
// device or socket under the name is left as it is, and the reason says
// which it is. The window's saves and the tools' results follow the same
// rule through io_may_replace.
//
// The check looks at the name when it is called; something put there
// afterwards, before the write's rename, is not seen.
#pragma once

#include <sys/types.h>

#include <string>

// What a file of `mode` is, for a file that is not a regular one: "a
// directory", "a named pipe (FIFO)", "a character device", "a block device",
// "a socket", or "something other than a regular file".
const char* io_file_kind(mode_t mode);

// True when nothing stands under `path`, or a regular file, or a symbolic
// link. False otherwise with *reason set, without the name: "a named pipe
// (FIFO) stands under this name, and only a file or a symbolic link is
// replaced", or errno's text when the name cannot be looked at.
bool io_may_replace(const std::string& path, std::string* reason);
