"""The substitute in this process on free ports: replies, control interface, ranges."""

import hashlib
import json
import os
import ssl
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


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


class Service(unittest.TestCase):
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
        cls.api = "https://localhost:%d" % ports["api"]
        cls.tls = ssl.create_default_context(cafile=os.path.join(cls.folder.name, "pki", "ca.pem"))

    @classmethod
    def tearDownClass(cls):
        for _, server in cls.service.servers:
            server.shutdown()
            server.server_close()
        cls.folder.cleanup()

    def get(self, url, headers=None):
        request = urllib.request.Request(url, headers=headers or {})
        try:
            with urllib.request.urlopen(request, context=self.tls if url.startswith("https") else None) as r:
                return r.status, r.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def control(self, query):
        status, body = self.get(self.http + "/control/" + query)
        self.assertEqual(status, 200, body)
        return json.loads(body)

    def api_call(self, method, **values):
        order = {"accessToken": ["method", "gw", "mac", "sign", "ip"], "checklogin": ["method", "token", "sign"],
                 "logout": ["method", "openid", "sign", "gw", "mac"],
                 "qnttl": ["method", "sign", "gw", "mac", "uid", "ip"]}[method]
        values["method"] = method
        texts = sorted("%s=%s" % (n, values[n]) for n in order if n != "sign")
        values["sign"] = md5(SETTINGS["SignKey"] + "-" + "&".join(texts) + "-")
        status, body = self.get(self.api + "/bjapi.php?" + "&".join("%s=%s" % (n, values[n]) for n in order))
        self.assertEqual(status, 200, body)
        return json.loads(body)

    def test_qr_login_stages(self):
        token = self.api_call("accessToken", gw="G", mac="stages", ip="1.2.3.4")["data"]["token"]
        self.assertEqual(self.api_call("checklogin", token=token)["status"], 0)
        self.control("checklogin?mac=stages&stage=2")
        self.assertEqual(self.api_call("checklogin", token=token)["status"], 2)
        self.control("checklogin?mac=stages&stage=1&face=0")
        reply = self.api_call("checklogin", token=token)
        self.assertEqual((reply["status"], reply["data"]["face"]), (1, ""))
        self.control("checklogin?mac=stages&face=1")
        face = self.api_call("checklogin", token=token)["data"]["face"]
        status, picture = self.get(face)
        self.assertEqual((status, picture[:8]), (200, b"\x89PNG\r\n\x1a\n"))

    def test_accounts_and_logout(self):
        self.control("account?uid=u1&ttl=0&hourttl=2&vip=")
        data = self.api_call("qnttl", gw="G", mac="M", uid="u1", ip="I")["data"]
        self.assertEqual((data["ttl"], data["hourttl"], data["vip"]), (0, 2, ""))
        self.control("account?uid=u1&status=2")
        self.assertEqual(self.api_call("qnttl", gw="G", mac="M", uid="u1", ip="I")["status"], 2)
        self.assertEqual(self.api_call("logout", openid="o", gw="G", mac="M"), {"info": "ok", "status": 0})
        self.control("logout?info=check%20faild&status=none")
        self.assertEqual(self.api_call("logout", openid="o", gw="G", mac="M"), {"info": "check faild"})
        self.control("logout?info=ok&status=0")

    def test_wrong_sign_is_refused_and_logged(self):
        status, body = self.get(self.api + "/bjapi.php?method=checklogin&token=x&sign=" + "0" * 32)
        self.assertEqual((status, json.loads(body)["info"]), (403, "check faild"))
        entry = self.control("log?match=token%3Dx%26sign%3D0000")["entries"][-1]
        self.assertEqual((entry["api"], entry["sign_ok"], entry["status"]), ("checklogin", False, 403))

    def test_faults_and_ranges(self):
        self.control("fault?match=/gen/10/f&kind=500&count=1")
        self.assertEqual(self.get(self.http + "/gen/10/f")[0], 500)
        self.assertEqual(self.get(self.http + "/gen/10/f"), (200, operator_service.generated_bytes("f", 10)))
        self.assertEqual(self.get(self.http + "/gen/10/f", {"Range": "bytes=4-"}),
                         (206, operator_service.generated_bytes("f", 10)[4:]))
        self.assertEqual(self.get(self.http + "/gen/10/f?norange=1", {"Range": "bytes=4-"})[0], 200)
        self.assertEqual(self.get(self.http + "/gen/10/f", {"Range": "bytes=10-"})[0], 416)

    def test_statistics_reports_are_kept(self):
        self.get(self.http + "/statclient?uid=report-1&tm=5")
        self.assertEqual(self.control("reports?match=report-1")["reports"][0]["query"], "uid=report-1&tm=5")


if __name__ == "__main__":
    unittest.main()
