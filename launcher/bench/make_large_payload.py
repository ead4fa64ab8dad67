#!/usr/bin/env python3
"""Writes the files of a large benchmark payload (about 30 MB) and their entry list.

A real install folder is mostly program code and already-compressed data, so the set mixes
incompressible bytes (pictures, sounds) with code-like bytes that deflate about threefold,
in a few folders with Chinese names. The bytes come from a fixed seed: every build makes the
same payload, so runs can be compared.
"""
import argparse
import os
import random


def code_like(rng, size):
    words = [b"push", b"mov", b"call", b"ret", b"jmp", b"lea", b"\x00\x00", b"\xff\x15", b"\x8b\x45"]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words)
        out += rng.randbytes(rng.randint(1, 6))
    return bytes(out[:size])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder", help="where the files go")
    parser.add_argument("list", help="entry list for make_payload.py")
    parser.add_argument("--megabytes", type=int, default=30)
    args = parser.parse_args()

    rng = random.Random(20261221)
    total = args.megabytes * 1024 * 1024
    plan = []  # (entry name, size, kind)
    share = total // 20
    for i in range(6):
        plan.append(("bin/模块%d.dll" % i, share * 2, "code"))
    for i in range(4):
        plan.append(("皮肤/图片%d.png" % i, share * 1, "random"))
    plan.append(("10m.mp3", total - sum(p[1] for p in plan) - 4 * 65536, "random"))
    for i in range(4):
        plan.append(("config/设置%d.ini" % i, 65536, "code"))

    lines = ["folder\tbin/", "folder\t皮肤/", "folder\tconfig/"]
    for name, size, kind in plan:
        path = os.path.join(args.folder, name.replace("/", "_"))
        data = rng.randbytes(size) if kind == "random" else code_like(rng, size)
        os.makedirs(args.folder, exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        lines.append("file\t%s\t%s\t2018-03-09 10:26:22" % (name, os.path.abspath(path)))
    with open(args.list, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
