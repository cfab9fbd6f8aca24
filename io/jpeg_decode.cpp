// JPEG decoding: libjpeg from memory, refused at its first warning, bounded
// by the file's length and a scan count before decoding.
#include "io/jpeg_decode.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>
#include <jerror.h>
#include <wx/image.h>

namespace {

// libjpeg's own memory: a fixed margin and this much per byte of the file.
const int64_t kJpegMemoryMargin = int64_t{300} << 20;
const int64_t kJpegMemoryPerFileByte = 100;

// What the error exit needs after its longjmp lives here, in memory: locals
// changed after setjmp are not reliable once it returns again.
struct JpegErrors {
    jpeg_error_mgr base;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    bool warning;         // the jump was for a warning
    bool too_many_scans;  // the jump was for the scan count
    int64_t memory_cap;   // libjpeg's memory limit once set, 0 before
    char message[JMSG_LENGTH_MAX];
    unsigned char* rgb;  // the pixel buffer, once allocated
    int64_t width;
    int64_t height;
};

JpegErrors* ErrorsOf(j_common_ptr info)
{
    return reinterpret_cast<JpegErrors*>(info->err);
}

void JpegFail(j_common_ptr info)
{
    (*info->err->format_message)(info, ErrorsOf(info)->message);
    std::longjmp(ErrorsOf(info)->jump, 1);
}

void JpegMessage(j_common_ptr info, int level)
{
    // Level -1 is a warning: corrupt data, premature end of file, a bogus
    // progression. Any of them refuses the file, so decoding stops here.
    if (level < 0) {
        ErrorsOf(info)->warning = true;
        JpegFail(info);
    }
}

// Called while libjpeg reads the scans in.
void JpegProgress(j_common_ptr info)
{
    const j_decompress_ptr decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kJpegMaxScans) {
        ErrorsOf(info)->too_many_scans = true;
        std::longjmp(ErrorsOf(info)->jump, 1);
    }
}

// The fewest bytes a complete Huffman-coded file of this frame can have:
// one bit for every block of its smallest component.
int64_t LeastEntropyBytes(const jpeg_decompress_struct& info)
{
    int64_t least = -1;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        const int64_t blocks = int64_t{comp.width_in_blocks} * comp.height_in_blocks;
        if (least < 0 || blocks < least)
            least = blocks;
    }
    return least < 0 ? 0 : least / 8;
}

}  // namespace

ImageLoadResult io_decode_jpeg(const uint8_t* bytes, size_t size, int64_t limit, wxImage* image)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JpegFail;
    errors.base.emit_message = JpegMessage;
    errors.progress.progress_monitor = JpegProgress;
    errors.warning = false;
    errors.too_many_scans = false;
    errors.memory_cap = 0;
    errors.message[0] = '\0';
    errors.rgb = nullptr;
    errors.width = errors.height = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        std::free(errors.rgb);
        std::string reason;
        if (errors.too_many_scans)
            reason = "the JPEG file has more than " + std::to_string(kJpegMaxScans) +
                     " scans, more than any encoder writes";
        else if (errors.base.msg_code == JERR_NO_BACKING_STORE)
            reason = "decoding the JPEG file needs more than the " +
                     std::to_string(errors.memory_cap >> 20) +
                     " MB its size allows: it holds far less data than its " +
                     io_size_text(errors.width, errors.height) + " pixels need";
        else if (errors.warning)
            reason = std::string("the JPEG data is damaged or truncated (") + errors.message + ")";
        else
            reason = std::string("the JPEG data is damaged (") + errors.message + ")";
        return io_load_outcome(ImageLoadError::Damaged, reason, errors.width, errors.height);
    }
    jpeg_create_decompress(&info);
    info.progress = &errors.progress;
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    const int64_t w = info.image_width;
    const int64_t h = info.image_height;
    errors.width = w;
    errors.height = h;
    ImageLoadResult result;
    if (!info.arith_code && static_cast<int64_t>(size) < LeastEntropyBytes(info)) {
        jpeg_destroy_decompress(&info);
        return io_load_outcome(ImageLoadError::Damaged,
                               "the JPEG file is truncated: " + std::to_string(size) +
                                   " bytes cannot hold the " + io_size_text(w, h) +
                                   " pixels it declares",
                               w, h);
    }
    if (!io_size_allowed(w, h, limit, &result)) {
        jpeg_destroy_decompress(&info);
        return result;
    }
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        return io_load_outcome(ImageLoadError::Damaged, "CMYK JPEG files are not supported", w, h);
    }
    // A progressive file is decoded through a buffer of every block's
    // coefficients (128 bytes a block); real photos compress to a few bytes
    // a block, so that buffer stays within a small multiple of the file.
    const int64_t memory_cap =
        kJpegMemoryMargin + kJpegMemoryPerFileByte * static_cast<int64_t>(size);
    info.mem->max_memory_to_use = static_cast<long>(memory_cap);
    errors.memory_cap = memory_cap;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const size_t row = static_cast<size_t>(w) * 3;
    unsigned char* rgb = static_cast<unsigned char*>(std::malloc(row * static_cast<size_t>(h)));
    errors.rgb = rgb;
    if (!rgb) {
        jpeg_destroy_decompress(&info);
        return io_load_outcome(ImageLoadError::NoMemory,
                               "not enough memory for " + io_size_text(w, h) + " pixels", w, h);
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW line = rgb + row * info.output_scanline;
        jpeg_read_scanlines(&info, &line, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    *image = wxImage(static_cast<int>(w), static_cast<int>(h), rgb, false);  // takes rgb
    result.width = w;
    result.height = h;
    return result;
}
