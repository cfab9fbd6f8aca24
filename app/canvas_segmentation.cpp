// Canvas: the segmentation request (seed map, class list, engine call,
// result) and the trimap file it writes.
#include <chrono>
#include <cstdio>
#include <ctime>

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
    if (on == m_session.keep_strokes)
        return;
    seg_session_keep_strokes(&m_session, on);
    if (m_resultShown)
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
    std::printf("%2.3f seconds\n", static_cast<double>(end - start) / CLOCKS_PER_SEC);
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    if (status != 0) {
        // Out of memory: nothing was drawn, so the last result stays.
        ReportNoMemory();
        return;
    }
    ShowStatus(wxString::Format("%s %.3f s, %d regions",
                                request->kind == SEG_REQUEST_HALF ? "Quick update" : "Full process",
                                wallSeconds, m_session.context.basin_count),
               1);

    // Only what the request redrew needs painting again, unless the result
    // was not on screen.
    const bool wasShown = m_resultShown && m_result == m_session.result;
    m_result = m_session.result;
    m_resultShown = true;
    const int32_t* redrawn = m_session.redrawn;
    // The overlay's boundary also depends on the left and upper neighbours.
    const wxRect changed = wasShown ? ResultViewDamage(m_view,
                                                       wxRect(wxPoint(redrawn[0], redrawn[1]),
                                                              wxPoint(redrawn[2], redrawn[3])),
                                                       m_width, m_height)
                                    : wxRect(0, 0, m_width, m_height);
    const int width = Zoomed(m_width);
    const int height = Zoomed(m_height);
    if (!changed.IsEmpty() && redrawn[2] >= redrawn[0] && width >= 1 && height >= 1) {
        wxRect shown = ZoomMap(m_width, m_height, width, height).DestinationOf(changed);
        shown.Offset(width, 0);
        RefreshScrolled(shown);
    }
}

void MyCanvas::WriteTrimap(const char* fileName, const unsigned char* seedMap, int32_t width,
                           int32_t height)
{
    // Header first, then the pixels appended in one block. A write that
    // fails (a full disk) is reported like a file that cannot be opened.
    FILE* file = std::fopen(fileName, "wb");
    if (!file) {
        std::printf("Unable to open the result pgm file 1\n");
        return;
    }
    bool written =
        std::fprintf(file, "P5\n# CREATOR: Pavrel Lumbrin-lab Orvenne\n%d %d\n255\n", width, height) > 0;
    written = std::fclose(file) == 0 && written;

    file = written ? std::fopen(fileName, "ab") : nullptr;
    if (written && !file) {
        std::printf("Unable to open the result pgm file 2\n");
        return;
    }
    if (file) {
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
        written = std::fwrite(seedMap, 1, bytes, file) == bytes;
        written = std::fclose(file) == 0 && written;
    }
    if (!written)
        std::printf("Unable to write the result pgm file\n");
}
