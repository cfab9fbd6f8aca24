// Canvas: the segmentation request as the user sees it. The document runs
// it on a worker thread while the window goes on: the pen outline follows
// the pointer, strokes are painted, and a request asked for meanwhile (a
// release) waits for the running one and then segments every stroke painted
// by then. A busy cursor shows while it runs and, after 0.3 s, the time so
// far in the status bar; when it ends, the status line, the notice and the
// repaint of what the result changed follow. Commands that need the result
// or the session wait for it first (SettleRequest).
#include <wx/cursor.h>
#include <wx/defs.h>
#include <wx/utils.h>

#include "app/message.h"
#include "app/my_canvas.h"

namespace {

void ReportNoMemory()
{
    ShowMessage("The image is too large to segment with the memory available.", "Message",
                wxOK | wxCENTRE);
}

// How long a request runs before the status bar says so.
constexpr double kProgressAfterSeconds = 0.3;
// How often the status bar's progress is brought up to date (the end of the
// request wakes the window at once, OnRequestIdle).
constexpr int kRequestPollMs = 100;

}  // namespace

void MyCanvas::RunSegmentation()
{
    if (m_document.RequestRunning()) {
        m_requestQueued = true;  // segmented once the running request ends
        return;
    }
    ReportRequest();  // one the document waited for and nobody showed yet
    m_requestQueued = false;  // this request reads every stroke painted so far
    if (m_document.PlanRequest())
        RunEngine();
}

void MyCanvas::SetKeepStrokes(bool on)
{
    SettleRequest();
    if (m_document.SetKeepStrokes(on) && ResultShown())
        RunSegmentation();
}

void MyCanvas::SettingsChanged()
{
    SettleRequest();
    if (m_document.ResultOutdated())
        RunSegmentation();
}

void MyCanvas::RunEngine()
{
    if (!m_busy) {
        // The pointer says the window is busy, yet it still paints.
        static const wxCursor busyCursor(wxCURSOR_ARROWWAIT);
        wxBeginBusyCursor(&busyCursor);
        m_busy = true;
    }
    m_requestStart = std::chrono::steady_clock::now();
    const bool onWorker = m_document.StartRequest();
    if (!onWorker || m_requestsWait) {
        SettleRequest();
        return;
    }
    if (!m_requestTimer.IsRunning())
        m_requestTimer.Start(kRequestPollMs);
}

void MyCanvas::OnRequestIdle(wxIdleEvent& event)
{
    event.Skip();
    if (m_document.RequestRunning() && m_document.RequestDone())
        EndOfRequest();
}

void MyCanvas::OnRequestTimer(wxTimerEvent& WXUNUSED(event))
{
    EndOfRequest();
}

void MyCanvas::EndOfRequest()
{
    if (m_document.RequestRunning() && !m_document.RequestDone()) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_requestStart)
                .count();
        if (seconds >= kProgressAfterSeconds)
            ShowStatus(wxString::Format(m_requestQueued ? "Segmenting... %.1f s, strokes waiting"
                                                        : "Segmenting... %.1f s",
                                        seconds),
                       1);
        return;
    }
    m_document.WaitForRequest();
    ReportRequest();
    if (m_requestQueued)
        RunSegmentation();
    if (!m_document.RequestRunning())
        m_requestTimer.Stop();
}

void MyCanvas::SettleRequest()
{
    for (;;) {
        m_document.WaitForRequest();
        ReportRequest();
        if (!m_requestQueued)
            break;
        RunSegmentation();  // the strokes painted while it ran
    }
}

void MyCanvas::ReportRequest()
{
    if (m_busy && !m_document.RequestRunning()) {
        wxEndBusyCursor();
        m_busy = false;
    }
    DocumentRun run{};
    if (m_document.RequestRunning() || !m_document.TakeFinishedRun(&run))
        return;
    if (run.status != 0) {
        // Out of memory: nothing was drawn, so the last result stays.
        ReportNoMemory();
        return;
    }
    wxString summary = wxString::Format(
        "%s %.3f s, %d regions", run.kind == SEG_REQUEST_HALF ? "Quick update" : "Full process",
        run.wallSeconds, run.basins);
    ShowStatus(summary, 1);
    const wxString hint = IgnoredSeedsHint();
    if (!hint.empty() && m_showNotice)
        m_showNotice(hint);

    // Only what the request redrew needs painting again, unless the result
    // was not on screen.
    const int32_t* redrawn = run.redrawn;
    const int32_t imageWidth = ImageWidth();
    const int32_t imageHeight = ImageHeight();
    // The overlay's boundary also depends on the left and upper neighbours.
    const wxRect changed = run.wasShown ? ResultViewDamage(m_view,
                                                           wxRect(wxPoint(redrawn[0], redrawn[1]),
                                                                  wxPoint(redrawn[2], redrawn[3])),
                                                           imageWidth, imageHeight)
                                        : wxRect(0, 0, imageWidth, imageHeight);
    const int width = Zoomed(imageWidth);
    const int height = Zoomed(imageHeight);
    // A result that was not on screen is painted whole, even when the session
    // redrew none of it (the same result as before the pane was cleared).
    const bool anyRedrawn = !run.wasShown || redrawn[2] >= redrawn[0];
    if (!changed.IsEmpty() && anyRedrawn && width >= 1 && height >= 1) {
        const wxRect shown = ZoomMap(imageWidth, imageHeight, width, height).DestinationOf(changed);
        RefreshPane(Pane::Result, shown);
        if (m_resultOverPhoto)
            RefreshPane(Pane::Image, shown);
    }
}
