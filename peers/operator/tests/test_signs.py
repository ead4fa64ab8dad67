"""Sign checks against signed texts written out by hand."""

import hashlib
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import signs  # noqa: E402

SETTINGS = {"SignKey": "Abcdefgh12345678", "VtypeSignPrefix": "qnv", "VtypeSignSuffix": "zx",
            "DockSignPrefix": "dk", "DockSignSuffix": "a1b2"}


def md5(text):
    return hashlib.md5(text).hexdigest().encode()


class KeySign(unittest.TestCase):
    def test_access_token_example(self):
        text = (b"Abcdefgh12345678-gw=00:11:22:33:44:55&ip=192.168.1.20&mac=00:1A:2B:3C:4D:5E"
                b"&method=accessToken-")
        query = (b"method=accessToken&gw=00:11:22:33:44:55&mac=00:1A:2B:3C:4D:5E&sign=" + md5(text) +
                 b"&ip=192.168.1.20")
        params = signs.parse_query(query)
        self.assertEqual(signs.key_signed_text(params, b"Abcdefgh12345678"), text)
        self.assertTrue(signs.verify("accessToken", params, SETTINGS))

    def test_tampering_is_refused(self):
        text = b"Abcdefgh12345678-gw=&ip=1.2.3.4&mac=AA&method=qnttl&uid=-"
        good = b"method=qnttl&sign=" + md5(text) + b"&gw=&mac=AA&uid=&ip=1.2.3.4"
        self.assertTrue(signs.verify("qnttl", signs.parse_query(good), SETTINGS))
        for bad in (good.replace(b"uid=", b"uid=7"), good.replace(b"&gw=", b"&gw=x"), good + b"&extra=1",
                    good.replace(b"sign=", b"sign=0"), good.replace(b"&uid=", b""),
                    good.upper().replace(b"METHOD=QNTTL", b"method=qnttl")):
            self.assertFalse(signs.verify("qnttl", signs.parse_query(bad), SETTINGS), bad)

    def test_upper_case_sign_is_not_the_sign(self):
        text = b"Abcdefgh12345678-method=checklogin&token=t-"
        query = b"method=checklogin&token=t&sign=" + md5(text).upper()
        self.assertFalse(signs.verify("checklogin", signs.parse_query(query), SETTINGS))


class AffixSign(unittest.TestCase):
    def test_vtype_and_dock(self):
        vtype = b"sfrom=5&method=vtype&gw=G&mac=M&sign=" + md5(b"qnvGMIzx") + b"&t=99&ip=I"
        self.assertTrue(signs.verify("vtype", signs.parse_query(vtype), SETTINGS))
        self.assertTrue(signs.verify("vtype", signs.parse_query(vtype.replace(b"t=99", b"t=1")), SETTINGS))
        self.assertFalse(signs.verify("vtype", signs.parse_query(vtype.replace(b"ip=I", b"ip=J")), SETTINGS))
        dock = b"sfrom=5&gw=G&mac=M&sign=" + md5(b"dkGM-5a1b2") + b"&method=dock&type=11&t=-5"
        self.assertTrue(signs.verify("dock", signs.parse_query(dock), SETTINGS))
        self.assertFalse(signs.verify("dock", signs.parse_query(dock.replace(b"t=-5", b"t=5")), SETTINGS))
        self.assertFalse(signs.verify("dock", signs.parse_query(dock.replace(b"&gw=G", b"")), SETTINGS))


if __name__ == "__main__":
    unittest.main()
