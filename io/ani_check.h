// Structural check of animated cursor (ANI) files, whose first frame the
// toolkit's icon or cursor handler then decodes.
//
// An ANI file is a RIFF container of form "ACON": "RIFF", the length of what
// follows, "ACON", then chunks, each a four-byte id, a 32-bit little-endian
// length and that many bytes (and a pad byte after an odd length). The walk
// accepts the file only when every chunk lies inside the file and inside its
// parent (the RIFF data, or the LIST holding it), the RIFF length itself
// within the file:
//
// - "anih", exactly once: 36 bytes beginning with their own size 36, then
//   the frame count, the step count, width, height, bits, planes, the
//   display rate and the flags, which must say the frames are icons (the
//   other kind, raw bitmaps, is not read); at least one frame and one step;
// - "rate" and "seq ", at most once each: one 32-bit entry per step, each
//   "seq " entry a frame number below the frame count;
// - "LIST" "fram", exactly once: nothing but "icon" chunks, as many as the
//   header's frame count, each an icon or cursor (by its own type bytes)
//   that io_check_ico accepts whole;
// - any other LIST (such as "INFO"): its chunks must lie inside it;
//   other chunks are skipped.
//
// The check only reads and allocates no buffer; one pass over the file,
// plus io_check_ico's pass over each frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct AniCheck {
    bool ok = false;     // the first frame may be decoded
    std::string reason;  // for the user, when !ok
    // The first frame: bytes [frame_offset, frame_offset + frame_size) of the
    // file, an icon, or a cursor when frame_is_cursor.
    size_t frame_offset = 0;
    size_t frame_size = 0;
    bool frame_is_cursor = false;
    // The largest image the first frame declares (io_check_ico's size: the
    // toolkit picks one of its images itself).
    int64_t width = 0;
    int64_t height = 0;
    uint32_t frames = 0;
};

AniCheck io_check_ani(const uint8_t* bytes, size_t size);
