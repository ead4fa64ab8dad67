"""The substitute in this process on free ports: replies, control interface, ranges."""

import hashlib
import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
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
        cls.service = operator_service.Service(SETTINGS, cls.folder.name, {"http": 0, "api": 0, "api2": 0})
        cls.service.bind(os.path.join(cls.folder.name, "pki"))
        for _, server in cls.service.servers:
            threading.Thread(target=server.serve_forever, daemon=True).start()
        ports = {role: server.server_address[1] for role, server in cls.service.servers}
        cls.http = "http://localhost:%d" % ports["http"]
        cls.api = "https://localhost:%d" % ports["api"]
        cls.api2 = "https://localhost:%d" % ports["api2"]
        cls.tls = ssl.create_default_context(cafile=os.path.join(cls.folder.name, "pki", "ca.pem"))

    @classmethod
    def tearDownClass(cls):
        for _, server in cls.service.servers:
            server.shutdown()
            server.server_close()
        cls.folder.cleanup()

    def get(self, url, headers=None, verb="GET"):
        request = urllib.request.Request(url, headers=headers or {}, method=verb)
        try:
            with urllib.request.urlopen(request, context=self.tls if url.startswith("https") else None) as r:
                return r.status, r.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def control(self, query):
        status, body = self.get(self.http + "/control/" + query)
        self.assertEqual(status, 200, body)
        return json.loads(body)

    def signed_query(self, method, values, drop=(), extra=()):
        """The query of a signed request as the plug-in builds it; `drop` leaves parameters out
        and `extra` adds (name, value) pairs, both signed as if they belonged there."""
        order = [n for n in {"accessToken": ["method", "gw", "mac", "sign", "ip"],
                             "checklogin": ["method", "token", "sign"],
                             "logout": ["method", "openid", "sign", "gw", "mac"],
                             "qnttl": ["method", "sign", "gw", "mac", "uid", "ip"],
                             "vtype": ["sfrom", "method", "gw", "mac", "sign", "t", "ip"],
                             "dock": ["sfrom", "gw", "mac", "sign", "method", "type", "t"]}[method] if n not in drop]
        values = dict(values, method=method)
        pairs = [(n, values[n]) for n in order if n != "sign"] + list(extra)
        if method == "vtype":
            sign = md5("qnv" + values["gw"] + values["mac"] + values["ip"] + "zx")
        elif method == "dock":
            sign = md5("dk" + values["gw"] + values["mac"] + values["t"] + "a1b2")
        else:
            sign = md5(SETTINGS["SignKey"] + "-" + "&".join(sorted("%s=%s" % p for p in pairs)) + "-")
        values["sign"] = sign
        return "&".join(["%s=%s" % (n, values[n]) for n in order] + ["%s=%s" % p for p in extra])

    def api_call(self, method, **values):
        base = self.api2 if method == "qnttl" else self.api
        script = "/ssoft.php?" if method in ("vtype", "dock") else "/bjapi.php?"
        status, body = self.get(base + script + self.signed_query(method, values))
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

    def raw_get(self, path):
        # The status line, the headers and the first 1 MB of the body, then hang up.
        port = int(self.http.rsplit(":", 1)[1])
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
            s.sendall(("GET %s HTTP/1.0\r\nHost: localhost\r\n\r\n" % path).encode())
            data = b""
            while len(data) < 1024 * 1024 + 4096:
                piece = s.recv(65536)
                if not piece:
                    break
                data += piece
        head, _, body = data.partition(b"\r\n\r\n")
        return head.decode("latin-1"), body

    def test_nested_replies(self):
        for shape, piece in (("array", b"["), ("object", b'{"a":')):
            self.control("fault?match=/gen/3/nest-%s&kind=nested&shape=%s&depth=25000" % (shape, shape))
            status, body = self.get(self.http + "/gen/3/nest-" + shape)
            self.assertEqual((status, body), (200, piece * 25000), shape)
            self.assertEqual(self.get(self.http + "/gen/3/nest-" + shape)[1], operator_service.generated_bytes(
                "nest-" + shape, 3))

    def test_bodies_without_an_end(self):
        for kind, length in (("endless", None), ("hugelength", "3221225472")):
            self.control("fault?match=/gen/4/%s&kind=%s" % (kind, kind))
            head, body = self.raw_get("/gen/4/" + kind)
            self.assertTrue(head.startswith("HTTP/1.0 200"), head)
            declared = [line.split(":", 1)[1].strip() for line in head.split("\r\n")
                        if line.lower().startswith("content-length:")]
            self.assertEqual(declared, [length] if length else [], kind)
            self.assertGreaterEqual(len(body), 1024 * 1024, kind)


    def test_faults_and_ranges(self):
        self.control("fault?match=/gen/10/f&kind=500&count=1")
        self.assertEqual(self.get(self.http + "/gen/10/f")[0], 500)
        self.assertEqual(self.get(self.http + "/gen/10/f"), (200, operator_service.generated_bytes("f", 10)))
        self.assertEqual(self.get(self.http + "/gen/10/f", {"Range": "bytes=4-"}),
                         (206, operator_service.generated_bytes("f", 10)[4:]))
        self.assertEqual(self.get(self.http + "/gen/10/f?norange=1", {"Range": "bytes=4-"})[0], 200)
        self.assertEqual(self.get(self.http + "/gen/10/f", {"Range": "bytes=10-"})[0], 416)

    def test_requests_a_real_server_refuses(self):
        good = {"accessToken": {"gw": "G", "mac": "strict", "ip": "1.2.3.4"}, "checklogin": {"token": "t0"},
                "logout": {"openid": "o", "gw": "G", "mac": "strict"},
                "qnttl": {"gw": "G", "mac": "strict", "uid": "u", "ip": "1.2.3.4"},
                "vtype": {"sfrom": "5", "gw": "G", "mac": "strict", "t": "63844893015250", "ip": "1.2.3.4"},
                "dock": {"sfrom": "5", "gw": "G", "mac": "strict", "type": "11", "t": "-5"}}
        script = {m: "/ssoft.php?" if m in ("vtype", "dock") else "/bjapi.php?" for m in good}
        host = {m: self.api2 if m == "qnttl" else self.api for m in good}
        for method, values in good.items():
            with self.subTest(method=method, case="as the plug-in sends it"):
                status, body = self.get(host[method] + script[method] + self.signed_query(method, values))
                self.assertEqual(status, 200, body)
        cases = [
            # (what, method, url, status, info)
            ("no ip", "accessToken", host["accessToken"] + script["accessToken"] +
             self.signed_query("accessToken", good["accessToken"], drop=("ip",)), 400, "bad parameters: missing ip"),
            ("no uid", "qnttl", host["qnttl"] + script["qnttl"] + self.signed_query("qnttl", good["qnttl"], drop=("uid",)),
             400, "bad parameters: missing uid"),
            ("no gw", "logout", host["logout"] + script["logout"] +
             self.signed_query("logout", good["logout"], drop=("gw",)), 400, "bad parameters: missing gw"),
            ("no gw in vtype", "vtype", host["vtype"] + script["vtype"] +
             self.signed_query("vtype", good["vtype"], drop=("gw",)), 400, "bad parameters: missing gw"),
            ("an extra parameter", "checklogin", host["checklogin"] + script["checklogin"] +
             self.signed_query("checklogin", good["checklogin"], extra=(("x", "1"),)), 400,
             "bad parameters: unexpected x"),
            ("an extra parameter in dock", "dock", host["dock"] + script["dock"] +
             self.signed_query("dock", good["dock"], extra=(("x", "1"),)), 400, "bad parameters: unexpected x"),
            ("token twice", "checklogin", host["checklogin"] + script["checklogin"] +
             self.signed_query("checklogin", good["checklogin"], extra=(("token", "t0"),)), 400,
             "bad parameters: more than one token"),
            ("sfrom 4", "vtype", host["vtype"] + script["vtype"] +
             self.signed_query("vtype", dict(good["vtype"], sfrom="4")), 400, "bad parameters: sfrom must be 5"),
            ("type 12", "dock", host["dock"] + script["dock"] + self.signed_query("dock", dict(good["dock"], type="12")),
             400, "bad parameters: type must be 11"),
            ("t with a fraction", "vtype", host["vtype"] + script["vtype"] +
             self.signed_query("vtype", dict(good["vtype"], t="1.5")), 400, "bad parameters: t must be a decimal integer"),
            ("t as a word", "dock", host["dock"] + script["dock"] + self.signed_query("dock", dict(good["dock"], t="now")),
             400, "bad parameters: t must be a decimal integer"),
            ("qnttl on the primary host", "qnttl", self.api + script["qnttl"] + self.signed_query("qnttl", good["qnttl"]),
             404, "qnttl is not answered on this host"),
            ("checklogin on the secondary host", "checklogin", self.api2 + script["checklogin"] +
             self.signed_query("checklogin", good["checklogin"]), 404, "checklogin is not answered on this host"),
            ("vtype over plain http", "vtype", self.http + script["vtype"] + self.signed_query("vtype", good["vtype"]),
             403, "https only"),
        ]
        for what, method, url, status, info in cases:
            with self.subTest(what):
                code, body = self.get(url)
                self.assertEqual((code, json.loads(body)["info"]), (status, info), url)
                entry = self.control("log?match=" + urllib.parse.quote(url.split("://", 1)[1].split("/", 1)[1], safe=""))
                self.assertEqual(entry["entries"][-1]["refused"], info)
        for verb in ("HEAD", "POST"):
            with self.subTest(verb):
                code, _ = self.get(self.api + script["checklogin"] + self.signed_query("checklogin", good["checklogin"]),
                                   verb=verb)
                self.assertEqual(code, 405)

    def test_malformed_test_paths_are_bad_requests(self):
        for path in ("/slow/x", "/slow/", "/gen/x/name", "/gen/", "/status/abc", "/status/99", "/status/1000",
                     "/slow/%D9%A3"):
            with self.subTest(path):
                self.assertEqual(self.get(self.http + path)[0], 400)

    def test_pictures_that_fail(self):
        token = self.api_call("accessToken", gw="G", mac="pictures", ip="1.2.3.4")["data"]["token"]
        self.control("checklogin?token=%s&stage=1" % token)
        for face, status, is_png in (("1", 200, True), ("404", 404, False), ("broken", 200, False)):
            with self.subTest(face=face):
                self.control("checklogin?token=%s&face=%s" % (token, face))
                url = self.api_call("checklogin", token=token)["data"]["face"]
                self.assertIn("for=" + token, url)
                code, body = self.get(url)
                self.assertEqual((code, body.startswith(b"\x89PNG\r\n\x1a\n")), (status, is_png))
        self.control("checklogin?token=%s&face=0" % token)
        self.assertEqual(self.api_call("checklogin", token=token)["data"]["face"], "")
        for qr, status, is_png in (("1", 200, True), ("404", 404, False), ("broken", 200, False)):
            with self.subTest(qr=qr):
                self.control("accesstoken?mac=qr-%s&qr=%s" % (qr, qr))
                reply = self.api_call("accessToken", gw="G", mac="qr-" + qr, ip="1.2.3.4")
                code, body = self.get(reply["data"]["qrurl"])
                self.assertEqual((code, body.startswith(b"\x89PNG\r\n\x1a\n")), (status, is_png))
        self.control("accesstoken?mac=refused&status=0")
        self.assertEqual(self.api_call("accessToken", gw="G", mac="refused", ip="1.2.3.4"),
                         {"status": 0, "info": "refused"})
        status, body = self.get(self.http + "/control/checklogin?face=2")
        self.assertEqual(status, 400, body)

    def test_time_that_runs_out_during_a_session(self):
        self.control("account?uid=runout&ttl=2&hourttl=0&countdown=1")
        ttl = self.api_call("qnttl", gw="G", mac="M", uid="runout", ip="I")["data"]["ttl"]
        self.assertIn(ttl, (1, 2))
        time.sleep(2.2)
        data = self.api_call("qnttl", gw="G", mac="M", uid="runout", ip="I")["data"]
        self.assertEqual((data["ttl"], data["hourttl"]), (0, 0))
        # The hourly time counts down the same way; values set to 0 or below stay as set.
        self.control("account?uid=hourly&ttl=0&hourttl=3&countdown=1")
        time.sleep(1.1)
        data = self.api_call("qnttl", gw="G", mac="M", uid="hourly", ip="I")["data"]
        self.assertEqual(data["ttl"], 0)
        self.assertIn(data["hourttl"], (1, 2))
        self.control("account?uid=negative&ttl=0&hourttl=-5&countdown=1")
        time.sleep(1.1)
        self.assertEqual(self.api_call("qnttl", gw="G", mac="M", uid="negative", ip="I")["data"]["hourttl"], -5)
        # Without countdown the time stands still.
        self.control("account?uid=still&ttl=2&countdown=0")
        time.sleep(1.1)
        self.assertEqual(self.api_call("qnttl", gw="G", mac="M", uid="still", ip="I")["data"]["ttl"], 2)

    def test_statistics_reports_are_kept(self):
        self.get(self.http + "/statclient?uid=report-1&tm=5")
        self.assertEqual(self.control("reports?match=report-1")["reports"][0]["query"], "uid=report-1&tm=5")


