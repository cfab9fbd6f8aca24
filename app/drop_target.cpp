// Drop target of the main window.
#include "app/drop_target.h"

#include "app/my_frame.h"

// Passes the first dropped path to the frame's OpenImage, refusing the drop when there is no path
// or no canvas.
ImageDropTarget::ImageDropTarget(MyFrame* frame)
    : m_frame(frame)
{ }

bool ImageDropTarget::OnDropFiles(wxCoord WXUNUSED(x), wxCoord WXUNUSED(y),
                                  const wxArrayString& files)
{
    if (files.empty() || !m_frame->Canvas())
        return false;
    m_frame->OpenImage(files[0]);
    return true;
}
