// The files of File > Open Recent, kept between runs in a plain text file:
// one path per line in UTF-8, most recent first, at most kRecentFiles, in
// $XDG_CONFIG_HOME/korvalis/recent-files (~/.config/korvalis when
// XDG_CONFIG_HOME is unset or not an absolute path). A missing or unreadable
// file is an empty list; the list is written whole through a temporary file,
// so that a failed write leaves the previous list.
#pragma once

#include <vector>

#include <wx/string.h>

constexpr int kRecentFiles = 9;

// Where the list is kept.
wxString RecentFilesPath();
// The paths kept, most recent first (blank lines skipped).
std::vector<wxString> ReadRecentFiles();
// Replaces the list; false when it could not be written.
bool WriteRecentFiles(const std::vector<wxString>& paths);
