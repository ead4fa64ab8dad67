"""What the operator substitute remembers: accounts, QR sessions, scripted replies and
faults, and the log of the requests it received. Changed through the control interface."""

import os
import secrets
import struct
import threading
import time
import zlib

DEFAULT_ACCOUNT = {"ttl": 3600, "hourttl": 0, "vip": "2030-12-31 23:59:59", "status": 1, "countdown": 0, "since": 0.0}
DEFAULT_ACCESS = {"status": 1, "qr": "1"}
# Pictures the replies can point at: the real one, one the server does not have (404) and
# one that is no picture at all. Each address names the session it was given to, so a
# fault rule can match one session's picture alone.
PICTURE_KINDS = {"1", "404", "broken"}
DEFAULT_LOGIN = {"stage": "wait", "face": "1", "nickname": "测试用户", "vip": "2030-12-31 23:59:59", "openid": ""}
FAULT_KINDS = {"slow", "malformed", "404", "500", "body", "close", "cut", "norange", "headfail", "nolength"}


def _png(width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def ensure_pictures(folder):
    """The QR and user pictures the replies point at."""
    pictures = {
        "qr.png": _png(188, 188, lambda x, y: (0, 0, 0) if ((x // 12) + (y // 12)) % 2 else (255, 255, 255)),
        "face.png": _png(120, 100, lambda x, y: (x * 2 % 256, y * 2 % 256, 160)),
    }
    pictures["broken.png"] = b"this is not a picture\n" * 20
    for name, data in pictures.items():
        path = os.path.join(folder, name)
        if not os.path.isfile(path) or open(path, "rb").read() != data:
            with open(path + ".tmp", "wb") as f:
                f.write(data)
            os.replace(path + ".tmp", path)


def _number_or_none(value):
    return None if value == "none" else int(value)


def _text_or_none(value):
    return None if value == "none" else value


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        self.log = []
        self.reports = []
        self.faults = []
        self.accounts = {}
        self.tokens = {}
        self.logins = {"": dict(DEFAULT_LOGIN)}  # by "token:T", "mac:M" or "" for the default
        self.access = {}  # accessToken replies by mac, "" for the default
        self.logout = {"info": "ok", "status": 0}
        self.vtypes = {}  # by mac, "" for the default
        self.page = {"autoplay": False, "user": "10086", "hold": False, "linger": False, "sdk": False}
        self.seq = 0

    # -- request log -----------------------------------------------------------------------
    def record(self, entry):
        with self.lock:
            self.seq += 1
            entry["seq"] = self.seq
            entry["time"] = time.time()
            self.log.append(entry)

    def record_report(self, report):
        with self.lock:
            self.reports.append(report)

    def take_fault(self, target):
        with self.lock:
            for rule in self.faults:
                if rule["match"] in target and rule["left"] != 0:
                    if rule["left"] > 0:
                        rule["left"] -= 1
                    return dict(rule)
        return None

    # -- replies ---------------------------------------------------------------------------
    def api_reply(self, method, values, service):
        with self.lock:
            return getattr(self, "_reply_" + method)(values, service)

    @staticmethod
    def _picture_url(service, name, kind, session):
        files = {"1": name, "404": "missing-" + name, "broken": "broken.png"}
        return "%s/files/%s?for=%s" % (service.http_base(), files[kind], session)

    def _reply_accessToken(self, values, service):
        mac = values.get("mac", "")
        access = self.access.get(mac) or self.access.get("") or DEFAULT_ACCESS
        if access["status"] != 1:
            return {"info": "refused"} if access["status"] is None else {"status": access["status"], "info": "refused"}
        token = secrets.token_hex(8)
        self.tokens[token] = {"mac": mac, "gw": values.get("gw", ""), "ip": values.get("ip", "")}
        return {"status": 1, "info": "ok",
                "data": {"token": token, "qrurl": self._picture_url(service, "qr.png", access["qr"], token)}}

    def _reply_checklogin(self, values, service):
        token = values.get("token", "")
        mac = self.tokens.get(token, {}).get("mac")
        login = self.logins.get("token:" + token) or (mac is not None and self.logins.get("mac:" + mac)) \
            or self.logins[""]
        if login["stage"] == "2":
            return {"status": 2, "info": "ok"}
        if login["stage"] != "1":
            return {"status": 0, "info": "waiting"}
        face = "" if login["face"] == "0" else self._picture_url(service, "face.png", login["face"], token)
        return {"status": 1, "info": "ok", "data": {
            "openid": login["openid"] or "oid" + token,
            "nickname": login["nickname"], "vip": login["vip"], "face": face}}

    def _reply_logout(self, values, service):
        reply = {"info": self.logout["info"]}
        if self.logout["status"] is not None:
            reply["status"] = self.logout["status"]
        return reply

    def _reply_qnttl(self, values, service):
        account = self.accounts.get(values.get("uid", ""), DEFAULT_ACCOUNT)
        if account["status"] == 2:
            return {"status": 2, "info": "session ended"}
        data = {k: account[k] for k in ("vip", "ttl", "hourttl") if account[k] is not None}
        if account["countdown"]:
            # Time runs while the session lasts: whole seconds since the account was set,
            # down to 0. Values that were 0 or negative stay as they were set.
            used = int(time.time() - account["since"])
            for key in ("ttl", "hourttl"):
                if isinstance(data.get(key), int) and data[key] > 0:
                    data[key] = max(data[key] - used, 0)
        return {"status": account["status"], "info": "ok", "data": data}

    def _reply_vtype(self, values, service):
        config = self.vtypes.get(values.get("mac", "")) or self.vtypes.get("") or {}
        info = config.get("info", "success")
        useflag = config.get("useflag", 1)
        notice = config.get("notice_url", service.http_base() + "/notice")
        reply = {} if info is None else {"info": info}
        data = {}
        if useflag is not None:
            data["useflag"] = useflag
        if notice is not None:
            data["notice_url"] = notice
        reply["data"] = data
        return reply

    def _reply_dock(self, values, service):
        return {"status": 1, "info": "ok"}

    # -- control ---------------------------------------------------------------------------
    def control(self, command, args):
        handler = getattr(self, "_control_" + command, None)
        if handler is None:
            return None
        with self.lock:
            result = handler(args)
        result.setdefault("ok", True)
        return result

    def _control_reset(self, args):
        self.reset()
        return {}

    def _control_log(self, args):
        match = args.get("match", "")
        since = int(args.get("since", 0))
        return {"entries": [e for e in self.log if match in e["target"] and e["seq"] > since]}

    def _control_reports(self, args):
        match = args.get("match", "")
        return {"reports": [r for r in self.reports if match in r["query"] or match in r["body"]]}

    def _control_fault(self, args):
        kind = args["kind"]
        if kind not in FAULT_KINDS:
            raise ValueError("kind must be one of " + ", ".join(sorted(FAULT_KINDS)))
        count = int(args.get("count", 1))
        rule = {"match": args.get("match", ""), "kind": kind, "left": -1 if count == 0 else count,
                "delay": float(args.get("delay", 5.0)), "body": args.get("body", "")}
        self.faults.append(rule)
        return {"rule": rule}

    def _control_clearfaults(self, args):
        match = args.get("match")
        self.faults = [r for r in self.faults if match is not None and r["match"] != match]
        return {}

    def _control_account(self, args):
        uid = args.get("uid", "")
        account = dict(self.accounts.get(uid, DEFAULT_ACCOUNT))
        for key in ("ttl", "hourttl", "status"):
            if key in args:
                account[key] = _number_or_none(args[key])
        if "vip" in args:
            account["vip"] = _text_or_none(args["vip"])
        if "countdown" in args:
            account["countdown"] = 1 if args["countdown"] == "1" else 0
        account["since"] = time.time()
        self.accounts[uid] = account
        return {"account": account}

    def _control_checklogin(self, args):
        key = "token:" + args["token"] if "token" in args else "mac:" + args["mac"] if "mac" in args else ""
        login = dict(self.logins.get(key) or self.logins[""])
        if "face" in args and args["face"] not in PICTURE_KINDS | {"0"}:
            raise ValueError("face must be 0, 1, 404 or broken")
        for field in ("stage", "face", "nickname", "vip", "openid"):
            if field in args:
                login[field] = args[field]
        self.logins[key] = login
        return {"login": login}

    def _control_logout(self, args):
        if "info" in args:
            self.logout["info"] = args["info"]
        if "status" in args:
            self.logout["status"] = _number_or_none(args["status"])
        return {"logout": dict(self.logout)}

    def _control_vtype(self, args):
        mac = args.get("mac", "")
        config = dict(self.vtypes.get(mac, {}))
        if "info" in args:
            config["info"] = _text_or_none(args["info"])
        if "useflag" in args:
            config["useflag"] = _number_or_none(args["useflag"])
        if "notice_url" in args:
            config["notice_url"] = _text_or_none(args["notice_url"])
        self.vtypes[mac] = config
        return {"vtype": config}

    def _control_accesstoken(self, args):
        mac = args.get("mac", "")
        access = dict(self.access.get(mac) or DEFAULT_ACCESS)
        if "qr" in args:
            if args["qr"] not in PICTURE_KINDS:
                raise ValueError("qr must be 1, 404 or broken")
            access["qr"] = args["qr"]
        if "status" in args:
            access["status"] = _number_or_none(args["status"])
        self.access[mac] = access
        return {"accesstoken": access}

    def _control_page(self, args):
        if "autoplay" in args:
            self.page["autoplay"] = args["autoplay"] == "1"
        if "hold" in args:
            self.page["hold"] = args["hold"] == "1"
        if "linger" in args:
            self.page["linger"] = args["linger"] == "1"
        if "sdk" in args:
            self.page["sdk"] = args["sdk"] == "1"
        if "user" in args:
            if not args["user"].isalnum():
                raise ValueError("user must be letters and digits")
            self.page["user"] = args["user"]
        return {"page": dict(self.page)}

    def page_script_prefix(self):
        """What the page's script starts with: the autoplay order when the demo asked for it."""
        with self.lock:
            if not self.page["autoplay"]:
                return b""
            flags = "".join(", %s: true" % k for k in ("hold", "linger", "sdk") if self.page[k])
            return ('var marloAutoplay = {userId: "%s"%s};\n' % (self.page["user"], flags)).encode("utf-8")

    def _control_tokens(self, args):
        mac = args.get("mac")
        return {"tokens": [t for t, v in self.tokens.items() if mac is None or v["mac"] == mac]}
