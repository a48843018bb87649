#!/usr/bin/env python3
"""Draws the four preset frame pictures and writes them as PNG byte arrays into
imageview/iepresetimData.cpp. Each PNG is padded with a tEXt chunk to the byte size its record
states, so the records' sizes are those of the data they describe.

Run from the repository root: python3 imageview/tools/make_preset_frames.py
"""
import struct
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, color_type, rows, palette=None, target_size=None):
    """rows: list of bytes objects (one per row, without the filter byte)."""
    header = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    parts = [b"\x89PNG\r\n\x1a\n", chunk(b"IHDR", header)]
    if palette is not None:
        parts.append(chunk(b"PLTE", b"".join(bytes(c) for c in palette)))
    parts.append(chunk(b"IDAT", zlib.compress(raw, 9)))
    data = b"".join(parts)
    end = chunk(b"IEND", b"")
    if target_size is not None:
        keyword = b"Comment\x00"
        padding = target_size - len(data) - len(end) - 12 - len(keyword)
        if padding < 0:
            raise SystemExit("picture larger than its stated size: %d" % (len(data) + len(end)))
        text = (b"Flickwright preset frame " * (padding // 25 + 1))[:padding]
        data += chunk(b"tEXt", keyword + text)
    data += end
    if target_size is not None:
        assert len(data) == target_size, (len(data), target_size)
    return data


def inside_rounded(x, y, left, top, right, bottom, radius):
    """True when (x, y) lies in the rectangle [left, right) x [top, bottom) with rounded corners."""
    if x < left or x >= right or y < top or y >= bottom:
        return False
    cx = min(max(x, left + radius), right - 1 - radius)
    cy = min(max(y, top + radius), bottom - 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def photo_card():
    # 162 x 159 RGBA: a light card with rounded corners, a soft shadow and a recessed panel.
    width, height = 162, 159
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            if inside_rounded(x, y, 4, 4, 158, 155, 10):
                if 14 <= x < 144 and 25 <= y < 123:
                    # The recessed panel: darker top and left edges, a light inner area.
                    if x < 16 or y < 27:
                        pixel = (150, 150, 150, 255)
                    elif x >= 142 or y >= 121:
                        pixel = (250, 250, 250, 255)
                    else:
                        pixel = (222, 222, 222, 255)
                else:
                    pixel = (240, 238, 232, 255)
            elif inside_rounded(x, y, 6, 7, 161, 158, 10):
                pixel = (0, 0, 0, 64)   # shadow
            else:
                pixel = (0, 0, 0, 0)
            row += bytes(pixel)
        rows.append(bytes(row))
    return png(width, height, 6, rows, target_size=9376)


def film_strip():
    # 112 x 100 RGB: a blue strip with white perforations down both sides.
    width, height = 112, 100
    rows = []
    for y in range(height):
        row = bytearray()
        hole_row = (y % 12) in range(3, 9)
        for x in range(width):
            in_hole = hole_row and (3 <= x < 10 or 102 <= x < 109)
            if in_hole:
                pixel = (255, 255, 255)
            elif 13 <= x < 96:
                pixel = (20, 40, 110)    # the frame area between the perforations
            else:
                pixel = (30, 60, 160)
            row += bytes(pixel)
        rows.append(bytes(row))
    return png(width, height, 2, rows, target_size=1055)


def notebook_page():
    # 163 x 108 palette: a white page with ruled lines and a spiral binding on the left.
    width, height = 163, 108
    palette = [(255, 255, 255), (200, 200, 200), (170, 200, 235), (90, 90, 90), (230, 230, 230)]
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            index = 0
            if x < 4 or y < 3 or x >= 160 or y >= 105:
                index = 4          # margin around the page
            elif x < 8 or x >= 157 or y < 6 or y >= 102:
                index = 1          # page edge
            elif 5 <= x < 26 and (y % 10) in (3, 4, 5):
                index = 3          # spiral coils
            elif y % 12 == 0 and 30 <= x < 150:
                index = 2          # ruled lines
            row.append(index)
        rows.append(bytes(row))
    return png(width, height, 3, rows, palette=palette, target_size=1252)


def metal_frame():
    # 150 x 150 palette: a bevelled metallic square frame around a black opening.
    width, height = 150, 150
    grays = [(i * 255 // 31,) * 3 for i in range(32)]
    palette = [(0, 0, 0)] + grays
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            if 17 <= x < 131 and 17 <= y < 131:
                row.append(0)
                continue
            ring = min(x, y, width - 1 - x, height - 1 - y)   # 0 at the outer edge
            lit = (x + y) < width                              # top-left bevel faces the light
            level = 12 + (ring % 8) + (10 if lit else 0)
            row.append(1 + min(level, 31))
        rows.append(bytes(row))
    return png(width, height, 3, rows, palette=palette, target_size=3329)


def main():
    pictures = [("PhotoCard", photo_card()), ("FilmStrip", film_strip()),
                ("NotebookPage", notebook_page()), ("MetalFrame", metal_frame())]
    out = ["// Generated by imageview/tools/make_preset_frames.py: the four preset frame pictures as",
           "// PNG files. Do not edit by hand.", '#include "imageview/iepresetimData.h"', ""]
    for name, data in pictures:
        out.append("const uint8_t IEPresetData%s[%d] = {" % (name, len(data)))
        for i in range(0, len(data), 20):
            out.append("    " + ", ".join("%d" % b for b in data[i:i + 20]) + ",")
        out.append("};")
        out.append("")
    with open("imageview/iepresetimData.cpp", "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
