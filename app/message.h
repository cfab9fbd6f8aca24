// The application's modal dialogs go through these replaceable functions, so
// that tests can answer them instead of a user. By default they show the
// toolkit's message box, file selector and choice dialog without a parent
// window.
#pragma once

#include <functional>

#include <wx/arrstr.h>
#include <wx/string.h>

// Shows a modal message box; returns the button the user chose (wxOK, ...).
using MessageBoxFunction =
    std::function<int(const wxString& text, const wxString& caption, long style)>;

// Asks for a file name; an empty result means the user cancelled. When
// `filterIndex` is not null it holds the wildcard filter to select first and
// receives the filter the user chose.
using FileSelectorFunction = std::function<wxString(
    const wxString& title, const wxString& defaultDir, const wxString& defaultFile,
    const wxString& defaultExt, const wxString& wildcard, int flags, int* filterIndex)>;

// Asks the user to pick one of `choices`, `initial` selected; returns the
// index chosen, or -1 when the user cancelled.
using ChoiceFunction = std::function<int(const wxString& text, const wxString& caption,
                                         const wxArrayString& choices, int initial)>;

// Asks for a folder, starting in `defaultDir`; empty when the user cancelled.
using FolderSelectorFunction =
    std::function<wxString(const wxString& title, const wxString& defaultDir)>;

// Asks for a line of text, `initial` filled in; empty when the user cancelled.
using TextEntryFunction =
    std::function<wxString(const wxString& text, const wxString& caption, const wxString& initial)>;

extern MessageBoxFunction g_messageBox;
extern FolderSelectorFunction g_folderSelector;
extern FileSelectorFunction g_fileSelector;
extern ChoiceFunction g_choice;
extern TextEntryFunction g_textEntry;

int ShowMessage(const wxString& text, const wxString& caption, long style);
wxString SelectFile(const wxString& title, const wxString& defaultDir, const wxString& defaultFile,
                    const wxString& defaultExt, const wxString& wildcard, int flags,
                    int* filterIndex = nullptr);
wxString SelectFolder(const wxString& title, const wxString& defaultDir);
int SelectChoice(const wxString& text, const wxString& caption, const wxArrayString& choices,
                 int initial);
wxString EnterText(const wxString& text, const wxString& caption, const wxString& initial);
