// Document: what the window works on, without the window. It owns the
// loaded image, the seed strokes painted over it, their history, the
// segmentation session that turns them into a result, and the settings the
// requests read; it reads and writes their files. It shows nothing: a file
// that cannot be used comes back as an outcome with a one-line reason
// (without the file name), which the canvas puts in front of the user.
//
// Buffers are in the image layout: width x height pixels of red, green, blue
// bytes, rows top to bottom, no padding. The document owns the image, the
// seed layer (black where nothing is painted, a crayon colour under a
// stroke) and the seed map (one seed value per pixel); all three come from
// seg_malloc/seg_calloc and go back through seg_free.
//
// Invariants:
// - m_pixels, m_seedLayer and m_seedMap are null together (no image, width
//   and height 0) or all hold width x height pixels;
// - the seed map is the layer's seed values wherever the layer was written
//   through the document, and after SeedLayerChanged where it was written
//   directly;
// - the session holds the image m_pixels points to (not a copy), so the
//   pixels stay unchanged while it holds them;
// - m_result is null or the session's result buffer; with m_resultShown it
//   stands for the strokes now on the layer (it is drawn, saved, exported);
// - a failed load, of an image or a seed map, changes nothing.
//
// Requests are two steps so the window can put up a busy cursor only for
// one that reaches the engine: PlanRequest takes a copy of the seed map and
// plans from it, StartRequest writes "trimap.ppm" and runs the engine on a
// worker thread, which prints the engine's lines and then the timing line on
// standard output, in that order.
//
// Threads: while a request runs, only the worker touches the session (and
// its result buffer) and the copy of the seed map the request was planned
// from; the owner's thread keeps the image, the seed layer, the live seed
// map and the history, so strokes can be painted meanwhile. The shown
// result is then a copy of the previous one, so the window can draw it.
// Every method that reaches the session, the result or standard output
// waits for the worker first (WaitForRequest); the request's outcome is
// kept until TakeFinishedRun hands it to the window.
#pragma once

#include <atomic>
#include <cstdint>
#include <array>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

#include "app/stroke_backup.h"
#include "app/stroke_history.h"
#include "engine/session.h"
#include "io/label_set.h"

// True when an image of width x height pixels has a positive size and its
// 3-byte-per-pixel buffer (hence also its pixel count) fits a signed 32-bit int.
bool ImageSizeFits(int64_t width, int64_t height);

// What went wrong with a file, for the window to word.
enum class DocumentError {
    None,
    NoImage,       // the operation needs a loaded image
    NoResult,      // the operation needs a shown result
    Unreadable,    // the file could not be read as an image (reason says why)
    TooLarge,      // the loader refused the declared size (reason says why)
    BeyondLayout,  // the decoded image's buffer would not fit a 32-bit index
    NoMemory,      // the buffers could not be allocated
    WrongSize,     // a seed map of another size than the image
    NotWritten,    // the file could not be written (reason says why)
};

struct DocumentOutcome {
    DocumentError error = DocumentError::None;
    std::string reason;  // one line for the user, without the file name; may be empty
    int64_t width = 0;   // the file's image size (TooLarge, BeyondLayout, WrongSize)
    int64_t height = 0;
    int64_t limit = 0;  // the most pixels an image may have (TooLarge)
    bool Ok() const { return error == DocumentError::None; }
};

// What a request that reached the engine did.
struct DocumentRun {
    int32_t status;       // 0, or -1 when memory ran out (the last result stays)
    SegRequestKind kind;  // what ran
    double wallSeconds;   // wall-clock time of the request, trimap included
    bool wasShown;        // the session's result was shown before it ran
    int32_t basins;       // basins of the image after it
    int32_t redrawn[4];   // pixels the request redrew (seg_session_redrawn)
};

