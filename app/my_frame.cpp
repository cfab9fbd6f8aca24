// Main window: construction and command handlers.
#include "app/my_frame.h"
#include "app/pen_size.h"

#include <algorithm>
#include <cstdio>

#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/infobar.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include "app/colour_menu.h"
#include "app/drop_target.h"
#include "app/file_dialogs.h"
#include "app/folder_panel.h"
#include "app/folder_project.h"
#include "app/ids.h"
#include "app/message.h"
#include "app/my_canvas.h"
#include "app/recent_files.h"
#include "app/resource_bitmaps.h"
#include "app/zoom_steps.h"
#include "app/result_legend.h"
#include "app/result_view.h"
#include "app/status_fields.h"
#include "app/view_options_menu.h"
#include "engine/presets.h"
#include "engine/seed_classes.h"

wxBEGIN_EVENT_TABLE(MyFrame, wxFrame)
    EVT_MENU(ID_OPEN_IMAGE, MyFrame::OnOpenImage)
    EVT_MENU(ID_BEST_SIZE, MyFrame::OnBestSize)
    EVT_MENU(ID_EXIT, MyFrame::OnExit)
    EVT_MENU(ID_ABOUT, MyFrame::OnAbout)
    EVT_CLOSE(MyFrame::OnClose)
    EVT_MENU(ID_LOAD_SEEDS, MyFrame::OnLoadSeeds)
    EVT_MENU(ID_SAVE_IMAGE, MyFrame::OnSaveImage)
    EVT_MENU(ID_SAVE_SEEDS, MyFrame::OnSaveSeeds)
    EVT_MENU(ID_APPLY, MyFrame::OnApply)
    EVT_MENU_RANGE(ID_CRAYON_BACKGROUND, ID_CRAYON_ERASE, MyFrame::OnCrayon)
    EVT_SLIDER(ID_LAMBDA, MyFrame::OnLambda)
    EVT_SLIDER(ID_SIGMA, MyFrame::OnSigma)
    EVT_UPDATE_UI(ID_APPLY, MyFrame::OnUpdateNeedsImage)
    EVT_UPDATE_UI(ID_SAVE_IMAGE, MyFrame::OnUpdateNeedsImage)
    EVT_MENU(ID_SAVE_RESULT, MyFrame::OnSaveResult)
    EVT_UPDATE_UI(ID_SAVE_RESULT, MyFrame::OnUpdateSaveResult)
    EVT_MENU(ID_UNDO, MyFrame::OnUndo)
    EVT_MENU(ID_REDO, MyFrame::OnRedo)
    EVT_MENU(ID_CLEAR_STROKES, MyFrame::OnClearStrokes)
    EVT_MENU(ID_ERASER, MyFrame::OnEraser)
    EVT_MENU(ID_BRUSH_SMALLER, MyFrame::OnBrushSize)
    EVT_MENU(ID_BRUSH_LARGER, MyFrame::OnBrushSize)
    EVT_UPDATE_UI(ID_UNDO, MyFrame::OnUpdateUndo)
    EVT_UPDATE_UI(ID_REDO, MyFrame::OnUpdateRedo)
    EVT_UPDATE_UI(ID_CLEAR_STROKES, MyFrame::OnUpdateNeedsImage)
    EVT_UPDATE_UI(ID_ERASER, MyFrame::OnUpdateEraser)
    EVT_MENU(ID_KEEP_STROKES, MyFrame::OnKeepStrokes)
    EVT_UPDATE_UI(ID_KEEP_STROKES, MyFrame::OnUpdateKeepStrokes)
    EVT_MENU(ID_BEST_QUALITY, MyFrame::OnBestQuality)
    EVT_UPDATE_UI(ID_BEST_QUALITY, MyFrame::OnUpdateBestQuality)
    EVT_CHAR_HOOK(MyFrame::OnCharHook)
    EVT_MENU_RANGE(ID_VIEW_CLASSES, ID_VIEW_CUTOUT, MyFrame::OnView)
    EVT_UPDATE_UI_RANGE(ID_VIEW_CLASSES, ID_VIEW_CUTOUT, MyFrame::OnUpdateView)
    EVT_MENU(ID_FIT_TO_SCREEN, MyFrame::OnFitToScreen)
    EVT_MENU(ID_ACTUAL_SIZE, MyFrame::OnActualSize)
    EVT_MENU(ID_ZOOM_IN, MyFrame::OnZoomStep)
    EVT_MENU(ID_ZOOM_OUT, MyFrame::OnZoomStep)
    EVT_UPDATE_UI(ID_ZOOM_IN, MyFrame::OnUpdateNeedsImage)
    EVT_UPDATE_UI(ID_ZOOM_OUT, MyFrame::OnUpdateNeedsImage)
    EVT_UPDATE_UI(ID_FIT_TO_SCREEN, MyFrame::OnUpdateNeedsImage)
    EVT_UPDATE_UI(ID_ACTUAL_SIZE, MyFrame::OnUpdateNeedsImage)
    EVT_MENU(ID_EXPORT_MASK, MyFrame::OnExportMask)
    EVT_MENU(ID_EXPORT_CUTOUT, MyFrame::OnExportCutout)
    EVT_UPDATE_UI(ID_EXPORT_MASK, MyFrame::OnUpdateSaveResult)
    EVT_UPDATE_UI(ID_EXPORT_CUTOUT, MyFrame::OnUpdateSaveResult)
    EVT_MENU_RANGE(ID_RECENT_FIRST, ID_RECENT_LAST, MyFrame::OnOpenRecent)
