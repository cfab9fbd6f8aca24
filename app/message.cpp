// Default dialogs and the calls that route through the replaceable ones.
#include "app/message.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

MessageBoxFunction g_messageBox = [](const wxString& text, const wxString& caption, long style) {
    return wxMessageBox(text, caption, style, nullptr);
};

FileSelectorFunction g_fileSelector =
    [](const wxString& title, const wxString& defaultDir, const wxString& defaultFile,
       const wxString& defaultExt, const wxString& wildcard, int flags) {
        return wxFileSelector(title, defaultDir, defaultFile, defaultExt, wildcard, flags, nullptr);
    };

int ShowMessage(const wxString& text, const wxString& caption, long style)
{
    return g_messageBox(text, caption, style);
}

wxString SelectFile(const wxString& title, const wxString& defaultDir, const wxString& defaultFile,
                    const wxString& defaultExt, const wxString& wildcard, int flags)
{
    return g_fileSelector(title, defaultDir, defaultFile, defaultExt, wildcard, flags);
}
