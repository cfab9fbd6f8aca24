// The View menu's drawing options of the left pane.
#include "app/view_options_menu.h"

#include <iterator>

#include <wx/menu.h>

#include "app/ids.h"
#include "app/my_canvas.h"
#include "app/my_frame.h"
#include "app/pane_overlay.h"

// Adds the drawing items to the View menu and ties them to the canvas. One handler turns a command
// into a call on the canvas and another reads the canvas back to set the marks, so no state is
// kept here. An id minus ID_OPACITY_FIRST indexes kOverlayOpacities, which is why the two must
// have the same length.
static_assert(ID_OPACITY_LAST - ID_OPACITY_FIRST + 1 ==
                  static_cast<int>(std::size(kOverlayOpacities)),
              "one identifier per opacity");

void AppendViewOptionItems(MyFrame* frame, wxMenu* view)
{
    wxMenu* opacity = new wxMenu;
    for (int id = ID_OPACITY_FIRST; id <= ID_OPACITY_LAST; ++id)
        opacity->AppendRadioItem(
            id, wxString::Format("%d %%", kOverlayOpacities[id - ID_OPACITY_FIRST]));
    view->AppendSeparator();
    view->AppendCheckItem(ID_RESULT_OVER_PHOTO, "&Result over the photo\tO");
    view->AppendSubMenu(opacity, "Result o&pacity");
    view->AppendCheckItem(ID_HIDE_STROKES, "&Hide strokes\tH");

    // Each check item toggles; its mark follows the canvas.
    frame->Bind(
        wxEVT_MENU,
        [frame](wxCommandEvent& event) {
            MyCanvas* canvas = frame->Canvas();
            if (!canvas)
                return;
            // The binding spans the ids from ID_RESULT_OVER_PHOTO to ID_HIDE_STROKES, and the last
            // branch takes any other id in that span as an opacity. An unrelated id placed there
            // would be used as a table index.
            const int id = event.GetId();
            if (id == ID_RESULT_OVER_PHOTO)
                canvas->SetResultOverPhoto(!canvas->ResultOverPhoto());
            else if (id == ID_HIDE_STROKES)
                canvas->SetStrokesHidden(!canvas->StrokesHidden());
            else
                canvas->SetOverlayOpacity(kOverlayOpacities[id - ID_OPACITY_FIRST]);
        },
        ID_RESULT_OVER_PHOTO, ID_HIDE_STROKES);
    frame->Bind(
        wxEVT_UPDATE_UI,
        [frame](wxUpdateUIEvent& event) {
            const MyCanvas* canvas = frame->Canvas();
            if (!canvas)
                return;
            // If the canvas's opacity equals no table entry, no radio item is checked here and the
            // earlier mark stays.
            const int id = event.GetId();
            if (id == ID_RESULT_OVER_PHOTO)
                event.Check(canvas->ResultOverPhoto());
            else if (id == ID_HIDE_STROKES)
                event.Check(canvas->StrokesHidden());
            else if (canvas->OverlayOpacity() == kOverlayOpacities[id - ID_OPACITY_FIRST])
                event.Check(true);  // radio items: checking one unchecks the others
        },
        ID_RESULT_OVER_PHOTO, ID_HIDE_STROKES);
}
