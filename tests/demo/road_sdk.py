"""The road in SDK mode ("KernelType" 1): the client drives the vendor library substitute
through "PaceKit.dll" instead of starting the plug-in.

The launcher installs as on the plug-in road (and writes "KernelType" 0, as it always does);
the first client is ended, "ver.ini" gets "KernelType" 1, the vendor library substitute goes
beside "PaceKit.dll" and the client is started again as the desktop shortcut would. The
page asks for acceleration; the client logs in and starts through the bridge; the vendor
reports "started" (code 0), then its code 10 with "成功", which the bridge turns into a
retry (code 21) that the client starts again; the page stops, says so in a message box, and
the client leaves through its close message.
"""
import os
import shutil
import subprocess
import threading

import road

CLIENT = 'name="Marlo加速.exe"'


class SdkRoad(road.Road):
    def run(self):
        try:
            self.begin()
            self.prepare()
            # The first client (plug-in mode) only installs: its page does not ask for acceleration.
            self.control("page", autoplay=0)
            self.run_launcher()
            self.play_install()
            self.switch_to_sdk()
            self.play_sdk_session()
            self.play_sdk_exit()
        finally:
            self.end()
        return not self.failures

    def play_install(self):
        self.step("launcher started", "process", ("started", 'name="Marlo加速器.exe"'))
        self.step("client started (plug-in mode, as the launcher leaves it)", "process", ("started", CLIENT))
        self.step("launcher ended", "process", ("ended", 'name="Marlo加速器.exe"'))
        self.step("client window", "window", ("started", 'class="%s"' % road.CLIENT_CLASS))
        # Without autoplay the page keeps to itself: the client's own line says it loaded.
        self.step("page loaded", "debug", "NavigateURL Complete")

    def switch_to_sdk(self):
        """Ends the first client, sets "KernelType" 1, puts the vendor library beside the bridge,
        scripts it and starts the client again."""
        self.wine_env("exec", "taskkill", "/F", "/IM", "Marlo加速.exe", stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL, timeout=30)
        self.step("first client ended", "process", ("ended", CLIENT), timeout=20)
        folder = self.wine_path(road.INSTALL)
        ini = os.path.join(folder, "ver.ini")
        text = open(ini, "rb").read()
        if b"KernelType=0" not in text:
            self.check("ver.ini has KernelType=0 from the launcher", False, repr(text))
        open(ini, "wb").write(text.replace(b"KernelType=0", b"KernelType=1"))
        self.timeline.add("files", "ver.ini: " + open(ini, "rb").read().decode("gbk", "replace").replace("\r\n", " "))
        shutil.copy(os.path.join(self.build, "peers", "vendor", "interface_layer.dll"), folder)
        self.timeline.add("files", "interface_layer.dll (the vendor library substitute) beside PaceKit.dll")
        self.control("page", autoplay=1, sdk=1)
        self.script_vendor()
        client = os.path.join(folder, "Marlo加速.exe")
        self.launch(client, "the client %sMarlo加速.exe (as the desktop shortcut starts it)" % road.INSTALL)

    def script_vendor(self):
        holder = os.path.join(self.build, "tests", "demo", "marlo_vendor_script.exe")
        stop = os.path.join(self.env_dir, "stop-vendor-script")
        self.vendor_stop = stop
        proc = subprocess.Popen([os.path.join(road.REPO, "scripts", "wine-env"), "exec", self.env_dir, holder,
                                 "Z:" + stop.replace("/", "\\")],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.children.append(proc)

        def pump():
            for line in proc.stdout:
                self.timeline.add("vendor", line.strip())
        threading.Thread(target=pump, daemon=True).start()

    def play_sdk_session(self):
        self.step("client started again (SDK mode)", "process", ("started", CLIENT))
        self.step("vendor library scripted", "vendor", "script ready")
        self.step("page script loaded again", "debug", "page: loaded")
        self.step("page asks for acceleration", "debug", "JSNotifySpeedupVip:%s" % road.USER_ID)
        self.step("bridge logs in at the vendor", "vendor", "FetchUIDAndTicket")
        self.step("client logged in: the account's time left (wide line)", "debug", "[W] LeftTime: ")
        self.step("client started the service", "debug", "[CLoginWnd] 启动vpn服务成功")
        self.step("client selects game 1 region 1 and starts", "debug", "启动加速 => 游戏ID[1] ,区域ID[1]")
        self.step("vendor asked to start", "vendor", "StartBaseExistList")
        self.step("vendor reports started (code 0): the client's line", "debug", "[CLoginWnd] 加速成功")
        self.step("vendor reports progress", "debug", "[CLoginWnd] 加速启动进度 [100]")
        self.step("vendor reports code 10 with 成功: the bridge asks for a retry (code 21)", "debug", "[CLoginWnd] 重试")
        self.step("vendor asked to start again", "vendor", "StartBaseExistList")
        self.step("vendor reports started again", "debug", "[CLoginWnd] 加速成功")
        self.ask_page_to_stop()
        # The page records its stop call once it has returned, after the session's end.
        self.step("page stops acceleration: the vendor asked to stop", "vendor", ": Stop ")
        self.step("vendor reports stopped (code 10)", "debug", "[CLoginWnd] 加速停止")
        self.step("page's stop call returned", "debug", "page: called jsnotifystopspeedvip()")
        self.step("message box", "window", ("started", 'class="QN_MessageBoxWnd"'))
        self.shot("client-message-box-sdk", **{"class": "QN_MessageBoxWnd"})
        self.desktop("post", "16", "--class", "QN_MessageBoxWnd")

    def play_sdk_exit(self):
        self.timeline.add("road", "posting the close message 3029 to the client")
        self.desktop("post", "3029", "--class", road.CLIENT_CLASS)
        self.play_exit_address("on exit")
        self.step("client ended", "process", ("ended", CLIENT), timeout=30)
        self.check("the plug-in never ran in SDK mode", not any(
            s == "process" and 'name="QuellanSpeed.dat"' in t for _, s, t in self.timeline.events))
        open(self.vendor_stop, "w").close()
