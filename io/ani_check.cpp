// Structural check of ANI files: a walk over their RIFF chunks, every
// frame checked as an icon or cursor.
#include "io/ani_check.h"

#include <cstring>

#include "io/byte_order.h"
#include "io/format_checks.h"

namespace {

// Walks the chunks of an animated cursor held in memory and refuses it at the first broken rule,
// with a reason in words. ChunkAt bounds each chunk against its parent, at the top level and again
// inside each LIST, so the code after it may read chunk data up to the stated length. The walk
// gathers the header's counts and notes where the tables lie; rules that compare these wait until
// it ends, because the chunks may come in any order. Frames go to io_check_ico, and the first
// one's place and size are kept for the caller.
std::string Num(uint64_t v)
{
    return std::to_string(v);
}

// A chunk id for a reason, anything unprintable shown as '?'.
std::string Id(const uint8_t* id)
{
    std::string text = "'";
    for (int i = 0; i < 4; ++i)
        text += (id[i] >= 0x20 && id[i] < 0x7F) ? static_cast<char>(id[i]) : '?';
    return text + "'";
}

// Compares exactly four bytes, so `name` needs its padding space, as in "seq ".
bool Is(const uint8_t* id, const char* name)
{
    return std::memcmp(id, name, 4) == 0;
}

// Starts from a fresh AniCheck, so `ok` stays false and nothing gathered about the first frame
// leaves with a refusal.
AniCheck Refuse(const std::string& reason)
{
    AniCheck check;
    check.reason = reason;
    return check;
}

// Offsets count from the start of the file; `id` points into the caller's buffer and lives no
// longer than it.
struct Chunk {
    const uint8_t* id;
    uint32_t length;
    size_t body;  // where its data starts
    size_t next;  // where the next chunk starts
};

// The chunk at `pos`, which must lie inside its parent ending at `end`
// (`parent` names it). A missing pad byte is allowed only at the parent's end.
bool ChunkAt(const uint8_t* b, size_t pos, size_t end, const char* parent, Chunk* chunk,
             std::string* reason)
{
    if (end - pos < 8) {
        *reason =
            "the ANI file is truncated inside a chunk header at byte " + Num(pos) + " of " + parent;
        return false;
    }
    chunk->id = b + pos;
    chunk->length = io_le32(b + pos + 4);
    chunk->body = pos + 8;
    // Compared by subtraction, since adding a huge length to the offset could wrap where size_t
    // has 32 bits.
    if (chunk->length > end - chunk->body) {
        *reason = "the " + Id(chunk->id) + " chunk at byte " + Num(pos) + " (" +
                  Num(chunk->length) + " bytes) runs past the end of " + parent;
        return false;
    }
    const size_t after = chunk->body + chunk->length;
    // With data at 20 and length 5, the next chunk starts at 26, or at 25 when the parent ends
    // there; `next` thus never passes `end`.
    chunk->next = after + ((chunk->length & 1) && after < end ? 1 : 0);
    return true;
}

}  // namespace

