#!/usr/bin/env python3
"""One acceleration from install to exit, played by the real programs under Wine.

The launcher built by this tree installs everything into a fresh Wine prefix and starts the
client; the operator page's own script (run by the client) asks for acceleration; the client
starts the plug-in, which checks the version, beats the account heartbeat for the page's user
and, with time left, starts the dialer substitute; the dialer's "connected" state travels back
to the page, the page changes line, waits for the new line's connection, stops and says so in
a message box; the tray menu is opened; the client leaves through its close message.

Everything seen is printed as one timeline (seconds since the start, source, event) and kept
in OUT/timeline.txt beside screenshots of the windows that appeared. The exit code is 0 only
when every step of the road happened in its order.

    road.py [--build BUILD_DIR] [--out OUT_DIR] [--env ENV_DIR] [--codepage 936|1252|932]

--codepage is the system's ANSI code page of the fresh prefix (scripts/wine-env --codepage).
"""
import argparse
import codecs
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
import urllib.parse
import urllib.request

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
INSTALL = "C:\\Program Files\\Marlo加速器\\"
CLIENT_CLASS = "CWechatLoginWnd"
CLIENT_TITLE = "Marlo加速"
PLUGIN_TITLE = "Quellan加速器"
USER_ID = "10086"
API_PATHS = ("/bjapi.php", "/ssoft.php")


class Timeline:
    """Events from every source, in the order they were seen, with their time."""

    def __init__(self, path):
        self.start = time.time()
        self.events = []
        self.lock = threading.Condition()
        self.file = open(path, "w", encoding="utf-8")

    def add(self, source, text, stamp=None):
        """Adds an event, stamped now or at a time of the source's own clock."""
        with self.lock:
            stamp = time.time() - self.start if stamp is None else stamp
            self.events.append((stamp, source, text))
            line = "%8.2f  %-8s %s" % (stamp, source, text)
            print(line, flush=True)
            self.file.write(line + "\n")
            self.file.flush()
            self.lock.notify_all()

    def wait_for(self, source, needle, since, timeout, taken=()):
        """Index of the first event of source containing needle (a text, or a tuple of texts that
        must all be there) seen at or after the time `since`. The sources are read at different
        rates (the log files and the request log are polled), so a step may be seen a little
        before the event of the step it follows: callers pass that step's time less a slack."""
        needles = needle if isinstance(needle, tuple) else (needle,)
        deadline = time.time() + timeout
        with self.lock:
            while True:
                for i, (stamp, s, text) in enumerate(self.events):
                    if i not in taken and stamp >= since and s == source and all(n in text for n in needles):
                        return i
                remaining = deadline - time.time()
                if remaining <= 0:
                    return None
                self.lock.wait(min(remaining, 0.5))


