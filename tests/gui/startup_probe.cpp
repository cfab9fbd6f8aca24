/*
 * Prepares the image the application is started with and records what its start-up does, so that
 * tests can look at it later. The argument directory and its image are made before the toolkit
 * starts. Arm() has to run before OnInit, because it hooks the callback that sees the start-up
 * message; RecordAndClose() runs after OnInit, unhooks it and reads the finished window. Both
 * write into the one static object behind Result(), which outlives the window it describes.
 */
#include "startup_probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "app/my_canvas.h"
#include "app/my_frame.h"
#include "gui_support.h"

namespace StartupProbe {

StartupObservation& Result()
{
    static StartupObservation result;
    return result;
}

std::string MakeArgumentDirectory()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvalis-start-XXXXXX";
    // mkdtemp replaces the X characters in place, so it gets a writable copy with its own
    // terminator.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        return "/tmp";
    return buffer.data();
}

void WriteArgumentImage(const std::string& path)
{
    // 3 x 2 pixels: red, green, blue / white, black, grey.
    static const unsigned char pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255,
                                           255, 255, 255, 0, 0, 0, 128, 128, 128};
    Result().argumentPath = path;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fprintf(file, "P6\n3 2\n255\n");
    std::fwrite(pixels, 1, sizeof pixels, file);
    std::fclose(file);
}

void RemoveArgumentDirectory(const std::string& dir)
{
    // rmdir removes only an empty directory, so the image has to go first.
    std::remove(Result().argumentPath.c_str());
    rmdir(dir.c_str());
}

MyFrame* FindMainFrame()
{
    for (wxWindow* window : wxTopLevelWindows) {
        if (MyFrame* frame = dynamic_cast<MyFrame*>(window))
            return frame;
    }
    return nullptr;
}

void Arm()
{
    Dialogs().onMessage = [](const RecordedMessage& message) {
        StartupObservation& result = Result();
        result.messageTexts.push_back(message.text);
        result.messageCaptions.push_back(message.caption);
        result.messageStyles.push_back(message.style);
        // Without a main window the frame fields keep their defaults, which tells the two cases
        // apart.
        if (MyFrame* frame = FindMainFrame()) {
            result.frameExisted = true;
            result.frameShown = frame->IsShown();
            result.frameRect = frame->GetRect();
            result.canvasWidthDuringMessage = frame->Canvas() ? frame->Canvas()->ImageWidth() : -1;
        }
    };
}

void RecordAndClose()
{
    Dialogs().onMessage = nullptr;
    StartupObservation& result = Result();
    MyFrame* frame = dynamic_cast<MyFrame*>(wxTheApp->GetTopWindow());
    result.topWindowIsMainFrame = frame != nullptr && frame == FindMainFrame();
    if (!frame)
        return;
    result.title = frame->GetTitle();
    result.imageLoaded = frame->ImageLoaded();
    if (MyCanvas* canvas = frame->Canvas()) {
        result.imageWidth = canvas->ImageWidth();
        result.imageHeight = canvas->ImageHeight();
        result.imagePixels = BufferBytes(canvas->Pixels(), canvas->ImageWidth(), canvas->ImageHeight());
    }
    // A closed top-level window is destroyed later, from the event loop; the weak reference turns
    // null once that has happened.
    wxWeakRef<MyFrame> alive(frame);
    frame->Close(true);
    WaitFor([&] { return !alive; });
}

}  // namespace StartupProbe
