#!/usr/bin/env python3
"""Build-time pictures and tables of the plug-in's windows.

  make_plugin_assets.py png OUTDIR
      draw every picture the skin table names (PNG, one horizontal frame per state) and
      the application icon "logo.ico" (16 and 32 pixels)
  make_plugin_assets.py ids OUT.h (LAYOUT.xml | +NAME,NAME) ...
      the named-id table: "_name_start" = 65535, then every control name of the layouts in
      ascending order; ids from 65536 in order of first occurrence over the arguments as
      given (a name with an explicit id keeps it). "+NAME,..." stands for a window that this
      program does not carry, whose names still take ids at that place.
"""
import math
import os
import struct
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "uikit", "tools"))
from make_assets import png_bytes  # noqa: E402


def write_png(path, width, height, pixel):
    with open(path, "wb") as f:
        f.write(png_bytes(width, height, pixel))


def strip(width, height, states, draw):
    """`states` frames side by side; draw(frame, x, y) gives RGBA."""
    return width * states, height, lambda x, y: draw(x // width, x % width, y)


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def rounded_rect(x, y, w, h, r):
    """True inside a rectangle with corners of radius r."""
    cx = min(max(x, r), w - 1 - r)
    cy = min(max(y, r), h - 1 - r)
    return math.hypot(x - cx, y - cy) <= r


# Button frames: normal, hover, pressed.
SHADE = [1.0, 1.15, 0.8]


def shade(c, f):
    return tuple(max(0, min(255, int(v * f))) for v in c)


def main_bk(x, y, w=710, h=462):
    top, bottom = (20, 40, 82), (8, 16, 36)
    c = mix(top, bottom, y / (h - 1))
    if y < 40:
        c = mix((32, 70, 140), (22, 50, 104), y / 39)
    if not rounded_rect(x, y, w, h, 6):
        return (0, 0, 0, 0)
    return c + (255,)


def close_btn(x, y, s=16):
    on = (abs(x - y) <= 1 or abs(x + y - (s - 1)) <= 1) and 3 <= x <= s - 4 and 3 <= y <= s - 4
    return (255, 255, 255, 255) if on else (0, 0, 0, 0)


def round_button(colour, glyph):
    def draw(frame, x, y, s=196):
        d = math.hypot(x - (s - 1) / 2, y - (s - 1) / 2)
        if d > s / 2 - 1:
            return (0, 0, 0, 0)
        if d > s / 2 - 8:
            return shade((255, 255, 255), 0.9) + (200,)
        c = shade(mix(colour, (10, 20, 40), d / s), SHADE[frame])
        if glyph(x - s / 2, y - s / 2):
            return (255, 255, 255, 255)
        return c + (255,)
    return draw


def play_glyph(dx, dy):
    # A triangle pointing right.
    return -20 <= dx <= 30 and abs(dy) <= (30 - dx) * 0.6


def stop_glyph(dx, dy):
    return abs(dx) <= 24 and abs(dy) <= 24


def small_button(colour, w, h):
    def draw(frame, x, y):
        if not rounded_rect(x, y, w, h, 4):
            return (0, 0, 0, 0)
        return shade(colour, SHADE[frame]) + (255,)
    return draw


def dot(colour, s=11):
    def draw(x, y):
        d = math.hypot(x - (s - 1) / 2, y - (s - 1) / 2)
        if d > s / 2:
            return (0, 0, 0, 0)
        return colour + (255,)
    return draw


def group_bk(x, y, w=175, h=258):
    if not rounded_rect(x, y, w, h, 5):
        return (0, 0, 0, 0)
    if x == 0 or y == 0 or x == w - 1 or y == h - 1:
        return (90, 130, 200, 255)
    return (16, 30, 62, 235)


def radio_item(colour):
    def draw(frame, x, y, w=183, h=37):
        base = [(22, 40, 80), (40, 70, 130), colour][frame]
        if y == h - 1:
            return (50, 70, 110, 255)
        # A mark at the left: hollow when not checked, filled with the line's colour when checked.
        d = math.hypot(x - 18, y - h / 2)
        if d <= 7:
            if frame == 2 or d >= 5:
                return (255, 255, 255, 255)
        return base + (255,)
    return draw


def msg_bk(x, y, w=300, h=150):
    if not rounded_rect(x, y, w, h, 5):
        return (0, 0, 0, 0)
    if y < 30:
        return (32, 70, 140, 255)
    return (246, 248, 252, 255)


def panel_bk(top, bottom, w, h):
    def draw(x, y):
        if not rounded_rect(x, y, w, h, 6):
            return (0, 0, 0, 0)
        return mix(top, bottom, y / (h - 1)) + (240,)
    return draw


def login_bk(x, y, w=349, h=364):
    if not rounded_rect(x, y, w, h, 5):
        return (0, 0, 0, 0)
    return ((32, 70, 140) if y < 36 else (250, 250, 250)) + (255,)


def img404(x, y, s=100):
    d = math.hypot(x - 49.5, y - 49.5)
    return (200, 200, 200, 255) if d <= 49.5 else (0, 0, 0, 0)


PICTURES = {
    # name: (width, height, pixel)
    "main_bk": (710, 462, main_bk),
    "btn_close": (16, 16, close_btn),
    "btn_logout": strip(20, 20, 3, small_button((200, 80, 60), 20, 20)),
    "btn_connect": strip(196, 196, 3, round_button((30, 170, 90), play_glyph)),
    "btn_stop": strip(196, 196, 3, round_button((200, 60, 50), stop_glyph)),
    "btn_changeNet": strip(90, 26, 3, small_button((40, 110, 210), 90, 26)),
    "tip_gray": (11, 11, dot((150, 150, 150))),
    "tip_green": (11, 11, dot((0, 204, 0))),
    "groupBk": (175, 258, group_bk),
    "radio_qw": strip(183, 37, 3, radio_item((40, 120, 220))),
    "radio_oz": strip(183, 37, 3, radio_item((60, 140, 200))),
    "radio_yz": strip(183, 37, 3, radio_item((200, 120, 40))),
    "radio_az": strip(183, 37, 3, radio_item((40, 170, 120))),
    "radio_nm": strip(183, 37, 3, radio_item((170, 60, 150))),
    "radio_bm": strip(183, 37, 3, radio_item((200, 60, 60))),
    "login_bk": (349, 364, login_bk),
    "img404": (100, 100, img404),
    "msgDlg_bk": (300, 150, msg_bk),
    "btn_yes": strip(70, 28, 3, small_button((40, 120, 220), 70, 28)),
    "btn_no": strip(70, 28, 3, small_button((150, 150, 150), 70, 28)),
    "vq3_process_box": (349, 75, panel_bk((40, 70, 140), (14, 26, 60), 349, 75)),
    "vq3_reminding": (439, 88, panel_bk((150, 40, 40), (70, 16, 16), 439, 88)),
}


def write_icon(path):
    def logo(size):
        def draw(x, y):
            d = math.hypot(x - (size - 1) / 2, y - (size - 1) / 2)
            if d > size / 2:
                return (0, 0, 0, 0)
            return ((255, 215, 0) if d < size / 4 else (26, 91, 181)) + (255,)
        return draw
    entries = []
    for size in (16, 32):
        tmp = path + ".%d.png" % size
        write_png(tmp, size, size, logo(size))
        with open(tmp, "rb") as f:
            entries.append(f.read())
        os.remove(tmp)
    ico = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, data in zip((16, 32), entries):
        ico += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(ico + b"".join(entries))


def named_ids(out, specs):
    order = []   # names in order of first occurrence
    fixed = {}
    for spec in specs:
        if spec.startswith("+"):
            extra = [n for n in spec[1:].split(",") if n]
        else:
            extra = []
            for node in ET.parse(spec).iter():
                name = node.get("name")
                if not name or node.tag.lower() in ("font", "string", "color", "skin", "window"):
                    continue
                if name not in order:
                    order.append(name)
                explicit = node.get("id")
                # Line items carry their line ids; every other explicit id is the name's own.
                if explicit and explicit.isdigit() and name not in fixed and not 10001 <= int(explicit) <= 10006:
                    fixed[name] = int(explicit)
        for name in extra:
            if name not in order:
                order.append(name)
    ids = {}
    next_id = 65536
    for name in order:
        if name in fixed:
            ids[name] = fixed[name]
        else:
            ids[name] = next_id
            next_id += 1
    entries = [("_name_start", 65535)] + sorted(ids.items())
    with open(out, "w", encoding="utf-8") as f:
        f.write("// Generated by make_plugin_assets.py from the layouts: every named control's id.\n")
        f.write('#pragma once\n\n#include <QnUi/Resources.h>\n\n')
        f.write("inline constexpr QnUi::NamedId NamedIdTable[] = {\n")
        for name, value in entries:
            f.write('    {L"%s", %d},\n' % (name, value))
        f.write("};\n")


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "png":
        out = sys.argv[2]
        os.makedirs(out, exist_ok=True)
        for name, (w, h, pixel) in PICTURES.items():
            write_png(os.path.join(out, name + ".png"), w, h, pixel)
        write_icon(os.path.join(out, "logo.ico"))
    elif len(sys.argv) >= 4 and sys.argv[1] == "ids":
        named_ids(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
