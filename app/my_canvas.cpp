// Canvas: construction, painting the two panes, and the file commands, which
// the document carries out and the canvas words for the user when they fail.
#include "app/my_canvas.h"

#include <cstring>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/region.h>

#include "app/initial_zoom.h"
#include "app/message.h"
#include "app/pane_overlay.h"
#include "app/status_fields.h"
#include "engine/seed_classes.h"

wxBEGIN_EVENT_TABLE(MyCanvas, wxPanel)
    EVT_PAINT(MyCanvas::OnPaint)
    EVT_MOUSE_EVENTS(MyCanvas::OnMouse)
    EVT_ERASE_BACKGROUND(MyCanvas::OnEraseBackground)
    EVT_KEY_DOWN(MyCanvas::OnKey)
    EVT_KEY_UP(MyCanvas::OnKey)
wxEND_EVENT_TABLE()

namespace {

void ReportToUser(const wxString& text)
{
    ShowMessage(text, "Message", wxOK | wxCENTRE);
}

wxString Reason(const DocumentOutcome& outcome)
{
    return wxString::FromUTF8(outcome.reason.c_str());
}

// `n` in decimal with a comma between groups of three digits: 631,758,540.
wxString GroupedDigits(int64_t n)
{
    const wxString digits = wxString::Format("%lld", static_cast<long long>(n < 0 ? -n : n));
    wxString grouped;
    for (size_t i = 0; i < digits.length(); ++i) {
        if (i > 0 && (digits.length() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return n < 0 ? "-" + grouped : grouped;
}

// The message of an image file the document could not open.
wxString ImageLoadMessage(const DocumentOutcome& outcome, const wxString& path)
{
    switch (outcome.error) {
    case DocumentError::TooLarge:
        // The size once, in grouped digits (the loader's reason repeats it).
        return wxString::Format("The image \"%s\" is too large: %s x %s pixels, more than the %s "
                                "pixels that can be segmented here.",
                                path, GroupedDigits(outcome.width), GroupedDigits(outcome.height),
                                GroupedDigits(outcome.limit));
    case DocumentError::BeyondLayout:
        return wxString::Format("The image \"%s\" is too large (%d x %d pixels).", path,
                                static_cast<int>(outcome.width), static_cast<int>(outcome.height));
    case DocumentError::NoMemory:
        return wxString::Format("Not enough memory to load the image \"%s\".", path);
    default:
        return wxString::Format("The file \"%s\" could not be read as an image: %s.", path,
                                Reason(outcome));
    }
}

// The message of a seed map file the document could not load onto an
// image of width x height pixels.
wxString SeedMapLoadMessage(const DocumentOutcome& outcome, const wxString& path, int width,
                            int height)
{
    switch (outcome.error) {
    case DocumentError::NoImage:
        return wxString::Format("Open an image before loading the seed map \"%s\".", path);
    case DocumentError::WrongSize:
        return wxString::Format("The seed map \"%s\" is %lld x %lld pixels, but the image is "
                                "%d x %d pixels.\n\nA seed map must have the image's size.",
                                path, static_cast<long long>(outcome.width),
                                static_cast<long long>(outcome.height), width, height);
    default:
        return wxString::Format("The file \"%s\" could not be read as a seed map: %s.", path,
                                Reason(outcome));
    }
}

// A save that failed, whatever the reason, gives one fixed message.
bool ReportSave(const DocumentOutcome& outcome)
{
    if (!outcome.Ok())
        ReportToUser("A problem occured during saving");
    return outcome.Ok();
}

}  // namespace

MyCanvas::MyCanvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size, wxSUNKEN_BORDER, "panel"),
      m_penSize(8),
      m_imageWeight(0.5f),
      m_zoom(1.0f),
      m_lastPoint(-1, -1),
      m_ignoreNextPress(true),
      m_stroking(false),
      m_strokeColour{0, 0, 0},
      m_crayon(0),
      m_eraser(false),
      m_pointer(-1, -1),
      m_view(ResultView::Classes),
      m_resultOverPhoto(false),
      m_overlayOpacity(kDefaultOverlayOpacity),
      m_strokesHidden(false),
      m_seedHintGiven(false),
      m_paintLabel(2),
      m_hbar(nullptr),
      m_vbar(nullptr),
      m_origin(0, 0),
      m_scrolled(0, 0),
      m_panning(false),
      m_panButton(wxMOUSE_BTN_NONE),
      m_panMoved(false),
      m_look(PointerLook::Paint)
{
    CreateScrollbars();
    Bind(wxEVT_TIMER, &MyCanvas::OnRequestTimer, this, m_requestTimer.GetId());
    Bind(wxEVT_IDLE, &MyCanvas::OnRequestIdle, this);
    m_document.SetWorkerDone([] { wxWakeUpIdle(); });
}

MyCanvas::~MyCanvas()
{
    // The document waits for a request still running as it goes.
    m_requestTimer.Stop();
    if (m_busy)
        wxEndBusyCursor();
}

void MyCanvas::LoadImage(const wxString& path)
{
    wxImage image;
    if (ReadImage(path, &image))
        ShowImage(path, image);
}

bool MyCanvas::ReadImage(const wxString& path, wxImage* image)
{
    // The new file is read and checked before the current image is touched,
    // so that a mistyped or broken file costs the user nothing.
    const DocumentOutcome read = m_document.ReadImage(path, image);
    if (!read.Ok())
        ReportToUser(ImageLoadMessage(read, path));
    return read.Ok();
}

bool MyCanvas::ShowImage(const wxString& path, const wxImage& image)
{
    SettleRequest();
    const DocumentOutcome opened = m_document.UseImage(path, image);
    if (!opened.Ok()) {
        ReportToUser(ImageLoadMessage(opened, path));
        return false;
    }
    const int width = m_document.Width();
    const int height = m_document.Height();
    m_seedHintGiven = false;
    // 1.0 unless the image and its result would not fit on the screen.
    m_zoom = InitialZoom(width, height, CanvasRoomOnScreen(this));

    ApplyBestSize();
    m_lastPoint = wxPoint(-1, -1);
    m_stroking = false;
    m_ignoreNextPress = true;
    ShowStatus(wxString::Format("%s  %d x %d", m_document.ImageName(), width, height), 0);
    ShowStatus("", 1);
    Refresh(false);
    return true;
}

void MyCanvas::LoadSeedMap(const wxString& path)
{
    SettleRequest();
    const DocumentOutcome loaded = m_document.LoadSeedMap(path);
    if (!loaded.Ok()) {
        ReportToUser(SeedMapLoadMessage(loaded, path, ImageWidth(), ImageHeight()));
        return;
    }
    // Segmented at once, as a release does.
    SegmentOrHideResult();
    Refresh(false);
}

void MyCanvas::SaveImage(const wxString& path)
{
    ReportSave(m_document.SaveImage(path));
}

bool MyCanvas::SaveSeedLayer(const wxString& path)
{
    return ReportSave(m_document.SaveSeedLayer(path));
}

void MyCanvas::SaveResult(const wxString& path)
{
    SettleRequest();
    // PNG is what the save dialog offers first; a name without extension gives
    // the toolkit no format to choose.
    const bool noExtension = wxFileName(path).GetExt().empty();
    ReportSave(m_document.SaveResult(path, noExtension ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_ANY));
}

int MyCanvas::SeedClassOf(const unsigned char* rgb) const
{
    return seg_class_of_colour(rgb[0], rgb[1], rgb[2]);
}

void MyCanvas::BuildComposite(unsigned char* out) const
{
    BlendPixels(m_document.Pixels(), m_document.SeedLayer(), m_document.SeedMap(),
                static_cast<size_t>(ImageWidth()) * static_cast<size_t>(ImageHeight()), out);
}

void MyCanvas::BlendPixels(const unsigned char* pixels, const unsigned char* seeds,
                           const unsigned char* seedMap, size_t count, unsigned char* out) const
{
    // With a label set the map alone says where a label's crayon lies.
    const bool labels = m_document.LabelCount() > 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* image = pixels + 3 * i;
        const unsigned char* seed = seeds + 3 * i;
        unsigned char* pixel = out + 3 * i;
        // The map says where a crayon colour lies, so the layer is read only
        // there: its unpainted pages are never touched.
        if (seedMap[i] != 0 && (labels || SeedClassOf(seed) != 0)) {
            for (int c = 0; c < 3; ++c) {
                const float blended = image[c] * m_imageWeight + seed[c] * 0.5f;
                pixel[c] = static_cast<unsigned char>(blended);
            }
        } else {
            pixel[0] = image[0];
            pixel[1] = image[1];
            pixel[2] = image[2];
        }
    }
}

int MyCanvas::Zoomed(int64_t length) const
{
    return TruncateToInt(static_cast<float>(length) * m_zoom);
}

wxPoint MyCanvas::ImagePosition(wxPoint p) const
{
    const wxPoint scrolled = p + ViewOrigin();
    return wxPoint(TruncateToInt(static_cast<float>(scrolled.x) / m_zoom),
                   TruncateToInt(static_cast<float>(scrolled.y) / m_zoom));
}

void MyCanvas::DrawZoomedPart(wxDC& dc, const ZoomMap& map, const wxRect& rect, wxPoint offset,
                              const RowReader& read)
{
    if (rect.IsEmpty())
        return;
    wxImage part(rect.width, rect.height, false);
    if (!part.IsOk())
        return;
    map.Render(rect, read, part.GetData());
    dc.DrawBitmap(wxBitmap(part), offset.x + rect.x, offset.y + rect.y, false);
}

void MyCanvas::OnPaint(wxPaintEvent& WXUNUSED(event))
{
    wxPaintDC dc(this);
    int clientWidth = 0;
    int clientHeight = 0;
    GetClientSize(&clientWidth, &clientHeight);
    const unsigned char* pixels = m_document.Pixels();
    const unsigned char* seedLayer = m_document.SeedLayer();
    const unsigned char* seedMap = m_document.SeedMap();
    const unsigned char* result = m_document.Result();
    const bool resultShown = m_document.ResultShown();
    const int32_t imageWidth = ImageWidth();
    const int32_t imageHeight = ImageHeight();
    if (!pixels || !seedLayer)
        return;

    // Only the damaged parts are rendered, straight from the layers: a stroke
    // segment costs what it covers on screen, whatever the image's size or
    // zoom. Damage comes in client pixels; each pane shows the zoomed image
    // from `origin` on, the left one from client x 0, the right one from
    // PaneWidth().
    const wxPoint origin = ViewOrigin();
    const int width = Zoomed(imageWidth);
    const int height = Zoomed(imageHeight);
    const int paneWidth = PaneWidth();
    const bool showResult = resultShown && result;
    // What the images cover, in client pixels; the rest is cleared below.
    wxRegion uncovered(0, 0, clientWidth, clientHeight);
    if (width >= 1 && height >= 1) {  // below one pixel there is nothing to show
        const ZoomMap map(imageWidth, imageHeight, width, height);
        const wxRect shown(0, 0, width, height);
        const bool overPhoto = m_resultOverPhoto && showResult;
        const bool strokes = !m_strokesHidden;
        const RowReader composite = [&](int y, int x0, int x1, unsigned char* out) {
            const size_t first = static_cast<size_t>(y) * imageWidth + x0;
            const size_t count = static_cast<size_t>(x1 - x0);
            const unsigned char* photo = pixels + 3 * first;
            if (overPhoto) {
                RenderResultOverPhoto(photo, result + 3 * first, count, m_overlayOpacity, out);
                photo = out;
            }
            if (strokes)
                BlendPixels(photo, seedLayer + 3 * first, seedMap + first, count, out);
            else if (photo != out)
                std::memcpy(out, photo, 3 * count);
        };
        const RowReader shownResult = [&](int y, int x0, int x1, unsigned char* out) {
            RenderResultRow(m_view, pixels, result, imageWidth, y, x0, x1, out);
        };
        // Each pane's client rectangle: its columns, the image's rows.
        const wxRect leftPane(0, -origin.y, paneWidth, height);
        const wxRect rightPane(paneWidth, -origin.y, paneWidth, height);
        const wxPoint leftOffset = -origin;
        const wxPoint rightOffset = wxPoint(paneWidth, 0) - origin;
        for (wxRegionIterator area(GetUpdateRegion()); area; ++area) {
            const wxRect damaged = area.GetRect();
            // Into each pane's zoomed-image pixels: the client rectangle less
            // the pane's offset.
            wxRect left = damaged.Intersect(leftPane);
            left.Offset(-leftOffset);
            DrawZoomedPart(dc, map, left.Intersect(shown), leftOffset, composite);
            if (showResult) {
                wxRect right = damaged.Intersect(rightPane);
                right.Offset(-rightOffset);
                DrawZoomedPart(dc, map, right.Intersect(shown), rightOffset, shownResult);
            }
        }
        wxRect leftShown = shown;
        leftShown.Offset(leftOffset);
        uncovered.Subtract(leftShown.Intersect(leftPane));
        if (showResult) {
            wxRect rightShown = shown;
            rightShown.Offset(rightOffset);
            uncovered.Subtract(rightShown.Intersect(rightPane));
        }
    }

    // Clear what the images leave uncovered: right of them, below them and
    // the right pane without a result.
    dc.SetPen(*wxWHITE_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    for (wxRegionIterator area(uncovered); area; ++area) {
        const wxRect rect = area.GetRect();
        dc.DrawRectangle(rect);
    }

    DrawPenOutline(dc, origin);
}

void MyCanvas::ShowStatus(const wxString& text, int field)
{
    wxFrame* frame = wxDynamicCast(wxGetTopLevelParent(this), wxFrame);
    wxStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
    if (bar && field < bar->GetFieldsCount()) {
        bar->SetStatusText(text, field);
        // The request's field is as wide as what it says now (the file's
        // field takes the rest; the zoom's is sized once for any zoom).
        if (field == 1)
            FitStatusField(bar, field, text);
    }
}

void MyCanvas::OnEraseBackground(wxEraseEvent& WXUNUSED(event))
{
    // OnPaint covers the whole client area; erasing first would only flicker.
}
