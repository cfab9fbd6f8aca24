// Program entry: --help and --version are answered without the toolkit (no
// display needed); otherwise the toolkit creates MyApp and runs its event loop.
#include <cstdio>

#include <wx/app.h>

#include "app/command_line.h"
#include "app/my_app.h"

// As wxIMPLEMENT_APP does, with main() of our own.
wxIMPLEMENT_WX_THEME_SUPPORT wxIMPLEMENT_APP_NO_MAIN(MyApp);

int main(int argc, char** argv)
{
    int status = 0;
    if (AnswerCommandLine(&argc, argv, stdout, &status))
        return status;
    wxDISABLE_DEBUG_SUPPORT();
    return wxEntry(argc, argv);
}
