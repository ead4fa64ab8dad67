#!/usr/bin/env python3
"""Fails when a built program imports a DLL that Windows does not ship (for example a
MinGW runtime DLL or zlib1.dll). Our own delivered DLLs may be imported too.
usage: check_imports.py OBJDUMP OWN_DLLS(;-separated) FILE..."""
import subprocess
import sys

SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "dbghelp.dll",
    "dwmapi.dll", "gdi32.dll", "gdiplus.dll", "imm32.dll", "iphlpapi.dll", "kernel32.dll",
    "mpr.dll", "mprapi.dll", "msimg32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll",
    "rasapi32.dll", "secur32.dll", "shell32.dll", "shlwapi.dll", "urlmon.dll", "user32.dll",
    "userenv.dll", "uxtheme.dll", "version.dll", "winhttp.dll", "wininet.dll", "winmm.dll",
    "ws2_32.dll", "wsock32.dll", "normaliz.dll", "psapi.dll", "ntdll.dll",
}


def imports(objdump, path):
    out = subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout
    return [line.split("DLL Name:", 1)[1].strip() for line in out.splitlines() if "DLL Name:" in line]


def main():
    objdump, own = sys.argv[1], {d.lower() for d in sys.argv[2].split(";") if d}
    files = sys.argv[3:]
    bad = []
    for path in files:
        names = imports(objdump, path)
        print(f"{path}: {', '.join(names)}")
        bad += [f"{path} imports {n}" for n in names if n.lower() not in SYSTEM_DLLS | own]
    if not files:
        bad.append("no programs to check")
    for line in bad:
        print("FAIL:", line)
    print(f"{len(files) - len({b.split(' imports ')[0] for b in bad})} passed, "
          f"{len({b.split(' imports ')[0] for b in bad})} failed")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
