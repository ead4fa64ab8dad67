#!/usr/bin/env python3
"""Build-time assets of the kit's gallery and tests: small PNG pictures drawn here, and
zip archives of layouts and pictures.

  make_assets.py png OUTDIR             write the pictures into OUTDIR
  make_assets.py zip OUT.zip FILE...    zip the files by base name; non-ASCII names are
                                        stored in code page 936 without the UTF-8 flag,
                                        names given as utf8:FILE with the flag
"""
import math
import os
import struct
import sys
import zipfile
import zlib


def png_bytes(width, height, pixel):
    """An RGBA PNG file's bytes; pixel(x, y) gives (r, g, b, a). The build's other picture
    scripts draw with it too."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    return data + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")


def png(path, width, height, pixel):
    with open(path, "wb") as f:
        f.write(png_bytes(width, height, pixel))


def frames(width, count, height, draw):
    """An image of `count` horizontal frames; draw(frame, x, y) gives RGBA."""
    return width * count, height, lambda x, y: draw(x // width, x % width, y)


def button(frame, x, y, w=80, h=28):
    fill = [(58, 123, 213), (90, 155, 245), (26, 91, 181), (160, 160, 160)][frame]
    if x == 0 or y == 0 or x == w - 1 or y == h - 1:
        return (20, 50, 110, 255)
    return fill + (255,)


def close(frame, x, y, s=16):
    colour = [(200, 60, 60), (240, 80, 80), (150, 30, 30)][frame]
    on = abs(x - y) <= 1 or abs(x + y - (s - 1)) <= 1
    return colour + (255,) if on and 2 <= x <= s - 3 and 2 <= y <= s - 3 else (0, 0, 0, 0)


def radio(frame, x, y, s=20):
    d = math.hypot(x - (s - 1) / 2, y - (s - 1) / 2)
    ring = [(110, 110, 110), (58, 123, 213), (26, 91, 181)][frame]
    if 7.5 <= d <= 9.5:
        return ring + (255,)
    if frame == 2 and d <= 4.5:
        return (26, 91, 181, 255)
    if d < 7.5:
        return (255, 255, 255, 255)
    return (0, 0, 0, 0)


def check(frame, x, y, s=16):
    edge = [(110, 110, 110), (58, 123, 213), (26, 91, 181)][frame]
    if x in (0, s - 1) or y in (0, s - 1):
        return edge + (255,)
    if frame == 2 and (abs(y - (x + 4)) <= 1 and x <= 6 or abs(y - (18 - x)) <= 1 and x >= 6) and 3 <= y <= 12:
        return (26, 91, 181, 255)
    return (255, 255, 255, 255)


def picture(x, y, s=48):
    d = math.hypot(x - 23.5, y - 23.5)
    if d > 23.5:
        return (0, 0, 0, 0)
    return (255 - x * 4, 80 + y * 3, 60 + x * 3, 255)


class Cp936Info(zipfile.ZipInfo):
    """An entry whose name is stored in code page 936, without the UTF-8 flag."""

    def _encodeFilenameFlags(self):
        return self.filename.encode("gbk"), self.flag_bits & ~0x800


def main():
    if sys.argv[1] == "png":
        out = sys.argv[2]
        os.makedirs(out, exist_ok=True)
        png(os.path.join(out, "bg.png"), 16, 16, lambda x, y: (240, 244, 250, 255))
        png(os.path.join(out, "btn.png"), *frames(80, 4, 28, button))
        png(os.path.join(out, "close.png"), *frames(16, 3, 16, close))
        png(os.path.join(out, "radio.png"), *frames(20, 3, 20, radio))
        png(os.path.join(out, "check.png"), *frames(16, 3, 16, check))
        png(os.path.join(out, "pic.png"), 48, 48, picture)
        png(os.path.join(out, "menuhot.png"), 4, 4, lambda x, y: (200, 225, 255, 255))
        # Translucent probe: left half opaque red, right half 50 % blue.
        png(os.path.join(out, "half.png"), 40, 20, lambda x, y: (255, 0, 0, 255) if x < 20 else (0, 0, 255, 128))
        png(os.path.join(out, "关闭.png"), *frames(16, 3, 16, close))
        for size in (16, 32):
            png(os.path.join(out, "logo%d.png" % size), size, size, lambda x, y: (26, 91, 181, 255))
        entries = [open(os.path.join(out, "logo%d.png" % size), "rb").read() for size in (16, 32)]
        ico = struct.pack("<HHH", 0, 1, len(entries))
        offset = 6 + 16 * len(entries)
        for size, data in zip((16, 32), entries):
            ico += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
            offset += len(data)
        with open(os.path.join(out, "logo.ico"), "wb") as f:
            f.write(ico + b"".join(entries))
    elif sys.argv[1] == "zip":
        with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as z:
            for spec in sys.argv[3:]:
                utf8 = spec.startswith("utf8:")
                path = spec[5:] if utf8 else spec
                name = os.path.basename(path)
                info = (zipfile.ZipInfo if utf8 else Cp936Info)(name, (2024, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    z.writestr(info, f.read())
    else:
        sys.exit("usage: make_assets.py png OUTDIR | zip OUT.zip FILE...")


if __name__ == "__main__":
    main()
