// Main window: the folder project's commands (Open folder, Next and
// Previous image, Close folder), its panel, and leaving an image of the
// folder (its strokes and result saved, app/folder_project.h).

#include <wx/filename.h>
#include <wx/sizer.h>

#include "app/document.h"
#include "app/folder_panel.h"
#include "app/folder_project.h"
#include "app/ids.h"
#include "app/message.h"
#include "app/my_canvas.h"
#include "app/my_frame.h"
#include "app/pen_size.h"
#include "app/result_legend.h"
#include "app/result_view.h"
#include "app/window_export.h"
#include "io/image_file.h"
#include "io/seed_map_file.h"
#include "io/label_set.h"

namespace {

void Tell(const wxString& text)
{
    ShowMessage(text, "Message", wxOK | wxCENTRE);
}

}  // namespace

// The panel is a child window of the frame, which destroys it; it starts hidden and
// ShowFolderPanel alone decides when it is seen.
void MyFrame::CreateFolderPanel()
{
    m_folderPanel = new FolderPanel(this);
    m_folderPanel->SetMinSize(wxSize(220, 240));
    m_folderPanel->Hide();
    GetSizer()->Add(m_folderPanel, 0, wxEXPAND, 0);
    m_folderPanel->SetChooser([this](int index) {
        // Called from the list's own event: the list is rewritten once it returns.
        CallAfter([this, index] {
            // A click on the image already open only redraws the panel. Step 0 makes GoToImage try
            // the clicked image and no neighbour.
            if (m_folder && index != m_folder->Current())
                GoToImage(index, 0);
            else
                ShowFolderPanel();
        });
    });
    m_folderPanel->SetLabelChooser([this](int label) {
        if (m_canvas)
            m_canvas->SetPaintLabel(label);
    });
    Bind(wxEVT_MENU, &MyFrame::OnOpenFolder, this, ID_OPEN_FOLDER);
    Bind(wxEVT_MENU, &MyFrame::OnNextImage, this, ID_NEXT_IMAGE);
    Bind(wxEVT_MENU, &MyFrame::OnPreviousImage, this, ID_PREVIOUS_IMAGE);
    Bind(wxEVT_MENU, &MyFrame::OnCloseFolder, this, ID_CLOSE_FOLDER);
    Bind(wxEVT_UPDATE_UI, &MyFrame::OnUpdateFolderCommand, this, ID_NEXT_IMAGE);
    Bind(wxEVT_UPDATE_UI, &MyFrame::OnUpdateFolderCommand, this, ID_PREVIOUS_IMAGE);
    Bind(wxEVT_UPDATE_UI, &MyFrame::OnUpdateFolderCommand, this, ID_CLOSE_FOLDER);
    // One handler serves the whole id range from label map to VOC; it gets the format back from
    // the id.
    Bind(wxEVT_MENU, &MyFrame::OnExportLabels, this, ID_EXPORT_LABELMAP, ID_EXPORT_VOC);
    Bind(wxEVT_UPDATE_UI, &MyFrame::OnUpdateExportLabels, this, ID_EXPORT_LABELMAP, ID_EXPORT_VOC);
}

// Opens the folder into a project of its own first, so a folder that can't be read leaves the
// current project and image untouched. StrokesMayGo is asked only once the new folder is known to
// be usable.
void MyFrame::OpenFolder(const wxString& dir)
{
    std::unique_ptr<FolderProject> project(new FolderProject);
    wxString error;
    if (!project->Open(dir, &error)) {
        Tell(error);
        return;
    }
    if (!m_canvas || !StrokesMayGo())
        return;
    // The move destroys the previous project, so nothing of the old folder can be saved after this
    // line.
    m_folder = std::move(project);
    m_lastFolder = m_folder->Dir();
    // ApplyLabels reads m_folder, so it follows the move; it precedes GoToImage so that the
    // document has the folder's label set before any strokes are restored.
    ApplyLabels();
    ShowFolderPanel();
    // Work resumes where it stopped: the first image not done.
    int first = 0;
    while (first < static_cast<int>(m_folder->Count()) && m_folder->Entry(first).done)
        ++first;
    // With every image done the search runs off the end, and work starts at the first image. With
    // three images of which 0 and 1 are done, first stays 2.
    if (first == static_cast<int>(m_folder->Count()))
        first = 0;
    // Forward from first, then backward for the images before it. With five images and first = 3,
    // the tries are 3 and 4, then 2, 1, 0; image 3 is passed over the second time because it is
    // now marked refused.
    if (!GoToImage(first, +1) && m_folder->Current() < 0)
        GoToImage(first, -1);
    if (m_folder->Current() < 0) {
        // Every image was refused: no folder image is open to save into.
        Tell(wxString::Format("No image of the folder \"%s\" could be opened.", m_folder->Dir()));
        // The message above still needs the folder's path, so the project goes only now.
        // ApplyLabels then finds no folder and falls back to the labels for single images.
        m_folder.reset();
        ApplyLabels();
        ShowFolderPanel();
    }
}

