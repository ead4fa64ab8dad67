#!/usr/bin/env python3
"""Fails when a link map names an archive or object file from under a forbidden folder.
usage: check_link_map.py MAP FOLDER
Prints every archive the map says was searched for a member, so the output shows what went in."""
import os
import re
import sys


def main():
    map_path, forbidden = sys.argv[1], os.path.realpath(sys.argv[2])
    text = open(map_path, encoding="utf-8", errors="replace").read()
    # "Archive member included to satisfy reference by file (symbol)" lists "ARCHIVE(MEMBER)";
    # "LOAD FILE" lines list every input object and archive.
    inputs = set(re.findall(r"^(\S+\.a)\(", text, re.M)) | set(re.findall(r"^LOAD (\S+)", text, re.M))
    if not inputs:
        print("no inputs found in %s: not a link map?" % map_path)
        return 1
    bad = sorted(p for p in inputs if os.path.realpath(p).startswith(forbidden + os.sep))
    ours = sorted(p for p in inputs if p.endswith((".a", ".obj")) and not p.startswith("/"))
    print("inputs of the build's own (%d):" % len(ours))
    for p in ours:
        print("  " + p)
    if bad:
        print("linked from %s:" % forbidden)
        for p in bad:
            print("  " + p)
        return 1
    print("nothing from %s" % forbidden)
    return 0


if __name__ == "__main__":
    sys.exit(main())
