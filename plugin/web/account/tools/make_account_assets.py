#!/usr/bin/env python3
"""Build-time files of the account window.

  make_account_assets.py OUTDIR LAYOUT.xml
      OUTDIR/LAYOUT/XML_LOGIN_DLG   the layout, as the kit finds "LAYOUT:XML_LOGIN_DLG" in a folder
      OUTDIR/IMG/LOGIN_BK, IMG404, BTN_CLOSE   the pictures its skins name
      OUTDIR/UIDEF/XML_INIT         fonts and skins the layout uses, for a folder of its own
      OUTDIR/imgtmp/defUser.png, MdefUser.png   the default user pictures (100 and 26 pixels),
      also as OUTDIR/IMG/DEFUSER and IMG/MDEFUSER, the resources the window writes them from
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "uikit", "tools"))
from make_assets import png_bytes  # noqa: E402


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.isfile(path) and open(path, "rb").read() == data:
        return  # unchanged: keep the time stamp
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def rounded(x, y, w, h, r):
    cx = min(max(x, r), w - 1 - r)
    cy = min(max(y, r), h - 1 - r)
    return math.hypot(x - cx, y - cy) <= r


def login_bk(x, y, w=349, h=364):
    if not rounded(x, y, w, h, 5):
        return (0, 0, 0, 0)
    return ((32, 70, 140) if y < 36 else (250, 250, 250)) + (255,)


def img404(x, y, s=188):
    """A grey plate with a dark cross: the QR could not be had."""
    if not rounded(x, y, s, s, 8):
        return (0, 0, 0, 0)
    on_cross = (abs(x - y) <= 6 or abs(x + y - (s - 1)) <= 6) and 50 <= x <= s - 51 and 50 <= y <= s - 51
    return (120, 120, 120, 255) if on_cross else (222, 222, 222, 255)


def btn_close(x, y, s=16):
    on = abs(x - y) <= 1 or abs(x + y - (s - 1)) <= 1
    return (255, 255, 255, 255) if on and 3 <= x <= s - 4 and 3 <= y <= s - 4 else (0, 0, 0, 0)


def default_user(size):
    """A round grey head-and-shoulders figure."""
    def draw(x, y):
        c = (size - 1) / 2
        if math.hypot(x - c, y - c) > size / 2:
            return (0, 0, 0, 0)
        head = math.hypot(x - c, y - size * 0.38) <= size * 0.18
        body = math.hypot((x - c) / 1.4, y - size * 0.95) <= size * 0.36
        return (250, 250, 250, 255) if head or body else (170, 180, 195, 255)
    return draw


DEFINITIONS = """<?xml version="1.0" encoding="utf-8"?>
<!-- What the account window's layout names, for a folder that holds only that window. -->
<Definitions>
  <Font face="宋体" size="15"/>
  <Font name="yahei14b" face="微软雅黑" size="14" bold="true"/>
  <Font name="hei18" face="黑体" size="18"/>
  <Skin name="skin_login_bk" src="IMG:LOGIN_BK" states="1"/>
  <Skin name="skin_img404" src="IMG:IMG404" states="1"/>
  <Skin name="skin_btn_close" src="IMG:BTN_CLOSE" states="1"/>
</Definitions>
"""


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    out, layout = argv[1], argv[2]
    with open(layout, "rb") as f:
        write(os.path.join(out, "LAYOUT", "XML_LOGIN_DLG"), f.read())
    write(os.path.join(out, "UIDEF", "XML_INIT"), DEFINITIONS.encode("utf-8"))
    pictures = {
        "IMG/LOGIN_BK": (349, 364, login_bk),
        "IMG/IMG404": (188, 188, img404),
        "IMG/BTN_CLOSE": (16, 16, btn_close),
        "imgtmp/defUser.png": (100, 100, default_user(100)),
        "imgtmp/MdefUser.png": (26, 26, default_user(26)),
        "IMG/DEFUSER": (100, 100, default_user(100)),
        "IMG/MDEFUSER": (26, 26, default_user(26)),
    }
    for name, (w, h, pixel) in pictures.items():
        write(os.path.join(out, *name.split("/")), png_bytes(w, h, pixel))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
