#!/usr/bin/env python3
"""Faults the installed system survives, played by the real programs under Wine.

Each scenario installs everything into a fresh Wine prefix with the road's machinery
(road.py: the launcher, the watchers of processes, windows, debugger lines, the plug-in's log
and the API requests), brings in one fault and checks what each program does about it. The
timeline is kept in OUT/timeline.txt; the exit code is 0 only when every check held.

    faults.py SCENARIO [--build BUILD_DIR] [--out OUT_DIR] [--env ENV_DIR]

Scenarios:
  dialer-exit-CODE   the dialer ends on its own with CODE (890 to 893) while connecting
  dialer-crash       the dialer crashes while connecting
  dialer-deaf        the dialer ignores the disconnect request (the page changes line, stops)
  port-taken         UDP 23537 is held by another program before the plug-in starts
  launcher-again     the launcher runs again while the client, the plug-in and the dialer run
  client-killed      the client is killed while the plug-in runs; then the client starts again
  plugin-killed      the plug-in is killed while connecting; the client's page asks again
  api-trouble        while accelerated, a heartbeat gets HTTP 500, the next finds the web API
                     down (the substitute stopped), the one after that is answered again
"""
import argparse
import os
import signal
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import road  # noqa: E402

from road import contract  # noqa: E402

PLUGIN = contract.process_tag(contract.PluginExeNameW)
CLIENT = contract.process_tag(contract.ClientExeNameW)
DIALER = contract.process_tag(contract.DialerExeNameW)
# How long the plug-in waits for the dialer to take the disconnect request before ending it.
DISCONNECT_WAIT = 10.0
EXIT_TEXTS = {
    890: "拨号程序异常退出  获取线路失败",
    891: "拨号程序异常退出  获取策略失败",
    892: "拨号程序异常退出  参数错误",
    893: "拨号程序异常退出  心跳停止",
}


class FaultRun(road.Road):
    """The road's environment and watchers, with checks that are not steps in a row."""

    def count(self, source, needle, since=0.0):
        needles = needle if isinstance(needle, tuple) else (needle,)
        with self.timeline.lock:
            return sum(1 for stamp, s, text in self.timeline.events
                       if stamp >= since and s == source and all(n in text for n in needles))

    def event_time(self, index):
        return self.timeline.events[index][0] if index is not None else None

    def running(self, name):
        """Whether as many copies of the program were seen starting as ending: it runs now."""
        return self.count("process", ("started", name)) > self.count("process", ("ended", name))

    def seen(self, name, source, needle, since, timeout=10):
        """A check that an event came at or after `since`, in whatever order with the others."""
        index = self.timeline.wait_for(source, needle, since, timeout, self.taken)
        if index is not None:
            self.taken.add(index)
        self.check("%s (at %.2f)" % (name, self.event_time(index)) if index is not None else name, index is not None,
                   "(no %s event with %s)" % (source, needle))
        return index

    def keeps_running(self, what, name, seconds):
        time.sleep(seconds)
        self.check("%s still running %.0f s later" % (what, seconds), self.running(name))

    def script_before_dialer(self):
        script = self.timeline.wait_for("script", "script ready", 0.0, 1)
        dialer = self.timeline.wait_for("process", ("started", DIALER), 0.0, 1)
        self.check("the dialer's script was written before the dialer started",
                   script is not None and dialer is not None and self.event_time(script) <= self.event_time(dialer))



def dialer_ends_by_itself(run, play, exit_code, exit_text):
    run.prepare()
    run.script_dialer(play)
    run.run_launcher()
    run.play_start()
    run.script_before_dialer()
    started = run.last_time
    run.step("dialer ended by itself", "process", ("ended", DIALER), timeout=20)
    # The process watcher takes a snapshot every 100 ms: what the plug-in does about the end may
    # be seen before the end itself, so these count from the dialer's start.
    if exit_text:
        run.seen("plug-in logged the exit code's text", "plug-in", exit_text, started)
    run.seen("plug-in reset its display: status 0 to the client", "debug", "SpeedStatus Unknown STATUS : 0", started)
    run.keeps_running("plug-in", PLUGIN, 3)
    run.check("client still running", run.running(CLIENT))
    run.check("the page was never told acceleration finished",
              run.count("debug", "page: cppnotifyspeedfinish()", started) == 0)
    run.check("the dialer was started once", run.count("process", ("started", DIALER)) == 1)
    journal = run.dialer_journal()
    if exit_code is None:
        run.check("the dialer crashed after connecting (one step, no exit of its own)",
                  len(journal) == 1 and journal[0]["steps"] == 1 and journal[0]["exiting"] == 0, str(journal))
    else:
        run.check("the dialer ended itself with %d" % exit_code,
                  len(journal) == 1 and journal[0]["exiting"] == 1 and journal[0]["exit"] == exit_code,
                  str(journal))


