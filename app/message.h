// The application's modal dialogs go through these two replaceable functions,
// so that tests can answer them instead of a user. By default they show the
// toolkit's message box and file selector without a parent window.
#pragma once

#include <functional>

#include <wx/string.h>

// Shows a modal message box; returns the button the user chose (wxOK, ...).
using MessageBoxFunction =
    std::function<int(const wxString& text, const wxString& caption, long style)>;

// Asks for a file name; an empty result means the user cancelled.
using FileSelectorFunction =
    std::function<wxString(const wxString& title, const wxString& defaultDir,
                           const wxString& defaultFile, const wxString& defaultExt,
                           const wxString& wildcard, int flags)>;

extern MessageBoxFunction g_messageBox;
extern FileSelectorFunction g_fileSelector;

int ShowMessage(const wxString& text, const wxString& caption, long style);
wxString SelectFile(const wxString& title, const wxString& defaultDir, const wxString& defaultFile,
                    const wxString& defaultExt, const wxString& wildcard, int flags);
