// Image files written whole or not at all.
#include "app/image_save.h"

#include <cstdio>

#include <wx/ffile.h>
#include <wx/log.h>
#include <wx/wfstream.h>

#include "io/atomic_file.h"
#include "io/file_kind.h"

wxBitmapType SaveTypeOf(const wxString& path)
{
    const wxImageHandler* handler =
        wxImage::FindHandler(path.AfterLast('.').Lower(), wxBITMAP_TYPE_ANY);
    return handler ? handler->GetType() : wxBITMAP_TYPE_INVALID;
}

bool SaveImageAtomically(wxImage& image, const wxString& path, wxBitmapType type,
                         std::string* error)
{
    if (type == wxBITMAP_TYPE_ANY)
        type = SaveTypeOf(path);
    if (type == wxBITMAP_TYPE_INVALID || !wxImage::FindHandler(type)) {
        *error = "no image format is known for this file name";
        return false;
    }
    if (!image.IsOk()) {
        *error = "there is no image to save";
        return false;
    }
    const std::string target(path.fn_str());
    if (!io_may_replace(target, error))
        return false;
    // Some handlers (XPM) name what they write after the file. The option
    // goes on the caller's image: set on a copy it would copy the pixels.
    image.SetOption(wxIMAGE_OPTION_FILENAME, path);
    bool encoded = false;
    const bool written = io_write_atomically(
        target,
        [&](FILE* file) {
            // The stream writes through the caller's FILE and leaves closing it
            // to io_write_atomically.
            wxFFile wrapper(file);
            {
                wxLogNull quiet;  // the caller reports the failure
                wxFFileOutputStream out(wrapper);
                encoded = image.SaveFile(out, type) && out.IsOk();
            }
            wrapper.Detach();
            return encoded && !std::ferror(file);
        },
        error);
    return written;
}
