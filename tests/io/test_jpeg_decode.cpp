// JPEG decoding bounded by the file: the scan count, the least size a
// Huffman-coded file of its declared size can have, and the first warning.
// Files libjpeg itself writes (baseline, progressive, arithmetic-coded) of
// one picture load to the same pixels.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <wx/image.h>

#include "io_fixtures.h"
#include "io/image_file.h"
#include "io/jpeg_decode.h"

namespace {

using Bytes = std::vector<uint8_t>;

enum class Coding { Baseline, Progressive, Arithmetic };

// A `w` x `h` RGB picture of gradients and a checker, written by libjpeg.
Bytes WriteJpeg(int w, int h, Coding coding)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (coding == Coding::Progressive)
        jpeg_simple_progression(&info);
    if (coding == Coding::Arithmetic)
        info.arith_code = TRUE;
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<unsigned char>(x * 255 / w);
            row[3 * x + 1] = static_cast<unsigned char>(y * 255 / h);
            row[3 * x + 2] = ((x / 4 + y / 4) % 2) ? 200 : 30;
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}


TEST(JpegDecode, EveryCodingOfOnePictureLoadsTheSamePixels)
{
    wxImage baseline, other;
    const Bytes base = WriteJpeg(40, 24, Coding::Baseline);
    ASSERT_EQ(io_decode_image(base.data(), base.size(), 1 << 20, &baseline).error,
              ImageLoadError::None);
    for (Coding coding : {Coding::Progressive, Coding::Arithmetic}) {
        SCOPED_TRACE(static_cast<int>(coding));
        const Bytes file = WriteJpeg(40, 24, coding);
        const ImageLoadResult result = io_decode_image(file.data(), file.size(), 1 << 20, &other);
        ASSERT_EQ(result.error, ImageLoadError::None) << result.reason;
        ASSERT_EQ(other.GetWidth(), 40);
        ASSERT_EQ(other.GetHeight(), 24);
        EXPECT_EQ(Bytes(other.GetData(), other.GetData() + 40 * 24 * 3),
                  Bytes(baseline.GetData(), baseline.GetData() + 40 * 24 * 3));
    }
}

// tests/io/make_corpus.py wrote these: progressive files whose first AC scan
// repeats, or that hold one scan for a huge picture, which libjpeg takes
// without a warning.
TEST(JpegDecode, FilesOfTooManyScansOrTooFewBytesAreRefusedBeforeDecoding)
{
    struct Case {
        const char* file;
        ImageLoadError error;
        const char* reason;  // empty: loads
    } const cases[] = {
        {"jpeg-64-scans.jpg", ImageLoadError::None, ""},
        {"jpeg-65-scans.jpg", ImageLoadError::Damaged, "more than 64 scans"},
        {"jpeg-5000-empty-scans-4000x4000.jpg", ImageLoadError::Damaged, "more than 64 scans"},
        {"jpeg-progressive-26000x27000-in-300-bytes.jpg", ImageLoadError::Damaged,
         "304 bytes cannot hold the 26000 x 27000 pixels"},
        // 20 KB whose luma needs 330 MB of coefficients.
        {"jpeg-progressive-12800x12800-one-chroma-scan.jpg", ImageLoadError::Damaged,
         "needs more than the 301 MB its size allows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes file = ReadCorpus(c.file);
        ASSERT_FALSE(file.empty());
        wxImage image;
        const ImageLoadResult result =
            io_decode_image(file.data(), file.size(), int64_t{1} << 30, &image);
        EXPECT_EQ(result.error, c.error) << result.reason;
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
    }
    // The size query refuses the file too short for its size without decoding.
    const Bytes short_file = ReadCorpus("jpeg-progressive-26000x27000-in-300-bytes.jpg");
    EXPECT_EQ(io_declared_size(short_file.data(), short_file.size(), int64_t{1} << 30).error,
              ImageLoadError::Damaged);
}

// Cut anywhere in its entropy-coded data, a baseline or progressive file is
// refused at the warning libjpeg gives for it, never loaded made up.
TEST(JpegDecode, EveryCutOfTheDataIsRefused)
{
    for (Coding coding : {Coding::Baseline, Coding::Progressive}) {
        const Bytes file = WriteJpeg(64, 48, coding);
        for (size_t cut = file.size() / 2; cut + 2 < file.size(); cut += 7) {
            SCOPED_TRACE(cut);
            wxImage image;
            const ImageLoadResult result = io_decode_image(file.data(), cut, 1 << 20, &image);
            EXPECT_EQ(result.error, ImageLoadError::Damaged) << result.reason;
            EXPECT_FALSE(image.IsOk());
        }
    }
}

}  // namespace
