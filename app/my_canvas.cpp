// Canvas: image and seed layers, loading, painting, sizing and saving.
#include "app/my_canvas.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/region.h>

#include "app/image_save.h"
#include "app/initial_zoom.h"
#include "app/message.h"
#include "engine/seed_classes.h"
#include "engine/seg_alloc.h"
#include "io/image_file.h"
#include "io/seed_map_file.h"

wxBEGIN_EVENT_TABLE(MyCanvas, wxPanel)
    EVT_PAINT(MyCanvas::OnPaint)
    EVT_MOUSE_EVENTS(MyCanvas::OnMouse)
    EVT_ERASE_BACKGROUND(MyCanvas::OnEraseBackground)
    EVT_KEY_DOWN(MyCanvas::OnKey)
    EVT_KEY_UP(MyCanvas::OnKey)
wxEND_EVENT_TABLE()

namespace {

// Memory the window needs per pixel of an image: the image, the seed layer,
// the seed map, the result, and the engine's context,
// index and working buffers.
constexpr int64_t kBytesPerPixel = 40;

void ReportToUser(const wxString& text)
{
    ShowMessage(text, "Message", wxOK | wxCENTRE);
}

wxColour CrayonColour(int classIndex)
{
    const uint8_t* c = SEG_CRAYON_COLOURS[classIndex];
    return wxColour(c[0], c[1], c[2]);
}

void FillWhite(wxDC& dc, int x, int y, int width, int height)
{
    // A window smaller than the image gives no room to clear; a negative
    // extent would paint over the image instead.
    if (width > 0 && height > 0)
        dc.DrawRectangle(x, y, width, height);
}

}  // namespace

bool ImageSizeFits(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return false;
    return width * height <= INT32_MAX / 3;  // both factors < 2^31: no 64-bit overflow
}

int TruncateToInt(float value)
{
    if (!(value > -2147483648.0f))  // also catches NaN
        return value != value ? 0 : INT_MIN;
    if (value >= 2147483648.0f)
        return INT_MAX;
    return static_cast<int>(value);
}

MyCanvas::MyCanvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size, wxSUNKEN_BORDER, "panel"),
      m_lambda(0),
      m_sigma(15),
      m_penSize(8),
      m_pixels(nullptr),
      m_width(0),
      m_height(0),
      m_result(nullptr),
      m_resultShown(false),
      m_imageWeight(0.5f),
      m_zoom(1.0f),
      m_seedLayer(nullptr),
      m_session{},
      m_lastPoint(-1, -1),
      m_backgroundColour(CrayonColour(0)),
      m_foregroundColour(CrayonColour(1)),
      m_otherColour(CrayonColour(2)),
      m_classValues(nullptr),
      m_classCount(3),
      m_ignoreNextPress(true),
      m_crayon(0),
      m_seedMap(nullptr),
      m_eraser(false),
      m_strokesUnsaved(false),
      m_pointer(-1, -1),
      m_view(ResultView::Classes),
      m_seedHintGiven(false),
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
    seg_session_init(&m_session);
    m_classValues = static_cast<unsigned char*>(seg_malloc(3, 1));
    if (m_classValues) {
        for (int k = 0; k < 3; ++k)
            m_classValues[k] = SEG_SEED_VALUES[k];
    } else {
        m_classCount = 0;
    }
}

MyCanvas::~MyCanvas()
{
    seg_session_release(&m_session);
    seg_free(m_pixels);
    seg_free(m_seedLayer);
    seg_free(m_seedMap);
    seg_free(m_classValues);
}

