// Document: the segmentation request (seed map, class list, engine call,
// result) and the trimap file it writes.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "app/document.h"
#include "engine/seed_check.h"
#include "io/seed_map_file.h"

void Document::PushSettings()
{
    SegSettings settings = seg_session_settings(m_session);
    settings.lambda_setting = m_lambda;
    settings.sigma_setting = m_sigma;
    seg_session_set_settings(m_session, &settings);
}

bool Document::PlanRequest()
{
    // The seed map is kept in step with the layer as strokes are painted; the
    // session reads the class list from it and decides what runs.
    if (!m_pixels || !m_seedMap || m_width <= 0 || m_height <= 0)
        return false;
    return seg_session_plan(m_session, m_seedMap).kind != SEG_REQUEST_SKIPPED;
}

DocumentRun Document::RunRequest()
{
    DocumentRun run{};
    const auto wallStart = std::chrono::steady_clock::now();
    const clock_t start = clock();
    WriteTrimap("trimap.ppm", m_seedMap, m_width, m_height);
    if (m_requestObserver)
        m_requestObserver();
    run.status = seg_session_run(m_session) == SEG_STATUS_OUT_OF_MEMORY ? -1 : 0;
    const clock_t end = clock();
    // Fixed text: the timing line every request prints, read by scripts.
    std::printf("%2.3f seconds\n", static_cast<double>(end - start) / CLOCKS_PER_SEC);
    run.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    run.kind = seg_session_last_kind(m_session);
    run.basins = seg_session_basin_count(m_session);
    if (run.status != 0)
        return run;  // out of memory: the last result stays
    run.wasShown = m_resultShown && m_result == seg_session_result(m_session);
    m_result = seg_session_result(m_session);
    m_resultShown = true;
    seg_session_redrawn(m_session, run.redrawn);
    return run;
}

bool Document::HideResultWithoutClasses()
{
    // No segmentation of these strokes exists: the old one must not stand for it.
    if (seg_session_class_count(m_session) >= 2 || !m_resultShown)
        return false;
    m_resultShown = false;
    return true;
}

bool Document::ResultOutdated() const
{
    // The kept graph carries the settings of the shown result.
    return m_resultShown && !seg_session_graph_fits_settings(m_session);
}

bool Document::SetKeepStrokes(bool on)
{
    SegSettings settings = seg_session_settings(m_session);
    if (on == settings.keep_strokes)
        return false;
    settings.keep_strokes = on;
    seg_session_set_settings(m_session, &settings);
    return true;
}

int64_t Document::SeedsInOtherClass() const
{
    if (seg_session_settings(m_session).keep_strokes || !m_seedMap ||
        !seg_session_result(m_session))
        return 0;
    return seg_count_seeds_elsewhere(m_seedMap, seg_session_result(m_session),
                                     static_cast<int64_t>(m_width) *
                                         static_cast<int64_t>(m_height));
}

void Document::WriteTrimap(const char* fileName, const unsigned char* seedMap, int32_t width,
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
