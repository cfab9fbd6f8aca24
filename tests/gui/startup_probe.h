// What the application's start-up did, observed from the test entry.
#pragma once

#include <string>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

class MyFrame;

struct StartupObservation {
    bool onInitReturned = false;
    std::vector<wxString> messageTexts;
    std::vector<wxString> messageCaptions;
    std::vector<long> messageStyles;
    // State of the main window while the start-up message was open.
    bool frameExisted = false;
    bool frameShown = false;
    wxRect frameRect;
    int canvasWidthDuringMessage = -1;
    std::string argumentPath;  // UTF-8
    // State once OnInit returned.
    bool topWindowIsMainFrame = false;
    wxString title;
    bool imageLoaded = false;
    int imageWidth = -1;
    int imageHeight = -1;
    std::vector<unsigned char> imagePixels;
};

namespace StartupProbe {
std::string MakeArgumentDirectory();
void WriteArgumentImage(const std::string& path);
void RemoveArgumentDirectory(const std::string& dir);
void Arm();
// Records the state after start-up, then closes the start-up window so that
// the tests' own windows have the screen to themselves.
void RecordAndClose();
StartupObservation& Result();
MyFrame* FindMainFrame();
}  // namespace StartupProbe
