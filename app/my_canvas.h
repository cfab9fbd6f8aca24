// MyCanvas: the panel that shows the loaded image with the seed strokes
// blended over it and, once a segmentation has run, the result beside it.
// Both panes show the same part of the image: one view origin, in pixels of
// the zoomed image, places the left pane (image and strokes, where one
// paints) and the right pane (the result) alike.
//
// The canvas holds the document (app/document.h: image, strokes, history,
// session, settings, files) and is its view and its hands: zoom, scrolling,
// panning, the pointer and pen outline, which pixels a stroke covers (the
// document paints them), repaints, the status bar and the message boxes that
// word the document's outcomes. It holds no image buffer or session of its
// own; the methods below that name them forward to the document.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "app/document.h"
#include "app/result_view.h"
#include "app/zoom_map.h"
#include "app/zoomed_length.h"

class wxScrollBar;
class wxScrollEvent;

// The zoomed pair grows the window up to the screen's work area; beyond it
// each pane takes half the view and the canvas scrolls both with scrollbars
// of its own (app/canvas_scroll.cpp).
class MyCanvas : public wxPanel {
public:
    MyCanvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
    ~MyCanvas() override;

    // --- Files ---
    // Replaces image, strokes and result by the file's image and fits the
    // window to it, at zoom 1.0 or, for an image too large for the screen,
    // at the largest zoom that fits. A file that cannot be used leaves
    // everything as it was and is reported in a message box.
    void LoadImage(const wxString& path);
    // The two halves of LoadImage: reading and checking the file into
    // *image, touching nothing (false, reported, when it cannot be used),
    // then showing that image in place of the current one (false, reported,
    // when its buffers cannot be had).
    bool ReadImage(const wxString& path, wxImage* image);
    bool ShowImage(const wxString& path, const wxImage& image);
    // Called with the sentence of IgnoredSeedsHint when a request ignored
    // strokes (the frame shows it in its info bar); none by default.
    void SetNoticeShower(std::function<void(const wxString&)> show)
    {
        m_showNotice = std::move(show);
    }
    // Replaces the whole seed layer by an image file of the loaded image's size
    // (undoable) and segments it at once when it holds two classes; with
    // fewer the shown result is hidden.
    void LoadSeedMap(const wxString& path);
    // Save the image as loaded / the seed layer; the format follows the extension.
    void SaveImage(const wxString& path);
    // Returns whether the layer was saved; a saved layer has no unsaved strokes.
    bool SaveSeedLayer(const wxString& path);
    // Saves the shown result; the format follows the extension, PNG for a
    // name without one. Without a result it reports the failure.
    void SaveResult(const wxString& path);

    // Write a mask of the class with seed value `classValue` (255 where it won,
    // 0 elsewhere) / a cutout of the Foreground as PNG. Without a shown
    // result, or when the file cannot be written, the failure is reported.
    bool ExportMask(const wxString& path, unsigned char classValue);
    bool ExportCutout(const wxString& path);

    // --- View ---
    // Shows the result as `view` (classes, overlay or cutout) from now on.
    void SetView(ResultView view);
    // What the left pane draws over the photo (app/pane_overlay.h): the
    // result's classes at `OverlayOpacity()` percent when on (off at start,
    // 50 %), and the strokes unless hidden (shown at start). They change
    // only what is drawn, never the seed layer or the result.
    void SetResultOverPhoto(bool on);
    bool ResultOverPhoto() const { return m_resultOverPhoto; }
    void SetOverlayOpacity(int percent);
    int OverlayOpacity() const { return m_overlayOpacity; }
    void SetStrokesHidden(bool hidden);
    bool StrokesHidden() const { return m_strokesHidden; }
    // Sets the zoom and fits canvas and frame to it.
    void SetZoom(float zoom);
    // The largest zoom at which the image and the result fit the screen
    // (app/initial_zoom.h: FitZoom).
    void FitToScreen();
    // Sizes the canvas to twice the zoomed image width by the zoomed height
    // (room for the result on the right), capped to the screen's work area
    // with scrollbars beyond it, and the frame's client area to it; the zoom
    // shows in the status bar.
    void ApplyBestSize();
    // Sets the zoom keeping the image point under client point `anchor` where
    // it is, as far as the view can scroll.
    void ZoomAbout(float zoom, wxPoint anchor);
    // The zoomed-image pixel at the top-left corner of both panes.
    wxPoint ViewOrigin() const { return m_origin; }
    // Moves the view origin to (x, y), clamped to what can scroll.
    void Scroll(int x, int y);
    // The size of the scrolled area: the zoomed image (one pane's content)
    // in a direction that scrolls, 0 in one that does not.
    wxSize ScrolledSize() const { return m_scrolled; }
    // The client area less the scrollbars shown: what shows the pair.
    wxSize ViewSize() const;
    // Width of each pane in client pixels: the zoomed image's width while
    // the pair fits, half the view's width while it scrolls sideways. The
    // left pane starts at client x 0, the right one at PaneWidth().
    int PaneWidth() const;
    // Whether the scrollbar of `orient` (wxHORIZONTAL, wxVERTICAL) shows.
    bool ShowsScrollbar(int orient) const;
    // Eraser mode on or off (the Edit menu's check item); the pen outline and
    // the pointer show it.
    void SetEraser(bool on);
    // What a left drag does now, as the pointer and the pen outline show it.
    enum class PointerLook { Paint, Erase, Pan };
    PointerLook Look() const { return m_look; }

