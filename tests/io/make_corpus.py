#!/usr/bin/env python3
"""Writes the hostile and damaged files of tests/io/corpus.

Each file reproduces one way a decoder was fooled: a crash, a picture made up
from missing data, or an allocation far beyond the file. Run from anywhere:
    python3 tests/io/make_corpus.py
The files are committed; the script documents how they were made.
"""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def tga_header(image_type, w, h, bpp, map_type=0, map_length=0, map_bits=0, descriptor=0x20):
    return struct.pack("<BBBHHBHHHHBB", 0, map_type, image_type, 0, map_length, map_bits,
                       0, 0, w, h, bpp, descriptor)


def pcx(w, h, planes, rows, bytes_per_line=None, palette=True, encoding=1):
    """A version-5 PCX of `w` x `h`; `rows` is the (already encoded) data."""
    bpl = bytes_per_line if bytes_per_line is not None else w + (w & 1)
    header = struct.pack("<BBBBHHHHHH", 0x0A, 5, encoding, 8, 0, 0, w - 1, h - 1, 72, 72)
    header += bytes(48) + b"\0" + bytes([planes]) + struct.pack("<HH", bpl, 1)
    header += bytes(128 - len(header))
    tail = (b"\x0c" + bytes(range(256)) * 3) if palette and planes == 1 else b""
    return header + rows + tail


def pcx_rle_rows(w, h, planes, value=0x11):
    bpl = w + (w & 1)
    row = b""
    for _ in range(planes):
        left = bpl
        while left:
            n = min(left, 63)
            row += bytes([0xC0 | n, value])
            left -= n
    return row * h


def tiff(w, h, strip, compression):
    """A little-endian RGB TIFF with one strip."""
    entries = [
        (256, 3, 1, w), (257, 3, 1, h), (258, 3, 3, 0), (259, 3, 1, compression),
        (262, 3, 1, 2), (273, 4, 1, 0), (277, 3, 1, 3), (278, 3, 1, h), (279, 4, 1, len(strip)),
    ]
    ifd_at = 8
    ifd_size = 2 + 12 * len(entries) + 4
    bits_at = ifd_at + ifd_size
    strip_at = bits_at + 6
    out = b"II*\0" + struct.pack("<I", ifd_at) + struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 258:
            value = bits_at
        if tag == 273:
            value = strip_at
        if kind == 3 and count == 1:
            out += struct.pack("<HHIHH", tag, kind, count, value, 0)
        else:
            out += struct.pack("<HHII", tag, kind, count, value)
    out += struct.pack("<I", 0) + struct.pack("<HHH", 8, 8, 8) + strip
    return out


def ico(w, h, bits, colours=0, cut=0, entry_w=None, offset=None):
    palette = 4 * (colours or (1 << bits)) if bits <= 8 else 0
    colour_row = (w * bits + 31) // 32 * 4
    mask_row = (w + 31) // 32 * 4
    dib = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, bits, 0, 0, 0, 0, colours, 0)
    dib += bytes(palette) + b"\x40" * (colour_row * h) + bytes(mask_row * h)
    dib = dib[:len(dib) - cut] if cut else dib
    at = offset if offset is not None else 22
    entry = struct.pack("<BBBBHHII", entry_w if entry_w is not None else w, h, 0, 0, 1, bits,
                        len(dib), at)
    return struct.pack("<HHH", 0, 1, 1) + entry + dib


