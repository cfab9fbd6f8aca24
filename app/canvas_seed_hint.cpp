// Canvas: telling the user of strokes the last request ignored. Without
// "Keep every stroke" a region holding strokes of two classes goes whole to
// one class; the first time that happens on an image the frame's info bar
// says how many seeded pixels it cost and which option keeps them.
#include "app/my_canvas.h"

wxString MyCanvas::IgnoredSeedsHint()
{
    if (m_seedHintGiven)
        return wxString();
    const int64_t lost = m_document.SeedsInOtherClass();
    if (lost == 0)
        return wxString();
    m_seedHintGiven = true;
    return wxString::Format(lost == 1 ? "%lld seeded pixel ended in another class"
                                      : "%lld seeded pixels ended in another class",
                            static_cast<long long>(lost)) +
           wxString::FromUTF8("; Segmentation \u2192 Keep every stroke keeps them");
}