    // --- Strokes ---
    // Undo / redo the last change to the strokes (a stroke, an erase, Clear
    // strokes, a loaded seed map) and segment the strokes then present, or
    // hide the result when fewer than two classes remain.
    void Undo();
    void Redo();
    // Removes every seed (undoable) and hides the result.
    void ClearStrokes();
    // Brings the seed map in step with `rect` of the seed layer after the
    // layer was written there directly.
    void SeedLayerChanged(const wxRect& rect);
    // Strokes are on the image that were not saved with Save seed layer.
    bool HasUnsavedStrokes() const { return m_document.HasUnsavedStrokes(); }

    // --- Segmentation ---
    // Turns the seed layer into a seed map and, when it holds at least two
    // classes, writes "trimap.ppm", runs the request through the document's
    // session (full or half process) on a worker thread, prints the time
    // taken and shows the result beside the image when it ends. Asked for
    // while a request runs, it runs once that one ends, over every stroke
    // painted by then (app/canvas_segmentation.cpp).
    void RunSegmentation();
    // Waits for the running request and any asked for behind it, and shows
    // their results.
    void SettleRequest();
    // A request runs, or one waits behind it.
    bool RequestPending() const { return m_document.RequestRunning() || m_requestQueued; }
    // With `wait` on, every request is waited for before the call that
    // started it returns (tests that read the result at once); off at start.
    void SetRequestsWait(bool wait) { m_requestsWait = wait; }
    // The keep-strokes option of the session (off at start): regions holding
    // strokes of two classes are split so that every stroke keeps its class.
    // Changing it segments again when a result is shown.
    void SetKeepStrokes(bool on);
    bool KeepsStrokes() const { return m_document.KeepsStrokes(); }
    // After lambda, sigma, the colour model or the refinement changed: a
    // shown result made under other settings is segmented again at once.
    void SettingsChanged();
    // Writes the seed map as a binary grey-level image (P5) under `fileName`,
    // through a temporary file in the same folder renamed into place (a
    // symbolic link there is replaced, not followed); failures are reported
    // on standard output and leave the previous file as it was.
    static void WriteTrimap(const char* fileName, const unsigned char* seedMap, int32_t width,
                            int32_t height)
    {
        ::Document::WriteTrimap(fileName, seedMap, width, height);
    }

    // --- Helpers over the layers ---
    // Writes the image with the strokes blended over it into `out`
    // (ImageWidth() x ImageHeight() x 3 bytes). Needs an image.
    void BuildComposite(unsigned char* out) const;
    // trunc(length x m_zoom), computed in single precision like every display size.
    int Zoomed(int64_t length) const;

    // --- State, read by the frame, the tests and the window benchmark ---
    // The document the canvas shows and edits.
    ::Document& Document() { return m_document; }
    const ::Document& Document() const { return m_document; }
    int32_t ImageWidth() const { return m_document.Width(); }
    int32_t ImageHeight() const { return m_document.Height(); }
    // The loaded image in the image layout; null without one.
    const unsigned char* Pixels() const { return m_document.Pixels(); }
    // Path of the loaded image as opened; empty without one.
    const wxString& ImagePath() const { return m_document.ImagePath(); }
    // The seed layer in the image layout, writable: whoever writes it
    // directly calls SeedLayerChanged for the rectangle written.
    unsigned char* SeedLayer() { return m_document.SeedLayer(); }
    const unsigned char* SeedLayer() const { return m_document.SeedLayer(); }
    // The seed value of every pixel, in step with the seed layer.
    const unsigned char* SeedMap() const { return m_document.SeedMap(); }
    // The last result (the session's buffer), null when there is none, and
    // whether it is drawn beside the image.
    const unsigned char* Result() const { return m_document.Result(); }
    bool ResultShown() const { return m_document.ResultShown(); }
    float Zoom() const { return m_zoom; }
    ResultView View() const { return m_view; }
    bool Eraser() const { return m_eraser; }
    const StrokeHistory& History() const { return m_document.History(); }
    // Previous mouse position in image coordinates; (-1, -1) = none.
    wxPoint LastPoint() const { return m_lastPoint; }
    // The next mouse event with a button held is swallowed.
    bool IgnoresNextPress() const { return m_ignoreNextPress; }
    float ImageWeight() const { return m_imageWeight; }
    // Seed values of Background, Foreground and Other, ClassCount() of them.
    const unsigned char* ClassValues() const { return m_document.ClassValues(); }
    int32_t ClassCount() const { return m_document.ClassCount(); }
    // Crayon colours of Background, Foreground and Other.
    const wxColour& BackgroundCrayon() const { return m_document.BackgroundCrayon(); }
    const wxColour& ForegroundCrayon() const { return m_document.ForegroundCrayon(); }
    const wxColour& OtherCrayon() const { return m_document.OtherCrayon(); }