wxEND_EVENT_TABLE()

namespace {

// The seed layer and the result hold exact values: lossless formats only.
const char* const kSeedLayerWildcard = kSaveLosslessWildcard;
const char* const kResultWildcard = kSaveLosslessWildcard;

// The parameter label lists lambda as the square of the slider position (the
// data-term weight is that square over 10000); the value beside the lambda
// slider uses the same number, so the two never disagree.
wxString FullLabel(int lambda, int sigma, int penSize)
{
    // No separator stands between the three fields: slider positions 10 and 5 with pen size 3 give
    // " lambda : 100sigma : 5pen size : 3". FitLabel measures the same format, so a change here
    // also changes the width reserved for m_label.
    return wxString::Format(" lambda : %dsigma : %dpen size : %d", lambda * lambda, sigma, penSize);
}

// Takes the slider position, not the squared number: position 20 reads "lambda : 400".
wxString LambdaText(int lambda)
{
    return wxString::Format("lambda : %d", lambda * lambda);
}

wxString SigmaText(int sigma)
{
    return wxString::Format("sigma : %d", sigma);
}

// Sizes a static text for the widest text it will show, on one line (GTK
// wraps a label narrower than its text) and at least `minimum`.
void FitLabel(wxStaticText* label, const wxString& widest, const wxSize& minimum)
{
    // The label has to hold the widest text for a moment, because GetBestSize measures the text
    // currently set. The text to show is kept here and put back once the measuring is done.
    const wxString current = label->GetLabel();
    label->SetLabel(widest);
    wxSize size = label->GetBestSize();
    size.IncTo(minimum);
    label->SetLabel(current);
    // Set after the original text is back, because SetLabel can resize a static text to fit its
    // new content. The minimum size keeps later layouts from shrinking the label, so neighbouring
    // tools do not shift as the numbers change.
    label->SetMinSize(size);
    label->SetSize(size);
}

}  // namespace

