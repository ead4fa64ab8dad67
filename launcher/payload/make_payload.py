#!/usr/bin/env python3
"""Writes the launcher's payload: a plain zip whose entry names are in code page 936.

Python's zipfile marks every non-ASCII name as UTF-8 (flag bit 11); the launcher's archives
carry their names in the target's ANSI code page with that flag clear, so this writes the
zip format itself: deflated files, stored folder entries, no data descriptors, no zip64.

The list file (UTF-8) has one entry per line, fields separated by tabs:
    file <TAB> entry name <TAB> source path [<TAB> YYYY-MM-DD HH:MM:SS]
    folder <TAB> entry name ending in /
An entry name is written as given (either separator); without a date a file takes its
modification time, as local time.
"""
import argparse
import os
import struct
import sys
import time
import zlib

NAME_ENCODING = "cp936"


def dos_date_time(t):
    year, month, day, hour, minute, second = t[:6]
    if year < 1980:
        year, month, day, hour, minute, second = 1980, 1, 1, 0, 0, 0
    return ((year - 1980) << 9) | (month << 5) | day, (hour << 11) | (minute << 5) | (second // 2)


def read_list(path):
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line.strip():
                continue
            fields = line.split("\t")
            kind = fields[0]
            if kind == "folder" and len(fields) == 2:
                entries.append(("folder", fields[1], None, None))
            elif kind == "file" and len(fields) in (3, 4):
                stamp = time.strptime(fields[3], "%Y-%m-%d %H:%M:%S") if len(fields) == 4 else None
                entries.append(("file", fields[1], fields[2], stamp))
            else:
                sys.exit(f"{path}:{number}: bad entry line: {line!r}")
    return entries


def write_zip(output, entries):
    central = []
    offset = 0
    names = set()
    with open(output, "wb") as out:
        for kind, name, source, stamp in entries:
            raw_name = name.encode(NAME_ENCODING)
            if raw_name in names:
                sys.exit(f"duplicate entry {name!r}")
            names.add(raw_name)
            if kind == "folder":
                data, packed, method, attributes = b"", b"", 0, 0x10
                stamp = stamp or time.localtime()
            else:
                with open(source, "rb") as f:
                    data = f.read()
                if stamp is None:
                    stamp = time.localtime(os.stat(source).st_mtime)
                compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
                packed = compressor.compress(data) + compressor.flush()
                method, attributes = 8, 0x20
            date, clock = dos_date_time(stamp)
            crc = zlib.crc32(data) & 0xFFFFFFFF
            flags = 0  # bit 11 clear: the name is in the ANSI code page
            local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, clock, date, crc,
                                len(packed), len(data), len(raw_name), 0)
            out.write(local + raw_name + packed)
            central.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, method, clock, date,
                                       crc, len(packed), len(data), len(raw_name), 0, 0, 0, 0, attributes,
                                       offset) + raw_name)
            offset += len(local) + len(raw_name) + len(packed)
        directory = b"".join(central)
        out.write(directory)
        out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(central), len(central), len(directory),
                              offset, 0))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("list", help="entry list (UTF-8)")
    parser.add_argument("output", help="zip file to write")
    args = parser.parse_args()
    write_zip(args.output, read_list(args.list))


if __name__ == "__main__":
    main()
