// FolderProject: the folder's image list and each image's sidecar files.
#include "app/folder_project.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "app/document.h"
#include "io/pnm_write.h"
#include "io/seed_map_file.h"

// Keeps a folder's images in natural order and stores each one's strokes and result in a
// subfolder, so work can be taken up again. Open fills the list, Restore loads the saved strokes
// of one image into the document and remembers them, and SaveCurrent compares the document with
// that memory to decide what to write. The current index, the remembered strokes and the damaged
// flag all describe the same image. Restore therefore needs the document to hold that image
// already, and SaveCurrent must run before the document moves to another.
const char* const FolderProject::kSidecarFolder = ".korvalis";

namespace {

// The extensions of File > Open image...'s "Images" filter.
const char* const kImageExtensions[] = {"png", "jpg",  "jpeg", "jpe", "bmp", "gif",
                                        "tif", "tiff", "xpm",  "pnm", "pbm", "pgm",
                                        "ppm", "pcx",  "ico",  "cur", "ani", "tga"};

std::string Native(const wxString& path)
{
    return std::string(path.fn_str());
}

// Accepts ASCII digits only, so comparing characters in NaturalLess also compares digit values.
bool IsDigit(wxUniChar c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

bool IsImageFileName(const wxString& name)
{
    // Lower case makes "PHOTO.JPG" match; a name without an extension matches nothing.
    const wxString ext = wxFileName(name).GetExt().Lower();
    for (const char* known : kImageExtensions) {
        if (ext == known)
            return true;
    }
    return false;
}

// Sorts numbers inside names by value, so "img2" comes before "img10", where plain character order
// would put it after. Both names are walked in step: where both have digits the whole runs are
// compared, elsewhere single characters. Since numbers are never converted, long runs cannot
// overflow.
bool NaturalLess(const wxString& a, const wxString& b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.length() && j < b.length()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Compare the digit runs by value: without leading zeros, the
            // longer run is the larger, else the first differing digit says.
            size_t ei = i, ej = j;
            while (ei < a.length() && IsDigit(a[ei]))
                ++ei;
            while (ej < b.length() && IsDigit(b[ej]))
                ++ej;
            size_t si = i, sj = j;
            // Stopping at the last digit keeps "000" as "0" rather than an empty run.
            while (si + 1 < ei && a[si] == '0')
                ++si;
            while (sj + 1 < ej && b[sj] == '0')
                ++sj;
            // For "img2" and "img10" the runs have 1 and 2 digits, which settles the order here.
            if (ei - si != ej - sj)
                return ei - si < ej - sj;
            for (size_t k = 0; k < ei - si; ++k) {
                if (a[si + k] != b[sj + k])
                    return a[si + k] < b[sj + k];
            }
            // Equal values: fewer leading zeros first, then go on.
            if (ei - i != ej - j)
                return ei - i < ej - j;
            // Only identical runs get this far, as in "a07b" and "a07c"; the comparison goes on
            // behind them.
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // One name is used up, so the one with less left comes first: "a" before "ab". Equal names
    // give false, as std::sort requires.
    return a.length() - i < b.length() - j;
}

// Everything that can fail works on local variables, and the members are assigned only afterwards.
// A failed Open thus leaves the project that was open before as it was.
bool FolderProject::Open(const wxString& dir, wxString* error)
{
    wxFileName folder = wxFileName::DirName(dir);
    folder.MakeAbsolute();
    wxString path = folder.GetPath();
    if (!wxDirExists(path)) {
        *error = wxString::Format("The folder \"%s\" does not exist.", dir);
        return false;
    }
    wxDir listing;
    {
        wxLogNull quiet;  // the message below names the folder instead
        if (!listing.Open(path)) {
            *error = wxString::Format("The folder \"%s\" cannot be read.", dir);
            return false;
        }
    }
    std::vector<wxString> names;
    wxString name;
    for (bool more = listing.GetFirst(&name, wxEmptyString, wxDIR_FILES); more;
         more = listing.GetNext(&name)) {
        if (IsImageFileName(name))
            names.push_back(name);
    }
    if (names.empty()) {
        *error = wxString::Format("The folder \"%s\" holds no image.", dir);
        return false;
    }
    // These labels hold when the folder has no labels.txt. A file that exists but cannot be read
    // refuses the folder instead of falling back to them.
    LabelSet labels = io_specified_labels();
    const wxString labelFile = path + wxFileName::GetPathSeparator() + "labels.txt";
    if (wxFileExists(labelFile)) {
        std::string message;
        if (!io_read_label_set(Native(labelFile), &labels, &message)) {
            *error = wxString::Format("The folder's labels could not be read: %s",
                                      wxString::FromUTF8(message.c_str()));
            return false;
        }
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    m_labels = labels;
    m_dir = path;
    m_entries.clear();
    for (const wxString& each : names) {
        FolderEntry entry;
        entry.name = each;
        m_entries.push_back(entry);
    }
    // An image is done when its result file exists. This has to follow the filling of m_dir and
    // m_entries, because ResultPath reads both.
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i].done = wxFileExists(ResultPath(i));
    // No image is current until Restore names one, and SaveCurrent writes nothing before that.
    m_current = -1;
    m_openedSeeds.clear();
    m_seedsDamaged = false;
    return true;
}

void FolderProject::Close()
{
    m_labels = io_specified_labels();
    m_dir.clear();
    m_entries.clear();
    m_current = -1;
    m_openedSeeds.clear();
    m_seedsDamaged = false;
}

size_t FolderProject::DoneCount() const
{
    return static_cast<size_t>(std::count_if(m_entries.begin(), m_entries.end(),
                                             [](const FolderEntry& e) { return e.done; }));
}

wxString FolderProject::DoneText() const
{
    return wxString::Format("%zu of %zu done", DoneCount(), m_entries.size());
}

wxString FolderProject::SidecarDir() const
{
    return m_dir + wxFileName::GetPathSeparator() + kSidecarFolder;
}

wxString FolderProject::ImagePath(size_t index) const
{
    return m_dir + wxFileName::GetPathSeparator() + m_entries[index].name;
}

wxString FolderProject::SeedsPath(size_t index) const
{
    // The image's own extension stays in the name, so "a.png" and "a.jpg" get separate files:
    // "a.png.seeds.pgm" and "a.jpg.seeds.pgm".
    return SidecarDir() + wxFileName::GetPathSeparator() + m_entries[index].name + ".seeds.pgm";
}

wxString FolderProject::ResultPath(size_t index) const
{
    return SidecarDir() + wxFileName::GetPathSeparator() + m_entries[index].name + ".result.pgm";
}

int FolderProject::Neighbour(int from, int step) const
{
    // The step must not be 0, or a refused entry would be tested forever. Starting from -1 with
    // step +1 reaches the first image.
    for (int i = from + step; i >= 0 && i < static_cast<int>(m_entries.size()); i += step) {
        if (!m_entries[i].refused)
            return i;
    }
    return -1;
}

void FolderProject::MarkRefused(size_t index, const wxString& reason)
{
    m_entries[index].refused = true;
    m_entries[index].refusal = reason;
}

wxString FolderProject::Restore(size_t index, Document& document)
{
    m_current = static_cast<int>(index);
    m_seedsDamaged = false;
    const size_t count =
        static_cast<size_t>(document.Width()) * static_cast<size_t>(document.Height());
    // All zeros means no strokes, so an image that is opened and left unpainted does not count as
    // changed.
    m_openedSeeds.assign(count, 0);
    const wxString seeds = SeedsPath(index);
    // A directory under this name is not taken for missing strokes; it goes on to LoadSeedMap.
    if (!wxFileExists(seeds) && !wxDirExists(seeds))
        return wxString();
    const DocumentOutcome loaded = document.LoadSeedMap(seeds);
    if (!loaded.Ok()) {
        // Tells SaveCurrent to move the unreadable file aside before it writes new strokes under
        // the same name.
        m_seedsDamaged = true;
        wxString reason = wxString::FromUTF8(loaded.reason.c_str());
        if (loaded.error == DocumentError::WrongSize)
            reason = wxString::Format(
                "it is %lld x %lld pixels, the image %d x %d", static_cast<long long>(loaded.width),
                static_cast<long long>(loaded.height), document.Width(), document.Height());
        return wxString::Format(
            "The saved strokes of \"%s\" could not be read from \"%s\": %s.\n\n"
            "The image opens without strokes and the file is left as it is. If you paint "
            "on this image, the file is kept as \"%s.damaged\" and your strokes are saved in "
            "its place.",
            m_entries[index].name, seeds, reason.empty() ? wxString("damaged file") : reason,
            seeds);
    }
    // Copied from the document after loading, so SaveCurrent later compares like with like.
    if (document.SeedMap())
        m_openedSeeds.assign(document.SeedMap(), document.SeedMap() + count);
    return wxString();
}

// Returns an empty string on success or when there is nothing to save, otherwise a message for the
// user. Strokes are written before the result, so an error in the first step leaves the result
// file untouched.
wxString FolderProject::SaveCurrent(const Document& document)
{
    if (m_current < 0 || !document.SeedMap())
        return wxString();
    const size_t index = static_cast<size_t>(m_current);
    const int32_t width = document.Width();
    const int32_t height = document.Height();
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The size is tested first because memcmp reads count bytes from both maps.
    const bool changed = m_openedSeeds.size() != count ||
                         std::memcmp(m_openedSeeds.data(), document.SeedMap(), count) != 0;
    const bool resultShown = document.ResultShown() && document.Result();
    // A shown result is written even when the strokes are unchanged, as nothing here compares it
    // with the file on disk.
    if (!changed && !resultShown)
        return wxString();

    const wxString sidecar = SidecarDir();
    // EEXIST is no error: the folder may have appeared between the check and the call.
    if (!wxDirExists(sidecar) && ::mkdir(Native(sidecar).c_str(), 0777) != 0 && errno != EEXIST)
        return wxString::Format("The folder \"%s\" could not be made: %s.", sidecar,
                                wxString::FromUTF8(std::strerror(errno)));
    std::string error;
    if (changed) {
        const wxString seeds = SeedsPath(index);
        if (m_seedsDamaged) {
            const wxString kept = seeds + ".damaged";
            if (std::rename(Native(seeds).c_str(), Native(kept).c_str()) != 0)
                return wxString::Format("The damaged file \"%s\" could not be kept as \"%s\": "
                                        "%s. Your strokes were not saved.",
                                        seeds, kept, wxString::FromUTF8(std::strerror(errno)));
            // Cleared right after the rename. If the write below fails, the next save must not try
            // to move the damaged file again.
            m_seedsDamaged = false;
        }
        if (io_write_trimap(Native(seeds), document.SeedMap(), width, height, &error) !=
            SeedMapWrite::Written)
            return wxString::Format("The strokes could not be saved in \"%s\": %s.", seeds,
                                    wxString::FromUTF8(error.c_str()));
        // The saved strokes become the new basis for comparison. A failed write returns earlier,
        // so those strokes still count as changed and are tried again.
        m_openedSeeds.assign(document.SeedMap(), document.SeedMap() + count);
    }
    const wxString result = ResultPath(index);
    if (resultShown) {
        const uint8_t* pixels = document.Result();
        const auto row = [&](int32_t y, uint8_t* out) {
            // With a width of 4, row 2 starts at byte 3 * 2 * 4 = 24.
            const uint8_t* in = pixels + 3 * static_cast<size_t>(y) * width;
            for (int32_t x = 0; x < width; ++x)
                out[x] = in[3 * x];  // the three bytes of a result pixel are equal
        };
        if (!io_write_pnm_rows(Native(result), "P5", width, height, row, &error))
            return wxString::Format("The result could not be saved in \"%s\": %s.", result,
                                    wxString::FromUTF8(error.c_str()));
        // Set only once the file is written, so the mark agrees with what Open would find.
        m_entries[index].done = true;
    } else if (wxFileExists(result)) {
        // The strokes changed and stand for no result: the old one must go.
        if (std::remove(Native(result).c_str()) != 0)
            return wxString::Format("The old result \"%s\" could not be removed: %s.", result,
                                    wxString::FromUTF8(std::strerror(errno)));
        m_entries[index].done = false;
    }
    return wxString();
}