MyFrame::MyFrame(const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, wxDEFAULT_FRAME_STYLE, "frame"),
      m_toolbar(nullptr),
      m_canvas(nullptr),
      m_lambdaSlider(nullptr),
      m_sigmaSlider(nullptr),
      m_penSlider(nullptr),
      m_label(nullptr),
      m_imageLoaded(false),
      m_lambdaValue(nullptr),
      m_sigmaValue(nullptr),
      m_labelShowsAll(true),
      m_legend(nullptr),
      m_infoBar(nullptr),
      m_recent(new wxFileHistory(kRecentFiles, ID_RECENT_FIRST)),
      m_folderPanel(nullptr),
      m_imageLabels(io_specified_labels()),
      m_labelsMenu(nullptr)
{
    wxMenu* fileMenu = new wxMenu;
    fileMenu->Append(ID_OPEN_IMAGE, "&Open image...\tCtrl+O");
    fileMenu->Append(ID_OPEN_FOLDER, "Open &folder...\tCtrl+Shift+O");
    wxMenu* recentMenu = new wxMenu;
    fileMenu->AppendSubMenu(recentMenu, "Open &Recent");
    m_recent->UseMenu(recentMenu);
    const std::vector<wxString> recent = ReadRecentFiles();
    for (auto path = recent.rbegin(); path != recent.rend(); ++path)
        m_recent->AddFileToHistory(*path);  // each goes first: the oldest is added first
    fileMenu->Append(ID_NEXT_IMAGE, "&Next image\tPgDn");
    fileMenu->Append(ID_PREVIOUS_IMAGE, "&Previous image\tPgUp");
    fileMenu->Append(ID_CLOSE_FOLDER, "Close fol&der");
    wxMenu* exportMenu = new wxMenu;
    exportMenu->Append(ID_EXPORT_LABELMAP, "&Label map...");
    exportMenu->Append(ID_EXPORT_COCO, "&COCO JSON...");
    exportMenu->Append(ID_EXPORT_YOLO, "&YOLO...");
    exportMenu->Append(ID_EXPORT_VOC, "&VOC...");
    exportMenu->AppendSeparator();
    exportMenu->Append(ID_EXPORT_TOLERANCE, "Polygon &tolerance (1 px)...");
    exportMenu->AppendCheckItem(ID_EXPORT_COCO_RLE, "COCO as &RLE");
    fileMenu->AppendSubMenu(exportMenu, "E&xport");
    fileMenu->AppendSeparator();
    fileMenu->Append(ID_BEST_SIZE, "&Best size");
    fileMenu->AppendSeparator();
    fileMenu->Append(ID_ABOUT, "&About...");
    fileMenu->AppendSeparator();
    fileMenu->Append(ID_EXIT, "&Exit\tCtrl+Q");

    wxMenu* editMenu = new wxMenu;
    editMenu->Append(ID_UNDO, "&Undo\tCtrl+Z");
    wxMenuItem* redoItem = editMenu->Append(ID_REDO, "&Redo\tCtrl+Shift+Z");
    redoItem->AddExtraAccel(wxAcceleratorEntry(wxACCEL_CTRL, 'Y', ID_REDO));
    editMenu->AppendSeparator();
    editMenu->AppendCheckItem(ID_ERASER, "&Eraser\tE");
    editMenu->Append(ID_BRUSH_SMALLER, "S&maller brush\t[");
    editMenu->Append(ID_BRUSH_LARGER, "&Larger brush\t]");
    editMenu->AppendSeparator();
    editMenu->Append(ID_CLEAR_STROKES, "&Clear strokes\tCtrl+Shift+Delete");

    wxMenu* segmentationMenu = new wxMenu;
    wxMenuItem* applyItem = segmentationMenu->Append(ID_APPLY, "&Apply\tCtrl+Enter");
    applyItem->AddExtraAccel(wxAcceleratorEntry(wxACCEL_CTRL, 'R', ID_APPLY));
    segmentationMenu->AppendCheckItem(ID_KEEP_STROKES, "Keep every stroke");
    segmentationMenu->AppendCheckItem(ID_BEST_QUALITY, "Best quality");
    segmentationMenu->AppendSeparator();
    segmentationMenu->Append(ID_LOAD_SEEDS, "&Load seed map...");
    segmentationMenu->Append(ID_SAVE_SEEDS, "&Save seed layer...");
    segmentationMenu->AppendSeparator();
    segmentationMenu->Append(ID_SAVE_IMAGE, "Save &image...");
    segmentationMenu->Append(ID_SAVE_RESULT, "Save &result...\tCtrl+S");
    segmentationMenu->AppendSeparator();
    segmentationMenu->Append(ID_EXPORT_MASK, "Export &mask...");
    segmentationMenu->Append(ID_EXPORT_CUTOUT, "Export &cutout...");
    AppendColourMenus(this, segmentationMenu);

    // Kept though never attached, so the crayon commands exist; the mouse buttons choose the class.
    wxMenu* crayonMenu = new wxMenu;
    crayonMenu->AppendRadioItem(ID_CRAYON_NONE, "Crayon desactive");
    crayonMenu->AppendRadioItem(ID_CRAYON_BACKGROUND, "Crayon Background");
    crayonMenu->AppendRadioItem(ID_CRAYON_FOREGROUND, "Crayon Foreground");
    crayonMenu->AppendRadioItem(ID_CRAYON_OTHER, "Crayon Other");
    crayonMenu->AppendRadioItem(ID_CRAYON_ERASE, "Crayon Erase");

    // How the right pane shows the result; 1 to 3 also reach OnCharHook.
    wxMenu* viewMenu = new wxMenu;
    viewMenu->AppendRadioItem(ID_VIEW_CLASSES, "&Classes\t1");
    viewMenu->AppendRadioItem(ID_VIEW_OVERLAY, "&Overlay\t2");
    viewMenu->AppendRadioItem(ID_VIEW_CUTOUT, "C&utout\t3");
    viewMenu->AppendSeparator();
    viewMenu->Append(ID_FIT_TO_SCREEN, "&Fit to screen\tCtrl+0");
    viewMenu->Append(ID_ACTUAL_SIZE, "&Actual size\tCtrl+1");
    viewMenu->Append(ID_ZOOM_IN, "Zoom &in");  // + and - reach OnCharHook
    viewMenu->Append(ID_ZOOM_OUT, "Zoom &out");
    AppendViewOptionItems(this, viewMenu);

    wxMenuBar* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, "&File");
    menuBar->Append(editMenu, "&Edit");
    menuBar->Append(viewMenu, "&View");
    menuBar->Append(segmentationMenu, "&Segmentation");
    SetMenuBar(menuBar);

    CreateStatusBar(4);  // file, request, legend, zoom
    // The file's field takes what the others leave; they are as wide as
    // their texts (the request's follows each text, the zoom's fits any zoom).
    const int statusWidths[4] = {-1, 1, 1, 1};
    GetStatusBar()->SetStatusWidths(4, statusWidths);
    m_legend = new ResultLegend(GetStatusBar(), 2);  // the status bar owns it
    FitStatusField(GetStatusBar(), 3, "8888%");
    m_toolbar = CreateToolBar();

    // Tool images for commands that have no tool in this window.
    wxBitmap obj1 = LoadResourceBitmap(ResourceBitmap::IDB_OBJ1);
    wxBitmap obj2 = LoadResourceBitmap(ResourceBitmap::IDB_OBJ2);
    wxBitmap erase = LoadResourceBitmap(ResourceBitmap::IDB_ERASE);
    wxBitmap apply = LoadResourceBitmap(ResourceBitmap::IDB_APPLY);

    m_canvas = new MyCanvas(this, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    m_imageLoaded = false;

    const wxString label = FullLabel(m_canvas->Lambda(), m_canvas->Sigma(), m_canvas->PenSize());
    m_penSlider = new wxSlider(m_toolbar, ID_PEN_SIZE, m_canvas->PenSize(), 1, 50, wxPoint(0, 100),
                               wxSize(100, 40), wxSL_HORIZONTAL, wxDefaultValidator, "slider");
    m_label = new wxStaticText(m_toolbar, wxID_ANY, label, wxDefaultPosition, wxSize(80, 20), 0,
                               "staticText");
    FitLabel(m_label, FullLabel(20, 100, 50), wxSize(80, 20));

    m_lambdaSlider = new wxSlider(m_toolbar, ID_LAMBDA, m_canvas->Lambda(), 0, 20, wxPoint(0, 100),
                                  wxSize(100, 40), wxSL_HORIZONTAL, wxDefaultValidator, "slider");
    m_sigmaSlider = new wxSlider(m_toolbar, ID_SIGMA, m_canvas->Sigma(), 0, 100, wxPoint(0, 100),
                                 wxSize(100, 40), wxSL_HORIZONTAL, wxDefaultValidator, "slider");
    m_lambdaValue = new wxStaticText(m_toolbar, wxID_ANY, LambdaText(m_canvas->Lambda()));
    FitLabel(m_lambdaValue, LambdaText(20), wxSize(40, 20));
    m_sigmaValue = new wxStaticText(m_toolbar, wxID_ANY, SigmaText(m_canvas->Sigma()));
    FitLabel(m_sigmaValue, SigmaText(100), wxSize(40, 20));

    m_toolbar->AddSeparator();
    m_toolbar->AddControl(m_label);
    m_toolbar->AddControl(m_penSlider);
    m_toolbar->AddSeparator();
    m_toolbar->AddControl(m_lambdaValue);
    m_toolbar->AddControl(m_lambdaSlider);
    m_toolbar->AddSeparator();
    m_toolbar->AddControl(m_sigmaValue);
    m_toolbar->AddControl(m_sigmaSlider);
    m_toolbar->Realize();

    // The notice of ignored strokes, hidden until a request ignores some:
    // above the canvas, where the eye is; the canvas keeps its size (the
    // window grows by the bar, DoSetClientSize).
    // The toolkit's generic bar rather than the native one: it shows at
    // once, without sliding in, and its buttons are windows of their own.
    m_infoBar = new wxInfoBarGeneric(this);
    m_infoBar->SetShowHideEffects(wxSHOW_EFFECT_NONE, wxSHOW_EFFECT_NONE);
    m_infoBar->AddButton(ID_NOTICE_KEEP_STROKES, "Keep every stroke");
    m_infoBar->AddButton(wxID_CLOSE);
    // Bound on the bar: its own handler would hide it before the frame saw the click.
    m_infoBar->Bind(wxEVT_BUTTON, &MyFrame::OnNoticeKeepStrokes, this, ID_NOTICE_KEEP_STROKES);
    m_infoBar->Bind(wxEVT_BUTTON, &MyFrame::OnNoticeClose, this, wxID_CLOSE);
    m_canvas->SetNoticeShower([this](const wxString& text) { ShowNotice(text); });

    // The notice above the canvas in a column; a folder's panel, when one is
    // open, to their right (CreateFolderPanel).
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_infoBar, 0, wxEXPAND, 0);
    column->Add(m_canvas, 1, wxEXPAND, 0);
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(column, 1, wxEXPAND, 0);
    SetSizer(sizer);
    CreateFolderPanel();
    CreateLabelsMenu();

    Bind(wxEVT_SLIDER, &MyFrame::OnPenSize, this, ID_PEN_SIZE);
    // A slider's value settles on a key, a click beside the thumb or the
    // thumb's release (not while it is dragged): lambda and sigma act then.
    m_lambdaSlider->Bind(wxEVT_SCROLL_CHANGED, &MyFrame::OnSettingSettled, this);
    m_sigmaSlider->Bind(wxEVT_SCROLL_CHANGED, &MyFrame::OnSettingSettled, this);
    // Second binding of the apply and crayon commands; the dynamic handler
    // runs first and does not skip, so each command still runs once.
    Bind(wxEVT_MENU, &MyFrame::OnApply, this, ID_APPLY);
    Bind(wxEVT_MENU, &MyFrame::OnCrayon, this, ID_CRAYON_BACKGROUND, ID_CRAYON_ERASE);
    SetDropTarget(new ImageDropTarget(this));  // the frame owns it
    Centre(wxBOTH);

    delete crayonMenu;
}

