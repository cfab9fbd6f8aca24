// Filters, start folders and extensions of the file dialogs.
#include "app/file_dialogs.h"

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/tokenzr.h>

#include "app/message.h"

// Holds the dialogs' filter strings and derives start folders, suggested names and finished save
// paths. AskSaveFile ties the parts together: it shows the dialog, learns which filter was chosen,
// lets WithFormatExtension complete the name from that filter, and asks about replacing a file
// only if the completed name differs from the one the dialog returned. The functions share no
// changing state.
const char* const kOpenImageWildcard =
    "Images (PNG, JPEG, BMP, GIF, TIFF, XPM, PNM, PCX, ICO, CUR, ANI, TGA)|"
    "*.png;*.jpg;*.jpeg;*.jpe;*.bmp;*.gif;*.tif;*.tiff;*.xpm;*.pnm;*.pbm;*.pgm;*.ppm;"
    "*.pcx;*.ico;*.cur;*.ani;*.tga|"
    "All files (*.*)|*.*";
// Only formats the program reads back.
const char* const kSaveImageWildcard =
    "PNG files (*.png)|*.png|BMP files (*.bmp)|*.bmp|JPEG files (*.jpg)|*.jpg|"
    "TIFF files (*.tif)|*.tif|All files (*.*)|*.*";
const char* const kSaveLosslessWildcard =
    "PNG files (*.png)|*.png|BMP files (*.bmp)|*.bmp|TIFF files (*.tif)|*.tif|"
    "PNM files (*.pnm)|*.pnm|All files (*.*)|*.*";
const char* const kPngWildcard = "PNG files (*.png)|*.png";

wxString FilterExtension(const wxString& wildcard, int index)
{
    // Description and pattern list alternate, separated by '|'.
    const wxArrayString parts = wxStringTokenize(wildcard, "|", wxTOKEN_RET_EMPTY_ALL);
    // Filter 1 has its description in part 2 and its patterns in part 3.
    const size_t pattern = 2 * static_cast<size_t>(index) + 1;
    if (index < 0 || pattern >= parts.size())
        return wxString();
    const wxString first = parts[pattern].BeforeFirst(';');
    if (!first.StartsWith("*."))
        return wxString();
    const wxString ext = first.Mid(2);
    // "*.*" leaves "*" here, which is no usable extension, so the result is empty.
    return ext.find_first_of("*?") == wxString::npos ? ext : wxString();
}

wxString WithFormatExtension(const wxString& path, const wxString& wildcard, int index)
{
    // "photo.v2" already counts as having the extension "v2" and stays as typed.
    if (path.empty() || !wxFileName(path).GetExt().empty())
        return path;
    wxString ext = FilterExtension(wildcard, index);
    if (ext.empty())
        ext = FilterExtension(wildcard, 0);
    return ext.empty() ? path : path + "." + ext;
}

wxString DialogFolder(const wxString& imagePath, const wxString& lastFolder)
{
    if (!imagePath.empty()) {
        wxFileName image(imagePath);
        // Without this, a bare "photo.jpg" would give an empty folder.
        image.MakeAbsolute();
        return image.GetPath();
    }
    return lastFolder;
}

wxString SuggestedName(const wxString& imagePath, const wxString& suffix)
{
    if (imagePath.empty())
        return wxString();
    return wxFileName(imagePath).GetName() + suffix;
}

wxString AskSaveFile(const wxString& title, const wxString& wildcard, const wxString& folder,
                     int flags, const wxString& name)
{
    int filter = 0;
    const wxString chosen =
        SelectFile(title, folder, name, FilterExtension(wildcard, 0), wildcard, flags, &filter);
    const wxString path = WithFormatExtension(chosen, wildcard, filter);
    // An empty choice comes back from WithFormatExtension unchanged, so it raises no question and
    // is returned empty.
    if (path != chosen && (flags & wxFD_OVERWRITE_PROMPT) && wxFileExists(path)) {
        const int answer =
            ShowMessage(wxString::Format("The file \"%s\" already exists.\n\nReplace it?", path),
                        "Message", wxYES_NO | wxICON_QUESTION);
        if (answer != wxYES)
            return wxString();
    }
    return path;
}
