#!/usr/bin/env python3
"""One acceleration from install to exit, played by the real programs under Wine.

The launcher built by this tree installs everything into a fresh Wine prefix and starts the
client; the operator page's own script (run by the client) asks for acceleration; the client
starts the plug-in, which checks the version, beats the account heartbeat for the page's user
and, with time left (290 s), starts the dialer substitute; the dialer's "connected" state
travels back to the page and the page changes line. The restarted dialer reports a status text
(the client's copy-data handler logs it), a round-trip time, asks for the time left (the reply
unmasked by the dialer and checked) and reports a process start (the plug-in's process box);
with less than five minutes left the reminder box is asked for. The game "TslGame.exe" runs
and ends: the client asks the page for its exit address and opens the market program with
it. The account's next heartbeat is rejected: the plug-in logs out and stops the dialer, the
page hears the right ended and stops, saying so in a message box; the client leaves through
its tray menu's item "退出". With --sdk the road runs in SDK mode instead (road_sdk.py).

Everything seen is printed as one timeline (seconds since the start, source, event; wide
debugger lines marked [W]) and kept in OUT/timeline.txt beside screenshots of the windows that
appeared. The exit code is 0 only when every step of the road happened in its order; a
missing step is followed by the programs' log lines that explain it.

    road.py [--sdk] [--build BUILD_DIR] [--out OUT_DIR] [--env ENV_DIR] [--codepage 936|1252|932]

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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import debug_lines  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
import contract  # noqa: E402

INSTALL = contract.InstallFolderW
CLIENT_CLASS = contract.ClientWindowClassW
CLIENT_TITLE = contract.ClientWindowTitleW
PLUGIN_TITLE = contract.PluginMainWindowTitleW
USER_ID = "10086"
TRAY_MENU_CLASS = contract.ClientTrayMenuClassW
# The account's time on this road: under five minutes, so the reminder is due.
ROAD_TTL = 290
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
        self.narrow_codepage = "gbk"  # narrow lines are code page 936 on every system (common/TextConvert.h)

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
        """The client's and launcher's debugger-output lines, narrow and wide, from Wine's trace
        (debug_lines.py). Wide lines are marked "[W]"."""
        def pump():
            for raw in stream:
                parsed = debug_lines.parse(raw.decode("utf-8", "replace").rstrip("\n"), self.narrow_codepage)
                if not parsed:
                    continue
                kind, text = parsed
                text = " ".join(text.split())
                if text:
                    self.timeline.add("debug", ("[W] " if kind == "wide" else "") + text)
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

    # -- the dialer's script ------------------------------------------------------------------
    def script_dialer(self, play):
        """Starts the holder of the dialer's script (in the prepared environment, before the
        launcher); it writes the script as soon as the plug-in exists. The version check is
        slowed by a second so that the script is there before the dialer."""
        self.control("fault", match="vtype", kind="slow", delay=1, count=1)
        holder = os.path.join(self.build, "tests", "demo", "marlo_dialer_script.exe")
        stop = os.path.join(self.env_dir, "stop-script")
        self.script_stop = stop
        proc = subprocess.Popen([os.path.join(REPO, "scripts", "wine-env"), "exec", self.env_dir, holder, play,
                                 "Z:" + stop.replace("/", "\\")],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.children.append(proc)
        self.journal = []

        def pump():
            for line in proc.stdout:
                line = line.strip()
                if line.startswith(("script ready", "reply ")):
                    self.timeline.add("script", line)
                elif line.startswith("run "):
                    fields = dict(f.split("=", 1) for f in line.split()[2:])
                    self.journal.append({k: int(v) for k, v in fields.items()})
                    self.timeline.add("script", line)
        self.script_reader = threading.Thread(target=pump, daemon=True)
        self.script_reader.start()

    def dialer_journal(self):
        """What each dialer run recorded, read once the runs are over."""
        open(self.script_stop, "w").close()
        self.script_reader.join(20)
        return self.journal

    # -- steps ---------------------------------------------------------------------------------
    SLACK = 1.0  # seconds a polled source may lag behind the streamed ones
    # The log files and the request log are polled; the desktop watcher takes a snapshot every
    # 100 ms, so a process or window is seen a little after what it did at once; the dialer's and
    # the vendor's script holders read their journals every 50 to 100 ms.
    POLLED = ("api", "plug-in", "process", "window", "script", "vendor")

    def step(self, name, source, needle, timeout=60):
        """Waits for an event after the previous step's; records a failure when it does not come.
        A polled source, or a step after one, may be seen up to SLACK before the previous step."""
        slack = self.SLACK if source in self.POLLED or self.last_source in self.POLLED else 0.0
        index = self.timeline.wait_for(source, needle, self.last_time - slack, timeout, self.taken)
        if index is None:
            self.failures.append(name)
            self.timeline.add("road", "MISSING: %s (no %s event with %s)" % (name, source, needle))
            self.explain(self.last_time - self.SLACK)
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
        launcher = os.path.join(self.build, "launcher", contract.LauncherExeNameW)
        proc = self.launch(launcher, "the launcher %s" % os.path.relpath(launcher, self.build))
        # The launcher lives a tenth of a second: a busy machine can fit it between two of
        # the desktop watcher's snapshots. Its Wine process is the launcher itself, so the
        # road tells its start and its end (with the exit code) from its own child as well.
        tag = contract.process_tag(contract.LauncherExeNameW)
        self.timeline.add("process", "started %s (the road's child)" % tag)

        def wait():
            code = proc.wait()
            self.timeline.add("process", "ended %s exit=%d (the road's child)" % (tag, code))
        threading.Thread(target=wait, daemon=True).start()
        return proc

    def prepare(self):
        """The prefix up, the peers in the install folder and the watchers running; returns the
        install folder."""
        self.wine_env("up", check=True, stdout=subprocess.DEVNULL)
        # Wide debugger lines come from the relay trace of this one function only.
        self.wine_env("exec", "reg", "add", "HKCU\\Software\\Wine\\Debug", "/v", "RelayInclude", "/d",
                      debug_lines.RELAY_INCLUDE, "/f", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        folder = self.wine_path(INSTALL)
        os.makedirs(folder, exist_ok=True)
        # Outside the system, so not in the payload: the dialer the plug-in starts and the
        # market program the client opens with the page's exit address.
        shutil.copy(os.path.join(self.build, "peers", "dialer", contract.DialerExeNameW), folder)
        shutil.copy(os.path.join(self.build, "peers", "market", contract.MarketExeNameW), folder)
        self.watch_desktop()
        self.watch_jslog()
        self.shoot_plugin_boxes()
        return folder

    def launch(self, program, label):
        """Runs a program in the environment, its debugger-output lines on the timeline."""
        env = dict(os.environ)
        shell = subprocess.run([os.path.join(REPO, "scripts", "wine-env"), "shell", self.env_dir],
                               stdout=subprocess.PIPE, text=True, check=True).stdout
        for line in shell.splitlines():
            if line.startswith("export "):
                key, _, value = line[7:].partition("=")
                env[key] = value.strip("'\"")
        env["WINEDEBUG"] = debug_lines.WINE_DEBUG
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
            self.prepare()
            self.prepare_road()
            self.run_launcher()
            self.play()
            self.shoot_plugin_gallery()
        finally:
            self.end()
        return not self.failures

    def prepare_road(self):
        """What this road needs beyond the shared start: an account with less than five minutes
        left, a page that stays accelerated until the right ends, a scripted dialer."""
        self.control("account", uid=USER_ID, ttl=ROAD_TTL, hourttl=0)
        self.control("page", linger=1)
        self.script_dialer("road")

    def play(self):
        """The road's steps, from the launcher's start to the client's end."""
        self.play_start()
        self.play_connection()
        self.play_dialer_reports()
        self.play_reminder()
        self.play_game()
        self.play_logout()
        self.play_stop(dialer_running=False)
        self.play_tray_exit()
        self.check_dialer_journal()

    def play_start(self):
        """From the launcher's start to the plug-in starting the dialer."""
        self.step("launcher started", "process", ("started", contract.process_tag(contract.LauncherExeNameW)))
        self.step("client started", "process", ("started", contract.process_tag(contract.ClientExeNameW)))
        self.step("launcher ended", "process", ("ended", contract.process_tag(contract.LauncherExeNameW)))
        self.timeline.add("files", "installed: " + ", ".join(sorted(os.listdir(self.wine_path(INSTALL)))))
        self.step("client window", "window", ("started", 'class="%s"' % CLIENT_CLASS))
        self.shot("client-window", **{"class": CLIENT_CLASS})
        self.step("page script loaded", "debug", "page: loaded")
        self.step("page asks for acceleration", "debug", "JSNotifySpeedupVip:%s" % USER_ID)
        self.step("plug-in started", "process", ("started", contract.process_tag(contract.PluginExeNameW)))
        self.step("plug-in found the client window", "plug-in", "添加消息白名单成功")
        self.step("version check", "api", ("vtype", "sign accepted"))
        self.step("heartbeat with time left", "api", ("qnttl", "sign accepted"))
        self.step("dialer started", "process", ("started", contract.process_tag(contract.DialerExeNameW)))

    def play_session(self):
        """From the dialer's connection to the client's end, the page stopping right after the
        line change (the fault scenarios' road)."""
        self.play_connection()
        self.play_stop(dialer_running=True)
        self.play_close()

    def play_connection(self):
        """The dialer's connection, the page's line change and the dialer's restart on it."""
        self.step("plug-in reports accelerated", "debug", "SpeedStatus STATUS : 2")
        self.step("page told acceleration finished", "debug", "page: cppnotifyspeedfinish()")
        # The page records a call once it has returned, after what the client did for it.
        self.step("page changes line: the client asks the plug-in for line 10003", "debug",
                  ("MSG: %d" % contract.PM_CHANGE_LINE, "EXTRA: 10003"))
        self.step("page's change-line call returned", "debug", "page: called jsnotifychangeline(number:%d)" % 2)
        self.step("page told the new line", "debug", "page: cppnotifychangeline(number:2)")
        self.step("dialer restarted on the new line", "process", ("started", contract.process_tag(contract.DialerExeNameW)))

    def play_dialer_reports(self):
        """The restarted dialer's reports: accelerated, a status text (a wide line of the
        client's copy-data handler), a round-trip time, a time query answered, a process start
        (the plug-in's process box). They come within a second, in any order."""
        self.steps_together([
            ("accelerated again on the new line", "debug", "page: cppnotifyspeedfinish()"),
            ("dialer's status text reached the client's copy-data handler (wide line)", "debug",
             "[W] [CLoginWnd] 线路已切换, 加速服务已连接"),
            ("dialer's time query answered", "script", ("reply run=1", "length=256")),
            ("process-start box", "window", ("started", 'class="QuellanProcessBox"')),
        ])

    def play_reminder(self):
        """The time reply unmasked by the dialer and checked; with less than five minutes left the
        reminder box is asked for (3913: no program of the system sends it, anyone may)."""
        seconds = self.reply_seconds()
        ok = seconds is not None and 0 < seconds <= ROAD_TTL
        self.check("the time reply unmasked to %s s: the account's %d s less the time since its heartbeat"
                   % (seconds, ROAD_TTL), ok)
        if not ok or seconds >= 300:
            self.failures.append("less than 5 minutes left")
            self.timeline.add("road", "MISSING: less than 5 minutes left (reply: %s)" % seconds)
            return
        self.timeline.add("road", "%d s left, under 5 minutes: 3913 to the plug-in's window" % seconds)
        self.desktop("post", str(contract.PM_SHOW_REMINDER), "--title", PLUGIN_TITLE, "--hidden", "1")
        self.step("reminder box", "window", ("started", 'class="QuellanTishiKuangBox"'), timeout=20)

    def play_game(self):
        """The game "TslGame.exe" runs three seconds while accelerated; when it ends the client
        asks the page for its exit address and opens the market program with it."""
        game = self.wine_path("C:\\Games\\TslGame.exe")
        os.makedirs(os.path.dirname(game), exist_ok=True)
        shutil.copy(os.path.join(self.build, "client", "tests", "game_stand_in.exe"), game)
        self.timeline.add("road", "starting the game C:\\Games\\TslGame.exe for 3 s")
        proc = subprocess.Popen([os.path.join(REPO, "scripts", "wine-env"), "exec", self.env_dir, game, "3000"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.children.append(proc)
        self.step("game started", "process", ("started", 'name="TslGame.exe"'))
        self.step("client's game watch sees the game", "debug", "[PUBGMonitor] CHECK PUBG Alive")
        self.step("game ended", "process", ("ended", 'name="TslGame.exe"'))
        self.step("client's game watch sees the game end", "debug", "CHECK PUBG Exit ==> msg_jsnotify_pubg_exit")
        self.play_exit_address("after the game")

    def play_exit_address(self, when):
        self.step("client asks the page for its exit address (%s)" % when, "debug", "page: cppnotifygetexiturl()")
        self.step("page answers with its exit address (%s)" % when, "debug", "JSNotifyExitURL:")
        self.step("market program opened with the exit address (%s)" % when, "debug", "启动 [Marlo集市] 成功")
        runs = self.wine_path(INSTALL + "market_runs.txt")
        time.sleep(0.5)
        try:
            lines = open(runs, encoding="utf-8").read().splitlines()
        except OSError:
            lines = []
        self.timeline.add("files", "market_runs.txt: %d start(s), last: %s" % (len(lines), lines[-1] if lines else "-"))

    def play_logout(self):
        """The account is logged out: the next heartbeat finds the session rejected, the plug-in
        tells the client, logs out and stops the dialer; the page hears the right has ended."""
        self.control("account", uid=USER_ID, status=2)
        self.timeline.add("operator", "the account's session is rejected from the next heartbeat on")
        # The heartbeat beats 60 s after the dialer's last start.
        self.step("heartbeat finds the session rejected", "api", ("qnttl", "sign accepted"), timeout=90)
        self.step("page told the acceleration right ended", "debug", "page: cppnotifyspeedinvalidate()")
        self.step("logout request", "api", ("logout", "sign accepted"))
        self.step("plug-in logged out", "plug-in", "已注销")
        self.step("dialer ended by the logout", "process", ("ended", contract.process_tag(contract.DialerExeNameW)), timeout=30)
        self.ask_page_to_stop()

    def ask_page_to_stop(self):
        """The page stops at the client's next network report (the user's click on its stop
        button): 3031 makes the client send one."""
        self.timeline.add("road", "3031 to the client: it sends the page its network report, and the page stops")
        self.desktop("post", str(contract.ClientMsg.MacInfo), "--class", CLIENT_CLASS)

    def play_stop(self, dialer_running):
        """The page stops: the client posts stop and exit, the plug-in (and a running dialer) end,
        the page says so in a message box."""
        self.step("page stops acceleration: the client posts stop and exit", "debug", ("MSG: %d" % contract.PM_EXIT,))
        self.step("page's stop call returned", "debug", "page: called jsnotifystopspeedvip()")
        self.step("plug-in ended", "process", ("ended", contract.process_tag(contract.PluginExeNameW)), timeout=30)
        if dialer_running:
            self.step("dialer ended", "process", ("ended", contract.process_tag(contract.DialerExeNameW)), timeout=30)
        self.step("message box", "window", ("started", 'class="QN_MessageBoxWnd"'))
        self.shot("client-message-box", **{"class": "QN_MessageBoxWnd"})
        self.desktop("post", "16", "--class", "QN_MessageBoxWnd")

    def open_tray_menu(self):
        self.timeline.add("road", "tray icon right-click (3027 with WM_RBUTTONUP)")
        self.desktop("post", str(contract.ClientMsg.TrayCallback), "0", "517", "--class", CLIENT_CLASS)
        self.step("tray menu", "window", ("started", "QuellanTrayMenuWnd"), timeout=20)
        self.shot("client-tray-menu", **{"class": TRAY_MENU_CLASS})

    def play_close(self):
        """The tray menu shown and closed; the client leaves through its close message."""
        self.open_tray_menu()
        self.desktop("post", "16", "--class", TRAY_MENU_CLASS)
        self.timeline.add("road", "posting the close message 3029 to the client")
        self.desktop("post", str(contract.ClientMsg.Exit), "--class", CLIENT_CLASS)
        self.play_exit_address("on exit")
        self.step("client ended", "process", ("ended", contract.process_tag(contract.ClientExeNameW)), timeout=30)

    def play_tray_exit(self):
        """The user's way out: the tray menu's "退出" item."""
        self.open_tray_menu()
        # "退出" is the second item: x 20 to 110, y 30 to 58 of the menu (TrayMenuWnd.xml).
        self.timeline.add("road", "clicking the tray menu's item 退出")
        self.desktop("click", "65", "44", "--class", TRAY_MENU_CLASS)
        self.step("tray menu closed by its item", "window", ("ended", "QuellanTrayMenuWnd"), timeout=20)
        self.play_exit_address("on exit")
        self.step("client ended", "process", ("ended", contract.process_tag(contract.ClientExeNameW)), timeout=30)

    def check_dialer_journal(self):
        journal = self.dialer_journal()
        # The second run's six steps: states 1 and 2, the text, the round trip, the query, the process start.
        self.check("the restarted dialer sent all its reports (round trip included): %s" % journal[1:2],
                   len(journal) >= 2 and journal[1].get("steps") == 6)

    # Words of the programs' log lines that say something went wrong.
    TROUBLE = ("fail", "error", "not inital", "invalid", "失败", "异常", "错误", "未响应")

    def explain(self, since):
        """After a missing step: the programs' log lines since the previous step that say
        what went wrong (for example "NetworkInfo Not Inital, Start Shop Failed")."""
        with self.timeline.lock:
            lines = [(t, s, text) for t, s, text in self.timeline.events
                     if t >= since and s in ("debug", "plug-in") and any(w in text.lower() for w in self.TROUBLE)]
        # A line the programs repeat (a timer's) is shown once, with how often it came.
        distinct = {}
        for t, s, text in lines:
            first, _, count = distinct.get((s, text), (t, s, 0))
            distinct[(s, text)] = (first, s, count + 1)
        for (s, text), (t, _, count) in sorted(distinct.items(), key=lambda item: item[1][0])[:12]:
            again = " (%d times)" % count if count > 1 else ""
            self.timeline.add("road", "  why? %s at %.2f%s: %s" % (s, t, again, text))
        if not lines:
            self.timeline.add("road", "  why? no log line since %.2f says" % since)

    # -- checks and grouped steps --------------------------------------------------------------
    def check(self, name, holds, detail=""):
        if holds:
            self.timeline.add("check", "ok: %s" % name)
        else:
            self.failures.append(name)
            self.timeline.add("check", "FAILED: %s %s" % (name, detail))

    def reply_seconds(self):
        """The seconds of the last time reply the dialer read, or None."""
        with self.timeline.lock:
            replies = [text for _, s, text in self.timeline.events if s == "script" and text.startswith("reply ")]
        if not replies:
            return None
        fields = dict(f.split("=", 1) for f in replies[-1].split() if "=" in f)
        return int(fields["seconds"]) if fields.get("read") == "1" else None

    def steps_together(self, steps, timeout=60):
        """Steps that come at about the same time in any order: each waited for since the
        previous step, recorded in the order they happened."""
        since, found = self.last_time - self.SLACK, []
        for name, source, needle in steps:
            index = self.timeline.wait_for(source, needle, since, timeout, self.taken)
            if index is None:
                self.failures.append(name)
                self.timeline.add("road", "MISSING: %s (no %s event with %s)" % (name, source, needle))
                self.explain(since)
            else:
                self.taken.add(index)
                found.append((self.timeline.events[index][0], name, source))
        for stamp, name, source in sorted(found):
            if stamp >= self.last_time:
                self.last_time, self.last_source = stamp, source
            self.timeline.add("road", "ok: %s (at %.2f)" % (name, stamp))


def main():
    # Ended from outside (ctest's time-out, Ctrl-C): still stop everything that was started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(REPO, "build"))
    parser.add_argument("--out", help="timeline and screenshots (default BUILD/demo)")
    parser.add_argument("--env", help="the run's own Wine environment, made anew (default BUILD/demo-env)")
    parser.add_argument("--sdk", action="store_true", help="the road in SDK mode (road_sdk.py)")
    parser.add_argument("--codepage", choices=("936", "1252", "932"), help="the system's code page (default 936)")
    args = parser.parse_args()
    if args.codepage:
        os.environ["MARLO_CODEPAGE"] = args.codepage  # every scripts/wine-env call of the run
    kind = Road
    if args.sdk:
        import road_sdk
        kind = road_sdk.SdkRoad
    road = kind(args.build, args.out or os.path.join(args.build, "demo"), args.env or os.path.join(args.build, "demo-env"))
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