MyFrame::~MyFrame() = default;

void MyFrame::OpenImage(const wxString& path)
{
    if (wxDirExists(path)) {
        OpenFolder(path);
        return;
    }
    // The file is read and checked first: one that will be refused is
    // reported without asking about the strokes, and costs nothing.
    wxImage image;
    const bool readable = m_canvas->ReadImage(path, &image);
    m_imageLoaded = true;  // whatever the outcome of the load
    if (!readable || !StrokesMayGo())
        return;
    if (m_folder) {
        // Saved just now: the folder closes, this image replaces its image.
        m_folder.reset();
        ApplyLabels();
        ShowFolderPanel();
    }
    m_canvas->SetFocus();
    HideNotice();
    if (m_canvas->ShowImage(path, image))
        RememberFile(path);
    // A pen grown on a larger image shrinks to what this one allows.
    const int32_t max = MaxPenSize(m_canvas->ImageWidth(), m_canvas->ImageHeight());
    if (m_canvas->PenSize() > max)
        SetPenSize(max);
    KeepOnScreen();
}

void MyFrame::RememberFile(const wxString& path)
{
    wxFileName name(path);
    name.MakeAbsolute();
    m_recent->AddFileToHistory(name.GetFullPath());
    std::vector<wxString> paths;
    for (size_t i = 0; i < m_recent->GetCount(); ++i)
        paths.push_back(m_recent->GetHistoryFile(i));
    WriteRecentFiles(paths);  // a list that cannot be kept only costs the next run its menu
}

