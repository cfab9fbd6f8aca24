// libFuzzer target for the checked image loader: any bytes, as an image or
// seed-map file. Built only with clang (-DKORVALIS_FUZZ=ON), run by hand:
//
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKORVALIS_FUZZ=ON -DKORVALIS_TESTS=OFF
//   cmake --build build-fuzz --target fuzz_image_file
//   build-fuzz/fuzz_image_file -max_len=4096 -max_total_time=300 CORPUS_DIR
#include <cstddef>
#include <cstdint>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "io/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer* toolkit = [] {
        wxInitializer* init = new wxInitializer;
        wxInitAllImageHandlers();
        wxLog::EnableLogging(false);
        wxSetAssertHandler(nullptr);
        return init;
    }();
    (void)toolkit;
    wxImage image;
    // A small limit keeps each run fast; sizes above it are refused unread.
    io_decode_image(data, size, 1 << 20, &image);
    return 0;
}
