#!/usr/bin/env python3
# Writes image files that cost a reader memory: "declared" files are a few bytes that claim a huge
# picture (the reader must refuse them before it allocates), "real" files hold a picture of the
# given side that compresses well (the reader's peak should be the picture plus a bounded
# overhead). reader_peaks.sh runs the image library's probe over them.
#
# Usage: reader_bombs.py FOLDER [SIDE]
#   SIDE: the side of the real pictures (default 8000); tiff-strip and png-adam7 take their own
#   sides from TIFF_SIDE and PNG_SIDE in the environment (default SIDE).
import os
import struct
import sys
import zlib


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(width, height, color_type, idat, interlace=0):
    header = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, interlace)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


def png_rows(width, height, channels, interlace):
    """The filtered rows of a gradient-like picture, deflated as they are made."""
    z = zlib.compressobj(6)
    out = []
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    if not interlace:
        passes = [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        cols = (width - x0 + dx - 1) // dx if width > x0 else 0
        if cols == 0:
            continue
        row = bytes([1]) + bytes([3] * channels) + bytes([1] * (channels * (cols - 1)))   # Sub filter
        for _ in range(y0, height, dy):
            out.append(z.compress(row))
    out.append(z.flush())
    return b"".join(out)


def tiff_one_strip(width, height, strip, compression=8, strip_size=None):
    """Little-endian RGB page, 8 bits a sample, one strip (Deflate unless told otherwise); with
    strip_size, the strip's bytes are left for the caller to append."""
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 3, 0), (259, 3, 1, compression), (262, 3, 1, 2),
               (273, 4, 1, 0), (277, 3, 1, 3), (278, 4, 1, height), (279, 4, 1, len(strip) if strip_size is None else strip_size)]
    ifd_size = 2 + 12 * len(entries) + 4
    bits_at = 8 + ifd_size
    strip_at = bits_at + 6
    body = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 258:
            value = bits_at
        if tag == 273:
            value = strip_at
        if kind == 3 and count == 1:
            body += struct.pack("<HHIHH", tag, kind, count, value, 0)
        else:
            body += struct.pack("<HHII", tag, kind, count, value)
    body += struct.pack("<I", 0)
    return b"II*\x00" + struct.pack("<I", 8) + body + struct.pack("<HHH", 8, 8, 8) + strip


def deflate_repeated(row, count):
    z = zlib.compressobj(9)
    parts = [z.compress(row) for _ in range(count)]
    parts.append(z.flush())
    return b"".join(parts)


def bmp(width, height, pixels):
    row = (width * 3 + 3) & ~3
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, min(row * height, 0xFFFFFFFF), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(pixels), 0, 0, 54) + info + pixels


def dicom(width, height, pixels, declared=None):
    """Explicit little-endian DICOM file of 8-bit gray samples; the pixel data element's length is
    declared (default: the bytes given)."""
    def element(group, elem, vr, value):
        if vr in (b"OB", b"OW"):
            return struct.pack("<HH", group, elem) + vr + b"\0\0" + struct.pack("<I", len(value)) + value
        return struct.pack("<HH", group, elem) + vr + struct.pack("<H", len(value)) + value
    syntax = b"1.2.840.10008.1.2.1\0"
    out = bytes(128) + b"DICM" + element(2, 0x10, b"UI", syntax)
    out += element(0x28, 2, b"US", struct.pack("<H", 1)) + element(0x28, 4, b"CS", b"MONOCHROME2 ")
    out += element(0x28, 0x10, b"US", struct.pack("<H", height)) + element(0x28, 0x11, b"US", struct.pack("<H", width))
    out += element(0x28, 0x100, b"US", struct.pack("<H", 8)) + element(0x28, 0x101, b"US", struct.pack("<H", 8))
    out += element(0x28, 0x102, b"US", struct.pack("<H", 7)) + element(0x28, 0x103, b"US", struct.pack("<H", 0))
    length = len(pixels) if declared is None else declared
    return out + struct.pack("<HH", 0x7FE0, 0x10) + b"OB\0\0" + struct.pack("<I", length) + pixels


def j2k(width, height, body):
    """A JPEG 2000 codestream of one 8-bit component in one tile: SIZ, COD, QCD, then a tile of the
    given body."""
    siz = struct.pack(">HIIIIIIIIH", 0, width, height, 0, 0, width, height, 0, 0, 1) + bytes([7, 1, 1])
    cod = bytes([0, 0]) + struct.pack(">H", 1) + bytes([0, 5, 4, 4, 0, 1])
    qcd = bytes([0x40]) + bytes([0x40] * 16)
    def marker(code, body):
        return struct.pack(">HH", code, len(body) + 2) + body
    tile = marker(0xFF90, struct.pack(">HIBB", 0, 0, 0, 1)) + b"\xff\x93" + body
    return b"\xff\x4f" + marker(0xFF51, siz) + marker(0xFF52, cod) + marker(0xFF5C, qcd) + tile + b"\xff\xd9"


def icon(entry_image, width_byte=0, height_byte=0):
    """An icon file of one entry holding the given image (a PNG or a DIB)."""
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", width_byte, height_byte, 0, 0, 1, 32,
                                                      len(entry_image), 22) + entry_image