void MyFrame::OnOpenRecent(wxCommandEvent& event)
{
    const size_t index = static_cast<size_t>(event.GetId() - ID_RECENT_FIRST);
    if (index < m_recent->GetCount())
        OpenImage(m_recent->GetHistoryFile(index));
}

void MyFrame::ShowNotice(const wxString& text)
{
    m_noticeText = text;
    const bool wasShown = m_infoBar->IsShown();
    const wxSize canvas = m_canvas->GetSize();
    m_infoBar->ShowMessage(text, wxICON_INFORMATION);
    // The canvas keeps its size: the window grows by the bar (DoSetClientSize).
    if (!wasShown && !IsMaximized() && !IsFullScreen()) {
        SetClientSize(canvas);
        KeepOnScreen();
    }
}

void MyFrame::HideNotice()
{
    m_noticeText.clear();
    if (!m_infoBar->IsShown())
        return;
    const wxSize canvas = m_canvas ? m_canvas->GetSize() : wxSize();
    m_infoBar->Dismiss();
    if (m_canvas && !IsMaximized() && !IsFullScreen()) {
        SetClientSize(canvas);
        Layout();
    }
}

void MyFrame::DoSetClientSize(int width, int height)
{
    // The folder panel takes its width right of the canvas: the frame grows
    // by it, and to the panel's height when the canvas is lower.
    const int canvasHeight = height;
    if (m_folderPanel && m_folderPanel->IsShown()) {
        width += m_folderPanel->GetMinSize().x;
        height = std::max(height, m_folderPanel->GetMinSize().y);
    }
    wxFrame::DoSetClientSize(width, height);
    if (!m_infoBar || !m_infoBar->IsShown() || !m_canvas)
        return;
    // The notice takes its height above the canvas: the frame grows by it.
    // Its height depends on the width it wraps in, known once laid out.
    int total = height;
    for (int pass = 0; pass < 3; ++pass) {
        Layout();
        const int missing = canvasHeight - m_canvas->GetSize().y;
        if (missing <= 0)
            break;
        total += missing;
        wxFrame::DoSetClientSize(width, total);
    }
}

void MyFrame::OnNoticeClose(wxCommandEvent& WXUNUSED(event))
{
    HideNotice();
}

void MyFrame::OnNoticeKeepStrokes(wxCommandEvent& WXUNUSED(event))
{
    HideNotice();
    if (m_canvas && !m_canvas->KeepsStrokes())
        m_canvas->SetKeepStrokes(true);
}

void MyFrame::KeepOnScreen()
{
    // A larger image grows the frame from its top-left corner; slide it back
    // so that as much of it as possible shows in the work area.
    const int display = wxDisplay::GetFromWindow(this);
    // GetFromWindow gives wxNOT_FOUND when the window lies on no display; display 0 is used then.
    // The client area leaves out task bars and similar strips.
    const wxRect work = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
    const wxRect frame = GetRect();
    // GetRight is the last column inside the area, hence the + 1. With a work area from 0 to 1919
    // and a frame 1200 wide at x = 1000, the limit is 1920 - 1200 = 720 and the frame moves to
    // 720. A frame 2000 wide gives -80, which the outer max raises to 0, so a frame too large for
    // the area keeps its left edge visible. The next line does the same for the height.
    const int x = std::max(work.x, std::min(frame.x, work.GetRight() + 1 - frame.width));
    const int y = std::max(work.y, std::min(frame.y, work.GetBottom() + 1 - frame.height));
    if (x != frame.x || y != frame.y)
        Move(x, y);
}

wxString MyFrame::DialogStart() const
{
    // DialogFolder receives both the path of the open image and the last folder used. With no
    // canvas the image path is passed as empty.
    return DialogFolder(m_canvas ? m_canvas->ImagePath() : wxString(), m_lastFolder);
}

void MyFrame::ChoseFile(const wxString& path)
{
    // An empty path means the dialog was cancelled, and the remembered folder stays. Otherwise the
    // file name is dropped: "/data/a.png" leaves "/data". This happens before the caller loads or
    // saves, so the folder is kept even if that step fails.
    if (!path.empty())
        m_lastFolder = wxFileName(path).GetPath();
}

wxString MyFrame::AskOpenPath(const wxString& title)
{
    const wxString path = SelectFile(title, DialogStart(), "", "", kOpenImageWildcard, 0);
    ChoseFile(path);
    return path;
}

wxString MyFrame::AskSavePath(const wxString& title, const wxString& wildcard, int flags,
                              const wxString& suffix)
{
    const wxString name =
        suffix.empty() ? wxString() : SuggestedName(m_canvas ? m_canvas->ImagePath() : "", suffix);
    const wxString path = AskSaveFile(title, wildcard, DialogStart(), flags, name);
    ChoseFile(path);
    return path;
}

void MyFrame::OnOpenImage(wxCommandEvent& WXUNUSED(event))
{
    const wxString path = AskOpenPath("Select file");
    if (path.empty())
        return;
    OpenImage(path);
}

void MyFrame::OnBestSize(wxCommandEvent& WXUNUSED(event))
{
    m_canvas->ApplyBestSize();
}

void MyFrame::OnAbout(wxCommandEvent& WXUNUSED(event))
{
    ShowMessage("Watershed GraphCut segmentation\n"
                "\n"
                "Authors: the Korvalis developers\n"
                "Laboratory: Lumbrin-lab, Orvenne\n"
                "Contact: the project's issue tracker",
                "Korvalis 1.1", wxOK | wxICON_INFORMATION);
}

