// Checked loading of image files: header checks, then a decoder that reports
// damage.
#include "io/image_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "io/ani_check.h"
#include "io/bmp_check.h"
#include "io/byte_order.h"
#include "io/file_read.h"
#include "io/format_checks.h"
#include "io/jpeg_decode.h"
#include "io/png_chunks.h"
#include "io/tiff_decode.h"
#include "io/xpm_decode.h"

namespace {

ImageLoadResult Fail(ImageLoadError error, const std::string& reason, int64_t w = 0, int64_t h = 0)
{
    return io_load_outcome(error, reason, w, h);
}

}  // namespace

std::string io_size_text(int64_t w, int64_t h)
{
    return std::to_string(w) + " x " + std::to_string(h);
}

bool io_size_allowed(int64_t w, int64_t h, int64_t limit, ImageLoadResult* result)
{
    if (w <= 0 || h <= 0) {
        *result = Fail(ImageLoadError::Damaged,
                       "the header declares an empty size " + io_size_text(w, h), w, h);
        return false;
    }
    if (w > limit || h > limit || w * h > limit) {
        *result = Fail(ImageLoadError::TooLarge,
                       "the image is " + io_size_text(w, h) + " pixels, more than the " +
                           std::to_string(limit) + " pixels that can be segmented here",
                       w, h);
        return false;
    }
    return true;
}

namespace {

// ---------------------------------------------------------------------------
// PNM: a strict look at the header and the sample data, then the toolkit.

// The toolkit's reader takes comment lines only between the magic number
// and the size (where editors write them); elsewhere it misreads them, so
// they are refused there.
struct PnmCursor {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool comments_allowed;  // before the size
    bool stray_comment;     // a '#' where the toolkit cannot take one