def main():
    os.makedirs(HERE, exist_ok=True)
    # TGA: colour-mapped without its map (18 bytes), header only, short data,
    # run-length data that stops early or overshoots, a small file declaring
    # 20000 x 20000.
    write("tga-colour-mapped-18-bytes.tga", tga_header(1, 64, 64, 16, map_type=1, map_length=256,
                                                         map_bits=24))
    write("tga-colour-mapped-empty-map.tga", tga_header(1, 64, 64, 8, map_type=1, map_bits=24))
    write("tga-index-beyond-map.tga", tga_header(1, 2, 2, 8, map_type=1, map_length=2, map_bits=24)
          + bytes(6) + b"\x00\x01\x07\x00")
    write("tga-header-only-4000x3000.tga", tga_header(2, 4000, 3000, 24))
    write("tga-truncated-pixels.tga", tga_header(2, 8, 8, 24) + bytes(100))
    write("tga-rle-short.tga", tga_header(10, 8, 8, 24) + b"\x87\x10\x20\x30" * 4)
    write("tga-rle-overshoot.tga", tga_header(10, 8, 8, 24) + b"\xff\x10\x20\x30")
    write("tga-5k-declaring-20000x20000.tga", tga_header(10, 20000, 20000, 24) +
          b"\xff\x10\x20\x30" * 1270)
    # PCX: a 48 x 32 file whose Xmax became 65535 (bytes per line still 48),
    # its RGB variant, a header alone, data cut short, a run across a row.
    good8 = pcx(48, 32, 1, pcx_rle_rows(48, 32, 1))
    wide8 = bytearray(good8)
    wide8[8:10] = b"\xff\xff"
    write("pcx-xmax-65535.pcx", bytes(wide8))
    good24 = pcx(48, 32, 3, pcx_rle_rows(48, 32, 3))
    wide24 = bytearray(good24)
    wide24[8:10] = b"\xff\xff"
    write("pcx-rgb-xmax-65535.pcx", bytes(wide24))
    write("pcx-header-only.pcx", pcx(48, 32, 1, b"", palette=False))
    write("pcx-truncated-data.pcx", good8[:128 + 40])
    write("pcx-no-palette.pcx", pcx(48, 32, 1, pcx_rle_rows(48, 32, 1), palette=False))
    write("pcx-run-across-rows.pcx", pcx(4, 2, 3, b"\xc8\x11" + b"\xc8\x22" + b"\xc8\x33"))
    # TIFF: deflate data with 16 damaged bytes (libtiff logs a decoding
    # error and the toolkit showed a black picture); a small file declaring
    # 20000 x 20000.
    w, h = 32, 16
    raw = bytes((x * 8) & 255 for x in range(w * h * 3))
    packed = bytearray(zlib.compress(raw, 9))
    for i in range(16):
        packed[2 + i] ^= 0x5A
    write("tiff-damaged-deflate.tif", tiff(w, h, bytes(packed), 8))
    state, noise = 1, bytearray()
    for _ in range(20000):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        noise.append(state >> 23)
    write("tiff-5k-declaring-20000x20000.tif", tiff(20000, 20000, zlib.compress(noise)[:5000], 8))
    # PNG: the toolkit logs a warning (a damaged text chunk, extra data after
    # the pixels) and still returns a picture.
    def chunk(kind, data, damaged=False):
        crc = zlib.crc32(kind + data) ^ (1 if damaged else 0)
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)
    pixels = zlib.compress(b"".join(b"\0" + bytes(range(12)) for _ in range(4)))
    head = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0))
    write("png-text-crc-error.png", head + chunk(b"tEXt", b"a\0b", True) + chunk(b"IDAT", pixels)
          + chunk(b"IEND", b""))
    write("png-extra-compressed-data.png", head + chunk(b"IDAT", pixels + b"xxxx") +
          chunk(b"IEND", b""))
    # A colour profile libpng complains about ("iCCP: too short"), common in
    # ordinary photos in its "known incorrect sRGB profile" form: the pixels
    # are whole, so the file loads.
    write("png-broken-colour-profile.png", head + chunk(b"iCCP", b"ICC\0\0" + zlib.compress(b"no profile"))
          + chunk(b"IDAT", pixels) + chunk(b"IEND", b""))
    # XPM: a row longer than the text before it made the toolkit's reader
    # copy between overlapping ranges.
    row = "a" * 60
    write("xpm-overlapping-copy.xpm", ('/* XPM */\nstatic char *x[] = {\n"60 2 2 1",\n'
                                       '"a c #FF0000",\n"b c #00FF00",\n"%s",\n"%s"};\n'
                                       % (row, row)).encode())
    # ICO: a bitmap cut short, an entry pointing past the end, an entry whose
    # size differs from its bitmap's.
    write("ico-truncated-masks.ico", ico(16, 16, 8, cut=40))
    write("ico-offset-past-end.ico", ico(16, 16, 8, offset=100000))
    write("ico-entry-size-mismatch.ico", ico(16, 16, 24, entry_w=32))
    # ICO holding a PNG stream that declares 60000 x 60000 pixels in 100 bytes.
    png = head[:16] + struct.pack(">II", 60000, 60000) + head[24:]
    png = png[:12] + chunk(b"IHDR", png[16:29])[4:] + chunk(b"IDAT", zlib.compress(bytes(1000)))
    entry = struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(png), 22)
    write("ico-png-declaring-60000x60000.ico", struct.pack("<HHH", 0, 1, 1) + entry + png)
    # ANI: one 4 x 4 frame of grey 64.
    anih = struct.pack("<9I", 36, 1, 1, 0, 0, 0, 0, 10, 1)
    icon = ico(4, 4, 24)
    chunks = b"anih" + struct.pack("<I", 36) + anih
    chunks += b"LIST" + struct.pack("<I", 4 + 8 + len(icon)) + b"fram" + b"icon" + \
        struct.pack("<I", len(icon)) + icon
    write("ani-one-frame.ani", b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"ACON" + chunks)


