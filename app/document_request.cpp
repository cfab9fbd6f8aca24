// Document: the segmentation request (seed map, class list, engine call on
// a worker thread, result) and the trimap file it writes.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>

#include "app/document.h"
#include "engine/seed_check.h"
#include "engine/seg_alloc.h"
#include "io/seed_map_file.h"

void Document::PushSettings()
{
    WaitForRequest();
    SegSettings settings = seg_session_settings(m_session);
    settings.lambda_setting = m_lambda;
    settings.sigma_setting = m_sigma;
    seg_session_set_settings(m_session, &settings);
}

bool Document::PlanRequest()
{
    // The session reads the class list from the seed map and decides what
    // runs. It plans from a copy, which stays as planned while strokes are
    // painted into the live map during the run; without room for the copy
    // (UseImage) it plans from the live map and the request runs here.
    WaitForRequest();
    if (!m_pixels || !m_seedMap || m_width <= 0 || m_height <= 0)
        return false;
    const size_t count = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    if (m_requestMap)
        std::memcpy(m_requestMap, m_seedMap, count);
    m_plannedMap = m_requestMap ? m_requestMap : m_seedMap;
    return seg_session_plan(m_session, m_plannedMap).kind != SEG_REQUEST_SKIPPED;
}

DocumentRun Document::RunRequest()
{
    StartRequest();
    WaitForRequest();
    DocumentRun run{};
    TakeFinishedRun(&run);
    return run;
}

bool Document::StartRequest()
{
    WaitForRequest();
    m_requestWall = std::chrono::steady_clock::now();
    m_requestClock = clock();
    WriteTrimap("trimap.ppm", m_plannedMap, m_width, m_height);
    if (m_requestObserver)
        m_requestObserver();
    m_shownBefore = m_resultShown;
    m_resultBefore = m_result;
    m_requestRunning = true;
    m_workerDone.store(false, std::memory_order_relaxed);
    // While the worker writes the session's result, the window draws a copy
    // of the shown one.
    bool copied = !(m_resultShown && m_result);
    if (!copied) {
        const size_t bytes = static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 3;
        if (m_resultCopy) {
            std::memcpy(m_resultCopy, m_result, bytes);
            m_result = m_resultCopy;
            copied = true;
        }
    }
    if (copied && m_plannedMap == m_requestMap) {
        try {
            m_worker = std::thread(&Document::RunOnWorker, this);
            return true;
        } catch (const std::system_error&) {
            // No thread to be had: the request runs here.
        }
    }
    m_result = m_resultBefore;
    RunOnWorker();
    return false;
}

void Document::RunOnWorker()
{
    if (m_workerGate)
        m_workerGate();
    DocumentRun run{};
    run.status = seg_session_run(m_session) == SEG_STATUS_OUT_OF_MEMORY ? -1 : 0;
    const clock_t end = clock();
    // Fixed text: the timing line every request prints, read by scripts.
    std::printf("%2.3f seconds\n", static_cast<double>(end - m_requestClock) / CLOCKS_PER_SEC);
    run.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_requestWall).count();
    run.kind = seg_session_last_kind(m_session);
    run.basins = seg_session_basin_count(m_session);
    if (run.status == 0)
        seg_session_redrawn(m_session, run.redrawn);
    m_workerRun = run;
    m_workerDone.store(true, std::memory_order_release);
    if (m_workerDoneCall)
        m_workerDoneCall();
}

void Document::WaitForRequest()
{
    if (!m_requestRunning)
        return;
    if (m_worker.joinable())
        m_worker.join();
    m_requestRunning = false;
    DocumentRun run = m_workerRun;
    if (run.status == 0) {
        run.wasShown = m_shownBefore && m_resultBefore == seg_session_result(m_session);
        m_result = seg_session_result(m_session);
        m_resultShown = true;
    } else {
        m_result = m_resultBefore;  // out of memory: the last result stays
    }
    m_finishedRun = run;
    m_hasFinishedRun = true;
}

bool Document::TakeFinishedRun(DocumentRun* run)
{
    WaitForRequest();
    if (!m_hasFinishedRun)
        return false;
    *run = m_finishedRun;
    m_hasFinishedRun = false;
    return true;
}

void Document::FreeRequestCopies()
{
    seg_free(m_requestMap);
    seg_free(m_resultCopy);
    m_requestMap = nullptr;
    m_resultCopy = nullptr;
    m_plannedMap = nullptr;
}

bool Document::HideResultWithoutClasses()
{
    // No segmentation of these strokes exists: the old one must not stand for it.
    if (m_requestRunning || seg_session_class_count(m_session) >= 2 || !m_resultShown)
        return false;
    m_resultShown = false;
    return true;
}

bool Document::ResultOutdated()
{
    // The kept graph carries the settings of the shown result.
    WaitForRequest();
    return m_resultShown && !seg_session_graph_fits_settings(m_session);
}

bool Document::SetKeepStrokes(bool on)
{
    WaitForRequest();
    SegSettings settings = seg_session_settings(m_session);
    if (on == settings.keep_strokes)
        return false;
    settings.keep_strokes = on;
    seg_session_set_settings(m_session, &settings);
    return true;
}

int64_t Document::SeedsInOtherClass()
{
    // Against the map the result was made from: strokes painted since are
    // not in it yet.
    WaitForRequest();
    if (seg_session_settings(m_session).keep_strokes || !m_plannedMap ||
        !seg_session_result(m_session))
        return 0;
    return seg_count_seeds_elsewhere(m_plannedMap, seg_session_result(m_session),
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