    bool at_end() const { return pos >= size; }
    static bool space(uint8_t c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    // Skips whitespace and, before the size, comment lines.
    void skip()
    {
        while (pos < size) {
            if (space(data[pos])) {
                ++pos;
            } else if (data[pos] == '#' && comments_allowed &&
                       (data[pos - 1] == '\n' || data[pos - 1] == '\r')) {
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
                                  int64_t limit, wxImage* image, int64_t declared_w,
                                  int64_t declared_h);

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
        return Fail(ImageLoadError::Damaged,
                    "the PNM header has no complete size and maximum value");
    if (maxval < 1 || maxval > 65535) {
        return Fail(ImageLoadError::Damaged,
                    "the PNM maximum value " + std::to_string(maxval) + " is not within 1..65535",
                    w, h);
    }
    ImageLoadResult result;
    if (!io_size_allowed(w, h, limit, &result))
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
        // The toolkit scales samples by 255 / maxval without looking at them.
        if (maxval < 255) {
            const uint8_t* sample = bytes + c.pos;
            for (int64_t i = 0; i < needed; ++i) {
                if (sample[i] > maxval) {
                    return Fail(ImageLoadError::Damaged,
                                "a PNM sample " + std::to_string(sample[i]) +
                                    " exceeds the maximum value " + std::to_string(maxval),
                                w, h);
                }
            }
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
            return Fail(ImageLoadError::Damaged,
                        "a comment inside the PNM pixel data is not supported", w, h);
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
    const int length = std::snprintf(clean_header, sizeof clean_header, "P%d\n%lld %lld\n%lld\n",
                                     kind, static_cast<long long>(w), static_cast<long long>(h),
                                     static_cast<long long>(maxval));
    const size_t rest = size - data;
    uint8_t* clean = static_cast<uint8_t*>(std::malloc(length + rest));
    if (!clean)
        return Fail(ImageLoadError::NoMemory, "not enough memory to read it", w, h);
    std::memcpy(clean, clean_header, length);
    std::memcpy(clean + length, bytes + data, rest);
    result = DecodeWithToolkit(clean, length + rest, wxBITMAP_TYPE_PNM, limit, image, w, h);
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
    if (!io_size_allowed(w, h, limit, &result))
        return result;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0)
        return Fail(ImageLoadError::Damaged, "the GIF image has no colour map", w, h);

    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    GifPixelType* indices = static_cast<GifPixelType*>(std::malloc(count));
    unsigned char* rgb = indices ? static_cast<unsigned char*>(std::malloc(count * 3)) : nullptr;
    if (!rgb) {
        std::free(indices);
        return Fail(ImageLoadError::NoMemory,
                    "not enough memory for " + io_size_text(w, h) + " pixels", w, h);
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
        return Fail(ImageLoadError::Damaged,
                    std::string("the GIF header is damaged (") + GifErrorString(error) + ")");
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
        default: done = true; break;
        }
    }
    DGifCloseFile(gif, &error);
    return result;
}

// ---------------------------------------------------------------------------
// Other formats: the toolkit's handlers, whose errors are logged.

// Keeps the first warning or error the toolkit logs while it is the active
// log target, instead of printing it.
class FirstComplaint : public wxLog {
public:
    FirstComplaint()
        : m_previous(wxLog::SetActiveTarget(this))
    { }
    ~FirstComplaint() override { wxLog::SetActiveTarget(m_previous); }
    FirstComplaint(const FirstComplaint&) = delete;
    FirstComplaint& operator=(const FirstComplaint&) = delete;

    const wxString& text() const { return m_text; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Warning && m_text.empty() && !AboutColourProfile(msg))
            m_text = msg;
    }

private:
    // libpng's complaints about the colour-management chunks ("iCCP: known
    // incorrect sRGB profile" is common in ordinary photos). The program
    // never applies those chunks, so they say nothing about the pixels.
    static bool AboutColourProfile(const wxString& msg)
    {
        for (const char* chunk : {"iCCP:", "sRGB:", "cHRM:", "gAMA:"}) {
            if (msg.StartsWith(chunk))
                return true;
        }
        return false;
    }

private:
    wxLog* m_previous;
    wxString m_text;
};

// Whether a failed decode failed for memory. The handlers' messages do not
// always tell (the PNG reader says "corrupted or not enough memory"), so
// when the declared size is known, an allocation of the picture's size is
// tried now; otherwise the message decides.
bool OutOfMemory(int64_t w, int64_t h, const std::string& said)
{
    if (w > 0 && h > 0) {
        void* probe = std::malloc(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        std::free(probe);
        return probe == nullptr;
    }
    return said.find("memory") != std::string::npos && said.find("corrupt") == std::string::npos;
}

// `declared_w` x `declared_h`: the size the header declares (0 x 0 when the
// format does not say before decoding).
ImageLoadResult DecodeWithToolkit(const uint8_t* bytes, size_t size, wxBitmapType type,
                                  int64_t limit, wxImage* image, int64_t declared_w,
                                  int64_t declared_h)
{
    wxImage loaded;
    bool ok;
    wxString complaint;
    {
        // Logging may be off in the caller; a complaint must still be heard.
        const bool was_logging = wxLog::EnableLogging(true);
        FirstComplaint complaints;
        wxMemoryInputStream stream(bytes, size);
        ok = loaded.LoadFile(stream, type) && loaded.IsOk();
        complaint = complaints.text();
        wxLog::EnableLogging(was_logging);
    }
    // A handler may log a decoding error and still return a picture, made up
    // where the data was bad: any complaint refuses the file.
    if (!ok || !complaint.empty()) {
        const std::string said(complaint.utf8_str());
        if (!ok && OutOfMemory(declared_w, declared_h, said))
            return Fail(ImageLoadError::NoMemory, "not enough memory to decode it");
        std::string reason = ok ? "the file is damaged" : "not an image file that can be read";
        if (!said.empty())
            reason += " (" + said + ")";
        return Fail(ok ? ImageLoadError::Damaged : ImageLoadError::NotAnImage, reason);
    }
    ImageLoadResult result;
    if (!io_size_allowed(loaded.GetWidth(), loaded.GetHeight(), limit, &result))
        return result;
    if (declared_w > 0 && (loaded.GetWidth() != declared_w || loaded.GetHeight() != declared_h))
        return Fail(ImageLoadError::Damaged,
                    "the picture decoded is " +
                        io_size_text(loaded.GetWidth(), loaded.GetHeight()) +
                        " pixels but its header declares " + io_size_text(declared_w, declared_h),
                    declared_w, declared_h);
    result.width = loaded.GetWidth();
    result.height = loaded.GetHeight();
    *image = loaded;
    return result;
}

// The formats told apart by their first bytes (or, for TGA, by the
// toolkit's header probe).
enum class Format {
    Pnm,
    OtherPnm,
    Gif,
    Jpeg,
    Tiff,
    Png,
    Bmp,
    Pcx,
    Ico,
    Cur,
    Tga,
    Xpm,
    Ani,
    Unknown
};

Format Identify(const uint8_t* b, size_t size)
{
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6')
        return Format::Pnm;
    if (size >= 2 && b[0] == 'P' && b[1] >= '0' && b[1] <= '9')
        return Format::OtherPnm;
    if (size >= 3 && std::memcmp(b, "GIF", 3) == 0)
        return Format::Gif;
    if (size >= 2 && b[0] == 0xFF && b[1] == 0xD8)
        return Format::Jpeg;
    if (size >= 4 && (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0 ||
                      std::memcmp(b, "II+\0", 4) == 0 || std::memcmp(b, "MM\0+", 4) == 0))
        return Format::Tiff;
    if (size >= 8 && std::memcmp(b, kPng, 8) == 0)
        return Format::Png;
    if (size >= 2 && b[0] == 'B' && b[1] == 'M')
        return Format::Bmp;
    // An icon directory lists at least one image (a TGA header can start
    // with the same four bytes, but then holds no colour-map length there).
    if (size >= 6 && b[0] == 0 && b[1] == 0 && b[3] == 0 && (b[2] == 1 || b[2] == 2) &&
        (b[4] | b[5]) != 0)
        return b[2] == 1 ? Format::Ico : Format::Cur;
    if (size >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "ACON", 4) == 0)
        return Format::Ani;
    if (size >= 3 && b[0] == 0x0A && b[1] <= 5 && b[2] <= 1)
        return Format::Pcx;
    // XPM 3 by the signature the toolkit's XPM reader looks for.
    if (size >= 9 && std::memcmp(b, "/* XPM */", 9) == 0)
        return Format::Xpm;
    // The toolkit's TGA reader decides for itself what it takes.
    if (wxImageHandler* handler = wxImage::FindHandler(wxBITMAP_TYPE_TGA)) {
        wxMemoryInputStream probe(b, size);
        wxLogNull quiet;
        if (handler->CanRead(probe))
            return Format::Tga;
    }
    return Format::Unknown;
}

// A checked format's verdict: refused with its reason, or on to the toolkit.
ImageLoadResult Checked(const FormatCheck& check, wxBitmapType type, const uint8_t* bytes,
                        size_t size, int64_t limit, wxImage* image)
{
    if (!check.ok)
        return Fail(ImageLoadError::Damaged, check.reason, check.width, check.height);
    ImageLoadResult result;
    if (!io_size_allowed(check.width, check.height, limit, &result))
        return result;
    return DecodeWithToolkit(bytes, size, type, limit, image, check.width, check.height);
}

// PNG: the chunks walked and checked, then only those that make the picture
// go to the toolkit's reader.
ImageLoadResult DecodePng(const uint8_t* bytes, size_t size, int64_t limit, wxImage* image)
{
    // The declared size first, from IHDR where the format puts it.
    if (size < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return Fail(ImageLoadError::Damaged, "the PNG header is truncated or damaged");
    ImageLoadResult result;
    if (!io_size_allowed(io_be32(bytes + 16), io_be32(bytes + 20), limit, &result))
        return result;
    const FormatCheck check = io_check_png(bytes, size);
    if (!check.ok)
        return Fail(ImageLoadError::Damaged, check.reason, check.width, check.height);
    uint8_t* picture = static_cast<uint8_t*>(std::malloc(size));
    if (!picture)
        return Fail(ImageLoadError::NoMemory, "not enough memory to read it", check.width,
                    check.height);
    const size_t length = io_png_picture_chunks(bytes, size, picture);
    result = DecodeWithToolkit(picture, length, wxBITMAP_TYPE_PNG, limit, image, check.width,
                               check.height);
    std::free(picture);
    return result;
}

// An icon or cursor checked whole, whose largest image is w x h. Which of
// its images the toolkit picks is its own choice: the largest must be within
// the limit, and the size is known only once decoded (a probe says 0 x 0).
ImageLoadResult DecodeIcon(const uint8_t* bytes, size_t size, bool cursor, int64_t w, int64_t h,
                           int64_t limit, bool probe, wxImage* image)
{
    ImageLoadResult result;
    if (!io_size_allowed(w, h, probe ? int64_t{1} << 62 : limit, &result))
        return result;
    if (probe)
        return ImageLoadResult();
    return DecodeWithToolkit(bytes, size, cursor ? wxBITMAP_TYPE_CUR : wxBITMAP_TYPE_ICO, limit,
                             image, 0, 0);
}

// Decodes, or with `probe` reads no further than the declared size: the
// decoders are given a limit of 0 pixels, which each compares with the size
// its header declares before allocating anything.
ImageLoadResult DecodeOrProbe(const uint8_t* bytes, size_t size, int64_t limit, bool probe,
                              wxImage* image)
{
    if (probe)
        limit = 0;
    ImageLoadResult result;
    switch (Identify(bytes, size)) {
    case Format::Pnm: return DecodePnm(bytes, size, limit, image);
    case Format::OtherPnm:
        return Fail(ImageLoadError::NotAnImage, "not a PNM file this program reads");
    case Format::Gif: return DecodeGif(bytes, size, limit, image);
    case Format::Jpeg: return io_decode_jpeg(bytes, size, limit, image);
    case Format::Tiff: return io_decode_tiff(bytes, size, limit, image);
    case Format::Png: return DecodePng(bytes, size, limit, image);
    case Format::Bmp:
        return Checked(io_check_bmp(bytes, size, probe), wxBITMAP_TYPE_BMP, bytes, size, limit,
                       image);
    case Format::Pcx:
        return Checked(io_check_pcx(bytes, size, probe), wxBITMAP_TYPE_PCX, bytes, size, limit,
                       image);
    case Format::Tga:
        return Checked(io_check_tga(bytes, size, probe), wxBITMAP_TYPE_TGA, bytes, size, limit,
                       image);
    case Format::Ico:
    case Format::Cur: {
        const bool cursor = Identify(bytes, size) == Format::Cur;
        const FormatCheck check = io_check_ico(bytes, size, cursor);
        if (!check.ok) {
            // A size the check read before it found the damage goes first.
            if (check.width > 0 &&
                !io_size_allowed(check.width, check.height, probe ? INT64_MAX : limit, &result))
                return result;
            return Fail(ImageLoadError::Damaged, check.reason);
        }
        return DecodeIcon(bytes, size, cursor, check.width, check.height, limit, probe, image);
    }
    case Format::Xpm: return io_decode_xpm(bytes, size, limit, image);
    case Format::Ani: {
        // The first frame, an icon or cursor checked whole, decoded as
        // icons are.
        const AniCheck check = io_check_ani(bytes, size);
        if (!check.ok)
            return Fail(ImageLoadError::Damaged, check.reason);
        return DecodeIcon(bytes + check.frame_offset, check.frame_size, check.frame_is_cursor,
                          check.width, check.height, limit, probe, image);
    }
    case Format::Unknown: break;
    }
    return Fail(ImageLoadError::NotAnImage, "not an image file that can be read");
}

ImageLoadResult FromReadFailure(const FileReadResult& read)
{
    switch (read.error) {
    case FileReadError::NoMemory: return Fail(ImageLoadError::NoMemory, read.reason);
    case FileReadError::NotAFile: return Fail(ImageLoadError::NotAFile, read.reason);
    default: return Fail(ImageLoadError::Unreadable, read.reason);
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
    return DecodeOrProbe(bytes, size, pixel_limit, false, image);
}

ImageLoadResult io_declared_size(const uint8_t* bytes, size_t size, int64_t pixel_limit)
{
    wxImage unused;
    ImageLoadResult result = DecodeOrProbe(bytes, size, 0, true, &unused);
    // Over the limit of 0: the header was read and its size is known.
    if (result.error == ImageLoadError::TooLarge && result.width > 0 && result.height > 0) {
        const int64_t w = result.width, h = result.height;
        result = ImageLoadResult();
        if (!io_size_allowed(w, h, pixel_limit, &result))
            return result;
        result.width = w;
        result.height = h;
    }
    return result;
}

namespace {

// Reads a whole file for the loaders; false with the failure in *failure.
bool ReadForLoading(const std::string& path, FileBytes* bytes, ImageLoadResult* failure)
{
    const FileReadResult read = io_read_file(path, bytes);
    if (read.error != FileReadError::None) {
        *failure = FromReadFailure(read);
        return false;
    }
    if (bytes->empty()) {
        *failure = Fail(ImageLoadError::NotAnImage, "the file is empty");
        return false;
    }
    return true;
}

}  // namespace

ImageLoadResult io_load_declared_size(const std::string& path, int64_t pixel_limit)
{
    FileBytes bytes;
    ImageLoadResult failure;
    if (!ReadForLoading(path, &bytes, &failure))
        return failure;
    return io_declared_size(bytes.data(), bytes.size(), pixel_limit);
}

ImageLoadResult io_load_image(const std::string& path, int64_t pixel_limit, wxImage* image)
{
    FileBytes bytes;
    ImageLoadResult failure;
    if (!ReadForLoading(path, &bytes, &failure))
        return failure;
    return io_decode_image(bytes.data(), bytes.size(), pixel_limit, image);
}

std::string io_failure_text(const ImageLoadResult& result)
{
    if (result.error == ImageLoadError::NotAnImage || result.error == ImageLoadError::NotAFile ||
        result.error == ImageLoadError::Unreadable || result.error == ImageLoadError::NoMemory)
        return result.reason;
    return "not an image file that can be read: " + result.reason;
}
