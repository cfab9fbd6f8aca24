// The file dialogs of the window: their filters, the folder they start in,
// and the extension a saved name gets.
//
// Every save dialog offers PNG first. A name typed without an extension gets
// the extension of the filter chosen in the dialog (PNG when that filter is
// "All files"), and since the dialog did not see that name, a file already
// standing under it is only replaced when the user agrees.
#pragma once

#include <wx/string.h>

// "Images" (every type the loader reads), then "All files".
extern const char* const kOpenImageWildcard;
// Formats the toolkit writes, PNG first.
extern const char* const kSaveImageWildcard;
// Lossless formats only (crayon colours and class values survive), PNG first.
extern const char* const kSaveLosslessWildcard;
// PNG alone: masks and cutouts.
extern const char* const kPngWildcard;

// Extension (without the dot) of filter `index` of `wildcard`: that of its
// first pattern; empty for "*.*", a pattern without extension or an index
// out of range.
wxString FilterExtension(const wxString& wildcard, int index);

// `path` unchanged when its file name has an extension; otherwise with the
// extension of filter `index` appended, or of the first filter when that one
// names none.
wxString WithFormatExtension(const wxString& path, const wxString& wildcard, int index);

// The folder a dialog starts in: the current image's folder when an image is
// open (`imagePath` not empty), else `lastFolder`.
wxString DialogFolder(const wxString& imagePath, const wxString& lastFolder);

// Asks for a file to save to, starting in `folder`, with the first filter
// selected; returns the path with the chosen format's extension, or an empty
// string when the user cancelled (also when the completed name stands for an
// existing file the user chose not to replace).
// `name`, when not empty, is the file name the dialog suggests.
wxString AskSaveFile(const wxString& title, const wxString& wildcard, const wxString& folder,
                     int flags, const wxString& name = wxString());

// The name a save dialog suggests for a file made from the image at
// `imagePath`: the image's name without its extension, then `suffix`
// ("photo.jpg" and "-mask.png" give "photo-mask.png"); empty without an image.
wxString SuggestedName(const wxString& imagePath, const wxString& suffix);