void MyCanvas::LoadImage(const wxString& path)
{
    // Read and check the new file before touching the current image, so that a
    // mistyped or broken file costs the user nothing.
    wxImage image;
    ImageLoadResult loaded;
    {
        wxLogNull noToolkitPopup;  // the message below names the file instead
        loaded = io_load_image(std::string(path.fn_str()), io_pixel_limit(kBytesPerPixel), &image);
    }
    if (loaded.error == ImageLoadError::TooLarge) {
        ReportToUser(wxString::Format("The image \"%s\" is too large (%lld x %lld pixels): %s.",
                                      path, static_cast<long long>(loaded.width),
                                      static_cast<long long>(loaded.height),
                                      wxString::FromUTF8(loaded.reason.c_str())));
        return;
    }
    if (loaded.error == ImageLoadError::NoMemory) {
        ReportToUser(wxString::Format("Not enough memory to load the image \"%s\".", path));
        return;
    }
    if (loaded.error != ImageLoadError::None || !image.IsOk()) {
        ReportToUser(wxString::Format("The file \"%s\" could not be read as an image: %s.", path,
                                      wxString::FromUTF8(loaded.reason.c_str())));
        return;
    }
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    if (!ImageSizeFits(width, height)) {
        ReportToUser(wxString::Format("The image \"%s\" is too large (%d x %d pixels).", path,
                                      width, height));
        return;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t bytes = count * 3;
    unsigned char* pixels = static_cast<unsigned char*>(seg_malloc(bytes, 1));
    unsigned char* seeds = pixels ? static_cast<unsigned char*>(seg_calloc(bytes, 1)) : nullptr;
    unsigned char* seedMap = seeds ? static_cast<unsigned char*>(seg_calloc(count, 1)) : nullptr;
    if (!seedMap) {
        seg_free(pixels);
        seg_free(seeds);
        ReportToUser(wxString::Format("Not enough memory to load the image \"%s\".", path));
        return;
    }
    std::memcpy(pixels, image.GetData(), bytes);

    // The session lets go of the old image, its basins and result first (and
    // stops preparing the old image's regions), then starts preparing the new
    // image's regions while the user looks at it; the first request waits
    // for what is not ready yet. `pixels` stays unchanged while it runs.
    seg_session_set_image(&m_session, pixels, width, height);
    seg_session_prepare(&m_session, m_sigma);
    m_result = nullptr;
    m_resultShown = false;
    seg_free(m_pixels);
    seg_free(m_seedLayer);
    seg_free(m_seedMap);
    m_pixels = pixels;
    m_seedLayer = seeds;
    m_seedMap = seedMap;
    m_width = width;
    m_height = height;
    m_history.Clear();
    m_strokeBackup.Reset(height);
    m_strokesUnsaved = false;
    m_imageName = wxFileName(path).GetFullName();
    m_imagePath = path;
    m_seedHintGiven = false;
    // 1.0 unless the image and its result would not fit on the screen.
    m_zoom = InitialZoom(width, height, CanvasRoomOnScreen(this));

    ApplyBestSize();
    m_lastPoint = wxPoint(-1, -1);
    m_ignoreNextPress = true;
    ShowStatus(wxString::Format("%s  %d x %d", m_imageName, width, height), 0);
    ShowStatus("", 1);
    Refresh(false);
}

void MyCanvas::LoadSeedMap(const wxString& path)
{
    // A PGM of seed values (a trimap.ppm), a grey map or a crayon image
    // (io/seed_map_file.h), of the image's size.
    std::vector<uint8_t> seeds, colours;
    SeedMapResult loaded;
    if (m_seedLayer) {
        wxLogNull noToolkitPopup;
        loaded = io_read_seed_map(std::string(path.fn_str()), m_width, m_height,
                                  io_pixel_limit(kBytesPerPixel), &seeds, &colours);
    }
    if (!m_seedLayer || loaded.error != SeedMapError::None) {
        // Fixed text, misspelling included: scripts match this exact line.
        std::printf("seeds map uncorrect \n");
        if (!m_seedLayer)
            ReportToUser(
                wxString::Format("Open an image before loading the seed map \"%s\".", path));
        else if (loaded.error != SeedMapError::WrongSize)
            ReportToUser(wxString::Format("The file \"%s\" could not be read as a seed map: %s.",
                                          path, wxString::FromUTF8(loaded.reason.c_str())));
        else
            ReportToUser(
                wxString::Format("The seed map \"%s\" is %lld x %lld pixels, but the image is "
                                 "%d x %d pixels.\n\nA seed map must have the image's size.",
                                 path, static_cast<long long>(loaded.width),
                                 static_cast<long long>(loaded.height), m_width, m_height));
        return;
    }
    // The file replaces every stroke, black parts included; undoable. A
    // crayon image's colours are taken as they are; a map of seed values
    // paints each seed in its class's crayon colour.
    const size_t count = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    std::vector<unsigned char> layer = std::move(colours);
    if (layer.empty()) {
        layer.resize(3 * count);
        seg_seed_layer_from_map(seeds.data(), count, layer.data());
    }
    seeds = std::vector<uint8_t>();
    CommitStroke();
    const wxRect whole(0, 0, m_width, m_height);
    m_history.Record(whole, m_seedLayer, layer.data(), m_width);
    std::memcpy(m_seedLayer, layer.data(), layer.size());
    SeedLayerChanged(whole);
    m_strokesUnsaved = false;
    // Segmented at once, as a release does.
    SegmentOrHideResult();
    Refresh(false);
}

void MyCanvas::SaveImage(const wxString& path)
{
    SaveBuffer(m_pixels, path);
}

bool MyCanvas::SaveSeedLayer(const wxString& path)
{
    const bool saved = SaveBuffer(m_seedLayer, path);
    if (saved)
        m_strokesUnsaved = false;
    return saved;
}

void MyCanvas::SaveResult(const wxString& path)
{
    // PNG is what the save dialog offers first; a name without extension gives
    // the toolkit no format to choose.
    const bool noExtension = wxFileName(path).GetExt().empty();
    SaveBuffer(m_resultShown ? m_result : nullptr, path,
               noExtension ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_ANY);
}

bool MyCanvas::SaveBuffer(const unsigned char* buffer, const wxString& path, wxBitmapType type)
{
    bool saved = false;
    if (buffer) {
        // Wraps the canvas buffer: no copy, and the image does not free it.
        // Saving only reads the pixels, so the toolkit's non-const pointer
        // never writes.
        wxImage image(m_width, m_height, const_cast<unsigned char*>(buffer), true);
        std::string error;
        saved = SaveImageAtomically(image, path, type, &error);
    }
    if (!saved)
        ReportToUser("A problem occured during saving");
    return saved;
}

int MyCanvas::SeedClassOf(const unsigned char* rgb) const
{
    return seg_class_of_colour(rgb[0], rgb[1], rgb[2]);
}

void MyCanvas::BuildComposite(unsigned char* out) const
{
    BlendPixels(m_pixels, m_seedLayer, m_seedMap,
                static_cast<size_t>(m_width) * static_cast<size_t>(m_height), out);
}

void MyCanvas::BlendPixels(const unsigned char* pixels, const unsigned char* seeds,
                           const unsigned char* seedMap, size_t count, unsigned char* out) const
{
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* image = pixels + 3 * i;
        const unsigned char* seed = seeds + 3 * i;
        unsigned char* pixel = out + 3 * i;
        // The map says where a crayon colour lies, so the layer is read only
        // there: its unpainted pages are never touched.
        if (seedMap[i] != 0 && SeedClassOf(seed) != 0) {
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
    if (!m_pixels || !m_seedLayer)
        return;

    // Only the damaged parts are rendered, straight from the layers: a stroke
    // segment costs what it covers on screen, whatever the image's size or
    // zoom. Damage comes in client pixels; the view shows the scrolled area
    // from `origin` on.
    const wxPoint origin = ViewOrigin();
    const int width = Zoomed(m_width);
    const int height = Zoomed(m_height);
    if (width >= 1 && height >= 1) {  // below one pixel there is nothing to show
        const ZoomMap map(m_width, m_height, width, height);
        const wxRect shown(0, 0, width, height);
        const RowReader composite = [this](int y, int x0, int x1, unsigned char* out) {
            const size_t first = static_cast<size_t>(y) * m_width + x0;
            BlendPixels(m_pixels + 3 * first, m_seedLayer + 3 * first, m_seedMap + first, x1 - x0,
                        out);
        };
        const RowReader result = [this](int y, int x0, int x1, unsigned char* out) {
            RenderResultRow(m_view, m_pixels, m_result, m_width, y, x0, x1, out);
        };
        for (wxRegionIterator area(GetUpdateRegion()); area; ++area) {
            wxRect damaged = area.GetRect();
            damaged.Offset(origin);
            const wxRect& scrolled = damaged;  // the const Intersect returns a copy
            DrawZoomedPart(dc, map, scrolled.Intersect(shown), -origin, composite);
            if (m_resultShown && m_result) {
                const wxRect right(scrolled.x - width, scrolled.y, scrolled.width, scrolled.height);
                DrawZoomedPart(dc, map, right.Intersect(shown), wxPoint(width, 0) - origin, result);
            }
        }
    }

    // Clear what the images leave uncovered: right of them and below them.
    dc.SetPen(*wxWHITE_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    const int64_t shownWidth = m_resultShown ? 2 * static_cast<int64_t>(m_width) : m_width;
    const float right = static_cast<float>(shownWidth) * m_zoom;
    const float bottom = static_cast<float>(m_height) * m_zoom;
    // In client pixels: the edges less the view origin.
    const float visibleRight = right - static_cast<float>(origin.x);
    const float visibleBottom = bottom - static_cast<float>(origin.y);
    FillWhite(dc, TruncateToInt(visibleRight), 0, TruncateToInt(clientWidth - visibleRight),
              clientHeight);
    FillWhite(dc, 0, TruncateToInt(visibleBottom), clientWidth,
              TruncateToInt(clientHeight - visibleBottom));

    DrawPenOutline(dc, origin);
}

void MyCanvas::ShowStatus(const wxString& text, int field)
{
    wxFrame* frame = wxDynamicCast(wxGetTopLevelParent(this), wxFrame);
    wxStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
    if (bar && field < bar->GetFieldsCount())
        bar->SetStatusText(text, field);
}

void MyCanvas::OnEraseBackground(wxEraseEvent& WXUNUSED(event))
{
    // OnPaint covers the whole client area; erasing first would only flicker.
}
