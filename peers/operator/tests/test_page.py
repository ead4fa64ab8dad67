"""The operator page served by the substitute: the page at every address the client uses, its
script beside it, nothing outside the page folder."""

import os
import sys
import tempfile
import threading
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import operator_service  # noqa: E402
import pki  # noqa: E402
import state  # noqa: E402

SETTINGS = {"SignKey": "Abcdefgh12345678", "VtypeSignPrefix": "qnv", "VtypeSignSuffix": "zx",
            "DockSignPrefix": "dk", "DockSignSuffix": "a1b2"}
PAGE = os.path.join(os.path.dirname(__file__), "..", "page")


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        pki.ensure(os.path.join(cls.folder.name, "pki"))
        state.ensure_pictures(cls.folder.name)
        cls.service = operator_service.Service(SETTINGS, cls.folder.name, {"http": 0, "api": 0})
        cls.service.bind(os.path.join(cls.folder.name, "pki"))
        for _, server in cls.service.servers:
            threading.Thread(target=server.serve_forever, daemon=True).start()
        ports = {role: server.server_address[1] for role, server in cls.service.servers}
        cls.http = "http://localhost:%d" % ports["http"]

    @classmethod
    def tearDownClass(cls):
        for _, server in cls.service.servers:
            server.shutdown()
            server.server_close()
        cls.folder.cleanup()

    def get(self, path):
        try:
            with urllib.request.urlopen(self.http + path) as r:
                return r.status, r.headers.get("Content-Type"), r.read()
        except urllib.error.HTTPError as error:
            return error.code, error.headers.get("Content-Type"), error.read()

    def test_page_and_script(self):
        with open(os.path.join(PAGE, "index.html"), "rb") as f:
            html = f.read()
        with open(os.path.join(PAGE, "page.js"), "rb") as f:
            script = f.read()
        cases = [
            ("/", html, "text/html"),
            ("/newClientIndex.html?channel=rarazizezo&pos=&tm=1", html, "text/html"),
            ("/page", html, "text/html"),
            ("/page.js", script, "application/javascript"),
            ("/page/page.js", script, "application/javascript"),
        ]
        for path, body, kind in cases:
            with self.subTest(path=path):
                status, content_type, data = self.get(path)
                self.assertEqual(status, 200)
                self.assertTrue(content_type.startswith(kind), content_type)
                self.assertEqual(data, body)
        self.assertIn(b'src="page.js"', html)

    def test_autoplay_prefixes_the_script_until_switched_off(self):
        with open(os.path.join(PAGE, "page.js"), "rb") as f:
            script = f.read()
        try:
            self.service.state.control("page", {"autoplay": "1", "user": "777"})
            _, _, data = self.get("/page.js")
            self.assertEqual(data, b'var marloAutoplay = {userId: "777"};\n' + script)
            _, _, html = self.get("/")
            self.assertNotIn(b"marloAutoplay = {", html)
            self.service.state.control("page", {"hold": "1"})
            self.assertEqual(self.get("/page.js")[2], b'var marloAutoplay = {userId: "777", hold: true};\n' + script)
            self.service.state.control("page", {"hold": "0", "linger": "1"})
            self.assertEqual(self.get("/page.js")[2], b'var marloAutoplay = {userId: "777", linger: true};\n' + script)
            self.service.state.control("page", {"linger": "0", "sdk": "1"})
            self.assertEqual(self.get("/page.js")[2], b'var marloAutoplay = {userId: "777", sdk: true};\n' + script)
            with self.assertRaises(ValueError):
                self.service.state.control("page", {"user": '1"; evil(); "'})
        finally:
            self.service.state.control("page", {"autoplay": "0", "hold": "0", "linger": "0", "sdk": "0"})
        self.assertEqual(self.get("/page.js")[2], script)

    def test_nothing_outside_the_page_folder(self):
        with open(os.path.join(PAGE, "index.html"), "rb") as f:
            html = f.read()
        for path in ("/..%2Foperator_service.py", "/%2E%2E/operator_service.py", "/operator_service.py",
                     "/nosuch.js", "/page/../operator_service.py"):
            with self.subTest(path=path):
                status, _, data = self.get(path)
                # Either nothing, or the page itself (anything under /page is the page).
                self.assertTrue(status == 404 or (status == 200 and data == html), (status, data[:80]))
                self.assertNotIn(b"import", data)


if __name__ == "__main__":
    unittest.main()
