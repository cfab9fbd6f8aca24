// Shared helpers of the GUI tests: waiting for the toolkit, answering the
// application's dialogs, temporary files and reading back drawn pixels.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/colour.h>
#include <wx/image.h>
#include <wx/string.h>
#include <wx/window.h>

// Lets the toolkit handle its events (idle processing included) until `done`
// holds or `timeoutMs` passes; returns whether `done` held.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);

// Everything the application asked through its message box and file selector.
struct RecordedMessage {
    wxString text;
    wxString caption;
    long style;
};
struct RecordedFileRequest {
    wxString title;
    wxString defaultExt;
    wxString wildcard;
    int flags;
    wxString defaultDir;
    int filterIndex;  // the filter selected first; -1 when the caller asked for none back
    wxString defaultFile;  // the file name the dialog suggests
};
struct RecordedChoice {
    wxString caption;
    wxArrayString choices;
    int initial;
};
struct DialogLog {
    std::vector<RecordedMessage> messages;
    std::vector<RecordedFileRequest> fileRequests;
    std::deque<wxString> fileAnswers;  // answers for the next file requests; empty = cancel
    std::deque<int> messageAnswers;    // buttons chosen in the next message boxes; empty = wxOK
    std::deque<int> filterAnswers;     // filters chosen in the next file requests; empty = as offered
    std::vector<RecordedChoice> choices;
    std::deque<int> choiceAnswers;     // indexes chosen in the next choice dialogs; empty = initial
    std::vector<wxString> textRequests;  // the text each text entry asked with
    std::deque<wxString> textAnswers;  // lines typed in the next text entries; empty = cancel
    // Called while a message box would be open (before it returns).
    std::function<void(const RecordedMessage&)> onMessage;
};
DialogLog& Dialogs();
void ResetDialogs();
// Replaces the application's dialogs by the recorder above.
void InstallDialogRecorder();

// A fresh directory under the system's temporary directory, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    wxString Path(const wxString& name) const;

private:
    wxString m_dir;
};

// An RGB image whose pixel (x, y) is colour(x, y).
wxImage MakeImage(int width, int height,
                  const std::function<wxColour(int x, int y)>& colour);
bool WritePng(const wxImage& image, const wxString& path);
void WriteBytes(const wxString& path, const std::string& bytes);
// The bytes of a file, or "(missing)" when it cannot be opened.
std::string FileText(const wxString& path);
// How many full and half processes the engine's printed lines tell of.
int Runs(const std::string& printed);

// While it lives, no file of this process may grow past `bytes` (the
// signal that would end the process is ignored): writes beyond fail as on a
// full disk, for root too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    long m_previous[2];  // soft and hard limits before
    void (*m_handler)(int);
};

// RGB bytes of a buffer in the canvas layout.
std::vector<unsigned char> BufferBytes(const unsigned char* buffer, int width, int height);
std::vector<unsigned char> ImageBytes(const wxImage& image);

// Reads back what is on screen inside `window` at a client-area rectangle.
wxImage GrabClientArea(wxWindow* window, const wxRect& rect);
wxColour PixelOf(const wxImage& image, int x, int y);

// Lets test failures print colours as (r, g, b).
void PrintTo(const wxColour& colour, std::ostream* out);