def dialer_deaf(run):
    run.prepare()
    run.script_dialer("ignore")
    run.run_launcher()
    run.play_start()
    run.script_before_dialer()
    run.play_session()
    with run.timeline.lock:
        events = list(run.timeline.events)
    asks = [t for t, s, text in events if s == "plug-in" and "设置事件 断开连接" in text]
    ended_by_plugin = [t for t, s, text in events if s == "plug-in" and "拨号程序未响应断开请求 termiproces" in text]
    dialer_ends = [t for t, s, text in events if s == "process" and "ended" in text and DIALER in text]
    stops = [t for t, s, text in events if s == "debug" and "MSG: %d" % contract.PM_EXIT in text]
    # The line change: the plug-in asks, waits its bound, then ends the dialer itself.
    run.check("the plug-in asked the first dialer to disconnect once", len(asks) == 1, str(asks))
    run.check("the plug-in ended the first dialer itself", len(ended_by_plugin) == 1, str(ended_by_plugin))
    run.check("the line change's stop completed within %.0f s of its request" % DISCONNECT_WAIT,
              len(asks) == 1 and len(dialer_ends) >= 1 and 0 <= dialer_ends[0] - asks[0] <= DISCONNECT_WAIT + 2,
              "ask %s, dialer ends %s" % (asks, dialer_ends))
    # The page's stop: the client's exit message, then it ends the plug-in and the dialer itself.
    run.check("the second dialer was gone within 3 s of the client's stop",
              len(stops) == 1 and len(dialer_ends) == 2 and -road.Road.SLACK <= dialer_ends[1] - stops[0] <= 3,
              "stop %s, dialer ends %s" % (stops, dialer_ends))
    journal = run.dialer_journal()
    run.check("neither dialer took the request or ended itself",
              len(journal) == 2 and all(j["disconnect"] == 0 and j["exiting"] == 0 for j in journal), str(journal))


def port_taken(run):
    holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    holder.bind(("0.0.0.0", contract.DialerStatusPort))
    holder.settimeout(0.5)
    received = []

    def pump():
        while not run.stopping:
            try:
                received.append(holder.recv(2048))
            except socket.timeout:
                pass
            except OSError:
                return
    threading.Thread(target=pump, daemon=True).start()
    try:
        run.install()
        run.play_start()
        run.step("plug-in logged the taken port", "plug-in",
                 "UDP服务启动失败: 端口 23537 已被占用 (错误 10048), 收不到拨号程序的状态", timeout=10)
        run.keeps_running("plug-in", PLUGIN, 5)
        run.check("client still running", run.running(CLIENT))
        run.check("the dialer's datagrams went to the port's holder, not to the plug-in", len(received) > 0,
                  "%d datagrams" % len(received))
        run.check("the client never heard of the connection",
                  run.count("debug", "SpeedStatus STATUS : 2") == 0)
    finally:
        run.stopping = True
        holder.close()


def pids_of(run, kind, name, since=0.0, until=float("inf")):
    with run.timeline.lock:
        return [text.split("pid=", 1)[1].split(" ", 1)[0] for stamp, s, text in run.timeline.events
                if since <= stamp <= until and s == "process" and text.startswith(kind) and name in text
                and "pid=" in text]


def hold_connecting(run):
    """Installed, the page's acceleration asked for and the dialer kept connecting: the page
    waits, the plug-in and the dialer run."""
    run.prepare()
    run.script_dialer("connecting")
    run.run_launcher()
    run.play_start()
    run.script_before_dialer()
    run.step("the dialer's connecting state reached the plug-in", "plug-in", "连接状态更新")
    time.sleep(2)
    run.check("the dialer keeps connecting", run.running(DIALER))


