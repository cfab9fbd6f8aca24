// Canvas: the segmentation request (seed map, class list, engine call,
// result) and the trimap file it writes.
#include <cstdio>
#include <ctime>

#include <wx/defs.h>

#include "app/message.h"
#include "app/my_canvas.h"
#include "engine/seed_classes.h"
#include "engine/seg_alloc.h"

namespace {

void ReportNoMemory()
{
    ShowMessage("The image is too large to segment with the memory available.", "Message",
                wxOK | wxCENTRE);
}

}  // namespace

void MyCanvas::RunSegmentation()
{
    // Seed map: the seed value of the class whose crayon colour a pixel has
    // exactly, else 0. The session reads the class list from it and decides
    // what runs; it needs the map only for this request.
    const size_t count = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    if (!m_pixels || !m_seedLayer || count == 0)
        return;
    unsigned char* seedMap = static_cast<unsigned char*>(seg_malloc(count, 1));
    if (!seedMap) {
        ReportNoMemory();
        return;
    }
    seg_seed_map_from_layer(m_seedLayer, count, seedMap);

    SegRequest request;
    seg_session_plan(&m_session, seedMap, m_lambda, m_sigma, &request);
    if (request.kind != SEG_REQUEST_SKIPPED)
        RunEngine(seedMap, &request);
    seg_free(seedMap);
}

void MyCanvas::RunEngine(const unsigned char* seedMap, SegRequest* request)
{
    const clock_t start = clock();
    WriteTrimap("trimap.ppm", seedMap, m_width, m_height);
    const int32_t status = seg_session_run(&m_session, request);
    const clock_t end = clock();
    std::printf("%2.3f seconds\n", static_cast<double>(end - start) / CLOCKS_PER_SEC);

    if (status != 0) {
        // Out of memory: nothing was drawn, so the last result stays.
        ReportNoMemory();
        return;
    }
    m_result = m_session.result;
    m_resultShown = true;
    Refresh(false);
}

void MyCanvas::WriteTrimap(const char* fileName, const unsigned char* seedMap, int32_t width,
                           int32_t height)
{
    // Header first, then the pixels appended in one block.
    FILE* file = std::fopen(fileName, "wb");
    if (!file) {
        std::printf("Unable to open the result pgm file 1\n");
        return;
    }
    std::fprintf(file, "P5\n# CREATOR: Pavrel Lumbrin-lab Orvenne\n%d %d\n255\n", width, height);
    std::fclose(file);

    file = std::fopen(fileName, "ab");
    if (!file) {
        std::printf("Unable to open the result pgm file 2\n");
        return;
    }
    std::fwrite(seedMap, 1, static_cast<size_t>(width) * static_cast<size_t>(height), file);
    std::fclose(file);
}
