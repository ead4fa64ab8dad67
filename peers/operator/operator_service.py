#!/usr/bin/env python3
"""Operator service substitute: the web API, pictures, notice page and statistics address
that the plug-in and the client talk to, on loopback only, for the tests and the demo.

  python3 peers/operator/operator_service.py [--settings build/generated/settings.json]
      [--http-port N] [--api-port N] [--api2-port N]
      [--expired-port N] [--wronghost-port N] [--untrusted-port N]
      [--data DIR] [--pki DIR] [--daemon --pid-file FILE] [--stop --pid-file FILE]

See README.md beside this file for the control interface.
"""

import argparse
import json
import os
import signal
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pki  # noqa: E402
import signs  # noqa: E402
import state as service_state  # noqa: E402

LOOPBACK = "127.0.0.1"


def generated_bytes(name, size):
    """Content of /gen/<size>/<name>: byte i is (7 i + seed) mod 256, seed from the name."""
    seed = sum(name.encode()) & 0xFF
    return bytes(((i * 7 + seed) & 0xFF) for i in range(size))


def parse_range(header, size):
    """(start, end) inclusive for "bytes=a-b" or "bytes=a-"; "unsatisfiable"; None to ignore."""
    if not header or not header.startswith("bytes=") or "," in header:
        return None
    first, _, last = header[6:].strip().partition("-")
    try:
        if first == "":
            count = int(last)
            return (max(size - count, 0), size - 1) if count > 0 and size > 0 else "unsatisfiable"
        start = int(first)
        end = int(last) if last else size - 1
    except ValueError:
        return None
    if start >= size or end < start:
        return "unsatisfiable"
    return start, min(end, size - 1)


