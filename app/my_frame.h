// MyFrame: the main window with the File, Edit and Segmentation menus, the toolbar
// (parameter label, pen-size slider, lambda and sigma sliders with their
// values), the status bar, the notice of ignored strokes (a bar above the
// status bar, shown when a request ignored strokes) and the canvas filling
// the rest. A file dropped on the window is opened like "&Open image...".
#pragma once

#include <memory>

#include <wx/frame.h>

#include "app/window_export.h"
#include "io/label_set.h"

class FolderPanel;
class FolderProject;
class MyCanvas;
class ResultLegend;
class wxFileHistory;
class wxMenu;
class wxInfoBarGeneric;
class wxScrollEvent;
class wxSlider;
class wxStaticText;
class wxToolBar;

class MyFrame : public wxFrame {
public:
    MyFrame(const wxString& title, const wxPoint& pos, const wxSize& size);
    ~MyFrame() override;

    // What "&Open image..." does once a path is chosen; also used for the
    // image named on the command line and for a dropped file. Moves the frame
    // back onto the screen when the new image made it stick out. The file is
    // read and checked before the unsaved strokes are asked about: a file
    // that is refused is reported and leaves image and strokes as they were.
    // An image opened goes first in File > Open Recent.
    void OpenImage(const wxString& path);

    // Sets the pen size as the pen-size slider does (slider, label, canvas).
    void SetPenSize(int value);

    // --- Folder project (app/frame_folder.cpp) ---
    // What File > "Open folder..." does once a folder is chosen; also used
    // for a folder named on the command line, dropped or given to
    // OpenImage. The current image is left as another image would leave it
    // (its strokes saved in its folder project, or asked about), the folder
    // panel shows the folder's images, and the first image not done opens
    // (the first one when all are). A folder that cannot be read or holds no
    // image is reported and changes nothing.
    void OpenFolder(const wxString& dir);
    // Leaves the current image (its strokes and result saved, see
    // app/folder_project.h) and opens image `index` of the folder, or when
    // the loader refuses it, the next one in `step` (+1, -1; 0 tries only
    // `index`) that it does not refuse; each refused one is marked and
    // reported. False when the current image could not be saved (it stays,
    // with the message naming the file) or no image opened.
    bool GoToImage(int index, int step);
    // Saves the current folder image and closes the folder (its image stays
    // open as a plain image); false, reported, when saving failed.
    bool CloseFolder();
    // The labels used outside a folder (Labels > Load labels...).
    const LabelSet& ImageLabels() const { return m_imageLabels; }
    // What File > Export writes with: the tolerance and COCO's encoding set.
    const ExportOptions& ExportChoices() const { return m_exportOptions; }
    // The folder project and its panel; null while no folder is open.
    FolderProject* Folder() const { return m_folder.get(); }
    FolderPanel* FolderSide() const { return m_folderPanel; }