class Document {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // --- Files ---
    // Replaces image, strokes, history and result by the file's image; the
    // session starts preparing its regions. Anything else leaves everything
    // as it was.
    DocumentOutcome OpenImage(const wxString& path);
    // The two halves of OpenImage: reading and checking the file into
    // *image without touching the document (so that the window can ask
    // about the strokes only for a file it will open), then replacing the
    // image, strokes, history and result by that image.
    DocumentOutcome ReadImage(const wxString& path, wxImage* image) const;
    DocumentOutcome UseImage(const wxString& path, const wxImage& image);
    // Replaces the whole seed layer by a seed-map file of the image's size
    // (io/seed_map_file.h: a map of seed values painted in crayon colours,
    // or a crayon image as it is), as one change in the history; the
    // strokes then count as saved. The caller segments them.
    DocumentOutcome LoadSeedMap(const wxString& path);
    // Save the image as loaded / the seed layer (a saved layer has no
    // unsaved strokes) / the shown result; the format follows the
    // extension, or `type` when it is not wxBITMAP_TYPE_ANY. The file under
    // the name is left as it was on failure. Under a label set the seed
    // layer is saved as the grey map of its label numbers (0 unseeded),
    // which LoadSeedMap reads back under the same labels.
    DocumentOutcome SaveImage(const wxString& path);
    DocumentOutcome SaveSeedLayer(const wxString& path);
    DocumentOutcome SaveResult(const wxString& path, wxBitmapType type);
    // A PNG mask of the class with seed value `classValue` (255 where it
    // won, 0 elsewhere) / a PNG cutout of the Foreground, from the shown result.
    DocumentOutcome ExportMask(const wxString& path, unsigned char classValue);
    DocumentOutcome ExportCutout(const wxString& path);

    // --- Strokes ---
    // Paints columns x0 .. x1 of row y of the seed layer in `rgb` as part of
    // the stroke in progress (the bytes painted over are kept for the
    // history), with the seed map in step. Needs an image; the span must lie
    // inside it.
    void PaintSpan(int y, int x0, int x1, const unsigned char rgb[3]);
    // Records the stroke in progress in the history (nothing without one).
    void CommitStroke();
    // Undo / redo the last change to the strokes: returns the rectangle of
    // the layer rewritten, with the map in step; empty when nothing changed.
    wxRect Undo();
    wxRect Redo();
    // Removes every seed (undoable) and hides the result; false when the
    // layer was blank already (or there is no image) and nothing changed.
    bool ClearStrokes();
    // Brings the seed map in step with `rect` of the seed layer after the
    // layer was written there directly.
    void SeedLayerChanged(const wxRect& rect);
    // Strokes are on the image that were not saved with Save seed layer.
    bool HasUnsavedStrokes() const;
    // The strokes were saved elsewhere (a folder project's own files): none
    // count as unsaved until the next change.
    void MarkStrokesSaved() { m_strokesUnsaved = false; }

    // --- Requests ---
    // Plans a request from the seed map (the session keeps the plan); false
    // when it holds fewer than two classes or there is no image, so nothing
    // is to run.
    bool PlanRequest();
    // Runs the planned request and waits for it: StartRequest,
    // WaitForRequest and TakeFinishedRun in one.
    DocumentRun RunRequest();
    // Starts the planned request: writes "trimap.ppm", calls the request
    // observer, then runs the session on a worker thread, which prints the
    // time taken. Returns false when it ran here instead (no thread, or no
    // memory for the copies the worker needs); it is then finished. Needs a
    // plan and no request running.
    bool StartRequest();
    // A request was started and WaitForRequest has not yet taken it back;
    // RequestDone says whether its worker has finished.
    bool RequestRunning() const { return m_requestRunning; }
    bool RequestDone() const { return m_workerDone.load(std::memory_order_acquire); }
    // Waits for the running request, if any; on success the session's result
    // is the shown result. Its outcome is kept for TakeFinishedRun.
    void WaitForRequest();
    // Hands over the outcome of the last request waited for, once; false
    // when there is none.
    bool TakeFinishedRun(DocumentRun* run);
    // Called on the worker before the engine runs (a test hook: the tests
    // hold a request there).
    void SetWorkerGate(std::function<void()> gate) { m_workerGate = std::move(gate); }
    // Called on the worker once it has finished, so that the owner's thread
    // can wake up for it; must touch nothing of the owner's.
    void SetWorkerDone(std::function<void()> done) { m_workerDoneCall = std::move(done); }
    // After a request: when the seed map held fewer than two classes, the
    // shown result stands for no strokes and is hidden. Returns whether it
    // was shown. A running request holds two classes: nothing is hidden.
    bool HideResultWithoutClasses();
    // A shown result made under other lambda, sigma, colour model or
    // refinement than the current ones.
    bool ResultOutdated();
    // Sets the keep-strokes option; false when it was set so already.
    bool SetKeepStrokes(bool on);
    bool KeepsStrokes() const { return seg_session_settings(m_session).keep_strokes; }
    // Seeded pixels that ended in another class in the last result; 0 with
    // keep-strokes on or without a result.
    int64_t SeedsInOtherClass();
    // Writes the seed map as a binary grey-level image (P5) under `fileName`,
    // through a temporary file in the same folder renamed into place (a
    // symbolic link there is replaced, not followed); failures are reported
    // on standard output and leave the previous file as it was.
    static void WriteTrimap(const char* fileName, const unsigned char* seedMap, int32_t width,
                            int32_t height);

