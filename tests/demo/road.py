#!/usr/bin/env python3
"""One acceleration from install to exit, played by the real programs under Wine.

The launcher built by this tree installs everything into a fresh Wine prefix and starts the
client; the operator page's own script (run by the client) asks for acceleration; the client
starts the plug-in, which checks the version, shows its QR login (the operator substitute
signs the user in), beats the account heartbeat and starts the dialer substitute; the
dialer's "connected" state travels back to the page, the page changes line, then stops, and
the client leaves through its close message.

Everything seen is printed as one timeline (seconds since the start, source, event) and kept
in OUT/timeline.txt beside screenshots of the windows that appeared. The exit code is 0 only
when every step of the road happened in its order.

    road.py --build BUILD_DIR --out OUT_DIR
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import threading
import time
import urllib.request

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
INSTALL = "C:\\Program Files\\Marlo加速器\\"
CLIENT_CLASS = "CWechatLoginWnd"
CLIENT_TITLE = "Marlo加速"
PLUGIN_TITLE = "Quellan加速器"
USER_ID = "10086"


class Timeline:
    """Events from every source, in the order they were seen, with their time."""

    def __init__(self, path):
        self.start = time.time()
        self.events = []
        self.lock = threading.Condition()
        self.file = open(path, "w", encoding="utf-8")

    def add(self, source, text):
        with self.lock:
            stamp = time.time() - self.start
            self.events.append((stamp, source, text))
            line = "%8.2f  %-8s %s" % (stamp, source, text)
            print(line, flush=True)
            self.file.write(line + "\n")
            self.file.flush()
            self.lock.notify_all()

    def wait_for(self, source, needle, after, timeout):
        """Index of the first event of source containing needle (a text, or a tuple of texts
        that must all be there) at or after index `after`."""
        needles = needle if isinstance(needle, tuple) else (needle,)
        deadline = time.time() + timeout
        with self.lock:
            while True:
                for i in range(after, len(self.events)):
                    _, s, text = self.events[i]
                    if s == source and all(n in text for n in needles):
                        return i
                remaining = deadline - time.time()
                if remaining <= 0:
                    return None
                self.lock.wait(min(remaining, 0.5))


class Road:
    def __init__(self, build, out):
        self.build = os.path.abspath(build)
        self.out = os.path.abspath(out)
        self.env_dir = os.path.join(self.build, "demo-env")
        self.settings = json.load(open(os.path.join(self.build, "generated", "settings.json"), encoding="utf-8"))
        self.page_base = self.settings["PageBaseUrl"].rstrip("/")
        self.log_key = int(self.settings["LogKey"], 16) if isinstance(self.settings["LogKey"], str) else self.settings["LogKey"]
        self.children = []
        self.stop_watch = os.path.join(self.env_dir, "stop-watch")
        os.makedirs(self.out, exist_ok=True)
        self.timeline = Timeline(os.path.join(self.out, "timeline.txt"))
        self.failures = []
        self.shots = []

    # -- the Wine environment ----------------------------------------------------------------
    def wine_env(self, *args, **kwargs):
        return subprocess.run([os.path.join(REPO, "scripts", "wine-env"), args[0], self.env_dir] + list(args[1:]),
                              **kwargs)

    def wine_path(self, windows_path):
        drive = os.path.join(self.env_dir, "wine", "prefix", "drive_c")
        return os.path.join(drive, windows_path[3:].replace("\\", "/"))

    def desktop(self, *args, timeout=30):
        probe = os.path.join(self.build, "tests", "demo", "marlo_desktop.exe")
        return self.wine_env("exec", probe, *args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             timeout=timeout).returncode

    # -- watchers ------------------------------------------------------------------------------
    def watch_desktop(self):
        probe = os.path.join(self.build, "tests", "demo", "marlo_desktop.exe")
        stop = "Z:" + self.stop_watch.replace("/", "\\")
        proc = subprocess.Popen([os.path.join(REPO, "scripts", "wine-env"), "exec", self.env_dir, probe, "watch", stop],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, encoding="utf-8",
                                errors="replace")
        self.children.append(proc)

        def pump():
            for line in proc.stdout:
                parts = line.rstrip("\n").split(" ", 3)
                if len(parts) == 4 and parts[2] != "present":
                    self.timeline.add(parts[1], parts[2] + " " + parts[3])
        threading.Thread(target=pump, daemon=True).start()

    def watch_debug_output(self, stream):
        """The client's and launcher's debugger-output lines, as Wine's debugstr channel prints them."""
        def pump():
            for raw in stream:
                line = raw.decode("utf-8", "replace").rstrip("\n")
                marker = line.find("OutputDebugString")
                if marker < 0:
                    continue
                text = line[line.find('"', marker) + 1:]
                if text.endswith('"'):
                    text = text[:-1]
                text = text.replace("\\n", " ").replace("\\r", " ").replace('\\"', '"').strip()
                if text:
                    self.timeline.add("debug", text)
        threading.Thread(target=pump, daemon=True).start()

    def watch_operator(self):
        def pump():
            seen = 0
            while not self.stopping:
                try:
                    with urllib.request.urlopen("%s/control/log?since=%d" % (self.page_base, seen), timeout=5) as r:
                        entries = json.loads(r.read().decode("utf-8")).get("entries", [])
                except Exception:
                    entries = []
                for e in entries:
                    seen = max(seen, e.get("seq", seen) + 1)
                    if not e.get("api"):
                        continue
                    sign = {True: "sign accepted", False: "sign refused"}.get(e.get("sign_ok"), "unsigned")
                    self.timeline.add("api", "%s %s (%s, HTTP %s)" % (e["api"], e.get("target", "").split("?")[0],
                                                                      sign, e.get("status")))
                time.sleep(0.3)
        threading.Thread(target=pump, daemon=True).start()

    def watch_jslog(self):
        path = self.wine_path(INSTALL + "jslog")

        def pump():
            offset, pending = 0, b""
            while not self.stopping:
                try:
                    size = os.path.getsize(path)
                except OSError:
                    size = -1
                if 0 <= size < offset:
                    offset, pending = 0, b""
                if size > offset:
                    with open(path, "rb") as f:
                        f.seek(offset)
                        data = f.read()
                    offset += len(data)
                    pending += bytes(b if b in (10, 13) else b ^ self.log_key for b in data)
                    *lines, pending = pending.split(b"\n")
                    for line in lines:
                        text = line.decode("gbk", "replace").strip()
                        if text:
                            # The time stamp is the log's own; the timeline has its own clock.
                            self.timeline.add("plug-in", text.split(" ", 1)[-1])
                time.sleep(0.3)
        threading.Thread(target=pump, daemon=True).start()

    # -- the operator substitute ---------------------------------------------------------------
    def control(self, command, **arguments):
        query = "&".join("%s=%s" % (k, v) for k, v in arguments.items())
        with urllib.request.urlopen("%s/control/%s?%s" % (self.page_base, command, query), timeout=10) as r:
            return json.loads(r.read().decode("utf-8"))

    def start_operator(self):
        data = os.path.join(self.env_dir, "operator")
        pid_file = os.path.join(self.env_dir, "operator.pid")
        subprocess.run([sys.executable, os.path.join(REPO, "peers", "operator", "operator_service.py"),
                        "--settings", os.path.join(self.build, "generated", "settings.json"),
                        "--data", data, "--daemon", "--pid-file", pid_file], check=True,
                       stdout=subprocess.DEVNULL)
        self.operator_pid_file = pid_file
        self.control("reset")
        self.control("page", autoplay=1, user=USER_ID)
        self.control("account", uid=USER_ID, ttl=3600, hourttl=0)
        self.control("checklogin", stage="wait")
        self.timeline.add("operator", "substitute serving the page and the API on %s" % self.page_base)

    def stop_operator(self):
        subprocess.run([sys.executable, os.path.join(REPO, "peers", "operator", "operator_service.py"),
                        "--stop", "--pid-file", self.operator_pid_file], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    # -- steps ---------------------------------------------------------------------------------
    def step(self, name, source, needle, timeout=60, after=None):
        """Waits for an event; records a failure (and returns None) when it does not come."""
        index = self.timeline.wait_for(source, needle, self.last if after is None else after, timeout)
        if index is None:
            self.failures.append(name)
            self.timeline.add("road", "MISSING: %s (no %s event with \"%s\")" % (name, source, needle))
            return None
        self.timeline.add("road", "ok: %s" % name)
        self.last = index
        return index

    def shot(self, name, **query):
        target = os.path.join(self.out, name + ".png")
        args = ["shot", "Z:" + target.replace("/", "\\"), "--wait", "5000"]
        for key, value in query.items():
            args += ["--" + key, value]
        if self.desktop(*args) == 0:
            self.shots.append(target)
            self.timeline.add("road", "screenshot %s" % os.path.basename(target))

    def install(self):
        """A fresh prefix, the dialer substitute beside where the plug-in will be, the launcher."""
        shutil.rmtree(self.env_dir, ignore_errors=True)
        os.makedirs(self.env_dir)
        self.wine_env("up", check=True, stdout=subprocess.DEVNULL)
        folder = self.wine_path(INSTALL)
        os.makedirs(folder, exist_ok=True)
        shutil.copy(os.path.join(self.build, "peers", "dialer", "SpeedUpQn.exe"), folder)
        self.watch_desktop()
        env = dict(os.environ, WINEDEBUG="+debugstr")
        launcher = os.path.join(self.build, "launcher", "Marlo加速器.exe")
        shell = subprocess.run([os.path.join(REPO, "scripts", "wine-env"), "shell", self.env_dir],
                               stdout=subprocess.PIPE, text=True, check=True).stdout
        for line in shell.splitlines():
            if line.startswith("export "):
                key, _, value = line[7:].partition("=")
                env[key] = value.strip("'\"")
        env["WINEDEBUG"] = "+debugstr"
        self.timeline.add("road", "running the launcher %s" % os.path.relpath(launcher, self.build))
        proc = subprocess.Popen(["wine", launcher], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.children.append(proc)
        self.watch_debug_output(proc.stderr)
        installed = sorted(os.listdir(folder))
        return installed

    def run(self):
        self.stopping = False
        self.last = 0
        try:
            self.start_operator()
            self.watch_operator()
            self.install()
            self.step("launcher started", "process", ("started", 'name="Marlo加速器.exe"'))
            self.step("client started", "process", ("started", 'name="Marlo加速.exe"'))
            self.timeline.add("files", "installed: " + ", ".join(sorted(os.listdir(self.wine_path(INSTALL)))))
            self.watch_jslog()
            self.step("client window", "window", "class=\"%s\"" % CLIENT_CLASS)
            self.shot("client-window", **{"class": CLIENT_CLASS})
            self.step("page script loaded", "debug", "page: loaded")
            self.step("page asks for acceleration", "debug", "JSNotifySpeedupVip:%s" % USER_ID)
            self.step("plug-in started", "process", ("started", 'name="QuellanSpeed.dat"'))
            self.step("version check", "api", "vtype")
            qr = self.step("QR login asked", "api", "accessToken")
            if qr is not None:
                time.sleep(1)
                self.shot("plugin-qr-login", title="扫码登录")
                self.control("checklogin", stage=1, face=1, openid="demo-openid", nickname="演示用户")
                self.timeline.add("operator", "user signed in (checklogin stage 1 with face)")
            self.step("QR login finished", "api", "checklogin")
            self.step("heartbeat with time left", "api", "qnttl")
            self.step("dialer started", "process", ("started", 'name="SpeedUpQn.exe"'))
            self.step("client told acceleration finished", "debug", "page: cppnotifyspeedfinish()")
            self.step("page changes line", "debug", "page: called jsnotifychangeline")
            self.step("dialer restarted on the new line", "process", ("started", 'name="SpeedUpQn.exe"'))
            self.step("page told the new line", "debug", "page: cppnotifychangeline(number:2)")
            self.step("page stops acceleration", "debug", "page: called jsnotifystopspeedvip")
            self.step("plug-in ended", "process", ("ended", 'name="QuellanSpeed.dat"'), timeout=30)
            self.timeline.add("road", "posting the close message 3029 to the client")
            self.desktop("post", "3029", "--class", CLIENT_CLASS)
            self.step("client asked the page for its exit address", "debug", "page: cppnotifygetexiturl()")
            self.step("client ended", "process", ("ended", 'name="Marlo加速.exe"'), timeout=30)
        finally:
            self.stopping = True
            open(self.stop_watch, "w").close()
            time.sleep(0.5)
            for proc in self.children:
                if proc.poll() is None:
                    proc.terminate()
            try:
                self.stop_operator()
            except AttributeError:
                pass
            self.wine_env("down", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return not self.failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(REPO, "build"))
    parser.add_argument("--out", default=None)
    args = parser.parse_args()
    out = args.out or os.path.join(args.build, "demo")
    road = Road(args.build, out)
    ok = road.run()
    print()
    print("timeline: %s" % os.path.join(road.out, "timeline.txt"))
    print("screenshots (%d) in %s" % (len(road.shots), road.out))
    if ok:
        print("the road completed: every step happened in order")
        return 0
    print("steps that did not happen: " + "; ".join(road.failures))
    return 1


if __name__ == "__main__":
    sys.exit(main())