def main():
    folder = sys.argv[1]
    side = int(sys.argv[2]) if len(sys.argv) > 2 else 8000
    os.makedirs(folder, exist_ok=True)

    def write(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    huge = 60000
    # Declared: a huge header with next to nothing behind it.
    write("declared.tif", tiff_one_strip(huge, huge, zlib.compress(bytes(300))))
    write("declared.png", png(huge, huge, 2, zlib.compress(bytes(300))))
    write("declared-adam7.png", png(huge, huge, 6, zlib.compress(bytes(300)), 1))
    write("declared.bmp", bmp(huge, huge, bytes(300)))
    write("declared.ppm", b"P6\n%d %d\n255\n" % (huge, huge) + bytes(300))
    write("declared.pgm", b"P5\n%d %d\n255\n" % (huge, huge) + bytes(300))
    # GIF: a 65535 x 65535 screen around a frame as large, one LZW clear code and the end.
    gif = b"GIF89a" + struct.pack("<HHBBB", 65535, 65535, 0xF0, 0, 0) + bytes(6)
    gif += b"," + struct.pack("<HHHHB", 0, 0, 65535, 65535, 0) + b"\x01\x02\x01\x44\x00;"
    write("declared.gif", gif)
    # JPEG: a frame header of 65000 x 65000 and a scan of a few bytes.
    sof = b"\xff\xc0" + struct.pack(">HBHHB", 17, 8, 65000, 65000, 3) + b"\x01\x11\x00\x02\x11\x00\x03\x11\x00"
    dqt = b"\xff\xdb" + struct.pack(">HB", 67, 0) + bytes([1] * 64)
    dht = b"\xff\xc4" + struct.pack(">HB", 20, 0) + bytes([0, 1] + [0] * 14) + b"\x00"
    dht += b"\xff\xc4" + struct.pack(">HB", 20, 0x10) + bytes([0, 1] + [0] * 14) + b"\x00"
    sos = b"\xff\xda" + struct.pack(">HB", 12, 3) + b"\x01\x00\x02\x00\x03\x00\x00\x3f\x00"
    write("declared.jpg", b"\xff\xd8" + dqt + sof + dht + sos + bytes(100) + b"\xff\xd9")
    # PCX: version 5, RLE, 8 bits, 3 planes, 60000 x 60000.
    pcx = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, huge - 1, huge - 1, 300, 300) + bytes(48)
    pcx += struct.pack("<BBHHHH", 0, 3, huge, 1, 0, 0) + bytes(54)
    write("declared.pcx", pcx + bytes([0xC1, 0]) * 100)
    # TGA: RLE true colour, 60000 x 60000.
    write("declared.tga", struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, huge, huge, 24, 0x20) +
          bytes([0xFF, 1, 2, 3]) * 100)
    # PSD: 3 channels of 8 bits, 30000 x 30000 (the format's ceiling), RLE.
    psd = b"8BPS" + struct.pack(">H", 1) + bytes(6) + struct.pack(">HIIHH", 3, 30000, 30000, 8, 3)
    psd += struct.pack(">I", 0) * 3 + struct.pack(">H", 1) + bytes(200)
    write("declared.psd", psd)
    # WBMP: type 0, 60000 x 60000 as multi-byte integers.
    def mb(value):
        out = [value & 0x7F]
        value >>= 7
        while value:
            out.append(0x80 | (value & 0x7F))
            value >>= 7
        return bytes(reversed(out))
    write("declared.wbmp", b"\x00\x00" + mb(huge) + mb(huge) + bytes(300))
    # Icons: a PNG entry and a 32-bit DIB entry that claim 60000 x 60000.
    write("declared-png.ico", icon(png(huge, huge, 6, zlib.compress(bytes(300)))))
    dib = struct.pack("<IiiHHIIiiII", 40, huge, huge * 2, 1, 32, 0, 0, 0, 0, 0, 0) + bytes(300)
    write("declared-dib.ico", icon(dib))
    # DICOM: 65535 x 65535 gray samples, declared in full and given as 300 bytes.
    write("declared.dcm", dicom(65535, 65535, bytes(300), 65535 * 65535))
    # JPEG 2000: a codestream of 60000 x 60000 with a tile of a few bytes.
    write("declared.j2k", j2k(huge, huge, bytes(100)))
    # DCX: one page, the declared PCX above.
    write("declared.dcx", struct.pack("<II", 0x3ADE68B1, 12) + struct.pack("<I", 0) + pcx + bytes([0xC1, 0]) * 100)

    # Real: pictures that are large when decoded.
    tiff_side = int(os.environ.get("TIFF_SIDE", side))
    png_side = int(os.environ.get("PNG_SIDE", side))
    row = bytes(range(256)) * (tiff_side * 3 // 256) + bytes(tiff_side * 3 % 256)
    write("real-strip.tif", tiff_one_strip(tiff_side, tiff_side, deflate_repeated(row, tiff_side)))
    # The same page uncompressed: a file as large as its picture.
    with open(os.path.join(folder, "real-raw.tif"), "wb") as f:
        f.write(tiff_one_strip(tiff_side, tiff_side, b"", 1, len(row) * tiff_side))
        for _ in range(tiff_side):
            f.write(row)
    write("real-adam7.png", png(png_side, png_side, 6, png_rows(png_side, png_side, 4, True), 1))
    write("real.png", png(side, side, 2, png_rows(side, side, 3, False)))
    bmp_row = (bytes(range(256)) * (side * 3 // 256 + 1))[: (side * 3 + 3) & ~3]
    write("real.bmp", bmp(side, side, bmp_row * side))
    write("real.ppm", b"P6\n%d %d\n255\n" % (side, side) + bmp_row[: side * 3] * side)
    gray_row = bmp_row[:side]
    write("real.dcm", dicom(side, side, gray_row * side))
    write("real-png.ico", icon(png(side, side, 2, png_rows(side, side, 3, False))))


main()