def free_ports(count):
    sockets = [socket.socket() for _ in range(count)]
    for s in sockets:
        s.bind(("127.0.0.1", 0))
    ports = [s.getsockname()[1] for s in sockets]
    for s in sockets:
        s.close()
    return ports


class Daemon(unittest.TestCase):
    def test_keeps_no_lock_of_its_caller(self):
        # Started under flock, as the tests that share fixed ports do: once the start returns,
        # the lock must be free again although the service runs on.
        with tempfile.TemporaryDirectory() as folder:
            settings = os.path.join(folder, "settings.json")
            with open(settings, "w") as f:
                json.dump(dict(SETTINGS, PkiDir=os.path.join(folder, "pki")), f)
            lock, pid_file = os.path.join(folder, "ports.lock"), os.path.join(folder, "op.pid")
            http, api, api2 = free_ports(3)
            script = os.path.join(os.path.dirname(__file__), "..", "operator_service.py")
            subprocess.run(["flock", lock, sys.executable, script, "--settings", settings, "--data", folder,
                            "--pid-file", pid_file, "--http-port", str(http), "--api-port", str(api),
                            "--api2-port", str(api2), "--daemon"], check=True, stdout=subprocess.DEVNULL, timeout=60)
            try:
                self.assertEqual(subprocess.run(["flock", "-n", lock, "true"]).returncode, 0)
                with urllib.request.urlopen("http://localhost:%d/status/200" % http, timeout=10) as r:
                    self.assertEqual(r.status, 200)
            finally:
                subprocess.run([sys.executable, script, "--stop", "--pid-file", pid_file], timeout=30)

    def test_port_zero_takes_a_free_port(self):
        # Settings whose addresses name ports of their own: 0 must not fall back to them.
        with tempfile.TemporaryDirectory() as folder:
            taken = free_ports(3)
            settings = os.path.join(folder, "settings.json")
            with open(settings, "w") as f:
                json.dump(dict(SETTINGS, PkiDir=os.path.join(folder, "pki"),
                               PageBaseUrl="http://localhost:%d/" % taken[0],
                               PrimaryApiBase="https://localhost:%d" % taken[1],
                               SecondaryApiBase="https://localhost:%d" % taken[2]), f)
            script = os.path.join(os.path.dirname(__file__), "..", "operator_service.py")
            service = subprocess.Popen([sys.executable, script, "--settings", settings, "--data", folder,
                                        "--http-port", "0", "--api-port", "0", "--api2-port", "0"],
                                       stdout=subprocess.PIPE, text=True)
            try:
                served = {}
                while len(served) < 3:
                    line = service.stdout.readline()
                    self.assertTrue(line, "the service ended before it listened")
                    words = line.split()
                    if len(words) == 2 and words[0] in ("http", "api", "api2"):
                        served[words[0]] = int(words[1].rsplit(":", 1)[1])
                for role, default in zip(("http", "api", "api2"), taken):
                    self.assertNotEqual(served[role], default, role)
                    self.assertNotEqual(served[role], 0, role)
                with urllib.request.urlopen("http://localhost:%d/status/200" % served["http"], timeout=10) as r:
                    self.assertEqual(r.status, 200)
                socket.create_connection(("127.0.0.1", served["api2"]), timeout=10).close()
            finally:
                service.terminate()
                service.wait(timeout=30)
                service.stdout.close()


if __name__ == "__main__":
    unittest.main()
