// Checked loading of image files: header checks, then a decoder that reports
// damage.
#include "io/image_file.h"

#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gif_lib.h>
#include <jpeglib.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace {

ImageLoadResult Fail(ImageLoadError error, const std::string& reason, int64_t w = 0, int64_t h = 0)
{
    ImageLoadResult result;
    result.error = error;
    result.reason = reason;
    result.width = w;
    result.height = h;
    return result;
}

std::string SizeText(int64_t w, int64_t h)
{
    return std::to_string(w) + " x " + std::to_string(h);
}

// The declared size against the limit, before anything is allocated.
bool SizeAllowed(int64_t w, int64_t h, int64_t limit, ImageLoadResult* result)
{
    if (w <= 0 || h <= 0) {
        *result = Fail(ImageLoadError::Damaged, "the header declares an empty size " + SizeText(w, h),
                       w, h);
        return false;
    }
    if (w > limit || h > limit || w * h > limit) {
        *result = Fail(ImageLoadError::TooLarge,
                       "the image is " + SizeText(w, h) + " pixels, more than the " +
                           std::to_string(limit) + " pixels that can be segmented here",
                       w, h);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// PNM: a strict look at the header and the sample data, then the toolkit.

// The toolkit's reader takes comment lines only between the magic number
// and the size (where editors write them); elsewhere it misreads them, so
// they are refused there.
struct PnmCursor {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool comments_allowed;   // before the size
    bool stray_comment;      // a '#' where the toolkit cannot take one

    bool at_end() const { return pos >= size; }
    static bool space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    // Skips whitespace and, before the size, comment lines.
    void skip()
    {
        while (pos < size) {
            if (space(data[pos])) {
                ++pos;
            } else if (data[pos] == '#' && comments_allowed && (data[pos - 1] == '\n' || data[pos - 1] == '\r')) {
                while (pos < size && data[pos] != '\n' && data[pos] != '\r')
                    ++pos;
            } else {
                stray_comment = stray_comment || data[pos] == '#';
                break;
            }
        }
    }
    // A decimal number; false when there is none. Values above `cap` stop at cap + 1.
    bool number(int64_t cap, int64_t* value)
    {
        skip();
        if (pos >= size || data[pos] < '0' || data[pos] > '9')
            return false;
        comments_allowed = false;
        int64_t v = 0;
        while (pos < size && data[pos] >= '0' && data[pos] <= '9') {
            v = v * 10 + (data[pos] - '0');
            if (v > cap)
                v = cap + 1;
            ++pos;
        }
        *value = v;
        return true;
    }
};

ImageLoadResult DecodeWithToolkit(const uint8_t* bytes, size_t size, wxBitmapType type,
                                  int64_t limit, wxImage* image);

ImageLoadResult DecodePnm(const uint8_t* bytes, size_t size, int64_t limit, wxImage* image)
{
    const int kind = bytes[1] - '0';
    if (kind == 1 || kind == 4)
        return Fail(ImageLoadError::NotAnImage, "bitmap PNM files (P1, P4) are not supported");
    PnmCursor c{bytes, size, 2, true, false};
    const int64_t big = int64_t{1} << 40;
    int64_t w = 0, h = 0, maxval = 1;
    const bool header = c.number(big, &w) && c.number(big, &h) && c.number(big, &maxval);
    if (c.stray_comment)
        return Fail(ImageLoadError::Damaged, "a comment inside the PNM header is not supported");
    if (!header)
        return Fail(ImageLoadError::Damaged, "the PNM header has no complete size and maximum value");
    if (maxval < 1 || maxval > 65535) {
        return Fail(ImageLoadError::Damaged,
                    "the PNM maximum value " + std::to_string(maxval) + " is not within 1..65535",
                    w, h);
    }
    ImageLoadResult result;
    if (!SizeAllowed(w, h, limit, &result))
        return result;

    const int64_t channels = (kind == 3 || kind == 6) ? 3 : 1;
    const int64_t samples = w * h * channels;
    // Where the samples start: after the single whitespace byte that ends the
    // header (plain files: the rest is whitespace-separated numbers).
    if (c.at_end() || !PnmCursor::space(bytes[c.pos]))
        return Fail(ImageLoadError::Damaged, "the PNM header does not end in whitespace", w, h);
    const size_t data = c.pos + 1;
    if (kind >= 4) {
        // Binary: the samples, one byte each, right after that whitespace.
        c.pos = data;
        if (maxval > 255)
            return Fail(ImageLoadError::Damaged, "PNM files with 16-bit samples are not supported",
                        w, h);
        const int64_t needed = samples;
        const int64_t present = static_cast<int64_t>(size - c.pos);
        if (present < needed) {
            return Fail(ImageLoadError::Damaged,
                        "the PNM pixel data is truncated: " + std::to_string(present) + " of " +
                            std::to_string(needed) + " bytes present",
                        w, h);
        }
    } else {
        // Plain (text): every sample present and within the maximum value.
        int64_t found = 0;
        for (; found < samples; ++found) {
            int64_t v = 0;
            if (!c.number(65535, &v))
                break;
            if (v > maxval) {
                return Fail(ImageLoadError::Damaged,
                            "a PNM sample " + std::to_string(v) + " exceeds the maximum value " +
                                std::to_string(maxval),
                            w, h);
            }
        }
        if (c.stray_comment)
            return Fail(ImageLoadError::Damaged, "a comment inside the PNM pixel data is not supported",
                        w, h);
        if (found < samples) {
            return Fail(ImageLoadError::Damaged,
                        "the PNM pixel data is truncated: " + std::to_string(found) + " of " +
                            std::to_string(samples) + " samples present",
                        w, h);
        }
    }
    // The toolkit's reader takes the header apart line by line and through a
    // text decoder, so it misreads headers laid out otherwise: it gets the
    // checked header rewritten in the one layout it reads, then the samples.
    char clean_header[96];
    const int length = std::snprintf(clean_header, sizeof clean_header, "P%d\n%lld %lld\n%lld\n", kind,
                                     static_cast<long long>(w), static_cast<long long>(h),
                                     static_cast<long long>(maxval));
    const size_t rest = size - data;
    uint8_t* clean = static_cast<uint8_t*>(std::malloc(length + rest));
    if (!clean)
        return Fail(ImageLoadError::NoMemory, "not enough memory to read it", w, h);
    std::memcpy(clean, clean_header, length);
    std::memcpy(clean + length, bytes + data, rest);
    result = DecodeWithToolkit(clean, length + rest, wxBITMAP_TYPE_PNM, limit, image);
    std::free(clean);
    return result;
}

// ---------------------------------------------------------------------------
// GIF: giflib, the first image through its colour map.

struct GifReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int ReadGif(GifFileType* gif, GifByteType* out, int wanted)
{
    GifReader* reader = static_cast<GifReader*>(gif->UserData);
    const size_t left = reader->size - reader->pos;
    const size_t n = static_cast<size_t>(wanted) < left ? static_cast<size_t>(wanted) : left;
    std::memcpy(out, reader->data + reader->pos, n);
    reader->pos += n;
    return static_cast<int>(n);
}

ImageLoadResult DecodeGifImage(GifFileType* gif, int64_t limit, wxImage* image)
{
    const GifImageDesc& desc = gif->Image;
    const int64_t w = desc.Width, h = desc.Height;
    ImageLoadResult result;
    if (!SizeAllowed(w, h, limit, &result))
        return result;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0)
        return Fail(ImageLoadError::Damaged, "the GIF image has no colour map", w, h);

    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    GifPixelType* indices = static_cast<GifPixelType*>(std::malloc(count));
    unsigned char* rgb = indices ? static_cast<unsigned char*>(std::malloc(count * 3)) : nullptr;
    if (!rgb) {
        std::free(indices);
        return Fail(ImageLoadError::NoMemory, "not enough memory for " + SizeText(w, h) + " pixels",
                    w, h);
    }
    // Interlaced images come in four passes of rows.
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    bool ok = true;
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes && ok; ++pass) {
        const int start = desc.Interlace ? kStart[pass] : 0;
        const int step = desc.Interlace ? kStep[pass] : 1;
        for (int64_t y = start; y < h && ok; y += step)
            ok = DGifGetLine(gif, indices + y * w, static_cast<int>(w)) == GIF_OK;
    }
    for (size_t i = 0; ok && i < count; ++i) {
        if (indices[i] >= map->ColorCount) {
            ok = false;
            break;
        }
        const GifColorType& colour = map->Colors[indices[i]];
        rgb[3 * i] = colour.Red;
        rgb[3 * i + 1] = colour.Green;
        rgb[3 * i + 2] = colour.Blue;
    }
    std::free(indices);
    if (!ok) {
        std::free(rgb);
        return Fail(ImageLoadError::Damaged, "the GIF image data is damaged or truncated", w, h);
    }
    *image = wxImage(static_cast<int>(w), static_cast<int>(h), rgb, false);  // takes rgb
    result.width = w;
    result.height = h;
    return result;
}