def jpeg_grey_progressive(w, h, ac_scans, dc_bytes=None):
    """A grey progressive JPEG of `w` x `h`: one DC scan coding every block
    (1 bit each, or only `dc_bytes` bytes of it), then `ac_scans` repeats of
    the same first AC scan, empty (end-of-band runs over every block). libjpeg
    takes the repeats without a warning."""
    def segment(marker, body):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body

    def entropy(bits):
        bits += "1" * (-len(bits) % 8)
        out = bytearray()
        for i in range(0, len(bits), 8):
            out.append(int(bits[i:i + 8], 2))
            if out[-1] == 0xFF:
                out.append(0)  # byte stuffing
        return bytes(out)

    blocks = ((w + 7) // 8) * ((h + 7) // 8)
    out = b"\xff\xd8" + segment(0xDB, b"\0" + bytes([1]) * 64)
    out += segment(0xC2, struct.pack(">BHHB", 8, h, w, 1) + b"\x01\x11\x00")
    # DC table: one symbol (difference 0) with a 1-bit code; AC table: the
    # end-of-band runs, 2^14 + (14 bits) blocks with a 1-bit code, the
    # shorter ones with 5-bit codes.
    out += segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00")
    out += segment(0xC4, b"\x10" + bytes([1, 0, 0, 0, 14] + [0] * 11) + b"\xe0" +
                   bytes(range(0, 0xE0, 0x10)))
    dc = bytes(blocks // 8) + (bytes([0xFF >> (blocks % 8)]) if blocks % 8 else b"")
    out += segment(0xDA, b"\x01\x01\x00\x00\x00\x00") + (dc if dc_bytes is None else dc[:dc_bytes])
    runs, left = "", blocks
    while left:
        n = min(left, 32767)
        r = n.bit_length() - 1
        code = "0" if r == 14 else format(0b10000 + r, "05b")
        runs += code + (format(n - (1 << r), "0%db" % r) if r else "")
        left -= n
    scan = segment(0xDA, b"\x01\x01\x00\x01\x3f\x00") + entropy(runs)
    return out + scan * ac_scans + b"\xff\xd9"


def jpeg_progressive_one_chroma_dc(w, h):
    """A YCbCr progressive JPEG whose luma is 4 x 4 times its chroma and
    whose only scan is the DC of one chroma component: the least data a
    progressive file can hold for its size, while libjpeg's buffer of every
    component's coefficients is sized by the luma."""
    def segment(marker, body):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body
    blocks = ((w // 4 + 7) // 8) * ((h // 4 + 7) // 8)
    out = b"\xff\xd8" + segment(0xDB, b"\0" + bytes([1]) * 64)
    out += segment(0xC2, struct.pack(">BHHB", 8, h, w, 3) + b"\x01\x44\x00\x02\x11\x00\x03\x11\x00")
    out += segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00")
    dc = bytes(blocks // 8) + (bytes([0xFF >> (blocks % 8)]) if blocks % 8 else b"")
    return out + segment(0xDA, b"\x01\x02\x00\x00\x00\x00") + dc + b"\xff\xd9"


def bounded_decoders():
    """Files whose cost was far beyond their size: a PNG text chunk declaring
    2 GB, progressive JPEGs with thousands of empty scans or declaring a huge
    picture in a few hundred bytes, a binary PGM with samples above maxval."""
    png = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0))
    write("png-text-declaring-2gb.png", png + struct.pack(">I", 0x7FFFFFF0) + b"tEXt")
    write("jpeg-5000-empty-scans-4000x4000.jpg", jpeg_grey_progressive(4000, 4000, 5000))
    # One scan more than the loader takes, and as many as it takes.
    write("jpeg-65-scans.jpg", jpeg_grey_progressive(16, 16, 64))
    write("jpeg-64-scans.jpg", jpeg_grey_progressive(16, 16, 63))
    write("jpeg-progressive-12800x12800-one-chroma-scan.jpg", jpeg_progressive_one_chroma_dc(12800, 12800))
    write("jpeg-progressive-26000x27000-in-300-bytes.jpg",
          jpeg_grey_progressive(26000, 27000, 0, dc_bytes=150))
    write("pnm-binary-sample-above-maxval.pgm", b"P5\n4 1\n100\n\x00\x32\x64\xc8")


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def bmp(w, h, bits, data, compression=0, colours=0, palette=b"", header=40, offset=None,
        masks=None):
    """A BMP with a Windows bitmap header of `header` bytes (40, 56, 108 or 124,
    the masks inside it when given), then `palette` and `data`."""
    info = struct.pack("<IiiHHIIiiII", header, w, h, 1, bits, compression, len(data), 2835, 2835,
                       colours, 0)
    if masks is not None:
        info += struct.pack("<IIII", *masks)
    info += bytes(header - len(info))
    at = 14 + header + len(palette) if offset is None else offset
    return b"BM" + struct.pack("<IHHI", at + len(data), 0, 0, at) + info + palette + data


def bmp_os2(w, h, bits, data, palette=b""):
    """An OS/2 1.x BMP: a 12-byte header with 16-bit sizes, 3-byte palette entries."""
    at = 26 + len(palette)
    return (b"BM" + struct.pack("<IHHI", at + len(data), 0, 0, at) +
            struct.pack("<IHHHH", 12, w, h, 1, bits) + palette + data)


def bmp_corpus():
    """BMP files: damaged ones the toolkit's handler loaded silently or only
    after allocating gigabytes, and valid variants it decodes whole."""
    # A 54-byte header declaring 26000 x 27000 pixels of 24 bits.
    write("bmp-header-only-26000x27000.bmp", bmp(26000, 27000, 24, b""))
    # 4 x 2 RLE8 with a 2-colour palette: a run of 6 pixels in the first row
    # (the handler cut it at the row's end); a delta moving 5 rows up, out of
    # the picture, then the end of the bitmap.
    two = bytes([0, 0, 0, 0, 0, 0, 255, 0])
    write("bmp-rle8-run-past-row.bmp",
          bmp(4, 2, 8, b"\x06\x01" + b"\x04\x00" + b"\x00\x01", 1, 2, two))
    write("bmp-rle8-delta-out-of-picture.bmp",
          bmp(4, 2, 8, b"\x04\x01" + b"\x00\x02\x00\x05" + b"\x00\x01", 1, 2, two))
    # A header size of 0: the handler read 40 bytes of header and then took
    # the pixels from 40 bytes after where they are (the padding lets it find
    # enough).
    zero = bytearray(bmp(2, 2, 24, bytes(range(1, 9)) * 2 + bytes(40)))
    zero[14:18] = bytes(4)
    write("bmp-header-size-0.bmp", bytes(zero))
    # 1,080 bytes: RLE8 declaring 12000 x 12000 whose data ends at once with
    # an end of bitmap (the handler painted 144 megapixels in colour 0).
    grey = b"".join(bytes([i, i, i, 0]) for i in range(256))
    write("bmp-rle8-12000x12000-ends-at-once.bmp", bmp(12000, 12000, 8, b"\x00\x01", 1, 0, grey))
    # 8 x 8 at 24 bits with 100 of its 192 bytes of pixels.
    write("bmp-truncated-pixels.bmp", bmp(8, 8, 24, bytes(100)))
    # 2 x 2 at 8 bits with a palette of 2 colours and a pixel of colour 7.
    write("bmp-index-beyond-palette.bmp", bmp(2, 2, 8, b"\x00\x01\x00\x00\x07\x00\x00\x00", 0, 2,
                                              two))
    # A version-5 header with bit fields whose masks are all zero.
    write("bmp-bitfield-masks-zero.bmp",
          bmp(2, 2, 16, bytes(8), 3, header=124, masks=(0, 0, 0, 0)))

    # Valid: an OS/2 1.x file of 48 x 32 at 24 bits, as converters write it
    # (pixel x, y from the top: red x * 5, green y * 8, blue (x + y) * 2).
    rows = b""
    for y in reversed(range(32)):
        rows += b"".join(bytes([(x + y) * 2, y * 8, x * 5]) for x in range(48))
    write("bmp-os2-1x-48x32.bmp", bmp_os2(48, 32, 24, rows))
    # RLE8, 16 x 8, colours black, red, green, blue. Stored row r (the bottom
    # one first): a run of 5 of colour r % 4, an absolute run of 6 of colours
    # (r + k) % 4, an absolute run of colours 1, 2, 0 and its pad byte, a run
    # of 2 of colour 3; then an end of line, after the last row an end of
    # bitmap.
    four = bytes([0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0])
    stream = b""
    for r in range(8):
        stream += bytes([5, r % 4, 0, 6]) + bytes((r + k) % 4 for k in range(6))
        stream += bytes([0, 3, 1, 2, 0, 0, 2, 3]) + (b"\x00\x01" if r == 7 else b"\x00\x00")
    write("bmp-rle8-16x8.bmp", bmp(16, 8, 8, stream, 1, 4, four))
    # RLE4, 16 x 8, 16 colours (entry i: red i * 17, green 255 - i * 17, blue
    # i * 8). Stored row r: a run of 5 of colours r and r + 1 in turn, an
    # absolute run of 5 of colours (r + k) % 16 (3 bytes and a pad byte), an
    # absolute run of colours 15, 14, 13, 12, a run of 2 of colour 9.
    sixteen = b"".join(bytes([i * 8, 255 - i * 17, i * 17, 0]) for i in range(16))
    stream = b""
    for r in range(8):
        n = [(r + k) % 16 for k in range(5)]
        stream += bytes([5, (r << 4) | (r + 1) % 16, 0, 5])
        stream += bytes([(n[0] << 4) | n[1], (n[2] << 4) | n[3], n[4] << 4, 0])
        stream += bytes([0, 4, 0xFE, 0xDC, 2, 0x99]) + (b"\x00\x01" if r == 7 else b"\x00\x00")
    write("bmp-rle4-16x8.bmp", bmp(16, 8, 4, stream, 2, 16, sixteen))
    # A version-5 header with 5-6-5 bit fields, 8 x 4 at 16 bits (pixel x, y
    # from the top: red x * 4, green y * 16, blue 31 - x - y, before scaling).
    rows = b""
    for y in reversed(range(4)):
        rows += b"".join(struct.pack("<H", (x * 4) << 11 | (y * 16) << 5 | (31 - x - y))
                         for x in range(8))
    write("bmp-v5-bitfields-8x4.bmp",
          bmp(8, 4, 16, rows, 3, header=124, masks=(0xF800, 0x07E0, 0x001F, 0)))
def xpm_and_ani():
    """XPM and ANI files that lie about their size, colours or chunks."""
    def xpm(*strings):
        return ('/* XPM */\nstatic char *x[] = {\n' + ',\n'.join('"%s"' % s for s in strings)
                + '\n};\n').encode()
    # XPM: a few bytes declaring 100000 x 100000 pixels; a row short of its
    # width; a pixel whose character is not in the colour table; a colour
    # name the toolkit does not know; a width that libXpm's 32-bit reader
    # takes for 1.
    write("xpm-declaring-100000x100000.xpm", xpm("100000 100000 1 1", "a c red", "aaaa"))
    write("xpm-short-row.xpm", xpm("4 3 2 1", "a c red", "b c #0000FF", "abab", "aba", "baba"))
    write("xpm-pixel-not-in-table.xpm", xpm("4 2 2 1", "a c red", "b c blue", "abab", "abzb"))
    write("xpm-unknown-colour-name.xpm", xpm("2 1 2 1", "a c red", "b c gray50", "ab"))
    write("xpm-width-wrapping-32-bits.xpm", xpm("4294967297 1 1 1", "a c red", "a"))

    def chunk(kind, data):
        return kind + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")

    def anih(frames, steps):
        return chunk(b"anih", struct.pack("<9I", 36, frames, steps, 0, 0, 0, 0, 10, 1))

    def riff(chunks):
        return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"ACON" + chunks

    def frames(*icons):
        return chunk(b"LIST", b"fram" + b"".join(chunk(b"icon", i) for i in icons))

    icon = ico(4, 4, 24)
    # ANI: a chunk declaring 100000 bytes in a file of 100; a frame list
    # longer than the RIFF data holding it; a second frame whose image lies
    # outside the frame; no frames at all; a header declaring 3 frames for 1.
    write("ani-chunk-past-end.ani", riff(anih(1, 1) + b"junk" + struct.pack("<I", 100000) +
                                         bytes(36)))
    whole = riff(anih(1, 1) + frames(icon))
    at = whole.index(b"LIST")
    write("ani-list-overrunning-riff.ani", whole[:at + 4] + struct.pack("<I", 100000) +
          whole[at + 8:])
    write("ani-frame-outside-its-icon.ani", riff(anih(2, 2) + frames(icon, ico(4, 4, 24,
                                                                             offset=100000))))
    write("ani-no-frames.ani", riff(anih(1, 1) + chunk(b"LIST", b"fram")))
    write("ani-frame-count-mismatch.ani", riff(anih(3, 3) + frames(icon)))


if __name__ == "__main__":
    main()
    bounded_decoders()
    bmp_corpus()
    xpm_and_ani()
