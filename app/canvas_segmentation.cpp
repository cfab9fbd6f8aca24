// Canvas: the segmentation request (seed map, class list, engine call,
// result) and the trimap file it writes.
#include <cstdio>
#include <ctime>

#include <wx/defs.h>

#include "app/message.h"
#include "app/my_canvas.h"
#include "engine/process.h"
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
    const size_t count = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    m_context.image = m_pixels;
    m_context.channels = 3;
    m_context.width = m_width;
    m_context.height = m_height;
    m_context.pixel_count = static_cast<int32_t>(count);

    // Seed map: the seed value of the class whose crayon colour a pixel has
    // exactly, else 0. Presence flags in class order.
    unsigned char* seedMap = nullptr;
    bool present[3] = {false, false, false};
    if (m_seedLayer && m_classValues && count > 0) {
        seedMap = static_cast<unsigned char*>(seg_calloc(count, 1));
        if (!seedMap) {
            ReportNoMemory();
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            const int seedClass = SeedClassOf(m_seedLayer + 3 * i);
            if (seedClass == 0 || seedClass > m_classCount)
                continue;
            seedMap[i] = m_classValues[seedClass - 1];
            present[seedClass - 1] = true;
        }
    }
    unsigned char classList[3];
    int32_t classCount = 0;
    for (int k = 0; k < 3; ++k) {
        if (present[k])
            classList[classCount++] = m_classValues[k];
    }

    m_context.seed_map = seedMap;
    m_context.class_values = classList;
    m_context.class_count = classCount;
    m_context.bins_r = 4;
    m_context.bins_g = 4;
    m_context.bins_b = 4;
    // lambda^2 in single precision, divided by 10000 in double, kept in single.
    const float lambdaSquared = static_cast<float>(static_cast<int64_t>(m_lambda) * m_lambda);
    m_context.lambda = static_cast<float>(static_cast<double>(lambdaSquared) / 10000.0);
    m_context.sigma = m_sigma;

    if (classCount >= 2)
        RunEngine(seedMap, classCount);

    // The seed map and class list live for this request only.
    seg_free(seedMap);
    m_context.seed_map = nullptr;
    m_context.class_values = nullptr;
}

void MyCanvas::RunEngine(const unsigned char* seedMap, int32_t classCount)
{
    const clock_t start = clock();
    const size_t count = static_cast<size_t>(m_context.pixel_count);
    unsigned char* result = static_cast<unsigned char*>(seg_malloc(count, 3));
    if (!result) {
        ReportNoMemory();
        return;
    }
    WriteTrimap("trimap.ppm", seedMap, m_width, m_height);

    // The half process only updates the seed links of the last full run's
    // graph, which is valid while lambda weighs the data terms and the
    // classes are those the graph was built for. The graph's boundary weights
    // and data terms come from the lambda and sigma of that run, so a change
    // of either needs a new graph.
    int32_t status;
    if (m_seedsChanged && m_lambda != 0 && !m_needFullRun &&
        classCount == m_context.graph.terminal_count && m_lambda == m_graphLambda &&
        m_sigma == m_graphSigma) {
        status = seg_half_process(&m_context, result);
        m_seedsChanged = false;
    } else {
        status = seg_full_process(&m_context, result);
        if (status == 0) {
            m_needFullRun = false;
            m_graphLambda = m_lambda;
            m_graphSigma = m_sigma;
        }
    }
    const clock_t end = clock();
    std::printf("%2.3f seconds\n", static_cast<double>(end - start) / CLOCKS_PER_SEC);

    if (status != 0) {
        // Out of memory: nothing was rendered, so the last result stays.
        seg_free(result);
        ReportNoMemory();
        return;
    }
    seg_free(m_result);
    m_result = result;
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