    // --- State ---
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    // The loaded image; null without one.
    const unsigned char* Pixels() const { return m_pixels; }
    // Path of the loaded image as opened and its file name; empty without one.
    const wxString& ImagePath() const { return m_imagePath; }
    const wxString& ImageName() const { return m_imageName; }
    // The seed layer, writable: whoever writes it directly calls
    // SeedLayerChanged for the rectangle written.
    unsigned char* SeedLayer() { return m_seedLayer; }
    const unsigned char* SeedLayer() const { return m_seedLayer; }
    const unsigned char* SeedMap() const { return m_seedMap; }
    // The last result (the session's buffer), null when there is none, and
    // whether it stands for the strokes (drawn beside the image).
    const unsigned char* Result() const { return m_result; }
    bool ResultShown() const { return m_resultShown; }
    const StrokeHistory& History() const { return m_history; }
    // Seed values of Background, Foreground and Other, ClassCount() of them.
    const unsigned char* ClassValues() const { return m_classValues; }
    int32_t ClassCount() const { return m_classCount; }
    // Crayon colours of Background, Foreground and Other (engine/seed_classes.h).
    const wxColour& BackgroundCrayon() const { return m_backgroundColour; }
    const wxColour& ForegroundCrayon() const { return m_foregroundColour; }
    const wxColour& OtherCrayon() const { return m_otherColour; }

    // --- Labels ---
    // The labels the strokes seed (io/label_set.h): the three specified
    // classes at start. With a label set of N labels, label k is painted in
    // its crayon colour (LabelCrayon) and seeds value k; requests segment
    // into those labels (the session's label_count). The seed map is
    // rebuilt from the layer: strokes in colours of no label seed nothing.
    void SetLabels(const LabelSet& labels);
    const LabelSet& Labels() const { return m_labels; }
    // 0 with the three specified classes, else the number of labels.
    int32_t LabelCount() const
    {
        return m_labels.specified ? 0 : static_cast<int32_t>(m_labels.labels.size());
    }
    // The seed-layer colour of label `label` (1..3 for the specified classes,
    // 1..N for a label set): the label's colour, or for a black label a grey
    // no label has (black is the unpainted layer).
    void LabelCrayon(int32_t label, unsigned char rgb[3]) const;

