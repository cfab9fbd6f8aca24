// Main window: the labels the strokes seed (a folder's labels.txt, a label
// file loaded for single images, or the three specified classes), the
// Labels menu that picks what the left button paints, and File > Export's
// options (polygon tolerance, COCO's encoding).
#include <cstring>

#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/menuitem.h>

#include "app/document.h"
#include "app/folder_panel.h"
#include "app/folder_project.h"
#include "app/ids.h"
#include "app/message.h"
#include "app/my_canvas.h"
#include "app/my_frame.h"
#include "app/result_legend.h"
#include "app/result_view.h"

namespace {

void Tell(const wxString& text)
{
    ShowMessage(text, "Message", wxOK | wxCENTRE);
}

bool SameLabels(const LabelSet& a, const LabelSet& b)
{
    if (a.specified != b.specified || a.labels.size() != b.labels.size())
        return false;
    for (size_t k = 0; k < a.labels.size(); ++k) {
        if (a.labels[k].name != b.labels[k].name ||
            std::memcmp(a.labels[k].colour, b.labels[k].colour, 3) != 0)
            return false;
    }
    return true;
}

// A name as a menu shows it: '&' would otherwise mark a mnemonic.
wxString MenuText(const std::string& name)
{
    wxString text = wxString::FromUTF8(name.c_str());
    text.Replace("&", "&&");
    return text;
}

wxString ToleranceItemText(double tolerance)
{
    return wxString::Format("Polygon &tolerance (%s px)...", wxString::FromCDouble(tolerance));
}

const char* const kLabelFileWildcard = "Label files (*.txt)|*.txt|All files (*.*)|*.*";

}  // namespace

void MyFrame::CreateLabelsMenu()
{
    // The views show what this window's document starts with: the three classes.
    SetResultLabels(nullptr);
    m_labelsMenu = new wxMenu;
    m_labelsMenu->Append(ID_LOAD_LABELS, "&Load labels...");
    m_labelsMenu->Append(ID_THREE_CLASSES, "Use the &three classes");
    GetMenuBar()->Append(m_labelsMenu, "&Labels");
    Bind(wxEVT_MENU, &MyFrame::OnLoadLabels, this, ID_LOAD_LABELS);
    Bind(wxEVT_MENU, &MyFrame::OnThreeClasses, this, ID_THREE_CLASSES);
    Bind(wxEVT_UPDATE_UI, &MyFrame::OnUpdateLabelFile, this, ID_LOAD_LABELS, ID_THREE_CLASSES);
    Bind(wxEVT_MENU, &MyFrame::OnLabelItem, this, ID_LABEL_FIRST, ID_LABEL_LAST);
    Bind(wxEVT_UPDATE_UI, &MyFrame::OnUpdateLabelItem, this, ID_LABEL_FIRST, ID_LABEL_LAST);
    Bind(wxEVT_MENU, &MyFrame::OnExportTolerance, this, ID_EXPORT_TOLERANCE);
    Bind(wxEVT_MENU, &MyFrame::OnExportCocoRle, this, ID_EXPORT_COCO_RLE);
    Bind(wxEVT_UPDATE_UI, &MyFrame::OnUpdateExportCocoRle, this, ID_EXPORT_COCO_RLE);
}

void MyFrame::ApplyLabels()
{
    if (!m_canvas)
        return;
    const LabelSet labels = m_folder ? m_folder->Labels() : m_imageLabels;
    Document& document = m_canvas->Document();
    if (SameLabels(labels, document.Labels()))
        return;
    document.SetLabels(labels);
    SetResultLabels(&document.Labels());
    m_canvas->SetPaintLabel(2);
    // A result of the old labels stands for no strokes under the new ones.
    if (document.ResultShown()) {
        if (document.PlanRequest())
            m_canvas->RunSegmentation();
        else
            document.HideResultWithoutClasses();
    }
    if (m_legend)
        m_legend->SetView(m_canvas->View());
    // With labels, 1 to 9 pick a label (the Labels menu's keys): the views
    // give up their single-digit shortcuts meanwhile.
    const bool digitsPickLabels = document.LabelCount() > 0;
    const char* const views[] = {"&Classes", "&Overlay", "C&utout"};
    for (int k = 0; k < 3; ++k) {
        wxMenuItem* item = GetMenuBar() ? GetMenuBar()->FindItem(ID_VIEW_CLASSES + k) : nullptr;
        if (item)
            item->SetItemLabel(digitsPickLabels ? wxString(views[k])
                                                : wxString::Format("%s\t%d", views[k], k + 1));
    }
    ShowLabelItems();
    m_canvas->Refresh(false);
}

