// Canvas: the segmentation request (seed map, class list, engine call,
// result) and the trimap file it writes.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include <wx/defs.h>
#include <wx/utils.h>

#include "app/message.h"
#include "app/my_canvas.h"
#include "io/seed_map_file.h"

namespace {

void ReportNoMemory()
{
    ShowMessage("The image is too large to segment with the memory available.", "Message",
                wxOK | wxCENTRE);
}

}  // namespace

void MyCanvas::RunSegmentation()
{
    // The seed map is kept in step with the layer as strokes are painted; the
    // session reads the class list from it and decides what runs.
    if (!m_pixels || !m_seedMap || m_width <= 0 || m_height <= 0)
        return;
    SegRequest request;
    seg_session_plan(&m_session, m_seedMap, m_lambda, m_sigma, &request);
    if (request.kind != SEG_REQUEST_SKIPPED)
        RunEngine(&request);
}

void MyCanvas::SetKeepStrokes(bool on)
{
    if (on == seg_session_keeps_strokes(&m_session))
        return;
    seg_session_keep_strokes(&m_session, on);
    if (m_resultShown)
        RunSegmentation();
}

void MyCanvas::SettingsChanged()
{
    // The kept graph carries the settings of the shown result.
    if (m_resultShown && !seg_session_graph_settings_are(&m_session, m_lambda, m_sigma))
        RunSegmentation();
}

void MyCanvas::RunEngine(SegRequest* request)
{
    wxBusyCursor busy;
    const auto wallStart = std::chrono::steady_clock::now();
    const clock_t start = clock();
    WriteTrimap("trimap.ppm", m_seedMap, m_width, m_height);
    if (m_requestObserver)
        m_requestObserver();
    const int32_t status = seg_session_run(&m_session, request);
    const clock_t end = clock();
    // Fixed text: the timing line every request prints, read by scripts.
    std::printf("%2.3f seconds\n", static_cast<double>(end - start) / CLOCKS_PER_SEC);
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    if (status != 0) {
        // Out of memory: nothing was drawn, so the last result stays.
        ReportNoMemory();
        return;
    }
    wxString summary =
        wxString::Format("%s %.3f s, %d regions",
                         request->kind == SEG_REQUEST_HALF ? "Quick update" : "Full process",
                         wallSeconds, seg_session_basin_count(&m_session));
    const wxString hint = IgnoredSeedsHint();
    if (!hint.empty())
        summary += ". " + hint;
    ShowStatus(summary, 1);

    // Only what the request redrew needs painting again, unless the result
    // was not on screen.
    const bool wasShown = m_resultShown && m_result == seg_session_result(&m_session);
    m_result = seg_session_result(&m_session);
    m_resultShown = true;
    int32_t redrawn[4];
    seg_session_redrawn(&m_session, redrawn);
    // The overlay's boundary also depends on the left and upper neighbours.
    const wxRect changed = wasShown ? ResultViewDamage(m_view,
                                                       wxRect(wxPoint(redrawn[0], redrawn[1]),
                                                              wxPoint(redrawn[2], redrawn[3])),
                                                       m_width, m_height)
                                    : wxRect(0, 0, m_width, m_height);
    const int width = Zoomed(m_width);
    const int height = Zoomed(m_height);
    // A result that was not on screen is painted whole, even when the session
    // redrew none of it (the same result as before the pane was cleared).
    const bool anyRedrawn = !wasShown || redrawn[2] >= redrawn[0];
    if (!changed.IsEmpty() && anyRedrawn && width >= 1 && height >= 1) {
        wxRect shown = ZoomMap(m_width, m_height, width, height).DestinationOf(changed);
        shown.Offset(width, 0);
        RefreshScrolled(shown);
    }
}

void MyCanvas::WriteTrimap(const char* fileName, const unsigned char* seedMap, int32_t width,
                           int32_t height)
{
    // Written whole or not at all (io/seed_map_file.h); a directory, device or
    // pipe under the name is never replaced.
    std::string error;
    const SeedMapWrite written = io_write_trimap(fileName, seedMap, width, height, &error);
    // Fixed texts: the trimap messages scripts look for. A name that cannot
    // be written (such a file under it, no temporary file in its folder, no
    // rename over it) is reported like a file that cannot be opened; a failed
    // write or flush (a full disk) as a write error.
    if (written == SeedMapWrite::NotCreated)
        std::printf("Unable to open the result pgm file 1\n");
    else if (written == SeedMapWrite::NotWritten)
        std::printf("Unable to write the result pgm file\n");
}
