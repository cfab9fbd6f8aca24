// OpenCV peers: see photo_peers.h.
#include "bench/photo_peers.h"

#include <chrono>

#ifdef KORVALIS_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

#include "engine/seed_classes.h"

namespace bench {

#ifdef KORVALIS_HAVE_OPENCV

namespace {

using Clock = std::chrono::steady_clock;

// Copies the photo into OpenCV's blue, green, red byte order, so a photo pixel 10, 20, 30 is
// stored as 30, 20, 10. The returned matrix owns its pixels, which lets a run outlive the Photo it
// was started from.
cv::Mat to_bgr(const Photo& photo)
{
    cv::Mat bgr(photo.height, photo.width, CV_8UC3);
    for (int32_t y = 0; y < photo.height; ++y) {
        // The row offset is widened to size_t before multiplying, so it cannot overflow int32_t on
        // a large photo.
        const uint8_t* in = photo.rgb.data() + static_cast<size_t>(y) * photo.width * 3;
        uint8_t* out = bgr.ptr<uint8_t>(y);
        for (int32_t x = 0; x < photo.width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return bgr;
}

// Keeps only the converted image and the label for unseeded pixels between requests; the mask and
// both colour models are rebuilt in each segment call, so no request depends on an earlier one.
class GrabCutRun : public MethodRun {
public:
    GrabCutRun(const Photo& photo, bool unseeded_foreground)
        : m_image(to_bgr(photo)),
          m_unseeded(unseeded_foreground ? cv::GC_PR_FGD : cv::GC_PR_BGD)
    { }

    bool segment(const uint8_t* seed_map, uint8_t* foreground, double* ms) override
    {
        // grabCut reads its labels from this mask and overwrites them with the result, hence a
        // fresh one per request.
        cv::Mat mask(m_image.rows, m_image.cols, CV_8UC1);
        bool has_fg = false, has_bg = false;
        for (int y = 0; y < mask.rows; ++y) {
            uint8_t* row = mask.ptr<uint8_t>(y);
            const uint8_t* seeds = seed_map + static_cast<size_t>(y) * mask.cols;
            for (int x = 0; x < mask.cols; ++x) {
                has_fg |= seeds[x] == SEG_SEED_FOREGROUND;
                has_bg |= seeds[x] == SEG_SEED_BACKGROUND;
                row[x] = seeds[x] == SEG_SEED_FOREGROUND   ? cv::GC_FGD
                         : seeds[x] == SEG_SEED_BACKGROUND ? cv::GC_BGD
                                                           : m_unseeded;
            }
        }
        // Returning here leaves *ms and `foreground` untouched, so the caller must look at the
        // return value first.
        if (!has_fg || !has_bg)
            return false;  // as the engine: a cut needs both classes
        cv::Mat bgd_model, fgd_model;
        const Clock::time_point t0 = Clock::now();
        // The empty rectangle is unused, because GC_INIT_WITH_MASK takes the labels from the mask
        // alone.
        cv::grabCut(m_image, mask, cv::Rect(), bgd_model, fgd_model, kGrabCutIterations,
                    cv::GC_INIT_WITH_MASK);
        *ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        for (int y = 0; y < mask.rows; ++y) {
            const uint8_t* row = mask.ptr<uint8_t>(y);
            for (int x = 0; x < mask.cols; ++x)
                foreground[static_cast<size_t>(y) * mask.cols + x] =
                    row[x] == cv::GC_FGD || row[x] == cv::GC_PR_FGD;
        }
        return true;
    }

private:
    cv::Mat m_image;
    int m_unseeded;
};

// Seeds become positive markers that cv::watershed grows over the image; its boundary pixels are
// then given a class, since the result must be a full two-class mask.
class WatershedRun : public MethodRun {
public:
    explicit WatershedRun(const Photo& photo)
        : m_image(to_bgr(photo))
    { }

    bool segment(const uint8_t* seed_map, uint8_t* foreground, double* ms) override
    {
        cv::Mat markers(m_image.rows, m_image.cols, CV_32SC1);
        bool has_fg = false, has_bg = false;
        for (int y = 0; y < markers.rows; ++y) {
            int32_t* row = markers.ptr<int32_t>(y);
            const uint8_t* seeds = seed_map + static_cast<size_t>(y) * markers.cols;
            for (int x = 0; x < markers.cols; ++x) {
                has_fg |= seeds[x] == SEG_SEED_FOREGROUND;
                has_bg |= seeds[x] == SEG_SEED_BACKGROUND;
                // Markers must be positive to act as seeds; 0 tells cv::watershed that the pixel
                // is still to be decided.
                row[x] = seeds[x] == SEG_SEED_FOREGROUND   ? 1
                         : seeds[x] == SEG_SEED_BACKGROUND ? 2
                                                           : 0;
            }
        }
        if (!has_fg || !has_bg)
            return false;
        const Clock::time_point t0 = Clock::now();
        cv::watershed(m_image, markers);
        *ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const int w = markers.cols, h = markers.rows;
        auto at = [&](int x, int y) { return markers.ptr<int32_t>(y)[x]; };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Labels are read from `markers` and answers go to `foreground`, so a resolved
                // boundary pixel never influences the next one and the scan order does not matter.
                int32_t label = at(x, y);
                if (label <= 0) {
                    // The order of these offsets decides ties: with left -1, above 1 and right 2,
                    // the pixel takes 1 and becomes Foreground.
                    const int nx[4] = {x - 1, x, x + 1, x}, ny[4] = {y, y - 1, y, y + 1};
                    label = 2;
                    for (int k = 0; k < 4; ++k)
                        if (nx[k] >= 0 && ny[k] >= 0 && nx[k] < w && ny[k] < h &&
                            at(nx[k], ny[k]) > 0) {
                            label = at(nx[k], ny[k]);
                            break;
                        }
                }
                foreground[static_cast<size_t>(y) * w + x] = label == 1;
            }
        return true;
    }

private:
    cv::Mat m_image;
};

}  // namespace

bool photo_peers_available()
{
    return true;
}

// The flag is captured by value, so the returned Method stays usable after this call. Its name
// separates the two variants in the records and must hold no tab, as it is the first field of a
// record line.
Method grabcut_method(bool unseeded_foreground)
{
    Method m;
    m.name = unseeded_foreground ? "grabcut (unseeded PR_FGD)" : "grabcut (unseeded PR_BGD)";
    m.peer = true;
    m.start = [unseeded_foreground](const Photo& photo) -> std::unique_ptr<MethodRun> {
        return std::make_unique<GrabCutRun>(photo, unseeded_foreground);
    };
    return m;
}

Method watershed_method()
{
    Method m;
    m.name = "cv::watershed";
    m.peer = true;
    m.start = [](const Photo& photo) -> std::unique_ptr<MethodRun> {
        return std::make_unique<WatershedRun>(photo);
    };
    return m;
}

#else

bool photo_peers_available()
{
    return false;
}

// The default Method has an empty `start`, and calling an empty std::function throws, so callers
// must check photo_peers_available() first.
Method grabcut_method(bool)
{
    return Method();
}

Method watershed_method()
{
    return Method();
}

#endif

}  // namespace bench
