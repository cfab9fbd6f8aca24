// Application start-up.
#include "app/my_app.h"

#include <cstdio>

#include <wx/image.h>
#include <wx/msgdlg.h>

#include "app/message.h"
#include "app/my_frame.h"
#include "app/toolkit_setup.h"

namespace {

// The toolkit decodes command-line arguments with the locale's encoding and,
// where that fails (non-ASCII bytes under the C locale), byte by byte. Recover
// the original bytes and decode them the way file names are decoded.
wxString PathFromArgument(const wxString& argument)
{
    wxScopedCharBuffer bytes = argument.mb_str(wxConvLocal);
    if (bytes.length() == 0)
        bytes = argument.mb_str(wxConvISO8859_1);
    const wxString path(bytes.data(), *wxConvFileName);
    return path.empty() ? argument : path;
}

}  // namespace

bool MyApp::Initialize(int& argc, wxChar** argv)
{
    PrepareToolkit();
    return wxApp::Initialize(argc, argv);
}

bool MyApp::OnInit()
{
    wxInitAllImageHandlers();
    MyFrame* frame = new MyFrame("Korvalis 1.1", wxDefaultPosition, wxSize(640, 480));
    frame->Show(true);
    ShowMessage(
        "When an image is loaded, use the 2 mouse buttons\nto draw either object or background",
        "Message", wxOK | wxCENTRE);
    SetTopWindow(frame);

    // One optional argument: an image opened as if chosen in "&Open image...",
    // or a folder, as if chosen in "Open &folder...".
    if (argc == 2 && !argv[1].empty())
        frame->OpenImage(PathFromArgument(argv[1]));
    else if (argc > 2)
        std::fprintf(stderr, "korvalis: expects at most one argument, an image file or a folder\n");
    return true;
}