    // --- Parameters: set by the frame's controls, read by the next request ---
    int32_t Lambda() const { return m_document.Lambda(); }
    void SetLambda(int32_t lambda) { m_document.SetLambda(lambda); }
    int32_t Sigma() const { return m_document.Sigma(); }
    void SetSigma(int32_t sigma) { m_document.SetSigma(sigma); }
    // Crayon width in image pixels, 1..MaxPenSize of the image (app/pen_size.h;
    // the frame's brush commands keep it there).
    int32_t PenSize() const { return m_penSize; }
    void SetPenSize(int32_t size) { m_penSize = size; }
    // With a label set: the label (1..N) the left button paints; 2 at start.
    int32_t PaintLabel() const { return m_paintLabel; }
    void SetPaintLabel(int32_t label) { m_paintLabel = label; }
    // Crayon number recorded by the crayon commands (1..5, 0 = none).
    int32_t Crayon() const { return m_crayon; }
    void SetCrayon(int32_t crayon) { m_crayon = crayon; }

    // The segmentation session: request rule, engine context and storage,
    // last result. The colour menus set its colour model; tests reach inside.
    SegSession* Session() { return m_document.Session(); }
    const SegSession* Session() const { return m_document.Session(); }
    // Called while a request runs, after the busy cursor is up.
    void SetRequestObserver(std::function<void()> observer)
    {
        m_document.SetRequestObserver(std::move(observer));
    }

