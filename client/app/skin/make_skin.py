#!/usr/bin/env python3
"""The client's skin, drawn at build time: the pictures of the three layouts, the program
icons 107 and 108, and the skin archive itself.

  make_skin.py OUTDIR LAYOUT.xml...   pictures, icons and OUTDIR/skin.zip (layouts + pictures)
"""
import math
import os
import struct
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "uikit", "tools"))
from make_assets import Cp936Info, frames, png  # noqa: E402

BLUE = (26, 91, 181)
DARK = (36, 40, 52)


def background(x, y):
    # A soft vertical gradient from light blue to white.
    t = y / 499.0
    return (int(228 + 27 * t), int(238 + 17 * t), 255, 255)


def small_glyph(kind):
    def draw(frame, x, y, s=11):
        colour = [(130, 130, 140), (58, 123, 213), (26, 91, 181)][frame]
        if kind == "close":
            on = abs(x - y) <= 0 or abs(x + y - (s - 1)) <= 0
        else:
            on = y in (s // 2, s // 2 + 1) and 1 <= x <= s - 2
        return colour + (255,) if on else (0, 0, 0, 0)
    return draw


def box_background(x, y, w=300, h=175):
    if x == 0 or y == 0 or x == w - 1 or y == h - 1:
        return (70, 76, 92, 255)
    if y < 28:
        return (44, 48, 60, 255)
    return DARK + (255,)


def close24(frame, x, y, s=24):
    colour = [(197, 197, 198), (240, 240, 240), (200, 60, 60)][frame]
    on = (abs(x - y) <= 0 or abs(x + y - (s - 1)) <= 0) and 7 <= x <= s - 8 and 7 <= y <= s - 8
    return colour + (255,) if on else (0, 0, 0, 0)


def alert_icon(x, y, s=35):
    d = math.hypot(x - 17, y - 17)
    if d > 16.5:
        return (0, 0, 0, 0)
    bar = 16 <= x <= 18 and (8 <= y <= 20 or 24 <= y <= 26)
    return (255, 255, 255, 255) if bar else (240, 160, 40, 255)


def button100(frame, x, y, w=100, h=30):
    fill = [(58, 123, 213), (90, 155, 245), (26, 91, 181)][frame]
    if x == 0 or y == 0 or x == w - 1 or y == h - 1:
        return (20, 50, 110, 255)
    return fill + (255,)


def gif(path, width, height, frames_count):
    """A small animated GIF of a turning dot, written without any library: 2-bit colour,
    LZW with a clear code before every 2 pixels so that the code width never grows."""
    palette = bytes([255, 255, 255, 26, 91, 181, 180, 200, 230, 0, 0, 0])
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0x81, 0, 0) + palette)
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for f in range(frames_count):
        angle = 2 * math.pi * f / frames_count
        cx, cy = width / 2 + math.cos(angle) * width / 3, height / 2 + math.sin(angle) * height / 3
        pixels = [1 if math.hypot(x - cx, y - cy) < width / 8 else (2 if math.hypot(x - width / 2, y - height / 2) < width / 2.2 else 0)
                  for y in range(height) for x in range(width)]
        out += b"\x21\xF9\x04\x00" + struct.pack("<H", 8) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        min_code = 2
        clear, end = 1 << min_code, (1 << min_code) + 1
        codes = []
        for i in range(0, len(pixels), 2):
            codes.append(clear)
            codes.extend(pixels[i:i + 2])
        codes.append(end)
        bits, nbits, data = 0, 0, bytearray()
        for c in codes:
            bits |= c << nbits
            nbits += 3
            while nbits >= 8:
                data.append(bits & 0xFF)
                bits >>= 8
                nbits -= 8
        if nbits:
            data.append(bits & 0xFF)
        out.append(min_code)
        for i in range(0, len(data), 255):
            block = data[i:i + 255]
            out.append(len(block))
            out += block
        out.append(0)
    out += b"\x3B"
    with open(path, "wb") as fh:
        fh.write(out)


def icon(path, out, colour):
    def draw(size):
        def pixel(x, y):
            d = math.hypot(x - (size - 1) / 2, y - (size - 1) / 2)
            if d > size / 2 - 0.5:
                return (0, 0, 0, 0)
            # A white arrow pointing right on the disc: "faster".
            u, v = x / size, y / size
            arrow = 0.3 <= u <= 0.72 and abs(v - 0.5) <= (0.72 - u) * 0.9 + 0.02 and u >= 0.3
            return (255, 255, 255, 255) if arrow else colour + (255,)
        return pixel
    entries = []
    for size in (16, 32, 48):
        part = os.path.join(out, "icon%d.png" % size)
        png(part, size, size, draw(size))
        with open(part, "rb") as fh:
            entries.append((size, fh.read()))
    ico = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, data in entries:
        ico += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as fh:
        fh.write(ico + b"".join(data for _, data in entries))


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: make_skin.py OUTDIR LAYOUT.xml...")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    pictures = {
        "bg.png": (350, 500, background),
        "close.png": frames(11, 3, 11, small_glyph("close")),
        "mini.png": frames(11, 3, 11, small_glyph("mini")),
        "msgbg.png": (300, 175, box_background),
        "关闭.png": frames(24, 3, 24, close24),
        "弹窗提醒图标.png": (35, 35, alert_icon),
        "登录.png": frames(100, 3, 30, button100),
        "menuitem-hover.png": (4, 4, lambda x, y: (222, 234, 250, 255)),
    }
    for name, (w, h, draw) in pictures.items():
        png(os.path.join(out, name), w, h, draw)
    gif(os.path.join(out, "loading.gif"), 32, 32, 8)
    icon(os.path.join(out, "tray.ico"), out, BLUE)
    icon(os.path.join(out, "program.ico"), out, (20, 140, 90))

    with zipfile.ZipFile(os.path.join(out, "skin.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for path in sys.argv[2:] + [os.path.join(out, n) for n in list(pictures) + ["loading.gif"]]:
            info = Cp936Info(os.path.basename(path), (2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as fh:
                z.writestr(info, fh.read())


if __name__ == "__main__":
    main()