    // --- Parameters read by the next request ---
    int32_t Lambda() const { return m_lambda; }
    void SetLambda(int32_t lambda)
    {
        m_lambda = lambda;
        PushSettings();
    }
    int32_t Sigma() const { return m_sigma; }
    void SetSigma(int32_t sigma)
    {
        m_sigma = sigma;
        PushSettings();
    }
    // The session: request rule, engine context and storage, last result,
    // colour model and refinement. Tests look inside through
    // engine/session/session_test_access.h. The writable one waits for a
    // running request; the other is read only while none runs.
    SegSession* Session()
    {
        WaitForRequest();
        return m_session;
    }
    const SegSession* Session() const { return m_session; }
    // Called while a request runs, between the trimap and the engine.
    void SetRequestObserver(std::function<void()> observer)
    {
        m_requestObserver = std::move(observer);
    }
    // Takes the session's result buffer as the result, shown or not (a test
    // hook: state no single user action sets).
    void TestShowSessionResult(bool shown)
    {
        WaitForRequest();
        m_result = seg_session_result(m_session);
        m_resultShown = shown;
    }

private:
    // Saves a buffer in the image layout under `path`, in the format of
    // `type` or, for wxBITMAP_TYPE_ANY, of the name's extension
    // (app/image_save.h); `missing` is the outcome without a buffer.
    DocumentOutcome SaveBuffer(const unsigned char* buffer, const wxString& path, wxBitmapType type,
                               DocumentError missing);
    // After the history rewrote `rect` of the layer: the map in step, the
    // strokes unsaved. Returns `rect`.
    wxRect AfterHistory(const wxRect& rect);
    // Hands lambda and sigma to the session's settings.
    void PushSettings();
    // The worker's part of a request: the engine, the timing line and what
    // the window reads of the session after it.
    void RunOnWorker();
    // Releases the copies a request is planned from and shown by.
    void FreeRequestCopies();
    // The seed map of `count` layer pixels / the layer of `count` map
    // pixels, under the labels in use.
    void MapFromLayer(const unsigned char* layer, size_t count, unsigned char* map) const;
    void LayerFromMap(const unsigned char* map, size_t count, unsigned char* layer) const;

    int32_t m_lambda;             // lambda parameter of the segmentation
    int32_t m_sigma;              // sigma parameter of the segmentation
    unsigned char* m_pixels;      // the loaded image; owned; null together with m_seedLayer
    int32_t m_width;              // image width in pixels, 0 without an image
    int32_t m_height;             // image height in pixels, 0 without an image
    wxString m_imagePath;         // path of the loaded image as opened; empty without one
    wxString m_imageName;         // file name of the loaded image, for the status bar
    unsigned char* m_seedLayer;   // strokes in crayon colours on black; owned
    unsigned char* m_seedMap;     // seed value of every seed-layer pixel; owned
    StrokeHistory m_history;      // undo and redo of the changes to the seed layer
    StrokeBackup m_strokeBackup;  // the layer's bytes under the stroke in progress, as they were
    bool m_strokesUnsaved;        // changed since the image was opened or the layer saved or loaded
    SegSession* m_session;        // request rule, engine context and storage, last result; owned
    const unsigned char* m_result;            // last segmentation result; m_session's, may be null
    bool m_resultShown;                       // m_result stands for the strokes and is drawn
    unsigned char* m_classValues;             // seed values of Background, Foreground, Other; owned
    int32_t m_classCount;                     // entries of m_classValues
    wxColour m_backgroundColour;              // crayon colour of Background
    wxColour m_foregroundColour;              // crayon colour of Foreground
    wxColour m_otherColour;                   // crayon colour of Other
    std::function<void()> m_requestObserver;  // called while a request runs

    // --- The request on the worker ---
    unsigned char* m_requestMap;         // the seed map as planned; owned, null without room
    const unsigned char* m_plannedMap;   // what the last plan read: m_requestMap or m_seedMap
    unsigned char* m_resultCopy;         // the shown result while a request runs; owned, or null
    bool m_requestRunning;               // started and not yet waited for
    std::thread m_worker;                // joinable while the worker may run
    std::atomic<bool> m_workerDone;      // the worker has written m_workerRun
    DocumentRun m_workerRun;             // written by the worker, read after the join
    bool m_shownBefore;                  // m_resultShown at the start of the request
    const unsigned char* m_resultBefore;  // m_result at the start (the session's buffer)
    clock_t m_requestClock;               // processor time at the start
    std::chrono::steady_clock::time_point m_requestWall;  // wall-clock time at the start
    bool m_hasFinishedRun;                // m_finishedRun waits for TakeFinishedRun
    DocumentRun m_finishedRun;
    std::function<void()> m_workerGate;  // test hook, called on the worker
    std::function<void()> m_workerDoneCall;  // called on the worker at its end
    LabelSet m_labels;                        // the labels the strokes seed; specified at start
    // Label sets only: the layer colour of label k at k - 1, and the seed
    // value of each such colour (packed 0xRRGGBB).
    std::vector<std::array<unsigned char, 3>> m_crayons;
    std::unordered_map<uint32_t, unsigned char> m_valueOfCrayon;
};
