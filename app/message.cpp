// Default dialogs and the calls that route through the replaceable ones.
#include "app/message.h"

#include <wx/choicdlg.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

// Each replaceable function starts out as a lambda that shows a toolkit dialog with no parent
// window. The calls at the end of the file fill in a missing title and then invoke whatever the
// matching global holds at that moment, so a replacement assigned at run time takes effect from
// the next call. Calling a global directly skips the title default.
MessageBoxFunction g_messageBox = [](const wxString& text, const wxString& caption, long style) {
    return wxMessageBox(text, caption, style, nullptr);
};

FileSelectorFunction g_fileSelector = [](const wxString& title, const wxString& defaultDir,
                                         const wxString& defaultFile, const wxString& defaultExt,
                                         const wxString& wildcard, int flags, int* filterIndex) {
    if (!filterIndex)
        return wxFileSelector(title, defaultDir, defaultFile, defaultExt, wildcard, flags, nullptr);
    // The file dialog itself, which tells which filter was chosen.
    wxFileDialog dialog(nullptr, title, defaultDir, defaultFile, wildcard, flags);
    dialog.SetFilterIndex(*filterIndex);
    // Cancelling returns before the write below, so the caller's filter index keeps its old value.
    if (dialog.ShowModal() != wxID_OK)
        return wxString();
    *filterIndex = dialog.GetFilterIndex();
    return dialog.GetPath();
};

FolderSelectorFunction g_folderSelector = [](const wxString& title, const wxString& defaultDir) {
    // wxDD_DIR_MUST_EXIST keeps the user from choosing a folder that does not exist.
    return wxDirSelector(title, defaultDir, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST,
                         wxDefaultPosition, nullptr);
};

ChoiceFunction g_choice = [](const wxString& text, const wxString& caption,
                             const wxArrayString& choices, int initial) {
    wxSingleChoiceDialog dialog(nullptr, text, caption, choices);
    dialog.SetSelection(initial);
    // Indexes count from 0, so cancelling needs -1: with three choices, OK yields 0, 1 or 2.
    return dialog.ShowModal() == wxID_OK ? dialog.GetSelection() : -1;
};

TextEntryFunction g_textEntry = [](const wxString& text, const wxString& caption,
                                   const wxString& initial) {
    wxTextEntryDialog dialog(nullptr, text, caption, initial);
    // OK on an emptied field also returns an empty string, so callers cannot tell it from a
    // cancel.
    return dialog.ShowModal() == wxID_OK ? dialog.GetValue() : wxString();
};

namespace {

// Every dialog has a title: the program's name where its caller gave none.
wxString Titled(const wxString& caption)
{
    return caption.empty() ? wxString("Korvalis") : caption;
}

}  // namespace

int ShowMessage(const wxString& text, const wxString& caption, long style)
{
    // A global holding an empty std::function would throw std::bad_function_call here.
    return g_messageBox(text, Titled(caption), style);
}

wxString SelectFile(const wxString& title, const wxString& defaultDir, const wxString& defaultFile,
                    const wxString& defaultExt, const wxString& wildcard, int flags,
                    int* filterIndex)
{
    // filterIndex is passed on as it came; null, the declared default, makes the default selector
    // take its wxFileSelector branch.
    return g_fileSelector(Titled(title), defaultDir, defaultFile, defaultExt, wildcard, flags,
                          filterIndex);
}

wxString SelectFolder(const wxString& title, const wxString& defaultDir)
{
    return g_folderSelector(Titled(title), defaultDir);
}

int SelectChoice(const wxString& text, const wxString& caption, const wxArrayString& choices,
                 int initial)
{
    return g_choice(text, Titled(caption), choices, initial);
}

wxString EnterText(const wxString& text, const wxString& caption, const wxString& initial)
{
    return g_textEntry(text, Titled(caption), initial);
}
