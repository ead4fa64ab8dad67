"""The contract between the programs, checked from both ends.

1. tests/support/contract.py holds exactly the values of common/Contract.h.
2. Every route of Contract::Routes holds in the code: the sender uses the number, every party
   named as a handler has a case for it in its window procedures, and every party named as
   receiving it without a handler has none.

Run by ctest (common.Contract) with the repository as the only argument.
"""
import os
import re
import sys
import unittest

REPO = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
HEADER = os.path.join(REPO, "common", "Contract.h")
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
import contract  # noqa: E402

DECLARATION = re.compile(
    r'^inline constexpr (?P<type>wchar_t|char|UINT|WPARAM|DWORD|unsigned short) (?P<name>\w+)(?P<array>\[\])? = '
    r'(?P<value>L?"(?:[^"\\]|\\\\)*"|\d+);')
ROUTE = re.compile(r'^\{(?P<message>[\w:]+), (?P<sender>[\w |]+), (?P<handlers>[\w |]+), (?P<without>[\w |]+)\},$')

# Where each party's window procedures and senders live (test code is not a party, except
# the client's stand-in, which is test support).
PARTY_SOURCES = {
    "Client": ["client"],
    "Plugin": ["plugin"],
    "Launcher": ["launcher"],
    "PluginStandIn": ["peers/plugin_standin"],
    "ClientStandIn": ["plugin/core/app/tests/StandInClient.cpp"],
}
NOT_A_PARTY = re.compile(r"(^|/)(tests|gallery)/")


def parse_header():
    """{qualified name: python value} and the route rows, from the header's text."""
    values, routes, namespace, in_routes = {}, [], "", False
    with open(HEADER, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            opened = re.match(r"^namespace (\w+) \{$", line)
            if opened:
                namespace = opened.group(1)
                continue
            if line.startswith("}  // namespace"):
                namespace = ""
                continue
            if line.startswith("inline constexpr Route Routes[]"):
                in_routes = True
                continue
            if in_routes:
                if line == "};":
                    in_routes = False
                    continue
                row = ROUTE.match(line)
                if not row:
                    raise AssertionError("Contract.h:%d: not a route row: %s" % (number, line))
                routes.append(row.groupdict())
                continue
            if "constexpr" not in line:
                continue
            m = DECLARATION.match(line)
            if not m:
                raise AssertionError("Contract.h:%d: a declaration this check cannot read: %s" % (number, line))
            text = m.group("value")
            if text.startswith(("L\"", "\"")):
                value = text[text.index('"') + 1:-1].replace("\\\\", "\\")
            else:
                value = int(text)
            name = (namespace + "." if namespace else "") + m.group("name")
            if name in values:
                raise AssertionError("Contract.h:%d: %s declared twice" % (number, name))
            values[name] = value
    return values, routes


def module_values():
    found = {}
    for name, value in vars(contract).items():
        if isinstance(value, (int, str)) and not name.startswith("_"):
            found[name] = value
    for name, value in vars(contract.ClientMsg).items():
        if isinstance(value, int) and not name.startswith("_"):
            found["ClientMsg." + name] = value
    return found


def party_files(party):
    files = []
    for entry in PARTY_SOURCES[party]:
        path = os.path.join(REPO, entry)
        if os.path.isfile(path):
            files.append(path)
            continue
        for folder, _, names in os.walk(path):
            relative = os.path.relpath(folder, REPO).replace(os.sep, "/") + "/"
            if NOT_A_PARTY.search(relative):
                continue
            files += [os.path.join(folder, n) for n in names if n.endswith((".cpp", ".h"))]
    return files


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


_texts = {}


def party_text(party):
    if party not in _texts:
        parts = []
        for path in party_files(party):
            with open(path, encoding="utf-8", errors="replace") as f:
                parts.append(strip_comments(f.read()))
        _texts[party] = "\n".join(parts)
    return _texts[party]


def parties(mask):
    return [p.strip() for p in mask.split("|") if p.strip() not in ("Nobody", "Desktop")]


def case_label(message):
    return re.compile(r"\bcase\s+" + re.escape(message) + r"\s*:")


def uses_outside_case(message, text):
    without_labels = case_label(message).sub("", text)
    return re.search(r"(?<![\w:])" + re.escape(message) + r"\b", without_labels) is not None


class ContractMirror(unittest.TestCase):
    def test_the_python_module_holds_the_headers_values(self):
        header, _ = parse_header()
        mirror = module_values()
        self.assertGreater(len(header), 50)
        for name, value in header.items():
            with self.subTest(name=name):
                self.assertIn(name, mirror, "contract.py lacks " + name)
                self.assertEqual(mirror[name], value)
        self.assertEqual(sorted(set(mirror) - set(header)), [], "contract.py has names the header lacks")

    def test_numbers_are_unique_within_each_window(self):
        header, _ = parse_header()
        plugin = [v for n, v in header.items() if n.startswith("PM_")]
        client = [v for n, v in header.items() if n.startswith("ClientMsg.")]
        self.assertEqual(len(plugin), len(set(plugin)))
        self.assertEqual(len(client), len(set(client)))


class ContractRoutes(unittest.TestCase):
    def test_every_route_is_sent_and_handled_as_declared(self):
        header, routes = parse_header()
        self.assertGreater(len(routes), 30)
        for route in routes:
            message = route["message"]
            self.assertIn(message.replace("::", "."), header, "route of an unknown number " + message)
            with self.subTest(message=message, sender=route["sender"]):
                senders = parties(route["sender"])
                if senders:
                    self.assertTrue(any(uses_outside_case(message, party_text(p)) for p in senders),
                                    "%s: no sender among %s uses it" % (message, senders))
                for party in parties(route["handlers"]):
                    self.assertTrue(case_label(message).search(party_text(party)),
                                    "%s: %s has no handler for it" % (message, party))
                for party in parties(route["without"]):
                    self.assertFalse(case_label(message).search(party_text(party)),
                                     "%s: %s handles it, the contract says it has no handler" % (message, party))

    def test_the_check_sees_a_missing_handler(self):
        # A number nobody handles must fail the handler check; guards the regular expressions.
        self.assertFalse(case_label("PM_VIP_STOP").search(party_text("Plugin")))
        self.assertTrue(case_label("PM_EXIT").search(party_text("Plugin")))
        self.assertFalse(uses_outside_case("PM_NO_SUCH_MESSAGE", party_text("Client")))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