AniCheck io_check_ani(const uint8_t* b, size_t size)
{
    if (size < 12 || !Is(b, "RIFF") || !Is(b + 8, "ACON"))
        return Refuse("the ANI file has no RIFF header of form ACON");
    const uint32_t riff_length = io_le32(b + 4);
    // The 4 bytes are the form type, which the length includes; `size - 8` cannot wrap after the
    // size test above.
    if (riff_length < 4 || riff_length > size - 8)
        return Refuse("the RIFF length " + Num(riff_length) + " runs past the end of the file (" +
                      Num(size) + " bytes)");
    // The length counts from byte 8, so 100 ends the walk at 108; bytes after that are ignored.
    const size_t end = 8 + size_t{riff_length};

    AniCheck result;
    std::string reason;
    bool header = false, have_rate = false, have_seq = false, have_frames = false;
    uint32_t declared_frames = 0, steps = 0, flags = 0;
    Chunk rate{}, seq{};
    for (size_t pos = 12; pos < end;) {
        Chunk chunk;
        if (!ChunkAt(b, pos, end, "the RIFF data", &chunk, &reason))
            return Refuse(reason);
        const uint8_t* body = b + chunk.body;
        if (Is(chunk.id, "anih")) {
            if (header)
                return Refuse("the ANI file holds two 'anih' headers");
            // The length is tested first, so the size field is read only when present; 36 bytes
            // also cover the flags at offset 32.
            if (chunk.length != 36 || io_le32(body) != 36)
                return Refuse("the ANI 'anih' header is " + Num(chunk.length) +
                              " bytes and declares " + Num(chunk.length >= 4 ? io_le32(body) : 0) +
                              ", not 36");
            header = true;
            declared_frames = io_le32(body + 4);
            steps = io_le32(body + 8);
            flags = io_le32(body + 32);
        } else if (Is(chunk.id, "rate") || Is(chunk.id, "seq ")) {
            bool& seen = Is(chunk.id, "rate") ? have_rate : have_seq;
            if (seen)
                return Refuse("the ANI file holds two " + Id(chunk.id) + " chunks");
            // Only the place is kept: the step count may still be unknown here.
            seen = true;
            (Is(chunk.id, "rate") ? rate : seq) = chunk;
        } else if (Is(chunk.id, "LIST")) {
            if (chunk.length < 4)
                return Refuse("the 'LIST' chunk at byte " + Num(pos) +
                              " is too short for its type");
            const bool frame_list = Is(body, "fram");
            if (frame_list && have_frames)
                return Refuse("the ANI file holds two 'fram' lists");
            have_frames = have_frames || frame_list;
            const size_t list_end = chunk.body + chunk.length;
            const std::string parent = "its " + Id(body) + " list";
            for (size_t at = chunk.body + 4; at < list_end;) {
                Chunk inner;
                if (!ChunkAt(b, at, list_end, parent.c_str(), &inner, &reason))
                    return Refuse(reason);
                // Advanced before the `continue` below, or a list of another type would loop
                // forever.
                at = inner.next;
                if (!frame_list)
                    continue;
                if (!Is(inner.id, "icon"))
                    return Refuse("the ANI 'fram' list holds a " + Id(inner.id) +
                                  " chunk, where only 'icon' frames belong");
                // Counted before the check, so refusals number frames from 1.
                ++result.frames;
                // An icon or a cursor, as the frame's own type bytes say.
                const uint8_t* frame = b + inner.body;
                const bool cursor = inner.length >= 4 && frame[2] == 2 && frame[3] == 0;
                const FormatCheck icon = io_check_ico(frame, inner.length, cursor);
                if (!icon.ok)
                    return Refuse("ANI frame " + Num(result.frames) + ": " + icon.reason);
                if (result.frames == 1) {
                    result.frame_offset = inner.body;
                    result.frame_size = inner.length;
                    result.frame_is_cursor = cursor;
                    result.width = icon.width;
                    result.height = icon.height;
                }
            }
        }
        pos = chunk.next;
    }

    if (!header)
        return Refuse("the ANI file has no 'anih' header");
    if ((flags & 1) == 0)
        return Refuse("ANI files whose frames are raw bitmaps, not icons, are not supported");
    if (declared_frames == 0 || steps == 0)
        return Refuse("the ANI header declares " + Num(declared_frames) + " frames and " +
                      Num(steps) + " steps");
    if (result.frames == 0)
        return Refuse("the ANI file holds no frames");
    if (result.frames != declared_frames)
        return Refuse("the ANI header declares " + Num(declared_frames) +
                      " frames but the file holds " + Num(result.frames));
    // The product is taken in 64 bits: in 32, 0x40000001 steps would wrap to 4 bytes, and the loop
    // below would read far past a 4-byte table.
    for (const Chunk* table : {have_rate ? &rate : nullptr, have_seq ? &seq : nullptr}) {
        if (table && table->length != 4 * uint64_t{steps})
            return Refuse("the ANI " + Id(table->id) + " chunk holds " + Num(table->length) +
                          " bytes, not 4 for each of the " + Num(steps) + " steps");
    }
    // Every entry lies inside the chunk, by the length check above. With 3 frames, entries 0 to 2
    // pass.
    for (uint32_t i = 0; have_seq && i < steps; ++i) {
        const uint32_t frame = io_le32(b + seq.body + 4 * size_t{i});
        if (frame >= declared_frames)
            return Refuse("the ANI 'seq ' chunk shows frame " + Num(frame) + " of the " +
                          Num(declared_frames) + " frames (counted from 0)");
    }
    result.ok = true;
    return result;
}
