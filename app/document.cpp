// Document: construction, the image, and the files it reads and writes.
#include "app/document.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <wx/filename.h>
#include <wx/imagpng.h>
#include <wx/log.h>

#include "app/image_save.h"
#include "engine/seed_classes.h"
#include "engine/seg_alloc.h"
#include "io/image_file.h"
#include "io/png_write.h"
#include "io/seed_map_file.h"

namespace {

// Memory the window needs per pixel of an image: the image, the seed layer,
// the seed map, the result, and the engine's context,
// index and working buffers.
constexpr int64_t kBytesPerPixel = 40;

wxColour CrayonColour(int classIndex)
{
    const uint8_t* c = SEG_CRAYON_COLOURS[classIndex];
    return wxColour(c[0], c[1], c[2]);
}

DocumentOutcome Outcome(DocumentError error, const std::string& reason = std::string(),
                        int64_t width = 0, int64_t height = 0)
{
    DocumentOutcome outcome;
    outcome.error = error;
    outcome.reason = reason;
    outcome.width = width;
    outcome.height = height;
    return outcome;
}

}  // namespace

bool ImageSizeFits(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return false;
    return width * height <= INT32_MAX / 3;  // both factors < 2^31: no 64-bit overflow
}

Document::Document()
    : m_lambda(0),
      m_sigma(15),
      m_pixels(nullptr),
      m_width(0),
      m_height(0),
      m_seedLayer(nullptr),
      m_seedMap(nullptr),
      m_strokesUnsaved(false),
      m_session(seg_session_new()),
      m_result(nullptr),
      m_resultShown(false),
      m_classValues(nullptr),
      m_classCount(3),
      m_backgroundColour(CrayonColour(0)),
      m_foregroundColour(CrayonColour(1)),
      m_otherColour(CrayonColour(2)),
      m_requestMap(nullptr),
      m_plannedMap(nullptr),
      m_resultCopy(nullptr),
      m_requestRunning(false),
      m_workerDone(false),
      m_workerRun{},
      m_shownBefore(false),
      m_resultBefore(nullptr),
      m_requestClock(0),
      m_hasFinishedRun(false),
      m_finishedRun{}
{
    if (!m_session)
        throw std::bad_alloc();
    m_labels = io_specified_labels();
    PushSettings();
    m_classValues = static_cast<unsigned char*>(seg_malloc(3, 1));
    if (m_classValues) {
        for (int k = 0; k < 3; ++k)
            m_classValues[k] = SEG_SEED_VALUES[k];
    } else {
        m_classCount = 0;
    }
}

Document::~Document()
{
    WaitForRequest();  // a request still running ends first
    FreeRequestCopies();
    seg_session_free(m_session);
    seg_free(m_pixels);
    seg_free(m_seedLayer);
    seg_free(m_seedMap);
    seg_free(m_classValues);
}

DocumentOutcome Document::OpenImage(const wxString& path)
{
    // Read and check the new file before touching the current image, so that a
    // mistyped or broken file costs the user nothing.
    wxImage image;
    const DocumentOutcome read = ReadImage(path, &image);
    return read.Ok() ? UseImage(path, image) : read;
}

DocumentOutcome Document::ReadImage(const wxString& path, wxImage* image) const
{
    ImageLoadResult loaded;
    {
        wxLogNull noToolkitPopup;  // the caller's message names the file instead
        loaded = io_load_image(std::string(path.fn_str()), io_pixel_limit(kBytesPerPixel), image);
    }
    if (loaded.error == ImageLoadError::TooLarge) {
        DocumentOutcome outcome =
            Outcome(DocumentError::TooLarge, loaded.reason, loaded.width, loaded.height);
        outcome.limit = io_pixel_limit(kBytesPerPixel);
        return outcome;
    }
    if (loaded.error == ImageLoadError::NoMemory)
        return Outcome(DocumentError::NoMemory);
    if (loaded.error != ImageLoadError::None || !image->IsOk())
        return Outcome(DocumentError::Unreadable, loaded.reason);
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    if (!ImageSizeFits(width, height))
        return Outcome(DocumentError::BeyondLayout, std::string(), width, height);
    return DocumentOutcome();
}