    // --- Parts, read by the tests and the window benchmark ---
    // The canvas; null once OnClose destroyed it.
    MyCanvas* Canvas() const { return m_canvas; }
    wxToolBar* ToolBar() const { return m_toolbar; }
    wxSlider* LambdaSlider() const { return m_lambdaSlider; }
    wxSlider* SigmaSlider() const { return m_sigmaSlider; }
    wxSlider* PenSlider() const { return m_penSlider; }
    // The parameter label and the value labels beside the lambda and sigma sliders.
    wxStaticText* ParameterLabel() const { return m_label; }
    wxStaticText* LambdaValue() const { return m_lambdaValue; }
    wxStaticText* SigmaValue() const { return m_sigmaValue; }
    ResultLegend* Legend() const { return m_legend; }
    // The bar above the canvas that tells of ignored strokes, and what it says
    // (empty while hidden).
    wxInfoBarGeneric* NoticeBar() const { return m_infoBar; }
    const wxString& NoticeText() const { return m_noticeText; }
    // File > Open Recent's files, most recent first.
    wxFileHistory* RecentFiles() const { return m_recent.get(); }
    // A path was chosen in "&Open image..." at least once.
    bool ImageLoaded() const { return m_imageLoaded; }

protected:
    // Sets the client size that the canvas asks for (its size); while the
    // notice shows, the frame is made taller by the notice's height.
    void DoSetClientSize(int width, int height) override;

private:
    // --- Handlers ---
    void OnOpenImage(wxCommandEvent& event);
    void OnBestSize(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnPenSize(wxCommandEvent& event);
    void OnLambda(wxCommandEvent& event);
    void OnSigma(wxCommandEvent& event);
    // Lambda or sigma settled (key, click, thumb released): a shown result
    // is segmented again under the new value.
    void OnSettingSettled(wxScrollEvent& event);
    // Segmentation menu.
    void OnLoadSeeds(wxCommandEvent& event);
    void OnSaveImage(wxCommandEvent& event);
    void OnSaveSeeds(wxCommandEvent& event);
    void OnSaveResult(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    // "Keep every stroke": split regions holding strokes of two classes.
    void OnKeepStrokes(wxCommandEvent& event);
    void OnUpdateKeepStrokes(wxUpdateUIEvent& event);
    // "Best quality": the recommended preset's colour model, lambda,
    // refinement and keep every stroke in one step (engine/presets.h);
    // checked while the settings hold all of them.
    void OnBestQuality(wxCommandEvent& event);
    void OnUpdateBestQuality(wxUpdateUIEvent& event);
    // Edit menu.
    void OnUndo(wxCommandEvent& event);
    void OnRedo(wxCommandEvent& event);
    void OnClearStrokes(wxCommandEvent& event);
    void OnEraser(wxCommandEvent& event);
    void OnBrushSize(wxCommandEvent& event);
    // View > Zoom in / Zoom out and the + and - keys: one wheel step about
    // the middle of the view.
    void OnZoomStep(wxCommandEvent& event);
    void OnUpdateUndo(wxUpdateUIEvent& event);
    void OnUpdateRedo(wxUpdateUIEvent& event);
    void OnUpdateEraser(wxUpdateUIEvent& event);
    // View menu.
    void OnView(wxCommandEvent& event);
    void OnUpdateView(wxUpdateUIEvent& event);
    void OnFitToScreen(wxCommandEvent& event);
    void OnActualSize(wxCommandEvent& event);
    // Segmentation menu: exports of the shown result.
    void OnExportMask(wxCommandEvent& event);
    void OnExportCutout(wxCommandEvent& event);
    // [ and ] step the pen size, E toggles the eraser, 1 to 3 choose the view.
    void OnCharHook(wxKeyEvent& event);
    // Crayon numbers: no menu item issues them (the mouse button chooses the class).
    void OnCrayon(wxCommandEvent& event);
    // Greys out the commands that would do nothing now.
    void OnUpdateNeedsImage(wxUpdateUIEvent& event);
    void OnUpdateSaveResult(wxUpdateUIEvent& event);
    // File > Open Recent.
    void OnOpenRecent(wxCommandEvent& event);
    // The notice's buttons: Keep every stroke on (segmented again) / Close.
    void OnNoticeKeepStrokes(wxCommandEvent& event);
    void OnNoticeClose(wxCommandEvent& event);

    // File menu: the folder project.
    void OnOpenFolder(wxCommandEvent& event);
    void OnNextImage(wxCommandEvent& event);
    void OnPreviousImage(wxCommandEvent& event);
    void OnCloseFolder(wxCommandEvent& event);
    void OnUpdateFolderCommand(wxUpdateUIEvent& event);
    // File > Export: the shown result, or every done image of the folder, in
    // one of the training formats (app/window_export.h) under a chosen folder.
    void OnExportLabels(wxCommandEvent& event);
    void OnUpdateExportLabels(wxUpdateUIEvent& event);
    // Binds the folder commands and makes the (hidden) folder panel.
    void CreateFolderPanel();
    // Saves the current folder image (app/folder_project.h); shows the
    // message and returns false when a file could not be written.
    bool SaveFolderImage();
    // Gives the document, the views, the legend and the Labels menu the
    // labels in force: the open folder's, or without a folder those loaded
    // with Labels > Load labels (the three specified classes at start); the
    // left button then paints the second label.
    void ApplyLabels();

    // --- Labels menu and export options (app/frame_labels.cpp) ---
    // Appends the Labels menu to the menu bar and binds its commands and
    // those of File > Export's options.
    void CreateLabelsMenu();
    // Labels > Load labels: a label file for the images opened outside a
    // folder; a file with an error is reported, naming its line, and
    // changes nothing.
    void OnLoadLabels(wxCommandEvent& event);
    // Labels > Use the three classes: back to Background, Foreground, Other.
    void OnThreeClasses(wxCommandEvent& event);
    void OnUpdateLabelFile(wxUpdateUIEvent& event);
    // A label's item (its key 1 to 9 for the first nine): the label the left button paints.
    void OnLabelItem(wxCommandEvent& event);
    void OnUpdateLabelItem(wxUpdateUIEvent& event);
    // Rewrites the Labels menu's label items for the document's labels.
    void ShowLabelItems();
    // File > Export > Polygon tolerance / COCO as RLE.
    void OnExportTolerance(wxCommandEvent& event);
    void OnExportCocoRle(wxCommandEvent& event);
    void OnUpdateExportCocoRle(wxUpdateUIEvent& event);
    // Rewrites the folder panel and shows or hides it as a folder is open,
    // keeping the canvas's size (the frame grows or shrinks by the panel).
    void ShowFolderPanel();

    // Shows / hides the notice of ignored strokes above the canvas.
    void ShowNotice(const wxString& text);
    void HideNotice();
    // Puts `path` first in Open Recent and keeps the list (app/recent_files.h).
    void RememberFile(const wxString& path);

    // Asks for a file name to save to (the chosen format's extension added
    // to a name without one), suggesting the image's name with `suffix`
    // when it is not empty; empty when cancelled.
    wxString AskSavePath(const wxString& title, const wxString& wildcard, int flags,
                         const wxString& suffix = wxString());
    // Asks for a file to open; empty when cancelled.
    wxString AskOpenPath(const wxString& title);
    // The folder file dialogs start in.
    wxString DialogStart() const;
    // Remembers the folder of a chosen file.
    void ChoseFile(const wxString& path);
    // Slides the frame back onto the work area when it sticks out.
    void KeepOnScreen();
    // Rewrites the value labels (and the parameter label while it lists all
    // three values) from the canvas's parameters.
    void ShowParameters();
    // A segmentation result is shown and can be saved.
    bool HasResult() const;
    // Before the strokes would be lost (another image, quitting): when they
    // were not saved, asks whether to save the seed layer first, discard the
    // strokes or cancel. Returns whether to go on.
    bool StrokesMayGo();

    // Non-owning: the toolkit owns every child window.
    wxToolBar* m_toolbar;         // the frame's toolbar
    MyCanvas* m_canvas;           // the canvas; null once OnClose destroyed it
    wxSlider* m_lambdaSlider;     // lambda slider, 0..20; sets the canvas's lambda
    wxSlider* m_sigmaSlider;      // sigma slider, 0..100; sets the canvas's sigma
    wxSlider* m_penSlider;        // pen-size slider, 1..50
    wxStaticText* m_label;        // parameter label
    bool m_imageLoaded;           // a path was chosen in "&Open image..." at least once
    wxStaticText* m_lambdaValue;  // "lambda : " and the value lambda stands for, beside its slider
    wxStaticText* m_sigmaValue;   // "sigma : " and the slider's value, beside its slider
    bool m_labelShowsAll;         // the parameter label still lists lambda and sigma
    ResultLegend* m_legend;       // legend of the result's colours in the status bar
    wxString m_lastFolder;        // folder of the last file chosen in a dialog; empty = none yet
    wxInfoBarGeneric* m_infoBar;  // the notice of ignored strokes, above the canvas
    wxString m_noticeText;        // what the notice says; empty while hidden
    std::unique_ptr<wxFileHistory> m_recent;  // File > Open Recent (owned: not a window)
    std::unique_ptr<FolderProject> m_folder;  // the folder open; null without one
    FolderPanel* m_folderPanel;  // the folder's panel, right of the canvas; hidden without one
    LabelSet m_imageLabels;      // labels outside a folder (Load labels); specified at start
    wxMenu* m_labelsMenu;        // the Labels menu; owned by the menu bar
    ExportOptions m_exportOptions;  // File > Export's tolerance and COCO encoding, for the session

    wxDECLARE_EVENT_TABLE();
};