ImageLoadResult DecodeGif(const uint8_t* bytes, size_t size, int64_t limit, wxImage* image)
{
    GifReader reader{bytes, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadGif, &error);
    if (!gif)
        return Fail(ImageLoadError::Damaged, std::string("the GIF header is damaged (") +
                                                 GifErrorString(error) + ")");
    ImageLoadResult result = Fail(ImageLoadError::Damaged, "the GIF file holds no image");
    for (bool done = false; !done;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK) {
            result = Fail(ImageLoadError::Damaged, "the GIF file is damaged or truncated");
            break;
        }
        switch (type) {
        case IMAGE_DESC_RECORD_TYPE:
            if (DGifGetImageDesc(gif) != GIF_OK)
                result = Fail(ImageLoadError::Damaged, "the GIF image header is damaged");
            else
                result = DecodeGifImage(gif, limit, image);
            done = true;  // the first image is the picture
            break;
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType* block = nullptr;
            bool ok = DGifGetExtension(gif, &code, &block) == GIF_OK;
            while (ok && block)
                ok = DGifGetExtensionNext(gif, &block) == GIF_OK;
            if (!ok) {
                result = Fail(ImageLoadError::Damaged, "a GIF extension block is damaged");
                done = true;
            }
            break;
        }
        case TERMINATE_RECORD_TYPE:
        default:
            done = true;
            break;
        }
    }
    DGifCloseFile(gif, &error);
    return result;
}