class Handler(BaseHTTPRequestHandler):
    server_version = "OperatorSubstitute/1.0"
    protocol_version = "HTTP/1.0"

    # Set per server.
    service = None
    scheme = "http"
    role = "http"

    def setup(self):
        if isinstance(self.request, ssl.SSLSocket):
            self.request.settimeout(10)
            self.request.do_handshake()
        super().setup()

    def log_message(self, fmt, *args):  # quiet; the request log is kept in memory
        pass

    # -- helpers -------------------------------------------------------------------------
    def port(self):
        return self.server.server_address[1]

    def send_body(self, status, body, content_type="application/json; charset=utf-8", head_only=False,
                  extra_headers=None, length=True):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length:
            self.send_header("Content-Length", str(len(body)))
        for k, v in (extra_headers or {}).items():
            self.send_header(k, v)
        self.end_headers()
        if not head_only:
            self.wfile.write(body)
        self.last_status = status

    def send_json(self, status, obj, head_only=False):
        self.send_body(status, json.dumps(obj, ensure_ascii=False), head_only=head_only)

    def close_silently(self):
        self.close_connection = True
        try:
            self.request.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.last_status = 0

    # -- dispatch ------------------------------------------------------------------------
    def do_GET(self):
        self.handle_request(head_only=False)

    def do_HEAD(self):
        self.handle_request(head_only=True)

    def do_POST(self):
        self.handle_request(head_only=False)

    def handle_request(self, head_only):
        self.last_status = None
        raw_target = self.path.encode("latin-1")
        path_bytes, _, query = raw_target.partition(b"?")
        path = path_bytes.decode("latin-1")
        body = b""
        if self.command == "POST":
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length > 0 else b""
        if path.startswith("/control/"):
            self.control(path[len("/control/"):], query)
            return
        entry = {"port": self.port(), "scheme": self.scheme, "verb": self.command,
                 "target": raw_target.decode("latin-1"), "path": path, "query": query.decode("latin-1"),
                 "range": self.headers.get("Range"), "api": None, "sign_ok": None, "refused": None, "fault": None,
                 "status": None}
        # Logged on arrival, so a slow reply is visible before it is answered; from here on
        # only values change, never the keys, while the log may be read.
        self.service.state.record(entry)
        try:
            self.serve(path, query, head_only, body, entry)
        finally:
            entry["status"] = self.last_status

    def serve(self, path, query, head_only, body, entry):
        rule = self.service.state.take_fault(entry["target"])
        if rule:
            entry["fault"] = rule["kind"]
            if self.apply_fault(rule, head_only):
                return
        if path in ("/bjapi.php", "/ssoft.php"):
            self.api(path, query, head_only, entry)
        elif path.startswith(("/status/", "/slow/", "/gen/")):
            self.serve_test_path(path, query, head_only)
        elif path.startswith("/files/"):
            name = os.path.basename(urllib.parse.unquote(path[len("/files/"):]))
            file_path = os.path.join(self.service.data_dir, name)
            if not name or not os.path.isfile(file_path):
                self.send_body(404, "<html><body>404 Not Found</body></html>", "text/html", head_only)
                return
            with open(file_path, "rb") as f:
                self.serve_bytes(f.read(), query, head_only, "image/png" if name.endswith(".png") else None)
        elif path == "/statclient":
            self.service.state.record_report({"verb": self.command, "query": query.decode("latin-1"),
                                              "body": body.decode("latin-1"), "time": time.time()})
            self.send_body(200, "ok", "text/plain", head_only)
        elif path == "/notice":
            self.send_body(200, "<html><head><meta charset=\"utf-8\"></head><body>公告</body></html>",
                           "text/html; charset=utf-8", head_only)
        elif self.page_file(path):
            file_path = self.page_file(path)
            with open(file_path, "rb") as f:
                data = f.read()
            if file_path.endswith(".js"):
                data = self.service.state.page_script_prefix() + data
            kind = "application/javascript" if file_path.endswith(".js") else "text/html"
            self.send_body(200, data, kind + "; charset=utf-8", head_only)
        else:
            self.send_body(404, "<html><body>404 Not Found</body></html>", "text/html", head_only)

    def serve_test_path(self, path, query, head_only):
        parts = path.split("/")
        number = parts[2] if len(parts) > 2 else ""
        if not (number.isdigit() and number.isascii()):
            self.send_body(400, "bad test path %s: %s is not a number" % (path, number or "(nothing)"), "text/plain",
                           head_only)
            return
        if parts[1] == "status":
            code = int(number)
            if not 100 <= code <= 599:
                self.send_body(400, "bad test path %s: no such status" % path, "text/plain", head_only)
                return
            self.send_body(code, "<html><body><h1>%d</h1></body></html>" % code, "text/html", head_only)
        elif parts[1] == "slow":
            time.sleep(int(number) / 1000.0)
            self.send_body(200, "slow reply", "text/plain", head_only)
        else:
            self.serve_bytes(generated_bytes(parts[3] if len(parts) > 3 else "", int(number)), query, head_only)

    @staticmethod
    def page_file(path):
        """The operator page's file (peers/operator/page/) for a request path, or None: the
        page itself for "/", the client's page name, any .html and anything under "/page",
        and the page folder's own files (page.js) by name."""
        folder = os.path.join(HERE, "page")
        name = os.path.basename(urllib.parse.unquote(path))
        if name and not name.startswith(".") and os.path.isfile(os.path.join(folder, name)):
            return os.path.join(folder, name)
        if path == "/" or path.endswith(".html") or path.startswith("/page"):
            return os.path.join(folder, "index.html")
        return None

    def apply_fault(self, rule, head_only):
        """True when the fault answered the request itself."""
        kind = rule["kind"]
        if kind == "slow":
            time.sleep(rule.get("delay", 5.0))
            return False
        if kind == "malformed":
            self.send_body(200, '{"status":1,"info":"ok","data":{', head_only=head_only)
        elif kind in ("404", "500"):
            self.send_body(int(kind), "<html><body><h1>%s</h1></body></html>" % kind, "text/html", head_only)
        elif kind == "body":
            self.send_body(200, rule.get("body", ""), head_only=head_only)
        elif kind == "nested":
            self.send_body(200, service_state.NESTING_PIECES[rule["shape"]] * rule["depth"], head_only=head_only)
        elif kind in ("endless", "hugelength"):
            self.send_without_end(head_only, declared=3 * 1024 ** 3 if kind == "hugelength" else None)
        elif kind == "close":
            self.close_silently()
        else:  # cut, norange, headfail, nolength: options of the byte-serving paths
            self.fault_options = {kind}
            return False
        return True

    # Bytes for as long as the peer reads them: a body with no end (declared: a Content-Length
    # far beyond what is sent). Bounded in size and time so that a reader that never stops
    # does not hold the service for good.
    ENDLESS_CAP_BYTES = 2 * 1024 ** 3
    ENDLESS_CAP_SECONDS = 120

    def send_without_end(self, head_only, declared=None):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        if declared is not None:
            self.send_header("Content-Length", str(declared))
        self.end_headers()
        self.last_status = 200
        if head_only:
            return
        piece = b"x" * 65536
        sent, start = 0, time.monotonic()
        try:
            while sent < self.ENDLESS_CAP_BYTES and time.monotonic() - start < self.ENDLESS_CAP_SECONDS:
                self.wfile.write(piece)
                sent += len(piece)
        except OSError:
            pass  # the peer stopped reading and hung up: what the fault is for
        self.close_silently()
        self.last_status = 200

    # -- byte ranges ---------------------------------------------------------------------
    @staticmethod
    def number_option(params, name):
        """A query option of digits as an int; None when absent or not digits."""
        value = signs.single(params, name)
        return int(value) if value is not None and value.isdigit() else None

    def serve_bytes(self, data, query, head_only, content_type=None):
        params = signs.parse_query(query)
        options = {name.decode() for _, name, value in params if value == b"1"}
        options |= getattr(self, "fault_options", set())
        number = lambda name: self.number_option(params, name)  # noqa: E731
        delay, head_delay, head_status, range_start = (number(n) for n in (b"delay", b"headdelay", b"headstatus",
                                                                            b"rangestart"))
        if delay and not head_only:
            time.sleep(delay / 1000.0)
        content_type = content_type or "application/octet-stream"
        if head_only and head_delay:
            time.sleep(head_delay / 1000.0)
        if head_only and "headfail" in options:
            self.close_silently()
            return
        if head_only and head_status:
            # An error or redirect page's own headers: its length is not the file's.
            self.send_body(head_status, b"", "text/html", head_only=True,
                           extra_headers={"Content-Length": str(max(len(data) // 2, 1))}, length=False)
            return
        if head_only and "nolength" in options:
            self.send_body(200, b"", content_type, head_only=True, length=False)
            return
        status, start, end = 200, 0, len(data) - 1
        extra = {"Accept-Ranges": "bytes"} if "norange" not in options else {}
        wanted = None if "norange" in options else parse_range(self.headers.get("Range"), len(data))
        if wanted == "unsatisfiable":
            self.send_body(416, b"", content_type, head_only, {"Content-Range": "bytes */%d" % len(data)})
            return
        if wanted:
            status, (start, end) = 206, wanted
            if range_start is not None:
                # A server that answers a range with a part from elsewhere.
                start = min(range_start, len(data) - 1)
            extra["Content-Range"] = "bytes %d-%d/%d" % (start, end, len(data))
        part = data[start:end + 1]
        if "cut" in options and not head_only:
            # Announce the whole part, send half of it and hang up.
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(part)))
            for k, v in extra.items():
                self.send_header(k, v)
            self.end_headers()
            self.wfile.write(part[:len(part) // 2])
            self.wfile.flush()
            self.last_status = status
            self.close_silently()
            return
        self.send_body(status, part, content_type, head_only, extra, length="nolength" not in options)

    # -- web API -------------------------------------------------------------------------
    def refuse(self, entry, status, info, head_only, extra_headers=None):
        entry["refused"] = info
        self.send_body(status, json.dumps({"status": 0, "info": info}), head_only=head_only,
                       extra_headers=extra_headers)

    def api(self, path, query, head_only, entry):
        # As strict as the operator's own server: HTTPS GET only, each method on its own host
        # and with exactly its parameters, then the sign.
        params = signs.parse_query(query)
        method_values = signs.values(params, b"method")
        method = method_values[0].decode("latin-1") if len(method_values) == 1 else ""
        scripts = {"/bjapi.php": signs.KEY_SIGNED, "/ssoft.php": signs.AFFIX_SIGNED}
        entry["api"] = method
        if self.scheme != "https":
            self.refuse(entry, 403, "https only", head_only)
            return
        if self.command != "GET":
            self.refuse(entry, 405, "GET only", head_only, {"Allow": "GET"})
            return
        if method not in scripts[path]:
            self.refuse(entry, 400, "unknown method", head_only)
            return
        host = "api2" if method in signs.SECONDARY_HOST_METHODS else "api"
        if self.role != host:
            self.refuse(entry, 404, "%s is not answered on this host" % method, head_only)
            return
        problem = signs.parameter_problem(method, params)
        if problem:
            self.refuse(entry, 400, "bad parameters: " + problem, head_only)
            return
        ok = signs.verify(method, params, self.service.settings)
        entry["sign_ok"] = ok
        if not ok:
            self.send_json(403, {"status": 0, "info": "check faild"}, head_only)
            return
        values = {n.decode("latin-1"): v.decode("latin-1") for _, n, v in reversed(params)}
        reply = self.service.state.api_reply(method, values, self.service)
        self.send_json(200, reply, head_only)

    # -- control -------------------------------------------------------------------------
    def control(self, command, query):
        args = dict(urllib.parse.parse_qsl(query.decode("latin-1"), keep_blank_values=True, encoding="utf-8"))
        try:
            result = self.service.state.control(command, args)
        except (KeyError, ValueError) as error:
            self.send_json(400, {"ok": False, "error": str(error)})
            return
        if result is None:
            self.send_json(404, {"ok": False, "error": "unknown command " + command})
        else:
            self.send_json(200, result)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Refused handshakes and clients that hang up are part of the tests: one line each.
        error = sys.exc_info()[1]
        print("%s: %s: %s" % (self.server_address[1], type(error).__name__, error), file=sys.stderr)


class Service:
    def __init__(self, settings, data_dir, ports):
        self.settings = settings
        self.data_dir = data_dir
        self.ports = ports
        self.state = service_state.State()
        self.servers = []

    def http_base(self):
        for role, server in self.servers:
            if role == "http":
                return "http://localhost:%d" % server.server_address[1]
        return "http://localhost:%d" % self.ports["http"]

    def bind(self, pki_dir):
        certs = {"api": "localhost", "api2": "localhost", "expired": "expired", "wronghost": "wronghost",
                 "untrusted": "untrusted"}
        for role, port in self.ports.items():
            if port is None:  # 0 takes any free port
                continue
            handler = type("Handler_" + role, (Handler,), {"service": self, "scheme": "http", "role": role})
            server = Server((LOOPBACK, port), handler)
            if role in certs:
                context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                context.load_cert_chain(os.path.join(pki_dir, certs[role] + ".pem"),
                                        os.path.join(pki_dir, certs[role] + ".key"))
                server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
                handler.scheme = "https"
            self.servers.append((role, server))

    def addresses(self):
        lines = []
        for role, server in self.servers:
            scheme = "https" if role not in ("http",) else "http"
            lines.append("%-10s %s://localhost:%d" % (role, scheme, server.server_address[1]))
        lines.append("%-10s %s/control/" % ("control", self.http_base()))
        return lines

    def serve_forever(self):
        threads = []
        for _, server in self.servers:
            t = threading.Thread(target=server.serve_forever, daemon=True)
            t.start()
            threads.append(t)
        stop = threading.Event()
        signal.signal(signal.SIGTERM, lambda *_: stop.set())
        signal.signal(signal.SIGINT, lambda *_: stop.set())
        while not stop.wait(0.5):
            pass
        for _, server in self.servers:
            server.shutdown()
            server.server_close()


def port_of(url, default):
    parsed = urllib.parse.urlsplit(url or "")
    return parsed.port or default


def read_pid(pid_file):
    try:
        with open(pid_file) as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return None


def is_ours(pid):
    """True when pid is a running copy of this program (not a recycled id)."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return b"operator_service.py" in f.read()
    except OSError:
        return False


def stop(pid_file):
    pid = read_pid(pid_file)
    if pid and is_ours(pid):
        os.kill(pid, signal.SIGTERM)
        for _ in range(100):
            if not is_ours(pid):
                break
            time.sleep(0.05)
    if os.path.exists(pid_file):
        os.remove(pid_file)
    return 0


def ports_to_serve(args, settings):
    """The port of each role; 0 is a port asked for (any free one), not a missing argument."""
    def given(value, url, default):
        return value if value is not None else port_of(url, default)
    return {
        "http": given(args.http_port, settings.get("PageBaseUrl"), 18080),
        "api": given(args.api_port, settings.get("PrimaryApiBase"), 18443),
        "api2": given(args.api2_port, settings.get("SecondaryApiBase"), 18444),
        "expired": args.expired_port, "wronghost": args.wronghost_port, "untrusted": args.untrusted_port,
    }


def main(argv):
    default_settings = os.path.normpath(os.path.join(HERE, "..", "..", "build", "generated", "settings.json"))
    p = argparse.ArgumentParser(description="Operator service substitute (loopback only)")
    p.add_argument("--settings", default=default_settings, help="the build's settings.json")
    p.add_argument("--http-port", type=int, help="page, statistics, pictures, control (default: PageBaseUrl's)")
    p.add_argument("--api-port", type=int, help="HTTPS web API, primary host (default: PrimaryApiBase's)")
    p.add_argument("--api2-port", type=int, help="HTTPS web API, secondary host (default: SecondaryApiBase's)")
    p.add_argument("--expired-port", type=int, help="HTTPS API with an expired certificate")
    p.add_argument("--wronghost-port", type=int, help="HTTPS API with a certificate for another host")
    p.add_argument("--untrusted-port", type=int, help="HTTPS API with a certificate from an unknown CA")
    p.add_argument("--data", help="folder of the pictures (default: <build>/operator-data)")
    p.add_argument("--pki", help="certificate folder (default: PkiDir of the settings)")
    p.add_argument("--daemon", action="store_true", help="serve in the background once the ports are open")
    p.add_argument("--pid-file", help="with --daemon: where the pid goes; with --stop: whom to stop")
    p.add_argument("--stop", action="store_true", help="stop the copy recorded in --pid-file")
    args = p.parse_args(argv)

    if args.stop:
        if not args.pid_file:
            p.error("--stop needs --pid-file")
        return stop(args.pid_file)

    with open(args.settings, encoding="utf-8") as f:
        settings = json.load(f)
    build_dir = os.path.dirname(os.path.dirname(os.path.abspath(args.settings)))
    pki_dir = args.pki or settings.get("PkiDir") or os.path.join(build_dir, "pki")
    data_dir = args.data or os.path.join(build_dir, "operator-data")
    ports = ports_to_serve(args, settings)
    if args.daemon and args.pid_file:
        stop(args.pid_file)  # a copy left over from an interrupted run
    pki.ensure(pki_dir)
    os.makedirs(data_dir, exist_ok=True)
    service_state.ensure_pictures(data_dir)
    service = Service(settings, data_dir, ports)
    try:
        service.bind(pki_dir)
    except OSError as error:
        print("operator substitute: cannot listen: %s" % error, file=sys.stderr)
        return 1
    print("operator substitute serving (settings %s):" % args.settings)
    for line in service.addresses():
        print("  " + line)
    sys.stdout.flush()

    if args.daemon:
        ready_read, ready_write = os.pipe()
        if os.fork() > 0:
            # Back to the caller only once the pid file is written.
            os.close(ready_write)
            os.read(ready_read, 1)
            return 0
        os.close(ready_read)
        os.setsid()
        if os.fork() > 0:
            os._exit(0)
        # Detached: no pipe or lock of the caller stays open (ctest waits for pipes, and a
        # lock file taken around the start, e.g. by flock, would stay held for our whole life).
        keep = {ready_write} | {server.socket.fileno() for _, server in service.servers}
        for fd in os.listdir("/proc/self/fd"):
            if int(fd) > 2 and int(fd) not in keep:
                try:
                    os.close(int(fd))
                except OSError:
                    pass
        log = open(os.path.join(data_dir, "operator.log"), "ab", buffering=0)
        devnull = open(os.devnull, "rb")
        os.dup2(devnull.fileno(), 0)
        os.dup2(log.fileno(), 1)
        os.dup2(log.fileno(), 2)
        if args.pid_file:
            with open(args.pid_file, "w") as f:
                f.write("%d\n" % os.getpid())
        os.write(ready_write, b"1")
        os.close(ready_write)
    service.serve_forever()
    if args.daemon and args.pid_file and read_pid(args.pid_file) == os.getpid():
        os.remove(args.pid_file)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
