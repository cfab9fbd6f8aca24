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
#include "io/atomic_file.h"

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
    PushSettings();
    const SegPlanned planned = seg_session_plan(m_session, m_seedMap);
    if (planned.kind != SEG_REQUEST_SKIPPED)
        RunEngine();
}

void MyCanvas::PushSettings()
{
    SegSettings settings = seg_session_settings(m_session);
    settings.lambda_setting = m_lambda;
    settings.sigma_setting = m_sigma;
    seg_session_set_settings(m_session, &settings);
}

void MyCanvas::SetKeepStrokes(bool on)
{
    SegSettings settings = seg_session_settings(m_session);
    if (on == settings.keep_strokes)
        return;
    settings.keep_strokes = on;
    seg_session_set_settings(m_session, &settings);
    if (m_resultShown)
        RunSegmentation();
}

void MyCanvas::SettingsChanged()
{
    // The kept graph carries the settings of the shown result.
    PushSettings();
    if (m_resultShown && !seg_session_graph_fits_settings(m_session))
        RunSegmentation();
}

void MyCanvas::RunEngine()
{
    wxBusyCursor busy;
    const auto wallStart = std::chrono::steady_clock::now();
    const clock_t start = clock();
    WriteTrimap("trimap.ppm", m_seedMap, m_width, m_height);
    if (m_requestObserver)
        m_requestObserver();
    const SegStatus status = seg_session_run(m_session);
    const clock_t end = clock();
    // Fixed text: the timing line every request prints, read by scripts.
    std::printf("%2.3f seconds\n", static_cast<double>(end - start) / CLOCKS_PER_SEC);
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    if (status == SEG_STATUS_OUT_OF_MEMORY) {
        // Out of memory: nothing was drawn, so the last result stays.
        ReportNoMemory();
        return;
    }
    wxString summary = wxString::Format(
        "%s %.3f s, %d regions",
        seg_session_last_kind(m_session) == SEG_REQUEST_HALF ? "Quick update" : "Full process",
        wallSeconds, seg_session_basin_count(m_session));
    const wxString hint = IgnoredSeedsHint();
    if (!hint.empty())
        summary += ". " + hint;
    ShowStatus(summary, 1);

    // Only what the request redrew needs painting again, unless the result
    // was not on screen.
    const bool wasShown = m_resultShown && m_result == seg_session_result(m_session);
    m_result = seg_session_result(m_session);
    m_resultShown = true;
    int32_t redrawn[4];
    seg_session_redrawn(m_session, redrawn);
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
    // Header and pixels go to a temporary file that replaces the old one only
    // once whole; a directory, device or pipe under the name is never
    // replaced (io_write_atomically refuses it before the file is opened).
    // A name that cannot be written (such a file under it, no temporary file
    // in its folder, no rename over it) is reported like a file that cannot
    // be opened; a failed write or flush (a full disk) as a write error.
    bool opened = false;
    bool handedOver = false;  // every byte reached the system
    std::string error;
    const bool written = io_write_atomically(
        fileName,
        [&](FILE* file) {
            opened = true;
            const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
            handedOver =
                std::fprintf(file, "P5\n# CREATOR: Pavrel Lumbrin-lab Orvenne\n%d %d\n255\n", width,
                             height) > 0 &&
                std::fwrite(seedMap, 1, bytes, file) == bytes && std::fflush(file) == 0;
            return handedOver;
        },
        &error);
    if (written)
        return;
    // Fixed texts: the trimap messages scripts look for.
    if (!opened || handedOver)
        std::printf("Unable to open the result pgm file 1\n");
    else
        std::printf("Unable to write the result pgm file\n");
}
