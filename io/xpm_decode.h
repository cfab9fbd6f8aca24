// XPM through libXpm, reading from memory (no X display is opened).
//
// Only XPM 3 is read: the C-source form whose first bytes are "/* XPM */",
// the form the toolkit recognised. Before libXpm sees the file, its layout is
// checked here as libXpm will read it: the strings are found the way libXpm
// finds them (between double quotes, outside /* */ comments), no byte is NUL,
// and the values line (the first string, "width height colours
// characters-per-pixel", then an optional hot spot and XPMEXT) is read by a
// strict reader of its own. So the declared size is compared with the pixel
// limit before libXpm allocates anything; characters per pixel must be 1 to
// BUFSIZ - 1 (what libXpm reads), and the colour count at least 1, at most
// what that many characters can tell apart, and small enough for the file to
// hold every colour's characters. Every colour line must hold its characters
// and then keys and values as libXpm reads them (no key twice, no value
// before a key, shorter than libXpm's BUFSIZ buffers), and every row exactly
// width x characters-per-pixel characters, so libXpm reads only inside the
// strings; the file holds exactly the declared rows (more strings only after
// XPMEXT).
//
// libXpm then parses the file into a colour table and one colour index per
// pixel; whatever it refuses refuses the file (running out of memory is told
// apart). Its result must have the declared size, every colour's characters
// must be distinct and every pixel's index inside the table. The 8-bit RGB
// picture is built here from the table, each colour taken from its colour
// visual ("c"), or when that is missing from the grey, four-grey and mono
// visuals in turn (the order libXpm follows for a colour display):
//
// - "#RGB", "#RRGGBB", "#RRRGGGBBB", "#RRRRGGGGBBBB" (hex digits, any case):
//   each channel's top 8 bits; a single digit is repeated (#F80 is #FF8800),
//   as GTK and CSS read it, so that #FFF is white;
// - "None" (any case): the toolkit's own XPM reader's rule for its mask
//   colour, the first RGB value counting up from black (000000) that no
//   other colour of the table uses, so transparent pixels stay apart from
//   every real colour (that reader also counts the value its None entry
//   keeps from the line before, and may skip one more; that slip is not
//   copied); the picture is opaque (the program segments RGB), so no mask
//   is set;
// - any other value: a colour name of the toolkit's colour database, as is
//   ("light grey") or split at its capitals ("LightGrey"); a name it does
//   not know refuses the file, naming the colour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/image_file.h"

// Decodes an XPM file as 8-bit RGB into *image (left as it was on failure).
// With a `pixel_limit` of 0 it stops after the values line: TooLarge with the
// declared size, unless the values line is refused first.
ImageLoadResult io_decode_xpm(const uint8_t* bytes, size_t size, int64_t pixel_limit,
                              wxImage* image);
