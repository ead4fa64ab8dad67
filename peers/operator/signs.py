"""Sign checks of the web API, computed from the raw query exactly as it arrived.

The plug-in puts every value into the query verbatim, so nothing here percent-decodes:
a parameter is the raw text between two "&", split at its first "=".
"""

import hashlib

KEY_SIGNED = {"accessToken", "checklogin", "logout", "qnttl"}
AFFIX_SIGNED = {"vtype", "dock"}

# The parameters each method carries, no more and no fewer (the order is the plug-in's
# business: the server looks parameters up by name), and the values fixed for a method.
PARAMETERS = {
    "accessToken": ("method", "gw", "mac", "sign", "ip"),
    "checklogin": ("method", "token", "sign"),
    "logout": ("method", "openid", "sign", "gw", "mac"),
    "qnttl": ("method", "sign", "gw", "mac", "uid", "ip"),
    "vtype": ("sfrom", "method", "gw", "mac", "sign", "t", "ip"),
    "dock": ("sfrom", "gw", "mac", "sign", "method", "type", "t"),
}
FIXED_VALUES = {"vtype": {"sfrom": b"5"}, "dock": {"sfrom": b"5", "type": b"11"}}
# Methods answered by the secondary API host; the primary answers all the others.
SECONDARY_HOST_METHODS = {"qnttl"}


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


def is_decimal_integer(value):
    """A signed decimal integer as the plug-in prints it: an optional "-", then digits."""
    digits = value[1:] if value.startswith(b"-") else value
    return digits.isdigit() and digits.isascii()


def parameter_problem(method, params):
    """Why the request's parameters are not exactly the method's, or None when they are."""
    expected = PARAMETERS[method]
    names = [name.decode("latin-1") for _, name, _ in params]
    for name in expected:
        if names.count(name) == 0:
            return "missing " + name
        if names.count(name) > 1:
            return "more than one " + name
    extra = [n for n in names if n not in expected]
    if extra:
        return "unexpected " + extra[0]
    for name, value in FIXED_VALUES.get(method, {}).items():
        if single(params, name.encode()) != value:
            return "%s must be %s" % (name, value.decode())
    if "t" in expected and not is_decimal_integer(single(params, b"t")):
        return "t must be a decimal integer"
    return None
