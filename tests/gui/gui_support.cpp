/*
 * Lets the GUI tests drive the application and see what it did: it pumps the toolkit's events,
 * answers its dialogs, makes scratch files and reads back the X screen. InstallDialogRecorder
 * points the application's dialog hooks at functions that note each question in one shared
 * DialogLog and take the reply from the front of a queue there, so a test queues its answers
 * before the action that asks. ResetDialogs drops notes and unused answers alike. Canvas buffers
 * and images are brought to the same RGB bytes, so that they compare directly.
 */
#include "gui_support.h"

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include <wx/app.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "app/message.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Events are handled before the condition is first tested, and the condition is tested before the
// deadline, so even a timeout of 0 gives one full round.
bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // With true, a call made while another yield is running returns quietly instead of
        // asserting.
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();  // also deletes windows scheduled for destruction
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        wxMilliSleep(2);  // poll interval, not a wait for something in particular
    }
}

DialogLog& Dialogs()
{
    static DialogLog log;
    return log;
}

void ResetDialogs()
{
    // Assigning a whole new log also removes the onMessage callback, which could otherwise refer
    // to locals of a finished test.
    Dialogs() = DialogLog{};
}

void InstallDialogRecorder()
{
    g_messageBox = [](const wxString& text, const wxString& caption, long style) {
        RecordedMessage message{text, caption, style};
        // Runs before the box is logged and before an answer is taken: the callback sees only
        // earlier boxes in `messages`, and may still queue the answer to this one.
        if (Dialogs().onMessage)
            Dialogs().onMessage(message);
        Dialogs().messages.push_back(message);
        if (Dialogs().messageAnswers.empty())
            return wxOK;
        const int answer = Dialogs().messageAnswers.front();
        Dialogs().messageAnswers.pop_front();
        return answer;
    };
    g_fileSelector = [](const wxString& title, const wxString& defaultDir,
                        const wxString& defaultFile, const wxString& defaultExt,
                        const wxString& wildcard, int flags, int* filterIndex) {
        // The filter is noted here, before an answer below overwrites it through the same pointer.
        Dialogs().fileRequests.push_back({title, defaultExt, wildcard, flags, defaultDir,
                                          filterIndex ? *filterIndex : -1, defaultFile});
        if (Dialogs().fileAnswers.empty())
            return wxString();
        wxString answer = Dialogs().fileAnswers.front();
        Dialogs().fileAnswers.pop_front();
        // A filter answer is used up only by a request that also got a file answer and passed a
        // pointer; a cancelled request leaves it for the next.
        if (filterIndex && !Dialogs().filterAnswers.empty()) {
            *filterIndex = Dialogs().filterAnswers.front();
            Dialogs().filterAnswers.pop_front();
        }
        return answer;
    };
    // A folder is asked for like a file: recorded with its title and start,
    // answered from the same queue.
    g_folderSelector = [](const wxString& title, const wxString& defaultDir) {
        Dialogs().fileRequests.push_back({title, "", "", 0, defaultDir, -1, ""});
        // Since the queue is shared, file and folder answers must be queued in the order in which
        // the dialogs will open.
        if (Dialogs().fileAnswers.empty())
            return wxString();
        wxString answer = Dialogs().fileAnswers.front();
        Dialogs().fileAnswers.pop_front();
        return answer;
    };
    g_choice = [](const wxString&, const wxString& caption, const wxArrayString& choices,
                  int initial) {
        Dialogs().choices.push_back({caption, choices, initial});
        if (Dialogs().choiceAnswers.empty())
            return initial;
        const int answer = Dialogs().choiceAnswers.front();
        Dialogs().choiceAnswers.pop_front();
        return answer;
    };
    g_textEntry = [](const wxString& text, const wxString&, const wxString&) {
        // The caption and the suggested value are not kept, and with no answer queued the reply is
        // empty, not the suggestion.
        Dialogs().textRequests.push_back(text);
        if (Dialogs().textAnswers.empty())
            return wxString();
        wxString answer = Dialogs().textAnswers.front();
        Dialogs().textAnswers.pop_front();
        return answer;
    };
}

TempDir::TempDir()
{
    wxString base = wxFileName::CreateTempFileName(wxFileName::GetTempDir() + "/korvalis-gui-");
    // The call above creates a file to reserve a unique name; it has to go before a directory can
    // take that name.
    wxRemoveFile(base);
    wxFileName::Mkdir(base);
    m_dir = base;
}

