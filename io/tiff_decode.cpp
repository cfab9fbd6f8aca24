// TIFF through libtiff: a memory client, handlers that record the first
// complaint, and the RGBA reader for every photometric libtiff knows.
#include "io/tiff_decode.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tiffio.h>
#include <wx/image.h>

namespace {

// The file in memory, as libtiff's client procedures see it.
struct TiffSource {
    // Borrowed from the caller, not copied: the bytes must outlive the TIFF handle opened on them.
    const uint8_t* data;
    size_t size;
    // May lie beyond size after a seek, so readers must compare it before subtracting.
    uint64_t pos;
    std::string complaint;  // the first error or warning libtiff reported
};

tmsize_t TiffRead(thandle_t handle, void* out, tmsize_t wanted)
{
    TiffSource* s = static_cast<TiffSource*>(handle);
    // Testing pos first keeps the unsigned subtraction below from wrapping when a seek went past
    // the end.
    if (wanted <= 0 || s->pos >= s->size)
        return 0;
    const uint64_t left = s->size - s->pos;
    // A short read is how the end of the data shows: with size 100 and pos 90, a request for 20
    // bytes copies 10 and returns 10.
    const uint64_t n = static_cast<uint64_t>(wanted) < left ? static_cast<uint64_t>(wanted) : left;
    std::memcpy(out, s->data + s->pos, n);
    s->pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t)
{
    return 0;
}

// SEEK_SET is the case neither test matches, so base stays 0 and offset is taken as absolute.
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence)
{
    TiffSource* s = static_cast<TiffSource*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = s->pos;
    else if (whence == SEEK_END)
        base = s->size;
    // Positions past the end are allowed (reads there give nothing); a
    // position that wraps round is refused.
    if (offset > UINT64_MAX - base)
        return static_cast<toff_t>(-1);
    s->pos = base + offset;
    return s->pos;
}

// Nothing to release: the buffer is the caller's and the TiffSource lives on the stack of the
// function that opened it.
int TiffClose(thandle_t)
{
    return 0;
}

toff_t TiffSize(thandle_t handle)
{
    return static_cast<TiffSource*>(handle)->size;
}

// Zero tells libtiff that no mapping is available.
int TiffMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void TiffUnmap(thandle_t, void*, toff_t) { }

// Serves errors and warnings alike, so a warning also fills complaint and makes the callers refuse
// the file. Only the first is kept, since later ones are often consequences of it; its formatted
// text is cut to 255 characters.
int TiffComplaint(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    TiffSource* s = static_cast<TiffSource*>(user);
    if (s->complaint.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        s->complaint = module && *module ? std::string(module) + ": " + text : std::string(text);
    }
    return 1;  // handled: nothing printed
}

// Opens the file with the handlers above; null on failure (the reason in
// source->complaint).
TIFF* Open(TiffSource* source)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    // Set on the options rather than on the opened handle, so that complaints made during the
    // opening itself are recorded too. The handlers belong to this one handle, and libtiff's
    // global handlers stay as they are.
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffComplaint, source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffComplaint, source);
    // Memory-mapping is off ('m'): reads go through TiffRead, which stops at
    // the end of the buffer.
    TIFF* tiff = TIFFClientOpenExt("image", "rm", source, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                   TiffSize, TiffMap, TiffUnmap, options);
    // libtiff has taken what it needs from the options by now, so they are freed whether or not
    // the opening succeeded.
    TIFFOpenOptionsFree(options);
    return tiff;
}

// The first directory's size; false when the tags are missing.
bool DirectorySize(TIFF* tiff, int64_t* w, int64_t* h)
{
    // TIFFGetField stores through untyped variadic pointers, and these two tags are written as
    // 32-bit values; passing the int64_t pointers directly would fill only half of each.
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
        return false;
    *w = width;
    *h = height;
    return true;
}

// The fallback covers a failure that libtiff did not explain through the handlers.
std::string Damaged(const TiffSource& source, const char* fallback)
{
    return "the TIFF file is damaged (" +
           (source.complaint.empty() ? std::string(fallback) : source.complaint) + ")";
}

}  // namespace