// ---------------------------------------------------------------------------
// JPEG: libjpeg; a warning about corrupt or missing data refuses the file.

// What the error exit needs after its longjmp lives here, in memory: locals
// changed after setjmp are not reliable once it returns again.
struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    int warnings;
    char message[JMSG_LENGTH_MAX];
    unsigned char* rgb;   // the pixel buffer, once allocated
    int64_t width;
    int64_t height;
};

void JpegFail(j_common_ptr info)
{
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void JpegMessage(j_common_ptr info, int level)
{
    // Level -1 is a warning: corrupt data, premature end of file.
    if (level < 0) {
        JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
        if (errors->warnings++ == 0)
            (*info->err->format_message)(info, errors->message);
    }
}

ImageLoadResult DecodeJpeg(const uint8_t* bytes, size_t size, int64_t limit, wxImage* image)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JpegFail;
    errors.base.emit_message = JpegMessage;
    errors.warnings = 0;
    errors.message[0] = '\0';
    errors.rgb = nullptr;
    errors.width = errors.height = 0;
    ImageLoadResult result;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        std::free(errors.rgb);
        return Fail(ImageLoadError::Damaged,
                    std::string("the JPEG data is damaged (") + errors.message + ")",
                    errors.width, errors.height);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    const int64_t w = info.image_width;
    const int64_t h = info.image_height;
    errors.width = w;
    errors.height = h;
    if (!SizeAllowed(w, h, limit, &result)) {
        jpeg_destroy_decompress(&info);
        return result;
    }
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        return Fail(ImageLoadError::Damaged, "CMYK JPEG files are not supported", w, h);
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const size_t row = static_cast<size_t>(w) * 3;
    unsigned char* rgb = static_cast<unsigned char*>(std::malloc(row * static_cast<size_t>(h)));
    errors.rgb = rgb;
    if (!rgb) {
        jpeg_destroy_decompress(&info);
        return Fail(ImageLoadError::NoMemory, "not enough memory for " + SizeText(w, h) + " pixels",
                    w, h);
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW line = rgb + row * info.output_scanline;
        jpeg_read_scanlines(&info, &line, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (errors.warnings > 0) {
        std::free(rgb);
        return Fail(ImageLoadError::Damaged,
                    std::string("the JPEG data is damaged or truncated (") + errors.message + ")",
                    w, h);
    }
    *image = wxImage(static_cast<int>(w), static_cast<int>(h), rgb, false);  // takes rgb
    result.width = w;
    result.height = h;
    return result;
}

// ---------------------------------------------------------------------------
// Other formats: the toolkit's handlers, whose errors are logged.

// Keeps the first warning or error the toolkit logs while it is the active
// log target, instead of printing it.
class FirstComplaint : public wxLog {
public:
    FirstComplaint() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~FirstComplaint() override { wxLog::SetActiveTarget(m_previous); }
    FirstComplaint(const FirstComplaint&) = delete;
    FirstComplaint& operator=(const FirstComplaint&) = delete;

    const wxString& text() const { return m_text; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Warning && m_text.empty())
            m_text = msg;
    }

private:
    wxLog* m_previous;
    wxString m_text;
};

uint32_t BigEndian32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

int64_t LittleEndian32(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                                (uint32_t{p[3]} << 24));
}

