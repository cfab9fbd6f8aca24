// Opening an image by dropping its file on the main window.
#pragma once

#include <wx/dnd.h>

class MyFrame;

// Opens the first dropped file as "&Open image..." would; further files are
// ignored, since the window shows one image at a time.
class ImageDropTarget : public wxFileDropTarget {
public:
    explicit ImageDropTarget(MyFrame* frame);

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    MyFrame* m_frame;  // non-owning: the frame owns this target
};