// Returns true when there is nothing to save as well as after a successful save. False means that
// the caller must stay on this image: paging, closing and exporting all stop on it.
bool MyFrame::SaveFolderImage()
{
    if (!m_folder || !m_canvas)
        return true;
    // A request still running, and the strokes painted meanwhile, end first,
    // so the result saved is that of every stroke saved.
    m_canvas->SettleRequest();
    const wxString failed = m_folder->SaveCurrent(m_canvas->Document());
    if (!failed.empty()) {
        Tell(failed + "\n\nThe image stays open so that its strokes are not lost.");
        ShowFolderPanel();
        return false;
    }
    // Reached only after a successful write, so strokes that failed to save still count as
    // unsaved.
    m_canvas->Document().MarkStrokesSaved();
    return true;
}

// Saves the image being left, then opens the first image from index on, in direction step, that
// loads. Returns false when the save failed or no image tried could be opened; the project's
// current image then stays what it was.
bool MyFrame::GoToImage(int index, int step)
{
    if (!m_folder || !m_canvas || index < 0 || index >= static_cast<int>(m_folder->Count()))
        return false;
    // Just after a folder opens there is no current image, and the canvas may still hold a picture
    // from elsewhere; the check keeps that picture's strokes out of this folder.
    if (m_folder->Current() >= 0 && !SaveFolderImage())
        return false;
    for (int i = index; i >= 0 && i < static_cast<int>(m_folder->Count()); i += step) {
        if (!m_folder->Entry(i).refused) {
            const wxString path = m_folder->ImagePath(i);
            wxImage image;
            const DocumentOutcome read = m_canvas->Document().ReadImage(path, &image);
            if (read.Ok() && m_canvas->ShowImage(path, image)) {
                m_imageLoaded = true;
                HideNotice();
                // Restore makes image i the current one, so it must follow a successful ShowImage:
                // later saves go to the sidecar files of the current index.
                const wxString damaged = m_folder->Restore(i, m_canvas->Document());
                if (!damaged.empty())
                    Tell(damaged);
                // Strokes brought back are segmented at once, as a loaded seed map is.
                m_canvas->RunSegmentation();
                m_canvas->Refresh(false);
                // The largest pen depends on the image's size, so a pen chosen on a large image
                // may be too big here. It is only lowered, never raised again.
                const int32_t max = MaxPenSize(m_canvas->ImageWidth(), m_canvas->ImageHeight());
                if (m_canvas->PenSize() > max)
                    SetPenSize(max);
                ShowFolderPanel();
                KeepOnScreen();
                m_canvas->SetFocus();  // the keys page on and pick labels from here
                return true;
            }
            // ShowImage reports its own failure (no memory); a refusal is told here.
            const wxString reason =
                read.Ok() ? wxString("not enough memory") : wxString::FromUTF8(read.reason.c_str());
            m_folder->MarkRefused(i, reason);
            if (!read.Ok())
                Tell(wxString::Format("The image \"%s\" could not be opened%s%s and is skipped.",
                                      path, reason.empty() ? "" : ": ", reason));
        }
        // With step 0 the index would never change and the loop would not end.
        if (step == 0)
            break;
    }
    ShowFolderPanel();
    return false;
}

bool MyFrame::CloseFolder()
{
    if (!m_folder)
        return true;
    if (!SaveFolderImage())
        return false;
    // Only after the save succeeded; the labels and the panel are then updated from the empty
    // m_folder.
    m_folder.reset();
    ApplyLabels();
    ShowFolderPanel();
    return true;
}

// Refreshes the panel's contents at each call with a folder open, but touches the window's size
// only when the panel appears or disappears.
void MyFrame::ShowFolderPanel()
{
    if (!m_folderPanel)
        return;
    const bool show = m_folder != nullptr;
    if (show) {
        m_folderPanel->ShowProject(*m_folder);
        m_folderPanel->ShowLabels(m_folder->Labels(), m_canvas ? m_canvas->PaintLabel() : 2);
    }
    if (show == m_folderPanel->IsShown())
        return;
    // Taken before the panel is shown or hidden, while the canvas still has the size to keep.
    const wxSize canvas = m_canvas ? m_canvas->GetSize() : wxSize();
    m_folderPanel->Show(show);
    // The canvas keeps its size: the frame grows or shrinks by the panel (DoSetClientSize).
    if (m_canvas && !IsMaximized() && !IsFullScreen())
        SetClientSize(canvas);
    Layout();
    KeepOnScreen();
}

void MyFrame::OnOpenFolder(wxCommandEvent& WXUNUSED(event))
{
    const wxString dir = SelectFolder("Select folder", DialogStart());
    if (!dir.empty())
        OpenFolder(dir);
}

void MyFrame::OnNextImage(wxCommandEvent& WXUNUSED(event))
{
    if (!m_folder)
        return;
    const int next = m_folder->Neighbour(m_folder->Current(), +1);
    // Neighbour passes over images already refused; the step lets GoToImage carry on the same way
    // if this one fails too. From 4, with 5 refused, it tries 6, then 7.
    if (next >= 0)
        GoToImage(next, +1);
}