ImageLoadResult DecodeWithToolkit(const uint8_t* bytes, size_t size, wxBitmapType type,
                                  int64_t limit, wxImage* image)
{
    wxImage loaded;
    bool ok;
    wxString complaint;
    {
        FirstComplaint complaints;
        wxMemoryInputStream stream(bytes, size);
        ok = loaded.LoadFile(stream, type) && loaded.IsOk();
        complaint = complaints.text();
    }
    if (!ok) {
        std::string reason = "not an image file that can be read";
        if (!complaint.empty())
            reason += " (" + std::string(complaint.utf8_str()) + ")";
        return Fail(ImageLoadError::NotAnImage, reason);
    }
    ImageLoadResult result;
    if (!SizeAllowed(loaded.GetWidth(), loaded.GetHeight(), limit, &result))
        return result;
    result.width = loaded.GetWidth();
    result.height = loaded.GetHeight();
    *image = loaded;
    return result;
}

uint32_t LittleEndian16(const uint8_t* p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8);
}

// The size a TGA, PCX, TIFF, ICO or CUR header declares, where the toolkit
// allocates by it before reading pixels. False when the format is not one of
// these or the header cannot tell; a header too short to hold the size gives
// an empty size, which is refused.
bool DeclaredSize(const uint8_t* b, size_t size, wxBitmapType type, int64_t* w, int64_t* h)
{
    switch (type) {
    case wxBITMAP_TYPE_TGA:
        *w = *h = 0;
        if (size < 18)
            return true;
        *w = LittleEndian16(b + 12);
        *h = LittleEndian16(b + 14);
        return true;
    case wxBITMAP_TYPE_PCX:
        *w = *h = 0;
        if (size < 12)
            return true;
        *w = static_cast<int64_t>(LittleEndian16(b + 8)) - LittleEndian16(b + 4) + 1;
        *h = static_cast<int64_t>(LittleEndian16(b + 10)) - LittleEndian16(b + 6) + 1;
        return true;
    case wxBITMAP_TYPE_ICO:
    case wxBITMAP_TYPE_CUR: {
        // The largest image an icon directory points at (its bitmap header).
        if (size < 6)
            return false;
        const uint32_t count = LittleEndian16(b + 4);
        *w = *h = 1;
        for (uint32_t i = 0; i < count && 6 + 16 * (i + 1) <= size; ++i) {
            const uint64_t offset = static_cast<uint32_t>(LittleEndian32(b + 6 + 16 * i + 12));
            if (offset + 12 > size || LittleEndian32(b + offset) != 40)
                continue;  // a PNG entry or a damaged one: its own reader checks it
            const int64_t iw = LittleEndian32(b + offset + 4), ih = LittleEndian32(b + offset + 8);
            const int64_t aw = iw < 0 ? -iw : iw, ah = ih < 0 ? -ih : ih;
            if (aw * ah > *w * *h || aw > *w || ah > *h) {
                *w = aw > *w ? aw : *w;
                *h = ah > *h ? ah : *h;
            }
        }
        return true;
    }
    case wxBITMAP_TYPE_TIFF: {
        // The first directory's ImageWidth (256) and ImageLength (257).
        if (size < 8)
            return false;
        const bool little = b[0] == 'I';
        auto u16 = [&](size_t at) {
            return little ? LittleEndian16(b + at) : (uint32_t{b[at]} << 8) | b[at + 1];
        };
        auto u32 = [&](size_t at) {
            return little ? static_cast<uint32_t>(LittleEndian32(b + at)) : BigEndian32(b + at);
        };
        const uint64_t directory = u32(4);
        if (directory + 2 > size)
            return false;
        const uint32_t entries = u16(directory);
        bool found_w = false, found_h = false;
        for (uint32_t e = 0; e < entries && directory + 2 + 12 * (e + 1) <= size; ++e) {
            const size_t at = directory + 2 + 12 * e;
            const uint32_t tag = u16(at), kind = u16(at + 2);
            const int64_t value = kind == 3 ? u16(at + 8) : u32(at + 8);
            if (tag == 256) {
                *w = value;
                found_w = true;
            } else if (tag == 257) {
                *h = value;
                found_h = true;
            }
        }
        return found_w && found_h;
    }
    default:
        return false;
    }
}

}  // namespace

