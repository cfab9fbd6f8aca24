// MyFrame: the main window with the File, Edit and Segmentation menus, the toolbar
// (parameter label, pen-size slider, lambda and sigma sliders with their
// values), the status bar, the notice of ignored strokes (a bar above the
// status bar, shown when a request ignored strokes) and the canvas filling
// the rest. A file dropped on the window is opened like "&Open image...".
#pragma once

#include <memory>

#include <wx/frame.h>

class MyCanvas;
class ResultLegend;
class wxFileHistory;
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

    wxDECLARE_EVENT_TABLE();
};