void MyFrame::OnPreviousImage(wxCommandEvent& WXUNUSED(event))
{
    if (!m_folder)
        return;
    const int previous = m_folder->Neighbour(m_folder->Current(), -1);
    if (previous >= 0)
        GoToImage(previous, -1);
}

void MyFrame::OnCloseFolder(wxCommandEvent& WXUNUSED(event))
{
    CloseFolder();
}

void MyFrame::OnUpdateFolderCommand(wxUpdateUIEvent& event)
{
    if (!m_folder) {
        event.Enable(false);
        return;
    }
    const int current = m_folder->Current();
    if (event.GetId() == ID_NEXT_IMAGE)
        event.Enable(m_folder->Neighbour(current, +1) >= 0);
    else if (event.GetId() == ID_PREVIOUS_IMAGE)
        event.Enable(m_folder->Neighbour(current, -1) >= 0);
    else
        event.Enable(true);
}

void MyFrame::OnUpdateExportLabels(wxUpdateUIEvent& event)
{
    // Saved results are enough: a folder with a done image can be exported even when the open
    // image shows no result.
    event.Enable(HasResult() || (m_folder && m_folder->DoneCount() > 0));
}

void MyFrame::OnExportLabels(wxCommandEvent& event)
{
    if (!m_canvas)
        return;
    // Relies on the export ids following the order of ExportFormat: 74 gives 0, 77 gives 3.
    const ExportFormat format = static_cast<ExportFormat>(event.GetId() - ID_EXPORT_LABELMAP);
    const wxString name = ExportFormatName(format);
    // This image, or with a folder open, every image of it that is done.
    bool whole = false;
    if (m_folder) {
        // The folder export reads result files, not the canvas, so the open image's result has to
        // be on disk, and counted as done, before the choice is offered.
        if (!SaveFolderImage())
            return;
        ShowFolderPanel();
        wxArrayString choices;
        choices.Add("This image");
        choices.Add(wxString::Format("Every image done in the folder (%s)", m_folder->DoneText()));
        // Preselects this image when it has a result, otherwise the whole folder.
        const int chosen = SelectChoice(wxString::Format("Export which results as %s?", name),
                                        "Export " + name, choices, HasResult() ? 0 : 1);
        if (chosen < 0)
            return;
        whole = chosen == 1;
    }
    if (!whole && !HasResult()) {
        Tell("There is no result to export.");
        return;
    }
    const wxString out = SelectFolder(wxString::Format("Export %s into folder", name),
                                      m_folder ? m_folder->Dir() : DialogStart());
    if (out.empty())
        return;
    Document& document = m_canvas->Document();
    WindowExport exporter(format, out, document.Labels(), document.LabelCount(), m_exportOptions);
    wxString failed = exporter.Begin();
    int exported = 0;
    wxString skipped;
    if (failed.empty() && !whole) {
        failed = exporter.Add(document.ImageName(), document.Result(), document.Width(),
                              document.Height());
        exported = failed.empty() ? 1 : 0;
    }
    // An exporter failure ends the loop, whereas a result file that can't be read is noted in
    // skipped and the rest go on.
    for (size_t i = 0; failed.empty() && whole && i < m_folder->Count(); ++i) {
        if (!m_folder->Entry(i).done)
            continue;
        // The saved result: one label value a pixel, of the image's size.
        const std::string path(m_folder->ResultPath(i).fn_str());
        const int64_t limit = io_pixel_limit(4);
        // The reader wants the expected width and height, so the size the file declares is fetched
        // first and passed back to it.
        SeedMapResult read = io_seed_map_declared_size(path, limit);
        std::vector<uint8_t> values;
        if (read.error == SeedMapError::None)
            read = io_read_seed_map(path, static_cast<int32_t>(read.width),
                                    static_cast<int32_t>(read.height), limit, &values, nullptr,
                                    document.LabelCount());
        if (read.error != SeedMapError::None || values.empty()) {
            skipped += wxString::Format("\n\"%s\": %s", m_folder->ResultPath(i),
                                        wxString::FromUTF8(read.reason.c_str()));
            continue;
        }
        // Add takes three bytes a pixel, as the document's own result has, so each value is
        // written three times: {1, 3} becomes {1, 1, 1, 3, 3, 3}.
        std::vector<uint8_t> result(3 * values.size());
        for (size_t p = 0; p < values.size(); ++p)
            result[3 * p] = result[3 * p + 1] = result[3 * p + 2] = values[p];
        failed = exporter.Add(m_folder->Entry(i).name, result.data(),
                              static_cast<int32_t>(read.width), static_cast<int32_t>(read.height));
        if (failed.empty())
            ++exported;
    }
    // Finish runs only when each Add succeeded, also when files were skipped.
    if (failed.empty())
        failed = exporter.Finish();
    if (!failed.empty()) {
        Tell(failed + "\n\nThe export is incomplete.");
        return;
    }
    wxString text = wxString::Format("Exported %d image%s as %s into \"%s\".", exported,
                                     exported == 1 ? "" : "s", name, out);
    if (!skipped.empty())
        text += "\n\nThese saved results could not be read and were left out:" + skipped;
    Tell(text);
}