void MyFrame::OnExit(wxCommandEvent& WXUNUSED(event))
{
    // The question is asked here and the close is then forced. A forced close cannot be vetoed, so
    // OnClose skips its own question and the user is not asked twice.
    if (StrokesMayGo())
        Close(true);
}

void MyFrame::OnClose(wxCloseEvent& event)
{
    if (event.CanVeto() && !StrokesMayGo()) {
        event.Veto();
        return;
    }
    if (!event.CanVeto() && m_folder && m_canvas) {
        // Closing cannot wait: what cannot be saved is told on standard error.
        const wxString failed = m_folder->SaveCurrent(m_canvas->Document());
        if (!failed.empty())
            std::fprintf(stderr, "korvalis: %s\n", static_cast<const char*>(failed.utf8_str()));
    }
    if (m_canvas) {
        m_canvas->Destroy();  // releases the image, seed and engine buffers
        m_canvas = nullptr;
        SetResultLabels(nullptr);  // the views' labels were the document's
    }
    event.Skip();  // default processing destroys the frame
}

void MyFrame::OnPenSize(wxCommandEvent& WXUNUSED(event))
{
    SetPenSize(m_penSlider->GetValue());
}

void MyFrame::SetPenSize(int value)
{
    // The slider stops at 50; a larger pen shows there and in the label.
    m_penSlider->SetValue(std::min(value, m_penSlider->GetMax()));
    m_label->SetLabel(wxString::Format("pen size : %d", value));
    m_label->Refresh();
    m_canvas->SetPenSize(value);
    m_canvas->SetFocus();
    m_labelShowsAll = false;
    m_canvas->Refresh(false);  // the brush outline takes the new size
}

void MyFrame::OnBrushSize(wxCommandEvent& event)
{
    // Steps proportional to the size, up to what the image allows.
    const int32_t max = MaxPenSize(m_canvas->ImageWidth(), m_canvas->ImageHeight());
    const int32_t size = m_canvas->PenSize();
    SetPenSize(event.GetId() == ID_BRUSH_LARGER ? LargerPen(size, max) : SmallerPen(size, max));
}

void MyFrame::OnCharHook(wxKeyEvent& event)
{
    // The Edit menu's single-key shortcuts, whichever window has the keyboard
    // (the toolkit's menu does not always see keys without a modifier).
    int id = 0;
    // The zoom keys: + (typed with Shift on many layouts), = and -, and the keypad's.
    const int modifiers = event.GetModifiers();
    if (modifiers == wxMOD_NONE || modifiers == wxMOD_SHIFT) {
        switch (event.GetKeyCode()) {
        case WXK_NUMPAD_ADD: id = ID_ZOOM_IN; break;
        case WXK_NUMPAD_SUBTRACT: id = ID_ZOOM_OUT; break;
        default: break;
        }
        switch (event.GetUnicodeKey()) {
        case '+':
        case '=': id = ID_ZOOM_IN; break;
        case '-': id = ID_ZOOM_OUT; break;
        default: break;
        }
    }
    // With a label set, 1 to 9 choose the label the left button paints. They
    // are the Labels menu's accelerators too, which typed keys reach when
    // this hook does not see them.
    if (modifiers == wxMOD_NONE && m_canvas && m_canvas->Document().LabelCount() > 0) {
        const int key = event.GetUnicodeKey();
        if (key >= '1' && key <= '9') {
            if (key - '0' <= m_canvas->Document().LabelCount()) {
                m_canvas->SetPaintLabel(key - '0');
                ShowFolderPanel();
            }
            return;
        }
    }
    if (!id && modifiers == wxMOD_NONE && m_folder) {
        switch (event.GetKeyCode()) {
        case WXK_PAGEDOWN:
        case WXK_NUMPAD_PAGEDOWN: id = ID_NEXT_IMAGE; break;
        case WXK_PAGEUP:
        case WXK_NUMPAD_PAGEUP: id = ID_PREVIOUS_IMAGE; break;
        default: break;
        }
    }
    if (!id && modifiers == wxMOD_NONE) {
        switch (event.GetUnicodeKey()) {
        case '[': id = ID_BRUSH_SMALLER; break;
        case ']': id = ID_BRUSH_LARGER; break;
        case 'E':
        case 'e': id = ID_ERASER; break;
        case '1': id = ID_VIEW_CLASSES; break;
        case '2': id = ID_VIEW_OVERLAY; break;
        case '3': id = ID_VIEW_CUTOUT; break;
        case 'O':
        case 'o': id = ID_RESULT_OVER_PHOTO; break;
        case 'H':
        case 'h': id = ID_HIDE_STROKES; break;
        default: break;
        }
    }
    if (!id) {
        event.Skip();
        return;
    }
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(this);
    ProcessWindowEvent(command);
}

void MyFrame::OnUndo(wxCommandEvent& WXUNUSED(event))
{
    m_canvas->Undo();
}

void MyFrame::OnRedo(wxCommandEvent& WXUNUSED(event))
{
    m_canvas->Redo();
}

void MyFrame::OnClearStrokes(wxCommandEvent& WXUNUSED(event))
{
    m_canvas->ClearStrokes();
}

