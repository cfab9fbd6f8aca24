// Structural checks of the formats the toolkit's own handlers decode (TGA,
// PCX, ICO, CUR), run over the whole file before the toolkit sees it.
//
// Those handlers trust their headers: they index palettes, copy rows and
// expand run-length packets by what the header declares, without comparing
// it with the file. Each check here walks the file as the handler will read
// it and accepts it only when every header field is consistent with the
// others and with the file's length, the combination of fields is one the
// handler decodes, and every byte the handler will read lies inside the
// file: palettes present, run-length packets covering the image exactly, row
// lengths large enough for the width. A file that passes can still hold odd
// colours, but the handler reads only bytes of the file and fills every pixel.
//
// With `header_only` a TGA or PCX check stops after the header's fields (the
// declared size is then known without a pass over the pixel data).
//
// The checks only read; they allocate nothing, and cost one pass over the
// file. They do not decode pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct FormatCheck {
    bool ok = false;     // the handler may decode the file
    std::string reason;  // for the user, when !ok
    int64_t width = 0;   // the size the header declares, 0 when unknown
    int64_t height = 0;
};

// A refusal with its reason and the size read before the fault (negative
// values kept as 0: unknown).
inline FormatCheck io_format_refused(const std::string& reason, int64_t w = 0, int64_t h = 0)
{
    FormatCheck check;
    check.reason = reason;
    check.width = w > 0 ? w : 0;
    check.height = h > 0 ? h : 0;
    return check;
}

// An acceptance with the declared size.
inline FormatCheck io_format_accepted(int64_t w, int64_t h)
{
    FormatCheck check;
    check.ok = true;
    check.width = w;
    check.height = h;
    return check;
}

// Truevision TGA: the handler decodes types 1 (colour-mapped, 8-bit indices,
// 24-bit map entries), 2 (true colour, 16/24/32 bits), 3 (grey, 8/16 bits)
// and their run-length forms 9, 10, 11, with the origin at 0,0.
FormatCheck io_check_tga(const uint8_t* bytes, size_t size, bool header_only = false);

// ZSoft PCX version 5: 8 bits per pixel in one plane (with the 256-colour
// palette after the pixel data) or three planes (RGB), raw or run-length.
FormatCheck io_check_pcx(const uint8_t* bytes, size_t size, bool header_only = false);

// Windows icon (`cursor` false) or cursor: the directory and every image it
// lists, each an uncompressed bitmap (1, 4, 8, 24 or 32 bits per pixel) with
// its palette and both masks inside the file, or a PNG stream inside the file.
// The size given is the largest any of its images declares (the toolkit
// picks one of them itself): a PNG stream's pixels are not bounded by the
// file's length, so this size is what the limit must be compared with.
FormatCheck io_check_ico(const uint8_t* bytes, size_t size, bool cursor);