DocumentOutcome Document::UseImage(const wxString& path, const wxImage& image)
{
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    if (!image.IsOk() || !ImageSizeFits(width, height))
        return Outcome(DocumentError::BeyondLayout, std::string(), width, height);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t bytes = count * 3;
    unsigned char* pixels = static_cast<unsigned char*>(seg_malloc(bytes, 1));
    unsigned char* seeds = pixels ? static_cast<unsigned char*>(seg_calloc(bytes, 1)) : nullptr;
    unsigned char* seedMap = seeds ? static_cast<unsigned char*>(seg_calloc(count, 1)) : nullptr;
    if (!seedMap) {
        seg_free(pixels);
        seg_free(seeds);
        return Outcome(DocumentError::NoMemory);
    }
    std::memcpy(pixels, image.GetData(), bytes);
    // A request still running on the old image ends first; its outcome is
    // dropped with it.
    WaitForRequest();
    m_hasFinishedRun = false;
    FreeRequestCopies();
    // Room for the copies a request on the worker is planned from and shown
    // by; without them requests run on this thread.
    m_requestMap = static_cast<unsigned char*>(seg_malloc(count, 1));
    m_resultCopy = m_requestMap ? static_cast<unsigned char*>(seg_malloc(bytes, 1)) : nullptr;

    // The session lets go of the old image, its basins and result first (and
    // stops preparing the old image's regions), then starts preparing the new
    // image's regions while the user looks at it; the first request waits
    // for what is not ready yet. `pixels` stays unchanged while it runs.
    seg_session_set_image(m_session, pixels, width, height);
    seg_session_prepare(m_session);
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
    return DocumentOutcome();
}

DocumentOutcome Document::LoadSeedMap(const wxString& path)
{
    // A PGM of seed values (a trimap.ppm), a grey map or a crayon image
    // (io/seed_map_file.h), of the image's size.
    WaitForRequest();  // its lines come before this one's
    std::vector<uint8_t> seeds, colours;
    SeedMapResult loaded;
    if (m_seedLayer) {
        wxLogNull noToolkitPopup;
        loaded = io_read_seed_map(std::string(path.fn_str()), m_width, m_height,
                                  io_pixel_limit(kBytesPerPixel), &seeds, &colours, LabelCount());
    }
    if (!m_seedLayer || loaded.error != SeedMapError::None) {
        // Fixed text, misspelling included: scripts match this exact line.
        std::printf("seeds map uncorrect \n");
        if (!m_seedLayer)
            return Outcome(DocumentError::NoImage);
        else if (loaded.error != SeedMapError::WrongSize)
            return Outcome(DocumentError::Unreadable, loaded.reason);
        else
            return Outcome(DocumentError::WrongSize, loaded.reason, loaded.width, loaded.height);
    }
    // The file replaces every stroke, black parts included; undoable. A
    // crayon image's colours are taken as they are; a map of seed values
    // paints each seed in its class's crayon colour.
    const size_t count = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    std::vector<unsigned char> layer = std::move(colours);
    if (layer.empty()) {
        layer.resize(3 * count);
        LayerFromMap(seeds.data(), count, layer.data());
    }
    seeds = std::vector<uint8_t>();
    CommitStroke();
    const wxRect whole(0, 0, m_width, m_height);
    m_history.Record(whole, m_seedLayer, layer.data(), m_width);
    std::memcpy(m_seedLayer, layer.data(), layer.size());
    SeedLayerChanged(whole);
    m_strokesUnsaved = false;
    return DocumentOutcome();
}