    // --- Test hooks: state no single user action sets ---
    // Sets the zoom without fitting canvas and frame to it.
    void TestSetZoom(float zoom) { m_zoom = zoom; }
    // Takes the session's result buffer as the canvas's result, drawn or not.
    void TestShowSessionResult(bool shown) { m_document.TestShowSessionResult(shown); }
    void TestSetLastPoint(wxPoint p) { m_lastPoint = p; }
    void TestSetIgnoreNextPress(bool ignore) { m_ignoreNextPress = ignore; }

private:
    // --- Event handlers ---
    void OnPaint(wxPaintEvent& event);
    // A button release ends the stroke at its position and segments; the
    // wheel zooms (with Ctrl it steps the pen size); the left button
    // (Background, with Shift Other, with Ctrl or in eraser mode erasing) or
    // the right button (Foreground) held paints a segment from the previous
    // mouse position, a press starting afresh. The brush outline follows the
    // pointer.
    void OnMouse(wxMouseEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    // Ctrl and Space change what a left drag does: the pointer follows.
    void OnKey(wxKeyEvent& event);

    // Seed class of a seed-layer pixel: 1 Background, 2 Foreground, 3 Other
    // (exact crayon colour match), 0 for any other colour.
    int SeedClassOf(const unsigned char* rgb) const;
    // Image position under client point p of the left pane: the zoomed-image
    // position (p plus the view origin), each coordinate divided by the zoom
    // in single precision and truncated toward zero.
    wxPoint ImagePosition(wxPoint p) const;
    // Asks for a repaint of the part `rect` (in zoomed-image pixels) of the
    // left (Image) or right (Result) pane, as far as that pane shows it.
    enum class Pane { Image, Result };
    void RefreshPane(Pane pane, const wxRect& rect);

    // Blends `count` seed-layer pixels over image pixels as shown on screen;
    // `seedMap` (the seed map at the same pixels) is 0 where no crayon colour lies.
    void BlendPixels(const unsigned char* image, const unsigned char* seeds,
                     const unsigned char* seedMap, size_t count, unsigned char* out) const;
    // Draws the part `rect` of the zoomed buffer at `rect` moved by `offset`
    // (client position of the buffer's top-left); `read` supplies the
    // buffer's unzoomed pixels.
    void DrawZoomedPart(wxDC& dc, const ZoomMap& map, const wxRect& rect, wxPoint offset,
                        const RowReader& read);
    // Creates the (hidden) scrollbars and binds their events and the size event.
    void CreateScrollbars();
    // Shows, places and sets the scrollbars for the current scrolled area
    // and client size, and brings the origin back into range.
    void PlaceScrollbars();
    void OnScrollbar(wxScrollEvent& event);
    void OnSize(wxSizeEvent& event);
    // Pans: starts at a press of `button`, follows the pointer, ends at its
    // release (returns whether the pan moved the view).
    void StartPan(wxMouseButton button, wxPoint client);
    void FollowPan(wxPoint client);
    bool EndPan();
    // Brings the pointer and the pen outline in step with what a left drag
    // does now (eraser mode, Ctrl, Space, a pan).
    void UpdateLook(bool control, bool shift);
    // Draws the pen outline around the pointer, dashed while erasing.
    void DrawPenOutline(wxDC& dc, wxPoint origin) const;
    // Paints one crayon segment ending at image position p (the pixels it
    // covers, painted by the document) and asks for a repaint of what it changed.
    void PaintStroke(wxPoint p, const unsigned char rgb[3]);
    // Asks for a repaint of the screen area that shows image rectangle `changed`.
    void RefreshImageRect(const wxRect& changed);
    // Starts a request that reaches the engine, with the busy cursor.
    void RunEngine();
    // Shows the outcome of a request that ended (status line, notice,
    // repaint) and ends the busy cursor; nothing while one runs.
    void ReportRequest();
    // While a request runs: its progress in the status bar, then, once the
    // worker has finished (the idle event it wakes), its result and the
    // request asked for meanwhile.
    void OnRequestTimer(wxTimerEvent& event);
    void OnRequestIdle(wxIdleEvent& event);
    void EndOfRequest();
    // Segments the strokes now on the layer; hides the result when fewer
    // than two classes remain, so that no result stands for other strokes.
    void SegmentOrHideResult();
    // Once per image, with keep-strokes off: when seeded pixels of the last
    // request ended in another class, a sentence saying how many and how to
    // keep them; empty otherwise.
    wxString IgnoredSeedsHint();
    // After the history rewrote `rect`: repaint, segment again or hide the result.
    void AfterHistory(const wxRect& rect);
    // Screen rectangle of the brush outline at client point p.
    wxRect BrushArea(wxPoint p) const;
    // Writes `text` into field `field` of the frame's status bar.
    void ShowStatus(const wxString& text, int field);

    ::Document m_document;   // image, strokes, history, session, settings
    int32_t m_penSize;       // crayon width in image pixels, 1..MaxPenSize
    float m_imageWeight;     // weight of the image pixel under a crayon colour
    float m_zoom;            // display scale of both shown images
    wxPoint m_lastPoint;     // previous mouse position in image coordinates; (-1, -1) = none
    bool m_ignoreNextPress;  // the next mouse event with a button held is swallowed
    bool m_stroking;         // a stroke was painted since the last press: its release ends it
    unsigned char m_strokeColour[3];  // the colour the current stroke paints (black erases)
    int32_t m_crayon;      // last crayon command's number (1..5, 0 = none): what those commands do
    bool m_eraser;         // a plain left drag erases
    wxPoint m_pointer;     // pointer position in client coordinates; (-1, -1) = not over the canvas
    ResultView m_view;     // how the right pane shows the result; Classes at start
    bool m_resultOverPhoto;  // the left pane shows the result's classes over the photo
    int m_overlayOpacity;    // their opacity there in percent, one of kOverlayOpacities
    bool m_strokesHidden;    // the left pane draws the photo without the strokes
    bool m_seedHintGiven;    // the user was told of ignored strokes on this image
    int32_t m_paintLabel;    // with a label set, the label the left button paints (1..N)
    std::function<void(const wxString&)> m_showNotice;  // shows IgnoredSeedsHint's sentence
    wxScrollBar* m_hbar;   // the canvas's own scrollbars: children, shown when the
    wxScrollBar* m_vbar;   //   pair does not fit that way; non-owning
    wxPoint m_origin;      // zoomed-image pixel at both panes' top-left, within range
    wxSize m_scrolled;     // the zoomed image per direction that scrolls; 0 in one that does not
    bool m_panning;        // a middle drag or a Space + left drag moves the view
    wxMouseButton m_panButton;  // the button that pans (wxMOUSE_BTN_MIDDLE or _LEFT)
    wxPoint m_panAnchor;        // client position of the pan's press
    wxPoint m_panOrigin;        // view origin at the pan's press
    bool m_panMoved;            // the pan scrolled the view: its release segments nothing
    PointerLook m_look;         // what the pointer and pen outline show now
    wxTimer m_requestTimer{this};  // polls the running request
    std::chrono::steady_clock::time_point m_requestStart;  // when it started
    bool m_requestQueued = false;  // a request was asked for while one ran
    bool m_requestsWait = false;   // every request is waited for where it starts
    bool m_busy = false;           // the busy cursor is up for a request

    wxDECLARE_EVENT_TABLE();
};