def launcher_again(run):
    hold_connecting(run)
    first_plugin = pids_of(run, "started", PLUGIN)
    since = time.time() - run.timeline.start
    run.timeline.add("road", "the launcher again while the client, the plug-in and the dialer run")
    run.run_launcher()
    run.step("launcher started again", "process", ("started", contract.process_tag(contract.LauncherExeNameW)))
    # What the launcher closes ends in any order; each is seen after its start.
    ends = []
    for what, name in (("client", CLIENT), ("plug-in", PLUGIN), ("dialer", DIALER)):
        index = run.timeline.wait_for("process", ("ended", name), since, 30, run.taken)
        run.check("the running %s was closed" % what, index is not None)
        if index is not None:
            run.taken.add(index)
            ends.append(run.event_time(index))
    run.check("the first plug-in was the one closed", pids_of(run, "ended", PLUGIN, since)[:1] == first_plugin,
              "%s against %s" % (pids_of(run, "ended", PLUGIN, since), first_plugin))
    run.last_time = max(ends + [run.last_time])
    run.step("launcher ended", "process", ("ended", contract.process_tag(contract.LauncherExeNameW)), timeout=60)
    index = run.timeline.wait_for("process", ("started", CLIENT), since, 1, run.taken)
    run.check("a new client was started", index is not None and (not ends or run.event_time(index) >= max(ends)))
    run.step("the new client's window", "window", ("started", 'class="%s"' % road.CLIENT_CLASS))
    run.step("the new client's page asks for acceleration", "debug", "JSNotifySpeedupVip:%s" % road.USER_ID)
    run.step("a new plug-in started", "process", ("started", PLUGIN))
    run.check("one plug-in runs", run.running(PLUGIN))


def client_killed(run):
    hold_connecting(run)
    client = pids_of(run, "started", CLIENT)
    plugin = pids_of(run, "started", PLUGIN)
    run.timeline.add("road", "killing the client (pid %s)" % client)
    run.wine_env("exec", "taskkill", "/F", "/PID", client[0], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                 timeout=30)
    run.step("client ended", "process", ("ended", CLIENT), timeout=20)
    killed_at = run.last_time
    time.sleep(3)
    plugin_gone = not run.running(PLUGIN)
    run.timeline.add("road", "3 s after the client's end the plug-in %s" % ("has ended" if plugin_gone else "still runs"))
    run.launch(road.INSTALL + contract.ClientExeNameW, "the installed client again")
    run.step("client started again", "process", ("started", CLIENT))
    run.step("the new client's page asks for acceleration", "debug", "JSNotifySpeedupVip:%s" % road.USER_ID)
    index = run.step("a new plug-in started", "process", ("started", PLUGIN))
    new_plugin = run.timeline.events[index][2] if index is not None else ""
    new_start = run.timeline.events[index][0] if index is not None else 0.0
    # One snapshot of the desktop watcher shares one time stamp and lists its starts before
    # its ends: an end seen together with the new start arrives a moment after it.
    time.sleep(0.5)
    run.check("the old plug-in has ended by the new one's start",
              pids_of(run, "ended", PLUGIN, killed_at, new_start) == plugin,
              "old %s, ended %s" % (plugin, pids_of(run, "ended", PLUGIN)))
    run.check("the new plug-in is another process", plugin and ("pid=%s " % plugin[0]) not in new_plugin, new_plugin)
    # The new plug-in plays the page's whole road from here (and ends with its stop).
    run.step("the new plug-in found the new client's window", "plug-in", "添加消息白名单成功")
    run.step("the new plug-in reports accelerated", "debug", "SpeedStatus STATUS : 2")


def plugin_killed(run):
    hold_connecting(run)
    plugin = pids_of(run, "started", PLUGIN)
    run.timeline.add("road", "killing the plug-in (pid %s)" % plugin)
    run.wine_env("exec", "taskkill", "/F", "/PID", plugin[0], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                 timeout=30)
    run.step("plug-in ended", "process", ("ended", PLUGIN), timeout=20)
    # The client does not watch the plug-in's process: it keeps running and its page stays usable.
    run.keeps_running("client", CLIENT, 3)
    run.check("the client's window is still there",
              run.desktop("post", "0", "--class", road.CLIENT_CLASS, "--wait", "2000") == 0)
    run.timeline.add("road", "asking the client to load its page again (3030), whose script asks for acceleration")
    run.desktop("post", str(contract.ClientMsg.Renavigate), "--class", road.CLIENT_CLASS)
    run.step("page script loaded again", "debug", "page: loaded")
    run.step("the page asks for acceleration again", "debug", "JSNotifySpeedupVip:%s" % road.USER_ID)
    index = run.step("a new plug-in started", "process", ("started", PLUGIN))
    new_plugin = run.timeline.events[index][2] if index is not None else ""
    run.check("the new plug-in is another process", plugin and ("pid=%s " % plugin[0]) not in new_plugin, new_plugin)
    run.step("the new plug-in found the client window", "plug-in", "添加消息白名单成功")