TempDir::~TempDir()
{
    wxFileName::Rmdir(m_dir, wxPATH_RMDIR_RECURSIVE);
}

wxString TempDir::Path(const wxString& name) const
{
    return m_dir + "/" + name;
}

wxImage MakeImage(int width, int height, const std::function<wxColour(int x, int y)>& colour)
{
    // Passing false skips clearing the pixels, as the loops set each one.
    wxImage image(width, height, false);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const wxColour c = colour(x, y);
            image.SetRGB(x, y, c.Red(), c.Green(), c.Blue());
        }
    }
    return image;
}

bool WritePng(const wxImage& image, const wxString& path)
{
    return image.SaveFile(path, wxBITMAP_TYPE_PNG);
}

void WriteBytes(const wxString& path, const std::string& bytes)
{
    wxFFile file(path, "wb");
    file.Write(bytes.data(), bytes.size());
}

int Runs(const std::string& printed)
{
    int count = 0;
    // Both kinds add to one count: output with one full and two half marks gives 3.
    for (const char* mark : {"===Full Process===", "===Half Process==="}) {
        for (size_t at = printed.find(mark); at != std::string::npos;
             at = printed.find(mark, at + 1))
            ++count;
    }
    return count;
}

std::string FileText(const wxString& path)
{
    wxFFile file(path, "rb");
    if (!file.IsOpened())
        return "(missing)";
    std::string text(static_cast<size_t>(file.Length()), '\0');
    file.Read(&text[0], text.size());
    return text;
}

FileSizeLimit::FileSizeLimit(long bytes)
{
    // Ignored before the limit drops, so that a write past it returns an error instead of ending
    // the process.
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    m_previous[0] = static_cast<long>(limit.rlim_cur);
    m_previous[1] = static_cast<long>(limit.rlim_max);
    // Only the soft limit is lowered; with the hard one unchanged, the destructor can raise it
    // again without privileges.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit;
    limit.rlim_cur = static_cast<rlim_t>(m_previous[0]);
    limit.rlim_max = static_cast<rlim_t>(m_previous[1]);
    // The limit is lifted before the signal's handler returns, so no write meets the low limit
    // with the signal active.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_handler);
}

std::vector<unsigned char> BufferBytes(const unsigned char* buffer, int width, int height)
{
    if (!buffer)
        return {};
    return std::vector<unsigned char>(buffer, buffer + static_cast<size_t>(width) * height * 3);
}

std::vector<unsigned char> ImageBytes(const wxImage& image)
{
    return BufferBytes(image.GetData(), image.GetWidth(), image.GetHeight());
}

wxImage GrabClientArea(wxWindow* window, const wxRect& rect)
{
    // Reads the X server's framebuffer through a connection of our own, so the
    // check sees what reached the screen, not what the toolkit meant to draw.
    static Display* display = XOpenDisplay(nullptr);
    wxImage grabbed(rect.width, rect.height, true);
    if (!display)
        return grabbed;
    const wxPoint origin = window->ClientToScreen(rect.GetTopLeft());
    // The area is read from the root window, so anything covering the window is read too. It must
    // lie wholly on the screen, or X answers with an error.
    XImage* image = XGetImage(display, DefaultRootWindow(display), origin.x, origin.y,
                              rect.width, rect.height, AllPlanes, ZPixmap);
    if (!image)
        return grabbed;
    // Moves a channel down to bit 0 and scales it to 0..255. Mask 0xF800 becomes 31 after 11
    // shifts, so a channel value of 16 gives 16 * 255 / 31 = 131. An empty mask gives 0.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<unsigned char>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    for (int y = 0; y < rect.height; ++y) {
        for (int x = 0; x < rect.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            grabbed.SetRGB(x, y, channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                           channel(pixel, image->blue_mask));
        }
    }
    XDestroyImage(image);
    return grabbed;
}

wxColour PixelOf(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the global namespace with
// wxColour. The int casts print numbers where unsigned char would print characters.
void PrintTo(const wxColour& colour, std::ostream* out)
{
    *out << "(" << int(colour.Red()) << ", " << int(colour.Green()) << ", " << int(colour.Blue())
         << ")";
}