class Road:
    def __init__(self, build, out, env_dir):
        self.build = os.path.abspath(build)
        self.out = os.path.abspath(out)
        self.env_dir = os.path.abspath(env_dir)
        self.settings = json.load(open(os.path.join(self.build, "generated", "settings.json"), encoding="utf-8"))
        self.page_base = self.settings["PageBaseUrl"].rstrip("/")
        self.log_key = int(self.settings["LogKey"], 16) if isinstance(self.settings["LogKey"], str) else self.settings["LogKey"]
        self.children = []
        self.stop_watch = os.path.join(self.env_dir, "stop-watch")
        os.makedirs(self.out, exist_ok=True)
        self.timeline = Timeline(os.path.join(self.out, "timeline.txt"))
        self.failures = []
        self.shots = []
        self.operator_generation = 0  # one more each time the substitute starts

    # -- the Wine environment ----------------------------------------------------------------
    def wine_env(self, *args, **kwargs):
        return subprocess.run([os.path.join(REPO, "scripts", "wine-env"), args[0], self.env_dir] + list(args[1:]),
                              **kwargs)

    def wine_path(self, windows_path):
        codepage = os.environ.get("MARLO_CODEPAGE", "936")
        state = "wine" if codepage == "936" else "wine-cp" + codepage
        drive = os.path.join(self.env_dir, state, "prefix", "drive_c")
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
        ready = threading.Event()

        def pump():
            # The watcher stamps each snapshot itself: events seen together keep one time.
            offset = 0.0
            for line in proc.stdout:
                parts = line.rstrip("\n").split(" ", 3)
                if parts[1:3] == ["watch", "ready"]:
                    offset = time.time() - self.timeline.start - int(parts[0]) / 1000.0
                    ready.set()
                elif len(parts) == 4 and parts[2] != "present":
                    self.timeline.add(parts[1], parts[2] + " " + parts[3], offset + int(parts[0]) / 1000.0)
        threading.Thread(target=pump, daemon=True).start()
        if not ready.wait(60):
            raise RuntimeError("the desktop watcher did not start")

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
                # Wine prints the text C-escaped, non-ASCII bytes (code page 936) as \xNN.
                try:
                    text = codecs.escape_decode(text.encode("utf-8"))[0].decode("gbk", "replace")
                except ValueError:
                    pass
                text = " ".join(text.split())
                if text:
                    self.timeline.add("debug", text)
        threading.Thread(target=pump, daemon=True).start()

    def watch_operator(self):
        def pump():
            # A request is logged on arrival and filled in once answered: one still unanswered
            # (a slow reply) is read again from there, and each request is shown once. A
            # restarted substitute numbers its log afresh.
            seen, shown, generation = 0, set(), self.operator_generation
            while not self.stopping:
                if generation != self.operator_generation:
                    seen, shown, generation = 0, set(), self.operator_generation
                try:
                    with urllib.request.urlopen("%s/control/log?since=%d" % (self.page_base, seen), timeout=5) as r:
                        entries = json.loads(r.read().decode("utf-8")).get("entries", [])
                except Exception:
                    entries = []
                waiting = False
                for e in entries:
                    if e.get("seq") in shown:
                        continue
                    if e.get("status") is None:
                        waiting = True
                        continue
                    shown.add(e.get("seq"))
                    if not waiting:
                        seen = max(seen, e.get("seq", seen))
                    path = e.get("target", "").split("?")[0]
                    fault = e.get("fault")
                    if not e.get("api"):
                        if fault and path in API_PATHS:
                            # A request the substitute's fault rule answered has no method of its own.
                            query = dict(urllib.parse.parse_qsl(e.get("query", "")))
                            self.timeline.add("api", "%s %s (fault %s, HTTP %s)" % (query.get("method", "?"), path,
                                                                                    fault, e.get("status")))
                        continue
                    sign = {True: "sign accepted", False: "sign refused"}.get(e.get("sign_ok"), "unsigned")
                    self.timeline.add("api", "%s %s (%s%s, HTTP %s)" % (e["api"], path, sign,
                                                                        ", fault %s" % fault if fault else "",
                                                                        e.get("status")))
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
                time.sleep(0.1)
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
        self.operator_generation += 1
        self.control("reset")
        self.control("page", autoplay=1, user=USER_ID)
        self.control("account", uid=USER_ID, ttl=3600, hourttl=0)
        self.timeline.add("operator", "substitute serving the page and the API on %s" % self.page_base)

    def stop_operator(self):
        subprocess.run([sys.executable, os.path.join(REPO, "peers", "operator", "operator_service.py"),
                        "--stop", "--pid-file", self.operator_pid_file], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    # -- steps ---------------------------------------------------------------------------------
    SLACK = 1.0  # seconds a polled source may lag behind the streamed ones
    # The log files and the request log are polled; the desktop watcher takes a snapshot every
    # 100 ms, so a process or window is seen a little after what it did at once.
    POLLED = ("api", "plug-in", "process", "window")

    def step(self, name, source, needle, timeout=60):
        """Waits for an event after the previous step's; records a failure when it does not come.
        A polled source, or a step after one, may be seen up to SLACK before the previous step."""
        slack = self.SLACK if source in self.POLLED or self.last_source in self.POLLED else 0.0
        index = self.timeline.wait_for(source, needle, self.last_time - slack, timeout, self.taken)
        if index is None:
            self.failures.append(name)
            self.timeline.add("road", "MISSING: %s (no %s event with %s)" % (name, source, needle))
            return None
        stamp = self.timeline.events[index][0]
        self.taken.add(index)
        # The step time stays the latest seen; its source is the one that set it, so a streamed
        # step after a late-seen polled one keeps the slack.
        if stamp >= self.last_time:
            self.last_time, self.last_source = stamp, source
        self.timeline.add("road", "ok: %s (at %.2f)" % (name, stamp))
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
        folder = self.prepare()
        self.run_launcher()
        installed = sorted(os.listdir(folder))
        return installed

    def run_launcher(self):
        launcher = os.path.join(self.build, "launcher", "Marlo加速器.exe")
        return self.launch(launcher, "the launcher %s" % os.path.relpath(launcher, self.build))

    def prepare(self):
        """The prefix up, the peers in the install folder and the watchers running; returns the
        install folder."""
        self.wine_env("up", check=True, stdout=subprocess.DEVNULL)
        folder = self.wine_path(INSTALL)
        os.makedirs(folder, exist_ok=True)
        # Outside the system, so not in the payload: the dialer the plug-in starts and the
        # market program the client opens with the page's exit address.
        shutil.copy(os.path.join(self.build, "peers", "dialer", "SpeedUpQn.exe"), folder)
        shutil.copy(os.path.join(self.build, "peers", "market", "Marlo集市.exe"), folder)
        self.watch_desktop()
        self.watch_jslog()
        self.shoot_plugin_boxes()
        return folder

    def launch(self, program, label):
        """Runs a program in the environment, its debugger-output lines on the timeline."""
        env = dict(os.environ, WINEDEBUG="+debugstr")
        shell = subprocess.run([os.path.join(REPO, "scripts", "wine-env"), "shell", self.env_dir],
                               stdout=subprocess.PIPE, text=True, check=True).stdout
        for line in shell.splitlines():
            if line.startswith("export "):
                key, _, value = line[7:].partition("=")
                env[key] = value.strip("'\"")
        env["WINEDEBUG"] = "+debugstr"
        self.timeline.add("road", "running %s" % label)
        proc = subprocess.Popen(["wine", program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.children.append(proc)
        self.watch_debug_output(proc.stderr)
        return proc

    def shoot_plugin_boxes(self):
        """Screenshots of the plug-in's boxes as they appear (the main window stays hidden)."""
        def watch():
            done = set()
            while not self.stopping:
                with self.timeline.lock:
                    boxes = [text for _, s, text in self.timeline.events
                             if s == "window" and text.startswith("started") and 'class="Quellan' in text]
                for text in boxes:
                    cls = text.split('class="', 1)[1].split('"', 1)[0]
                    if cls not in done:
                        done.add(cls)
                        self.shot("plugin-" + cls, **{"class": cls})
                time.sleep(0.2)
        threading.Thread(target=watch, daemon=True).start()

    def begin(self):
        """A fresh environment folder and the operator substitute, watched; nothing installed yet."""
        self.stopping = False
        self.last_time, self.last_source, self.taken = 0.0, "", set()
        shutil.rmtree(self.env_dir, ignore_errors=True)
        os.makedirs(self.env_dir)
        self.start_operator()
        self.watch_operator()

    def end(self):
        """Stops every watcher, program and the substitute this run started, and the environment."""
        self.stopping = True
        open(self.stop_watch, "w").close()
        time.sleep(0.5)
        for proc in self.children:
            if proc.poll() is None:
                proc.terminate()
        if hasattr(self, "operator_pid_file"):
            self.stop_operator()
        self.wine_env("down", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def shoot_plugin_gallery(self):
        """The plug-in's boxes as its gallery shows them: on this road the plug-in's main window
        stays hidden and its boxes open only on a user's click or a dialer's process report."""
        gallery = os.path.join(self.build, "plugin", "core", "app", "gallery", "QuellanGallery.exe")
        folder = os.path.join(self.out, "plugin-gallery")
        os.makedirs(folder, exist_ok=True)
        done = self.wine_env("exec", gallery, "--screenshot", "Z:" + folder.replace("/", "\\"),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        pictures = sorted(n for n in os.listdir(folder) if n.endswith(".png"))
        self.shots += [os.path.join(folder, n) for n in pictures]
        self.timeline.add("road", "plug-in gallery (exit %d): %s" % (done.returncode, ", ".join(pictures) or "nothing"))

    def run(self):
        try:
            self.begin()
            self.install()
            self.play()
            self.shoot_plugin_gallery()
        finally:
            self.end()
        return not self.failures

    def play(self):
        """The road's steps, from the launcher's start to the client's end."""
        self.play_start()
        self.play_session()

    def play_start(self):
        """From the launcher's start to the plug-in starting the dialer."""
        self.step("launcher started", "process", ("started", 'name="Marlo加速器.exe"'))
        self.step("client started", "process", ("started", 'name="Marlo加速.exe"'))
        self.step("launcher ended", "process", ("ended", 'name="Marlo加速器.exe"'))
        self.timeline.add("files", "installed: " + ", ".join(sorted(os.listdir(self.wine_path(INSTALL)))))
        self.step("client window", "window", ("started", 'class="%s"' % CLIENT_CLASS))
        self.shot("client-window", **{"class": CLIENT_CLASS})
        self.step("page script loaded", "debug", "page: loaded")
        self.step("page asks for acceleration", "debug", "JSNotifySpeedupVip:%s" % USER_ID)
        self.step("plug-in started", "process", ("started", 'name="QuellanSpeed.dat"'))
        self.step("plug-in found the client window", "plug-in", "添加消息白名单成功")
        self.step("version check", "api", ("vtype", "sign accepted"))
        self.step("heartbeat with time left", "api", ("qnttl", "sign accepted"))
        self.step("dialer started", "process", ("started", 'name="SpeedUpQn.exe"'))

    def play_session(self):
        """From the dialer's connection to the client's end."""
        self.step("plug-in reports accelerated", "debug", "SpeedStatus STATUS : 2")
        self.step("page told acceleration finished", "debug", "page: cppnotifyspeedfinish()")
        # The page records a call once it has returned, after what the client did for it.
        self.step("page changes line: the client asks the plug-in for line 10003", "debug",
                  ("MSG: 2027", "EXTRA: 10003"))
        self.step("page's change-line call returned", "debug", "page: called jsnotifychangeline(number:%d)" % 2)
        self.step("page told the new line", "debug", "page: cppnotifychangeline(number:2)")
        self.step("dialer restarted on the new line", "process", ("started", 'name="SpeedUpQn.exe"'))
        self.step("accelerated again on the new line", "debug", "page: cppnotifyspeedfinish()")
        self.step("page stops acceleration: the client posts stop and exit", "debug", ("MSG: 2124",))
        self.step("page's stop call returned", "debug", "page: called jsnotifystopspeedvip()")
        self.step("plug-in ended", "process", ("ended", 'name="QuellanSpeed.dat"'), timeout=30)
        self.step("dialer ended", "process", ("ended", 'name="SpeedUpQn.exe"'), timeout=30)
        self.step("message box", "window", ("started", 'class="QN_MessageBoxWnd"'))
        self.shot("client-message-box", **{"class": "QN_MessageBoxWnd"})
        self.desktop("post", "16", "--class", "QN_MessageBoxWnd")
        self.timeline.add("road", "tray icon right-click (3027 with WM_RBUTTONUP)")
        self.desktop("post", "3027", "0", "517", "--class", CLIENT_CLASS)
        self.step("tray menu", "window", ("started", "QuellanTrayMenuWnd"), timeout=20)
        self.shot("client-tray-menu", **{"class": "{D34A6D52-3FE6-4052-AF51-2DFBD836AD24}_QuellanTrayMenuWnd"})
        self.desktop("post", "16", "--class", "{D34A6D52-3FE6-4052-AF51-2DFBD836AD24}_QuellanTrayMenuWnd")
        self.timeline.add("road", "posting the close message 3029 to the client")
        self.desktop("post", "3029", "--class", CLIENT_CLASS)
        self.step("client asks the page for its exit address", "debug", "page: cppnotifygetexiturl()")
        self.step("page answers with its exit address", "debug", "JSNotifyExitURL:")
        self.step("market program opened with the exit address", "debug", "启动 [Marlo集市] 成功")
        self.step("client ended", "process", ("ended", 'name="Marlo加速.exe"'), timeout=30)


def main():
    # Ended from outside (ctest's time-out, Ctrl-C): still stop everything that was started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(REPO, "build"))
    parser.add_argument("--out", help="timeline and screenshots (default BUILD/demo)")
    parser.add_argument("--env", help="the run's own Wine environment, made anew (default BUILD/demo-env)")
    parser.add_argument("--codepage", choices=("936", "1252", "932"), help="the system's code page (default 936)")
    args = parser.parse_args()
    if args.codepage:
        os.environ["MARLO_CODEPAGE"] = args.codepage  # every scripts/wine-env call of the run
    road = Road(args.build, args.out or os.path.join(args.build, "demo"), args.env or os.path.join(args.build, "demo-env"))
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
