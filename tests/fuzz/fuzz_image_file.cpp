// libFuzzer target for the checked image loader: any bytes, as an image or
// seed-map file, through every format the window opens (PNM, GIF, JPEG, PNG,
// BMP, TIFF, TGA, PCX, ICO, CUR, XPM through libXpm, ANI's first frame), and
// through the header-only size query. Built only with clang
// (-DKORVALIS_FUZZ=ON), run by hand:
//
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKORVALIS_FUZZ=ON -DKORVALIS_TESTS=OFF
//   cmake --build build-fuzz --target fuzz_image_file fuzz_seeds
//   build-fuzz/fuzz_seeds build-fuzz/seeds    # one small valid file per format
//   build-fuzz/fuzz_image_file -max_len=8192 -malloc_limit_mb=512 -timeout=5 \
//       -max_total_time=1800 CORPUS_DIR build-fuzz/seeds tests/io/corpus
//
// The memory and time limits report a file that costs far more than its
// size: every picture is within the 2^20-pixel limit below, so no decode
// needs more than a few megabytes or a fraction of a second.
//
// Logging stays on: the loader listens to what the toolkit logs while it
// decodes, and a silenced log would hide the complaints that refuse a file.
// What is logged outside a decode is dropped here instead of printed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "io/image_file.h"

namespace {

class DropLog : public wxLog {
protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer* toolkit = [] {
        wxInitializer* init = new wxInitializer;
        wxInitAllImageHandlers();
        delete wxLog::SetActiveTarget(new DropLog);
        wxSetAssertHandler(nullptr);
        return init;
    }();
    (void)toolkit;
    // A small limit keeps each run fast; sizes above it are refused unread.
    const int64_t limit = 1 << 20;
    wxImage image;
    const ImageLoadResult loaded = io_decode_image(data, size, limit, &image);
    const ImageLoadResult declared = io_declared_size(data, size, limit);
    if (loaded.error == ImageLoadError::None) {
        // Whatever is accepted is a whole picture within the limit, of the
        // size its header declared when the header says.
        if (!image.IsOk() || int64_t{image.GetWidth()} * image.GetHeight() > limit)
            std::abort();
        if (declared.error != ImageLoadError::None)
            std::abort();
        if (declared.width != 0 &&
            (declared.width != image.GetWidth() || declared.height != image.GetHeight()))
            std::abort();
    }
    return 0;
}
