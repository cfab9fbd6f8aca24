// FolderPanel: the side panel of a folder project (app/folder_project.h):
// how many images are done ("12 of 300 done"), the list of the folder's
// images with a mark for the done ones and the refused ones, and the
// Previous and Next buttons. A click in the list asks for that image; the
// buttons send ID_PREVIOUS_IMAGE and ID_NEXT_IMAGE as menu commands to the
// frame, as Page Up and Page Down do. With a label set, a chooser of the
// label the left button paints sits above the list (number keys 1-9 choose
// too, through the frame).
#pragma once

#include <functional>
#include <utility>

#include <wx/panel.h>

class FolderProject;
class wxButton;
class wxChoice;
struct LabelSet;
class wxCommandEvent;
class wxListBox;
class wxStaticText;

class FolderPanel : public wxPanel {
public:
    explicit FolderPanel(wxWindow* parent);

    // Rewrites the count and the list from `project`, the current image selected.
    void ShowProject(const FolderProject& project);
    // Called with the index of an image chosen in the list.
    void SetChooser(std::function<void(int)> choose) { m_choose = std::move(choose); }
    // Shows the labels of `labels` in the label chooser, `chosen` (1..N)
    // selected; hides it for the three specified classes.
    void ShowLabels(const LabelSet& labels, int chosen);
    // Called with the label (1..N) chosen in the label chooser.
    void SetLabelChooser(std::function<void(int)> choose) { m_chooseLabel = std::move(choose); }

    // --- Parts, read by the tests ---
    wxListBox* List() const { return m_list; }
    wxStaticText* CountText() const { return m_count; }
    wxButton* PreviousButton() const { return m_previous; }
    wxButton* NextButton() const { return m_next; }
    wxChoice* LabelChoice() const { return m_labels; }

    // How an entry reads in the list: "✓ name" when done, "✗ name (refused)"
    // when refused, "   name" otherwise.
    static wxString EntryText(const FolderProject& project, size_t index);

private:
    void OnSelect(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnLabel(wxCommandEvent& event);

    wxStaticText* m_count;                   // "N of M done"; non-owning, as every child below
    wxListBox* m_list;                       // one line per image of the folder
    wxButton* m_previous;                    // sends ID_PREVIOUS_IMAGE
    wxButton* m_next;                        // sends ID_NEXT_IMAGE
    wxStaticText* m_labelsTitle;             // "Left button paints:", shown with the chooser
    wxChoice* m_labels;                      // the label the left button paints, "k name" per label
    std::function<void(int)> m_chooseLabel;  // takes the label chosen
    std::function<void(int)> m_choose;       // opens the image chosen in the list
};