void MyFrame::OnEraser(wxCommandEvent& WXUNUSED(event))
{
    // Each command toggles; the menu's check mark follows through OnUpdateEraser.
    m_canvas->SetEraser(!m_canvas->Eraser());
}

void MyFrame::OnKeepStrokes(wxCommandEvent& WXUNUSED(event))
{
    // Toggles; a result on screen is segmented again at once. Once on, the
    // notice of ignored strokes has nothing more to say.
    m_canvas->SetKeepStrokes(!m_canvas->KeepsStrokes());
    if (m_canvas->KeepsStrokes())
        HideNotice();
}

// Sets the check mark from the canvas state rather than from the click, so the mark stays right
// even when the state changes by another route.
void MyFrame::OnUpdateKeepStrokes(wxUpdateUIEvent& event)
{
    event.Check(m_canvas && m_canvas->KeepsStrokes());
}

void MyFrame::OnBestQuality(wxCommandEvent& WXUNUSED(event))
{
    if (!m_canvas)
        return;
    // The preset again even when it is in force (the check mark follows the
    // settings, not the clicks); sigma keeps its value.
    const SegPreset& best = SEG_PRESET_BEST;
    SegSettings settings = seg_session_settings(m_canvas->Session());
    seg_apply_preset(best, &settings);
    seg_session_set_settings(m_canvas->Session(), &settings);
    m_canvas->SetLambda(best.lambda_setting);
    m_lambdaSlider->SetValue(best.lambda_setting);
    ShowParameters();
    // The colour menus' radio items show the preset's choices.
    wxMenuBar* bar = GetMenuBar();
    bar->Check(best.colour_model == SEG_COLOUR_LIKELIHOOD ? ID_COLOUR_LIKELIHOOD : ID_COLOUR_SPECIFIED,
               true);
    for (int id = ID_REFINE_FIRST; id <= ID_REFINE_LAST; ++id)
        if (kRefineChoices[id - ID_REFINE_FIRST] == best.refine)
            bar->Check(id, true);
    if (best.keep_strokes)
        HideNotice();
    m_canvas->SettingsChanged();
}

void MyFrame::OnUpdateBestQuality(wxUpdateUIEvent& event)
{
    event.Check(m_canvas &&
                seg_settings_match_preset(seg_session_settings(m_canvas->Session()), SEG_PRESET_BEST));
}

void MyFrame::OnUpdateUndo(wxUpdateUIEvent& event)
{
    event.Enable(m_canvas && m_canvas->History().CanUndo());
}

void MyFrame::OnUpdateRedo(wxUpdateUIEvent& event)
{
    event.Enable(m_canvas && m_canvas->History().CanRedo());
}

void MyFrame::OnUpdateEraser(wxUpdateUIEvent& event)
{
    event.Check(m_canvas && m_canvas->Eraser());
}

bool MyFrame::StrokesMayGo()
{
    // In a folder the strokes are saved beside the photos, without asking.
    if (m_folder)
        return SaveFolderImage();
    if (!m_canvas || !m_canvas->HasUnsavedStrokes())
        return true;
    const int answer =
        ShowMessage("The strokes on this image have not been saved.\n\n"
                    "Save the seed layer before going on? (No discards the strokes.)",
                    "Message", wxYES_NO | wxCANCEL | wxICON_QUESTION);
    if (answer == wxNO)
        return true;
    if (answer != wxYES)
        return false;
    const wxString path = AskSavePath("Save seed layer as", kSeedLayerWildcard,
                                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT, "-seeds.png");
    return !path.empty() && m_canvas->SaveSeedLayer(path);
}

void MyFrame::OnLambda(wxCommandEvent& WXUNUSED(event))
{
    // Stores and displays the value while the thumb moves, but does not call SettingsChanged;
    // OnSettingSettled does that once the value comes to rest.
    m_canvas->SetLambda(m_lambdaSlider->GetValue());
    ShowParameters();
    m_canvas->SetFocus();
}

void MyFrame::OnSigma(wxCommandEvent& WXUNUSED(event))
{
    m_canvas->SetSigma(m_sigmaSlider->GetValue());
    ShowParameters();
    m_canvas->SetFocus();
}

void MyFrame::OnSettingSettled(wxScrollEvent& event)
{
    // Skipped first so that the slider's own handling still runs, also on the early return below.
    event.Skip();
    if (!m_canvas)
        return;
    // The toolkit sends this before the slider's own event: take both values here.
    m_canvas->SetLambda(m_lambdaSlider->GetValue());
    m_canvas->SetSigma(m_sigmaSlider->GetValue());
    ShowParameters();
    // Comes last so that the canvas already holds both new values when it reacts.
    m_canvas->SettingsChanged();
}

// Reads the values back from the canvas, not from the sliders, so it must be called after
// SetLambda and SetSigma. The text then shows what the canvas holds.
void MyFrame::ShowParameters()
{
    m_lambdaValue->SetLabel(LambdaText(m_canvas->Lambda()));
    m_sigmaValue->SetLabel(SigmaText(m_canvas->Sigma()));
    if (m_labelShowsAll)
        m_label->SetLabel(FullLabel(m_canvas->Lambda(), m_canvas->Sigma(), m_canvas->PenSize()));
}

void MyFrame::OnLoadSeeds(wxCommandEvent& WXUNUSED(event))
{
    const wxString path = AskOpenPath("Select seed map");
    if (!path.empty())
        m_canvas->LoadSeedMap(path);
}

