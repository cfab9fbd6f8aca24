// Image files the window writes (Save image, Save seed layer, Save result):
// encoded by the toolkit's handler for the format straight into a temporary
// file in the target's folder, which is renamed over the target once whole
// (io_write_atomically). A failed or partial write leaves whatever stood under
// the name as it was, and a symbolic link at the target is replaced by the
// new file, never written through.
#pragma once

#include <string>

#include <wx/image.h>
#include <wx/string.h>

// The handler type that wxImage::SaveFile(path) would choose for `path`: by
// the text after its last dot, case-insensitive; wxBITMAP_TYPE_INVALID when
// no registered handler serves it.
wxBitmapType SaveTypeOf(const wxString& path);

// Writes `image` as `type` (wxBITMAP_TYPE_ANY: as SaveTypeOf(path)) under
// `path` when io_may_replace(path) (io/file_kind.h: nothing, a regular file
// or a symbolic link stands there; a directory, device, pipe or socket is
// never replaced). False with *error saying why otherwise; nothing is then
// left behind.
// The image gets the file name as its wxIMAGE_OPTION_FILENAME option, as
// wxImage::SaveFile(path) gives it (some handlers name what they write after
// the file).
bool SaveImageAtomically(wxImage& image, const wxString& path, wxBitmapType type,
                         std::string* error);