int64_t io_pixel_limit(int64_t bytes_per_pixel)
{
    int64_t limit = INT32_MAX / 3;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && page > 0 && bytes_per_pixel > 0) {
        const int64_t by_memory = static_cast<int64_t>(pages) * page / bytes_per_pixel;
        if (by_memory < limit)
            limit = by_memory;
    }
    return limit;
}

ImageLoadResult io_decode_image(const uint8_t* bytes, size_t size, int64_t pixel_limit,
                                wxImage* image)
{
    // Whatever the toolkit's own GIF, PNM or JPEG readers would claim goes to
    // the checked decoders instead.
    if (size >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6')
        return DecodePnm(bytes, size, pixel_limit, image);
    if (size >= 2 && bytes[0] == 'P' && bytes[1] >= '0' && bytes[1] <= '9')
        return Fail(ImageLoadError::NotAnImage, "not a PNM file this program reads");
    if (size >= 3 && std::memcmp(bytes, "GIF", 3) == 0)
        return DecodeGif(bytes, size, pixel_limit, image);
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        return DecodeJpeg(bytes, size, pixel_limit, image);

    // Sizes in the headers that are cheap to read, before the toolkit allocates.
    ImageLoadResult result;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 24 && std::memcmp(bytes, kPng, 8) == 0 &&
        !SizeAllowed(BigEndian32(bytes + 16), BigEndian32(bytes + 20), pixel_limit, &result))
        return result;
    if (size >= 26 && bytes[0] == 'B' && bytes[1] == 'M') {
        const int64_t h = LittleEndian32(bytes + 22);
        if (!SizeAllowed(LittleEndian32(bytes + 18), h < 0 ? -h : h, pixel_limit, &result))
            return result;
    }
    // The toolkit's remaining handlers, one by one: its PNM, GIF and JPEG
    // readers must not claim a file the checks above did not (a PNM file
    // behind comment lines, say). Those that size their buffer from the
    // header before reading any pixel get the header checked first.
    static const wxBitmapType kToolkitTypes[] = {
        wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_TIFF, wxBITMAP_TYPE_XPM,
        wxBITMAP_TYPE_PCX, wxBITMAP_TYPE_ICO, wxBITMAP_TYPE_CUR,  wxBITMAP_TYPE_ANI,
        wxBITMAP_TYPE_TGA,
    };
    for (wxBitmapType type : kToolkitTypes) {
        wxImageHandler* handler = wxImage::FindHandler(type);
        if (!handler)
            continue;
        wxMemoryInputStream probe(bytes, size);
        bool claims;
        {
            wxLogNull quiet;
            claims = handler->CanRead(probe);
        }
        if (!claims)
            continue;
        int64_t w = 0, h = 0;
        if (DeclaredSize(bytes, size, type, &w, &h) && !SizeAllowed(w, h, pixel_limit, &result))
            return result;
        return DecodeWithToolkit(bytes, size, type, pixel_limit, image);
    }
    return Fail(ImageLoadError::NotAnImage, "not an image file that can be read");
}

ImageLoadResult io_load_image(const std::string& path, int64_t pixel_limit, wxImage* image)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return Fail(ImageLoadError::Unreadable, std::string("cannot open: ") + std::strerror(errno));
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    std::rewind(file);
    if (size < 0) {
        std::fclose(file);
        return Fail(ImageLoadError::Unreadable, "cannot read the file");
    }
    if (size == 0) {
        std::fclose(file);
        return Fail(ImageLoadError::NotAnImage, "the file is empty");
    }
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (!bytes) {
        std::fclose(file);
        return Fail(ImageLoadError::NoMemory,
                    "not enough memory to read its " + std::to_string(size) + " bytes");
    }
    const size_t got = std::fread(bytes, 1, static_cast<size_t>(size), file);
    std::fclose(file);
    ImageLoadResult result = got == static_cast<size_t>(size)
                                 ? io_decode_image(bytes, got, pixel_limit, image)
                                 : Fail(ImageLoadError::Unreadable, "cannot read the file");
    std::free(bytes);
    return result;
}
