// MyFrame: the main window with the File menu, the toolbar (parameter label
// and pen-size slider), the status bar and the canvas filling the rest.
#pragma once

#include <wx/frame.h>

class MyCanvas;
class wxSlider;
class wxStaticText;
class wxToolBar;

class MyFrame : public wxFrame {
public:
    MyFrame(const wxString& title, const wxPoint& pos, const wxSize& size);

    // What "&Open image..." does once a path is chosen; also used for the
    // image named on the command line.
    void OpenImage(const wxString& path);

    // --- Handlers ---
    void OnOpenImage(wxCommandEvent& event);
    void OnBestSize(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnPenSize(wxCommandEvent& event);
    // Commands that no menu item or tool issues (kept for scripted use).
    void OnLoadSeeds(wxCommandEvent& event);
    void OnSaveImage(wxCommandEvent& event);
    void OnSaveSeeds(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnCrayon(wxCommandEvent& event);

    // Non-owning: the toolkit owns every child window.
    wxToolBar* m_toolbar;        // the frame's toolbar
    MyCanvas* m_canvas;          // the canvas; null once OnClose destroyed it
    wxSlider* m_lambdaSlider;    // lambda slider, a toolbar child that is not shown as a tool
    wxSlider* m_sigmaSlider;     // sigma slider, a toolbar child that is not shown as a tool
    wxSlider* m_penSlider;       // pen-size slider, 1..50
    wxStaticText* m_label;       // parameter label
    bool m_imageLoaded;          // a path was chosen in "&Open image..." at least once

private:
    // Asks for a file name to save to; empty when cancelled.
    static wxString AskSavePath();

    wxDECLARE_EVENT_TABLE();
};
