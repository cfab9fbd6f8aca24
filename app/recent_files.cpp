// The recent-files list under the XDG config directory.
#include "app/recent_files.h"

#include <cstdlib>

#include <wx/ffile.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

namespace {

wxString ConfigFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const wxString base = xdg ? wxString::FromUTF8(xdg) : wxString();
    // A value that is not valid UTF-8 converts to an empty string, so it falls back to the home
    // directory as well.
    if (!base.empty() && wxFileName(base + "/").IsAbsolute())
        return base + "/korvalis";
    return wxGetHomeDir() + "/.config/korvalis";
}

}  // namespace

wxString RecentFilesPath()
{
    return ConfigFolder() + "/recent-files";
}

std::vector<wxString> ReadRecentFiles()
{
    std::vector<wxString> paths;
    wxFFile file;
    // A missing list is normal on a first run; testing for it first keeps wxFFile from logging an
    // error.
    if (!wxFileName::FileExists(RecentFilesPath()) || !file.Open(RecentFilesPath(), "rb"))
        return paths;
    wxString text;
    if (!file.ReadAll(&text, wxConvUTF8))
        return paths;
    for (const wxString& line : wxStringTokenize(text, "\n", wxTOKEN_STRTOK)) {
        if (static_cast<int>(paths.size()) < kRecentFiles)
            paths.push_back(line);
    }
    return paths;
}

bool WriteRecentFiles(const std::vector<wxString>& paths)
{
    // The full flag creates missing parent folders and accepts a folder that already exists.
    if (!wxFileName::Mkdir(ConfigFolder(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        return false;
    wxString text;
    for (size_t i = 0; i < paths.size() && static_cast<int>(i) < kRecentFiles; ++i)
        text += paths[i] + "\n";
    const wxString path = RecentFilesPath();
    const wxString temporary = path + ".new";
    {
        // Close is part of the test because buffered or delayed write errors may show only there;
        // the old list is untouched until the rename.
        wxFile file;
        if (!file.Create(temporary, true) || !file.Write(text, wxConvUTF8) || !file.Close()) {
            wxRemoveFile(temporary);
            return false;
        }
    }
    // Both names are in one folder, so the rename need not copy across file systems.
    return wxRenameFile(temporary, path, true);
}
