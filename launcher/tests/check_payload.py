#!/usr/bin/env python3
"""Checks a payload archive against its entry list: names in code page 936 with the UTF-8
flag clear, deflated files, folder entries for folders, contents, dates and checksums as
listed; ver.ini and 10m.mp3 as the install folder needs them; no forbidden (test) program."""
import argparse
import configparser
import os
import sys
import time
import zipfile

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def read_list(path):
    entries = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\r\n").split("\t")
            if fields != [""]:
                entries.append(fields)
    return entries


def check_silence(data):
    # MPEG-1 Layer III frames back to back: sync, layer, a valid bitrate and rate.
    offset, frames = 0, 0
    while offset < len(data):
        header = data[offset:offset + 4]
        if len(header) < 4 or header[0] != 0xFF or (header[1] & 0xFE) != 0xFA:
            return False
        bitrate = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320][header[2] >> 4] * 1000
        rate = [44100, 48000, 32000][(header[2] >> 2) & 3]
        size = 144 * bitrate // rate + ((header[2] >> 1) & 1)
        if size == 0:
            return False
        offset += size
        frames += 1
    return offset == len(data) and frames > 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zip")
    parser.add_argument("list")
    parser.add_argument("--forbid", nargs="*", default=[])
    parser.add_argument("--require", nargs="*", default=[])
    args = parser.parse_args()

    entries = read_list(args.list)
    with zipfile.ZipFile(args.zip) as archive:
        infos = archive.infolist()
        check(archive.testzip() is None, "a checksum does not match")
        names = []
        for info in infos:
            check(info.flag_bits & 0x800 == 0, f"UTF-8 flag set on {info.filename!r}")
            # With the flag clear zipfile decoded the raw bytes as cp437; with it set, as UTF-8.
            utf8 = info.flag_bits & 0x800
            raw = info.orig_filename.encode("utf-8" if utf8 else "cp437")
            try:
                names.append(raw.decode("cp936"))
            except UnicodeDecodeError:
                failures.append(f"name {raw!r} is not code page 936")
                names.append(None)
        check(names == [e[1] for e in entries], f"entries {names} differ from the list {[e[1] for e in entries]}")
        for info, fields in zip(infos, entries):
            kind, name = fields[0], fields[1]
            if kind == "folder":
                check(name.endswith("/") and info.file_size == 0, f"{name}: not a folder entry")
                check(info.external_attr & 0x10, f"{name}: folder attribute missing")
                continue
            check(info.compress_type == zipfile.ZIP_DEFLATED, f"{name}: not deflated")
            with open(fields[2], "rb") as source:
                check(archive.read(info) == source.read(), f"{name}: content differs from {fields[2]}")
            if len(fields) == 4:
                want = time.strptime(fields[3], "%Y-%m-%d %H:%M:%S")[:6]
                check(info.date_time == want, f"{name}: date {info.date_time} instead of {want}")
            if name == "ver.ini":
                settings = configparser.ConfigParser()
                settings.read_string(archive.read(info).decode("ascii"))
                check(settings.get("QuellanSpeed", "Edition", fallback=None) == "marlo", "ver.ini: Edition")
                check(settings.get("QuellanSpeed", "SpeedType", fallback=None) == "0", "ver.ini: SpeedType")
            if name == "10m.mp3":
                check(check_silence(archive.read(info)), "10m.mp3: not MPEG audio frames")
        for name in args.require:
            check(name in names, f"required entry {name} missing")
        for forbidden in args.forbid:
            check(all(n is None or os.path.basename(n.replace("\\", "/")) != forbidden for n in names),
                  f"test program {forbidden} in the payload")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{args.zip}: {len(infos)} entries, {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