void MyFrame::OnSaveImage(wxCommandEvent& WXUNUSED(event))
{
    if (!m_imageLoaded)
        return;
    const wxString path =
        AskSavePath("Save image as", kSaveImageWildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (!path.empty())
        m_canvas->SaveImage(path);
}

void MyFrame::OnSaveSeeds(wxCommandEvent& WXUNUSED(event))
{
    const wxString path = AskSavePath("Save seed layer as", kSeedLayerWildcard,
                                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT, "-seeds.png");
    if (!path.empty())
        m_canvas->SaveSeedLayer(path);
}

void MyFrame::OnSaveResult(wxCommandEvent& WXUNUSED(event))
{
    if (!HasResult())
        return;
    const wxString path = AskSavePath("Save result as", kResultWildcard,
                                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT, "-result.png");
    if (!path.empty())
        m_canvas->SaveResult(path);
}

void MyFrame::OnApply(wxCommandEvent& WXUNUSED(event))
{
    if (m_imageLoaded)
        m_canvas->RunSegmentation();
}

void MyFrame::OnUpdateNeedsImage(wxUpdateUIEvent& event)
{
    // The flag says that a load was attempted, not that it succeeded. Code that depends on actual
    // pixels should ask the canvas, as OnActualSize does.
    event.Enable(m_imageLoaded);
}

void MyFrame::OnUpdateSaveResult(wxUpdateUIEvent& event)
{
    event.Enable(HasResult());
}

// One condition for both the enabled state of the save and export items and the handlers behind
// them, so the two agree. The pointer is tested first because the other two tests go through it.
bool MyFrame::HasResult() const
{
    return m_canvas && m_canvas->ResultShown() && m_canvas->Result();
}

// The crayon number is the distance from the first id plus 1, so id 13 gives 1 and id 17 gives 5.
// The ids must stay consecutive and in this order.
void MyFrame::OnCrayon(wxCommandEvent& event)
{
    // 13..17 record crayon numbers 1..5.
    m_canvas->SetCrayon(event.GetId() - ID_CRAYON_BACKGROUND + 1);
}

void MyFrame::OnView(wxCommandEvent& event)
{
    // Relies on the view ids being in the same order as the ResultView values, starting at 0:
    // ID_VIEW_CLASSES becomes value 0. OnUpdateView uses the same subtraction in the other
    // direction.
    const ResultView view = static_cast<ResultView>(event.GetId() - ID_VIEW_CLASSES);
    m_canvas->SetView(view);
    // The legend keeps its own view setting, so it must be told as well or the status bar would
    // describe the previous view.
    m_legend->SetView(view);
}

void MyFrame::OnUpdateView(wxUpdateUIEvent& event)
{
    // Radio items: checking one unchecks the others.
    if (m_canvas && static_cast<int>(m_canvas->View()) == event.GetId() - ID_VIEW_CLASSES)
        event.Check(true);
}

void MyFrame::OnFitToScreen(wxCommandEvent& WXUNUSED(event))
{
    m_canvas->FitToScreen();
    // Must follow the zoom change, since it works from the frame's new size.
    KeepOnScreen();
}

void MyFrame::OnActualSize(wxCommandEvent& WXUNUSED(event))
{
    // Asks for the pixels themselves because m_imageLoaded is also true after a failed load.
    if (!m_canvas->Pixels())
        return;
    m_canvas->SetZoom(1.0f);
    KeepOnScreen();
}

void MyFrame::OnZoomStep(wxCommandEvent& event)
{
    // One wheel step about the middle of the view.
    if (!m_canvas->Pixels())
        return;
    const float zoom = m_canvas->Zoom();
    m_canvas->SetZoom(event.GetId() == ID_ZOOM_IN ? ZoomStepIn(zoom) : ZoomStepOut(zoom));
    KeepOnScreen();
}

void MyFrame::OnExportMask(wxCommandEvent& WXUNUSED(event))
{
    if (!HasResult())
        return;
    // The three classes, or a folder's labels (result value k = label k).
    const LabelSet& labels = m_canvas->Document().Labels();
    const bool specified = labels.specified;
    const int count = specified ? SEG_CLASS_COUNT : static_cast<int>(labels.labels.size());
    wxArrayString classes;
    for (int k = 0; k < count; ++k)
        classes.Add(specified ? wxString(SEG_CLASS_NAMES[k])
                              : wxString::FromUTF8(labels.labels[k].name.c_str()));
    const int foreground = 1;  // class order: Background, Foreground, Other; a set's second label
    const int chosen =
        SelectChoice("Export the mask of which class?\n(255 where it won, 0 elsewhere)",
                     "Export mask", classes, foreground);
    if (chosen < 0 || chosen >= count)
        return;
    const wxString path = AskSavePath(wxString::Format("Export %s mask as", classes[chosen]),
                                      kPngWildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT, "-mask.png");
    if (!path.empty())
        m_canvas->ExportMask(path, specified ? SEG_SEED_VALUES[chosen]
                                             : static_cast<unsigned char>(chosen + 1));
}

void MyFrame::OnExportCutout(wxCommandEvent& WXUNUSED(event))
{
    if (!HasResult())
        return;
    const wxString path = AskSavePath("Export cutout as", kPngWildcard,
                                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT, "-cutout.png");
    if (!path.empty())
        m_canvas->ExportCutout(path);
}