ImageLoadResult io_tiff_declared_size(const uint8_t* bytes, size_t size)
{
    TiffSource source{bytes, size, 0, std::string()};
    TIFF* tiff = Open(&source);
    if (!tiff)
        return io_load_outcome(ImageLoadError::Damaged, Damaged(source, "no readable directory"), 0,
                               0);
    int64_t w = 0, h = 0;
    const bool known = DirectorySize(tiff, &w, &h);
    const std::string complaint = source.complaint;
    TIFFClose(tiff);
    // A complaint refuses the file even when both tags were read; the size found still goes back
    // with the error.
    if (!known || !complaint.empty())
        return io_load_outcome(ImageLoadError::Damaged, Damaged(source, "no image size"), w, h);
    return io_load_outcome(ImageLoadError::None, std::string(), w, h);
}

ImageLoadResult io_decode_tiff(const uint8_t* bytes, size_t size, int64_t limit, wxImage* image)
{
    // The file is opened twice: once here for the size, then again below with a fresh source, so
    // position and complaint start clean for the decode.
    ImageLoadResult declared = io_tiff_declared_size(bytes, size);
    if (declared.error != ImageLoadError::None)
        return declared;
    const int64_t w = declared.width, h = declared.height;
    ImageLoadResult refused;
    // Has to come before count is computed, as the multiplication and both allocations scale with
    // the declared size.
    if (!io_size_allowed(w, h, limit, &refused))
        return refused;

    TiffSource source{bytes, size, 0, std::string()};
    TIFF* tiff = Open(&source);
    if (!tiff)
        return io_load_outcome(ImageLoadError::Damaged, Damaged(source, "no readable directory"), w,
                               h);
    // libtiff requires room for 1024 bytes here and writes its reason without being told the
    // length.
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tiff, message)) {
        TIFFClose(tiff);
        return io_load_outcome(
            ImageLoadError::Damaged,
            std::string("this kind of TIFF image is not supported (") + message + ")", w, h);
    }
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    // The raster takes 4 bytes per pixel and the result 3, and both exist at once: 1000 x 1000
    // pixels need 7,000,000 bytes. malloc is used because wxImage releases its data with free.
    uint32_t* rgba = static_cast<uint32_t*>(std::malloc(count * 4));
    // Attempted only when the raster was allocated, so the single test of rgb covers both
    // failures; freeing a null rgba does nothing.
    unsigned char* rgb = rgba ? static_cast<unsigned char*>(std::malloc(count * 3)) : nullptr;
    if (!rgb) {
        std::free(rgba);
        TIFFClose(tiff);
        return io_load_outcome(ImageLoadError::NoMemory,
                               "not enough memory for " + std::to_string(w) + " x " +
                                   std::to_string(h) + " pixels",
                               w, h);
    }
    // Top-left orientation puts the first raster row at the top, as wxImage expects, where
    // libtiff's plain RGBA call starts at the bottom. The final 1 makes it stop at the first read
    // error.
    const int ok = TIFFReadRGBAImageOriented(
        tiff, static_cast<uint32_t>(w), static_cast<uint32_t>(h), rgba, ORIENTATION_TOPLEFT, 1);
    TIFFClose(tiff);
    // A read that reports success is still refused if anything was complained about; source
    // outlives the closed handle, so its text can be used here.
    if (!ok || !source.complaint.empty()) {
        std::free(rgba);
        std::free(rgb);
        // libtiff says "Out of memory" or "No space for ..." when an
        // allocation of its own fails.
        if (source.complaint.find("emory") != std::string::npos ||
            source.complaint.find("No space") != std::string::npos)
            return io_load_outcome(ImageLoadError::NoMemory, "not enough memory to decode it", w,
                                   h);
        return io_load_outcome(ImageLoadError::Damaged,
                               Damaged(source, "the pixels cannot be read"), w, h);
    }
    // Each raster value holds red in its lowest byte, then green, blue and alpha: 0xFF102030 gives
    // red 0x30, green 0x20, blue 0x10. Alpha is dropped.
    for (size_t i = 0; i < count; ++i) {
        rgb[3 * i] = static_cast<unsigned char>(TIFFGetR(rgba[i]));
        rgb[3 * i + 1] = static_cast<unsigned char>(TIFFGetG(rgba[i]));
        rgb[3 * i + 2] = static_cast<unsigned char>(TIFFGetB(rgba[i]));
    }
    // Only the raster is freed, because rgb passes to the wxImage below.
    std::free(rgba);
    *image = wxImage(static_cast<int>(w), static_cast<int>(h), rgb, false);  // takes rgb
    return io_load_outcome(ImageLoadError::None, std::string(), w, h);
}
