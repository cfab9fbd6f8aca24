// Canvas: the strokes as a whole: undo and redo through the document's
// history, Clear strokes, and what the window does after each.
#include "app/my_canvas.h"

void MyCanvas::SeedLayerChanged(const wxRect& rect)
{
    m_document.SeedLayerChanged(rect);
}

void MyCanvas::Undo()
{
    SettleRequest();
    AfterHistory(m_document.Undo());
}

void MyCanvas::Redo()
{
    SettleRequest();
    AfterHistory(m_document.Redo());
}

void MyCanvas::AfterHistory(const wxRect& rect)
{
    if (rect.IsEmpty())
        return;
    RefreshImageRect(rect);
    SegmentOrHideResult();
}

void MyCanvas::SegmentOrHideResult()
{
    RunSegmentation();
    if (m_document.HideResultWithoutClasses())
        Refresh(false);
}

void MyCanvas::ClearStrokes()
{
    SettleRequest();
    if (m_document.ClearStrokes())
        Refresh(false);
}
