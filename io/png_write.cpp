// PNG masks and cutouts, encoded by the toolkit's PNG handler.
#include "io/png_write.h"

#include <cstdio>
#include <cstring>

#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "engine/seed_classes.h"
#include "io/atomic_file.h"

namespace {

// Encodes `image` (with the options already set) and writes it atomically.
bool WritePng(const std::string& path, wxImage& image, std::string* error)
{
    wxMemoryOutputStream encoded;
    bool ok = false;
    {
        // Both objects live only in this block, so logging is back on before the file is written.
        wxLogNull quiet;       // the failure is reported through *error
        wxPNGHandler handler;  // used directly: no handler list is needed
        ok = handler.SaveFile(&image, encoded, false);
    }
    if (!ok) {
        *error = "the PNG encoder failed";
        return false;
    }
    // Points into the memory stream's own buffer without a copy, so `encoded` has to outlive the
    // write below.
    const wxStreamBuffer* buffer = encoded.GetOutputStreamBuffer();
    const void* data = buffer->GetBufferStart();
    const size_t size = encoded.GetSize();
    return io_write_atomically(
        path, [&](FILE* file) { return std::fwrite(data, 1, size, file) == size; }, error);
}

size_t PixelCount(int32_t width, int32_t height)
{
    // Widened before multiplying: 50000 x 50000 is 2.5 billion, more than int32_t holds.
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

}  // namespace

bool io_write_mask_png(const std::string& path, const uint8_t* result, int32_t width,
                       int32_t height, uint8_t class_value, std::string* error)
{
    // false leaves the pixels uninitialised, which is fine because the loop below sets every one
    // of them.
    wxImage image(width, height, false);
    if (!image.IsOk()) {
        *error = "not enough memory for the mask";
        return false;
    }
    // The grey written is the red channel; all three are set so the image is
    // the mask whatever reads it back.
    unsigned char* out = image.GetData();
    const size_t count = PixelCount(width, height);
    for (size_t i = 0; i < count; ++i) {
        // The three bytes of a result pixel are equal, so the first one is enough. For class_value
        // 2, a pixel 2 2 2 turns 255 and 0 0 0 or 1 1 1 turns 0.
        const unsigned char v = result[3 * i] == class_value ? 255 : 0;
        out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = v;
    }
    // The options travel on the image and the handler reads them while saving, so they must be set
    // before WritePng.
    image.SetOption(wxIMAGE_OPTION_PNG_FORMAT, wxPNG_TYPE_GREY_RED);
    image.SetOption(wxIMAGE_OPTION_PNG_BITDEPTH, 8);
    return WritePng(path, image, error);
}

bool io_write_cutout_png(const std::string& path, const uint8_t* rgb, const uint8_t* result,
                         int32_t width, int32_t height, std::string* error)
{
    // Foreground alone stays opaque; any_but = false asks for an exact match with its seed value.
    return io_write_cutout_png(path, rgb, result, width, height, SEG_SEED_FOREGROUND, false,
                               error);
}

bool io_write_cutout_png(const std::string& path, const uint8_t* rgb, const uint8_t* result,
                         int32_t width, int32_t height, uint8_t value, bool any_but,
                         std::string* error)
{
    wxImage image(width, height, false);
    // Alpha can only be added to a valid image. HasAlpha is then tested as well, because the alpha
    // plane is a second allocation that can fail by itself.
    if (image.IsOk())
        image.InitAlpha();
    if (!image.IsOk() || !image.HasAlpha()) {
        *error = "not enough memory for the cutout";
        return false;
    }
    const size_t count = PixelCount(width, height);
    // rgb has the same packed three-byte layout as the image data, so one copy of 3 * count bytes
    // fills it. Alpha is a separate plane with one byte a pixel.
    std::memcpy(image.GetData(), rgb, 3 * count);
    unsigned char* alpha = image.GetAlpha();
    // With value 1, result values 0, 1, 2 give alpha 0, 255, 0, and with any_but 0, 0, 255. The
    // extra test against 0 keeps pixels no class reached transparent in the any_but case.
    for (size_t i = 0; i < count; ++i)
        alpha[i] = (any_but ? result[3 * i] != value && result[3 * i] != 0
                            : result[3 * i] == value)
                       ? 255
                       : 0;
    image.SetOption(wxIMAGE_OPTION_PNG_FORMAT, wxPNG_TYPE_COLOUR);
    image.SetOption(wxIMAGE_OPTION_PNG_BITDEPTH, 8);
    return WritePng(path, image, error);
}
