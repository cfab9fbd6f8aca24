// Test entry: starts the real application object once (its start-up runs with
// the dialog recorder and a command-line image), then runs every GUI test in
// this one process.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/my_app.h"
#include "gui_support.h"
#include "startup_probe.h"

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE() << "toolkit assertion at " << file << ":" << line << " in " << func << ": "
                  << cond << " " << msg;
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);

    // The command-line image of the start-up test: a 3 x 2 binary PPM under a
    // name with non-ASCII characters.
    std::string dir = StartupProbe::MakeArgumentDirectory();
    std::string imagePath = dir + "/d\xc3\xa9part \xe2\x82\xac.ppm";
    StartupProbe::WriteArgumentImage(imagePath);
    // The window keeps its recent files under XDG_CONFIG_HOME: a fresh folder
    // of the run, never the user's own.
    const std::string config = StartupProbe::MakeArgumentDirectory();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    char* appArgv[] = {argv[0], &imagePath[0], nullptr};
    int appArgc = 2;

    wxApp::SetInstance(new MyApp);
    if (!wxEntryStart(appArgc, appArgv)) {
        std::fprintf(stderr, "cannot initialise the toolkit (is there a display?)\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    delete wxLog::SetActiveTarget(new wxLogStderr);  // no modal log windows in tests
    InstallDialogRecorder();
    StartupProbe::Arm();
    StartupProbe::Result().onInitReturned = wxTheApp->CallOnInit();
    StartupProbe::RecordAndClose();
    // Test windows come and go; their destruction must not end the application.
    wxTheApp->SetExitOnFrameDelete(false);

    const int status = RUN_ALL_TESTS();

    StartupProbe::RemoveArgumentDirectory(dir);
    wxFileName::Rmdir(wxString::FromUTF8(config.c_str()), wxPATH_RMDIR_RECURSIVE);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