DocumentOutcome Document::SaveImage(const wxString& path)
{
    return SaveBuffer(m_pixels, path, wxBITMAP_TYPE_ANY, DocumentError::NoImage);
}

DocumentOutcome Document::SaveSeedLayer(const wxString& path)
{
    if (!m_seedLayer)
        return Outcome(DocumentError::NoImage);
    DocumentOutcome saved;
    if (LabelCount() == 0) {
        saved = SaveBuffer(m_seedLayer, path, wxBITMAP_TYPE_ANY, DocumentError::NoImage);
    } else {
        // Under a label set the layer's colours would read back as a colour
        // image, which a label set refuses: the file is the grey map of label
        // numbers instead, which Load seed map and korvalis-segment --labels read.
        const size_t count = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
        std::vector<unsigned char> values(count);
        MapFromLayer(m_seedLayer, count, values.data());
        std::vector<unsigned char> grey(3 * count);
        for (size_t i = 0; i < count; ++i)
            grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = values[i];
        wxImage image(m_width, m_height, grey.data(), true);
        image.SetOption(wxIMAGE_OPTION_PNG_FORMAT, wxPNG_TYPE_GREY_RED);  // exact: r = g = b
        image.SetOption(wxIMAGE_OPTION_PNG_BITDEPTH, 8);
        std::string error;
        if (!SaveImageAtomically(image, path, wxBITMAP_TYPE_ANY, &error))
            saved = Outcome(DocumentError::NotWritten, error);
    }
    if (saved.Ok())
        m_strokesUnsaved = false;
    return saved;
}

DocumentOutcome Document::SaveResult(const wxString& path, wxBitmapType type)
{
    WaitForRequest();
    return SaveBuffer(m_resultShown ? m_result : nullptr, path, type, DocumentError::NoResult);
}

DocumentOutcome Document::SaveBuffer(const unsigned char* buffer, const wxString& path,
                                     wxBitmapType type, DocumentError missing)
{
    if (!buffer)
        return Outcome(missing);
    // Wraps the document's buffer: no copy, and the image does not free it.
    // Saving only reads the pixels, so the toolkit's non-const pointer
    // never writes.
    wxImage image(m_width, m_height, const_cast<unsigned char*>(buffer), true);
    std::string error;
    if (!SaveImageAtomically(image, path, type, &error))
        return Outcome(DocumentError::NotWritten, error);
    return DocumentOutcome();
}

DocumentOutcome Document::ExportMask(const wxString& path, unsigned char classValue)
{
    WaitForRequest();
    if (!m_resultShown || !m_result)
        return Outcome(DocumentError::NoResult, "there is no result to export");
    std::string error = "there is no result to export";  // kept if the writer says nothing
    if (!io_write_mask_png(std::string(path.fn_str()), m_result, m_width, m_height, classValue,
                           &error))
        return Outcome(DocumentError::NotWritten, error);
    return DocumentOutcome();
}

DocumentOutcome Document::ExportCutout(const wxString& path)
{
    WaitForRequest();
    if (!m_resultShown || !m_result || !m_pixels)
        return Outcome(DocumentError::NoResult, "there is no result to export");
    std::string error = "there is no result to export";
    const unsigned char* result = m_result;
    std::vector<unsigned char> labelled;
    if (!m_labels.specified) {
        // Every label but the first (the background) is kept, as Foreground is.
        const size_t count = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
        labelled.assign(3 * count, 0);
        for (size_t i = 0; i < count; ++i) {
            const unsigned char value = m_result[3 * i];
            if (value > 1 && value <= m_labels.labels.size())
                labelled[3 * i] = labelled[3 * i + 1] = labelled[3 * i + 2] = SEG_SEED_FOREGROUND;
        }
        result = labelled.data();
    }
    if (!io_write_cutout_png(std::string(path.fn_str()), m_pixels, result, m_width, m_height,
                             &error))
        return Outcome(DocumentError::NotWritten, error);
    return DocumentOutcome();
}