HEARTBEAT_PERIOD = 60.0  # the plug-in's heartbeat while accelerated


def api_trouble(run):
    """The session outlives heartbeats that fail: nothing stops, nobody is told, and the beat
    after the trouble is answered as before."""
    run.control("page", autoplay=1, user=road.USER_ID, hold=1)  # speed up, then stay accelerated
    run.install()
    run.play_start()
    run.step("plug-in reports accelerated", "debug", "SpeedStatus STATUS : 2")
    accelerated = run.last_time
    run.control("fault", match="method=qnttl", kind="500", count=1)
    run.step("the next heartbeat gets HTTP 500", "api", ("qnttl", "fault 500"), timeout=HEARTBEAT_PERIOD + 15)
    failed_at = run.last_time
    time.sleep(2)
    run.stop_operator()
    run.timeline.add("road", "the web API is down (substitute stopped)")
    # Down over the next beat, due a period after the failed one.
    time.sleep(max(0.0, failed_at + HEARTBEAT_PERIOD + 8 - (time.time() - run.timeline.start)))
    run.start_operator()
    run.timeline.add("road", "the web API is back")
    run.step("the heartbeat after the down time is answered", "api", ("qnttl", "sign accepted"),
             timeout=HEARTBEAT_PERIOD + 15)
    answered_at = run.last_time
    run.check("the answered beat came about two periods after the failed one",
              2 * HEARTBEAT_PERIOD - 5 <= answered_at - failed_at <= 2 * HEARTBEAT_PERIOD + 5,
              "%.1f s" % (answered_at - failed_at))
    for what, name in (("client", CLIENT), ("plug-in", PLUGIN), ("dialer", DIALER)):
        run.check("%s still running" % what, run.running(name))
    run.check("the dialer was started once", run.count("process", ("started", DIALER)) == 1)
    run.check("the client never heard acceleration end",
              run.count("debug", "STATUS : 0", accelerated) == 0
              and run.count("debug", "cppnotifyspeedinvalidate", accelerated) == 0)
    run.check("the plug-in still answers: a status query gives accelerated",
              run.desktop("post", str(contract.PM_SPEED_STATUS), "--title", road.PLUGIN_TITLE, "--hidden", "1") == 0)
    run.seen("the client heard the plug-in's answer", "debug", "SpeedStatus STATUS : 2", answered_at)


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("scenario")
    parser.add_argument("--build", default=os.path.join(road.REPO, "build"))
    parser.add_argument("--out")
    parser.add_argument("--env")
    args = parser.parse_args()
    name = args.scenario
    if name.startswith("dialer-exit-") and name[12:].isdigit() and int(name[12:]) in EXIT_TEXTS:
        code = int(name[12:])
        scenario = lambda r: dialer_ends_by_itself(r, "exit:%d" % code, code, EXIT_TEXTS[code])  # noqa: E731
    elif name == "dialer-crash":
        scenario = lambda r: dialer_ends_by_itself(r, "crash", None, None)  # noqa: E731
    elif name == "dialer-deaf":
        scenario = dialer_deaf
    elif name == "port-taken":
        scenario = port_taken
    elif name == "launcher-again":
        scenario = launcher_again
    elif name == "client-killed":
        scenario = client_killed
    elif name == "plugin-killed":
        scenario = plugin_killed
    elif name == "api-trouble":
        scenario = api_trouble
    else:
        parser.error("unknown scenario %s" % name)
    out = args.out or os.path.join(args.build, "faults", name)
    run = FaultRun(args.build, out, args.env or os.path.join(args.build, "faults-env", name))
    try:
        run.begin()
        scenario(run)
    finally:
        run.end()
    print()
    print("timeline: %s" % os.path.join(run.out, "timeline.txt"))
    if not run.failures:
        print("%s: every check held" % name)
        return 0
    print("%s: failed: %s" % (name, "; ".join(run.failures)))
    return 1


if __name__ == "__main__":
    sys.exit(main())
