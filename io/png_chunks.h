// The chunk structure of a PNG stream, walked before the PNG reader sees it.
//
// The PNG reader allocates a chunk's declared length before it reads the
// chunk, and decompresses text and colour-profile chunks whole: a 41-byte
// file whose text chunk declares 2 GB made it allocate and touch 2 GB. So
// every chunk is checked here first: its length is within the stream, its
// type is four letters, its CRC matches, IHDR comes first with a 13-byte
// body and IEND ends the stream. Then only the chunks that make the picture
// are handed on (IHDR, PLTE, tRNS, IDAT, IEND, and critical chunks the
// reader will refuse itself); the ancillary chunks the program never uses
// (text, colour profiles, palettes of suggestions, time stamps, ...) are
// dropped unread. The reader's cost is then bounded by the stream's length
// and the declared picture.
//
// The walk reads only and allocates nothing; the copy writes into a buffer
// of the stream's length that the caller owns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/format_checks.h"

// Checks the PNG stream `bytes` (signature included) chunk by chunk. The
// size reported is IHDR's.
FormatCheck io_check_png(const uint8_t* bytes, size_t size);

// Copies a stream io_check_png accepted into `out` (at least `size` bytes):
// the signature and the chunks that make the picture, each unchanged.
// Returns the length written.
size_t io_png_picture_chunks(const uint8_t* bytes, size_t size, uint8_t* out);
