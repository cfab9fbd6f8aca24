// Colour-model choices of the Segmentation menu.
#include "app/colour_menu.h"

#include <wx/menu.h>

#include "app/ids.h"
#include "app/my_canvas.h"
#include "app/my_frame.h"

// The menu loop and the handler both index kRefineChoices by identifier minus ID_REFINE_FIRST, so
// an identifier range longer than the table would read past its end, and a shorter one would leave
// choices without an item.
static_assert(ID_REFINE_LAST - ID_REFINE_FIRST + 1 ==
                  static_cast<int>(sizeof kRefineChoices / sizeof kRefineChoices[0]),
              "one identifier per refinement choice");

void AppendColourMenus(MyFrame* frame, wxMenu* segmentation)
{
    wxMenu* model = new wxMenu;
    model->AppendRadioItem(ID_COLOUR_SPECIFIED, "Specified");
    model->AppendRadioItem(ID_COLOUR_LIKELIHOOD, "Likelihood");
    wxMenu* refine = new wxMenu;
    for (int id = ID_REFINE_FIRST; id <= ID_REFINE_LAST; ++id) {
        const int32_t passes = kRefineChoices[id - ID_REFINE_FIRST];
        refine->AppendRadioItem(id,
                                passes == 0 ? wxString("0 (off)") : wxString::Format("%d", passes));
    }
    segmentation->AppendSeparator();
    // The parent menu takes ownership of both submenus, so nothing here deletes them.
    segmentation->AppendSubMenu(model, "Colour model");
    segmentation->AppendSubMenu(refine, "Refine colours");

    // One handler for both submenus: a choice changes its own setting and
    // keeps the other.
    frame->Bind(
        wxEVT_MENU,
        [frame](wxCommandEvent& event) {
            if (!frame->Canvas())
                return;
            SegSession* session = frame->Canvas()->Session();
            const int id = event.GetId();
            SegSettings settings = seg_session_settings(session);
            // Splitting on one comparison relies on both colour model identifiers lying below
            // ID_REFINE_FIRST. ID_REFINE_FIRST + 4, for example, gives index 4 and so 5 passes.
            if (id >= ID_REFINE_FIRST)
                settings.refine = kRefineChoices[id - ID_REFINE_FIRST];
            else
                settings.colour_model =
                    id == ID_COLOUR_LIKELIHOOD ? SEG_COLOUR_LIKELIHOOD : SEG_COLOUR_SPECIFIED;
            seg_session_set_settings(session, &settings);
            // Comes after the settings are stored, because SettingsChanged asks the document
            // whether the result is outdated and starts a new request only if it is.
            frame->Canvas()->SettingsChanged();
        },
        ID_COLOUR_SPECIFIED, ID_REFINE_LAST);
}
