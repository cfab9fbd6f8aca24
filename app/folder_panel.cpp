// FolderPanel: the count, the image list and the two buttons.
#include "app/folder_panel.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/folder_project.h"
#include "app/ids.h"
#include "io/label_set.h"

// Builds the child windows and fills them from the project and label set passed to ShowProject and
// ShowLabels, keeping no reference to either. User actions leave the panel by two routes: a choice
// in the list or the label chooser calls a stored callback, while a button sends its own id to the
// parent as a menu command. The marks, the count and the enabled state of the buttons follow only
// when the owner calls ShowProject again.
FolderPanel::FolderPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "folderPanel"),
      m_count(nullptr),
      m_list(nullptr),
      m_previous(nullptr),
      m_next(nullptr),
      m_labelsTitle(nullptr),
      m_labels(nullptr)
{
    m_count = new wxStaticText(this, wxID_ANY, "0 of 0 done");
    m_list =
        new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(200, 200), 0, nullptr, wxLB_SINGLE);
    m_labelsTitle = new wxStaticText(this, wxID_ANY, "Left button paints:");
    m_labels = new wxChoice(this, wxID_ANY);
    m_previous = new wxButton(this, ID_PREVIOUS_IMAGE, "< Previous");
    m_next = new wxButton(this, ID_NEXT_IMAGE, "Next >");
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_previous, 1, wxRIGHT, 4);
    buttons->Add(m_next, 1, 0, 0);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_count, 0, wxALL, 4);
    sizer->Add(m_labelsTitle, 0, wxLEFT | wxRIGHT, 4);
    sizer->Add(m_labels, 0, wxEXPAND | wxALL, 4);
    sizer->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 4);
    SetSizer(sizer);
    // The chooser stays hidden until ShowLabels gets a label set that is not the specified one.
    m_labelsTitle->Hide();
    m_labels->Hide();
    m_labels->Bind(wxEVT_CHOICE, &FolderPanel::OnLabel, this);
    m_list->Bind(wxEVT_LISTBOX, &FolderPanel::OnSelect, this);
    // One handler serves both buttons, because each button's id is already the command to send.
    m_previous->Bind(wxEVT_BUTTON, &FolderPanel::OnButton, this);
    m_next->Bind(wxEVT_BUTTON, &FolderPanel::OnButton, this);
}

wxString FolderPanel::EntryText(const FolderProject& project, size_t index)
{
    const FolderEntry& entry = project.Entry(index);
    // Tested before done, so an image that is both shows as refused.
    if (entry.refused)
        return wxString::FromUTF8("\xe2\x9c\x97 ") + entry.name + " (refused)";
    if (entry.done)
        return wxString::FromUTF8("\xe2\x9c\x93 ") + entry.name;
    return "   " + entry.name;
}

void FolderPanel::ShowProject(const FolderProject& project)
{
    m_count->SetLabel(project.DoneText());
    wxArrayString lines;
    for (size_t i = 0; i < project.Count(); ++i)
        lines.Add(EntryText(project, i));
    // Rewritten only when something changed, so the list keeps its scroll position.
    bool same = m_list->GetCount() == lines.size();
    // Starting from the count comparison keeps GetString from being asked for a row the list does
    // not have.
    for (size_t i = 0; same && i < lines.size(); ++i)
        same = m_list->GetString(static_cast<unsigned>(i)) == lines[i];
    if (!same)
        m_list->Set(lines);
    const int current = project.Current();
    if (current >= 0 && current < static_cast<int>(m_list->GetCount())) {
        m_list->SetSelection(current);  // sends no selection event
        m_list->EnsureVisible(current);
    } else {
        m_list->SetSelection(wxNOT_FOUND);
    }
    // Neighbour passes over refused images, so a button is also disabled when only refused ones
    // remain on its side. With no current image (-1), Next looks from the first entry and Previous
    // finds nothing.
    m_previous->Enable(project.Neighbour(current, -1) >= 0);
    m_next->Enable(project.Neighbour(current, +1) >= 0);
    Layout();
}

void FolderPanel::OnSelect(wxCommandEvent& event)
{
    // Calling an empty std::function would throw, and a negative selection stands for no row.
    if (m_choose && event.GetSelection() >= 0)
        m_choose(event.GetSelection());
}

void FolderPanel::OnButton(wxCommandEvent& event)
{
    // As the menu and the keys: the frame handles both commands.
    wxCommandEvent command(wxEVT_MENU, event.GetId());
    command.SetEventObject(this);
    GetParent()->GetEventHandler()->ProcessEvent(command);
}

void FolderPanel::ShowLabels(const LabelSet& labels, int chosen)
{
    const bool show = !labels.specified;
    // The title and the chooser are shown and hidden together; the Layout call at the end then
    // gives their space to the list or takes it back.
    m_labelsTitle->Show(show);
    m_labels->Show(show);
    if (show) {
        wxArrayString names;
        for (size_t k = 0; k < labels.labels.size(); ++k)
            names.Add(wxString::Format("%zu %s", k + 1,
                                       wxString::FromUTF8(labels.labels[k].name.c_str())));
        bool same = m_labels->GetCount() == names.size();
        for (size_t k = 0; same && k < names.size(); ++k)
            same = m_labels->GetString(static_cast<unsigned>(k)) == names[k];
        if (!same)
            m_labels->Set(names);
        // Labels count from 1 and rows from 0, so label 3 selects row 2. A number out of range
        // selects nothing new.
        if (chosen >= 1 && chosen <= static_cast<int>(names.size()))
            m_labels->SetSelection(chosen - 1);
    }
    Layout();
}

void FolderPanel::OnLabel(wxCommandEvent& event)
{
    // Turns the row back into a label number: row 0 is label 1.
    if (m_chooseLabel && event.GetSelection() >= 0)
        m_chooseLabel(event.GetSelection() + 1);
}