void MyFrame::ShowLabelItems()
{
    if (!m_labelsMenu || !m_canvas)
        return;
    // The old set's items go first, so that no key is bound twice.
    for (int id = ID_LABEL_FIRST; id <= ID_LABEL_LAST; ++id) {
        if (m_labelsMenu->FindItem(id))
            m_labelsMenu->Destroy(id);
    }
    while (m_labelsMenu->GetMenuItemCount() > 2)
        m_labelsMenu->Destroy(m_labelsMenu->FindItemByPosition(2));
    const Document& document = m_canvas->Document();
    const int32_t count = document.LabelCount();
    if (count == 0)
        return;
    m_labelsMenu->AppendSeparator();
    for (int32_t k = 1; k <= count; ++k) {
        const wxString name = MenuText(document.Labels().labels[k - 1].name);
        // The keys are real accelerators: a digit typed anywhere in the
        // window reaches them, whichever child has the keyboard.
        const wxString text = k <= 9 ? wxString::Format("&%d %s\t%d", k, name, k)
                                     : wxString::Format("%d %s", k, name);
        m_labelsMenu->AppendRadioItem(ID_LABEL_FIRST + k - 1, text);
    }
    m_labelsMenu->Check(ID_LABEL_FIRST + m_canvas->PaintLabel() - 1, true);
}

void MyFrame::OnLoadLabels(wxCommandEvent& WXUNUSED(event))
{
    if (!m_canvas || m_folder)
        return;  // a folder's labels are its labels.txt
    const wxString path =
        SelectFile("Select label file", DialogStart(), "", "", kLabelFileWildcard, wxFD_OPEN);
    if (path.empty())
        return;
    ChoseFile(path);
    LabelSet labels;
    std::string message;
    if (!io_read_label_set(std::string(path.fn_str()), &labels, &message)) {
        Tell(wxString::Format("The labels were not loaded.\n\n%s", wxString::FromUTF8(message.c_str())));
        return;
    }
    m_imageLabels = labels;
    ApplyLabels();
}

void MyFrame::OnThreeClasses(wxCommandEvent& WXUNUSED(event))
{
    if (m_folder)
        return;
    m_imageLabels = io_specified_labels();
    ApplyLabels();
}

void MyFrame::OnUpdateLabelFile(wxUpdateUIEvent& event)
{
    // Inside a folder the folder's labels.txt decides.
    if (event.GetId() == ID_THREE_CLASSES)
        event.Enable(!m_folder && !m_imageLabels.specified);
    else
        event.Enable(!m_folder);
}

void MyFrame::OnLabelItem(wxCommandEvent& event)
{
    if (!m_canvas)
        return;
    const int label = event.GetId() - ID_LABEL_FIRST + 1;
    if (label > m_canvas->Document().LabelCount())
        return;
    m_canvas->SetPaintLabel(label);
    ShowFolderPanel();
}

void MyFrame::OnUpdateLabelItem(wxUpdateUIEvent& event)
{
    event.Check(m_canvas && m_canvas->PaintLabel() == event.GetId() - ID_LABEL_FIRST + 1);
}

void MyFrame::OnExportTolerance(wxCommandEvent& WXUNUSED(event))
{
    const wxString typed = EnterText(
        wxString::Format("How far may a simplified polygon stray from the traced outline, in "
                         "pixels (0 to %s; 0 keeps every corner)?",
                         wxString::FromCDouble(kMaxExportTolerance)),
        "Polygon tolerance", wxString::FromCDouble(m_exportOptions.tolerance));
    if (typed.empty())
        return;
    double tolerance = 0.0;
    if (!ParseExportTolerance(typed, &tolerance)) {
        Tell(wxString::Format("\"%s\" is not a number of pixels from 0 to %s; the tolerance stays "
                              "%s px.",
                              typed, wxString::FromCDouble(kMaxExportTolerance),
                              wxString::FromCDouble(m_exportOptions.tolerance)));
        return;
    }
    m_exportOptions.tolerance = tolerance;
    if (wxMenuItem* item = GetMenuBar()->FindItem(ID_EXPORT_TOLERANCE))
        item->SetItemLabel(ToleranceItemText(tolerance));
}

void MyFrame::OnExportCocoRle(wxCommandEvent& WXUNUSED(event))
{
    m_exportOptions.cocoRle = !m_exportOptions.cocoRle;
}

void MyFrame::OnUpdateExportCocoRle(wxUpdateUIEvent& event)
{
    event.Check(m_exportOptions.cocoRle);
}
