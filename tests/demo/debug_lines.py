"""Debugger-output lines as Wine prints them on a process's stderr, turned back into text.

Two forms reach the road, set up by `WINE_DEBUG` and `RELAY_INCLUDE` below:
- narrow lines (OutputDebugStringA), from the debugstr channel:
      0104:warn:debugstr:OutputDebugStringA "text \\xbc\\xd3\\n"
  C-escaped bytes in the ANSI code page (936 here);
- wide lines (OutputDebugStringW), from the relay channel limited to that one function:
      0104:Call KERNEL32.OutputDebugStringW(00404044 L"text \\52a0\\n") ret=004015d4
  UTF-16 code units, those outside printable ASCII as a backslash and four hex digits.
Wine 8 hands a wide line to the debugger only as its ANSI conversion (on the seh channel),
which loses what the code page cannot hold; the relay trace still has the UTF-16 text.
"""
import codecs

WINE_DEBUG = "+debugstr,+relay"
# HKCU\Software\Wine\Debug "RelayInclude": only this function is traced, so the relay
# channel costs next to nothing.
RELAY_INCLUDE = "KERNEL32.OutputDebugStringW"

NARROW_MARK = ":warn:debugstr:OutputDebugStringA "
WIDE_MARK = ":Call KERNEL32.OutputDebugStringW("


def decode_narrow(escaped, codepage="gbk"):
    """A debugstr_a text (without its quotes) as text: C escapes to bytes, bytes by the code page."""
    try:
        raw = codecs.escape_decode(escaped.encode("latin-1", "backslashreplace"))[0]
    except ValueError:
        return escaped
    return raw.decode(codepage, "replace")


def decode_wide(escaped):
    """A debugstr_w text (without its quotes) as text: \\n \\r \\t \\\\ \\" and \\XXXX code units."""
    units, i = [], 0
    simple = {"n": 10, "r": 13, "t": 9, "\\": 92, '"': 34, "'": 39, "0": 0}
    while i < len(escaped):
        c = escaped[i]
        if c == "\\" and i + 1 < len(escaped):
            hexits = escaped[i + 1:i + 5]
            if len(hexits) == 4 and all(h in "0123456789abcdefABCDEF" for h in hexits):
                units.append(int(hexits, 16))
                i += 5
                continue
            if escaped[i + 1] in simple:
                units.append(simple[escaped[i + 1]])
                i += 2
                continue
        units.append(ord(c))
        i += 1
    data = b"".join(u.to_bytes(2, "little") for u in units)
    return data.decode("utf-16-le", "replace")


def quoted(line, start):
    """The text between the quote at or after `start` and the last quote of the line."""
    first = line.find('"', start)
    last = line.rfind('"')
    return line[first + 1:last] if 0 <= first < last else None


def parse(line, codepage="gbk"):
    """("narrow" or "wide", text) for a debugger-output line of Wine's trace, else None."""
    at = line.find(NARROW_MARK)
    if at >= 0:
        text = quoted(line, at + len(NARROW_MARK))
        return ("narrow", decode_narrow(text, codepage)) if text is not None else None
    at = line.find(WIDE_MARK)
    if at >= 0:
        # A null pointer prints as 00000000 with no text.
        end = line.rfind('") ret=')
        first = line.find('L"', at)
        if first < 0 or end < first:
            return None
        return "wide", decode_wide(line[first + 2:end])
    return None


if __name__ == "__main__":
    # Checks of the decoders against lines as Wine 8 printed them here.
    wide = '0104:Call KERNEL32.OutputDebugStringW(00404044 L"[CLoginWnd] NavigateURL Start \\52a0\\901f \\"q\\" \\n") ret=004015d4'
    assert parse(wide) == ("wide", '[CLoginWnd] NavigateURL Start 加速 "q" \n'), parse(wide)
    narrow = '0104:warn:debugstr:OutputDebugStringA "[CLoginWnd] narrow \\xbc\\xd3\\xcb\\xd9 \\"q\\"\\n"'
    assert parse(narrow) == ("narrow", '[CLoginWnd] narrow 加速 "q"\n'), parse(narrow)
    assert parse('0104:warn:seh:OutputDebugStringA "x"') is None
    assert parse('0104:trace:relay:load_list L"RelayInclude" = L"KERNEL32.OutputDebugStringW"') is None
    assert decode_wide("\\d83d\\de00") == "\U0001F600"
    print("ok")
