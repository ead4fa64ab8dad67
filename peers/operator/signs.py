"""Sign checks of the web API, computed from the raw query exactly as it arrived.

The plug-in puts every value into the query verbatim, so nothing here percent-decodes:
a parameter is the raw text between two "&", split at its first "=".
"""

import hashlib

KEY_SIGNED = {"accessToken", "checklogin", "logout", "qnttl"}
AFFIX_SIGNED = {"vtype", "dock"}


def parse_query(query):
    """Raw query bytes -> list of (text, name, value), in order; empty pieces are skipped."""
    params = []
    for text in query.split(b"&"):
        if not text:
            continue
        name, _, value = text.partition(b"=")
        params.append((text, name, value))
    return params


def values(params, name):
    return [v for _, n, v in params if n == name]


def single(params, name):
    found = values(params, name)
    return found[0] if len(found) == 1 else None


def md5_hex(data):
    return hashlib.md5(data).hexdigest()


def key_signed_text(params, key):
    """key "-" every parameter but sign, sorted by bytes and joined with "&", "-"."""
    texts = sorted(text for text, name, _ in params if name != b"sign")
    return key + b"-" + b"&".join(texts) + b"-"


def expected_sign(method, params, settings):
    """The sign the request must carry, or None when a value it covers is missing."""
    if method in KEY_SIGNED:
        return md5_hex(key_signed_text(params, settings["SignKey"].encode()))
    if method == "vtype":
        parts = [single(params, n) for n in (b"gw", b"mac", b"ip")]
        if None in parts:
            return None
        return md5_hex(settings["VtypeSignPrefix"].encode() + b"".join(parts) + settings["VtypeSignSuffix"].encode())
    if method == "dock":
        parts = [single(params, n) for n in (b"gw", b"mac", b"t")]
        if None in parts:
            return None
        return md5_hex(settings["DockSignPrefix"].encode() + b"".join(parts) + settings["DockSignSuffix"].encode())
    return None


def verify(method, params, settings):
    sign = single(params, b"sign")
    expected = expected_sign(method, params, settings)
    return sign is not None and expected is not None and sign == expected.encode()
