"""Test certificates for the operator substitute, made with the openssl command line.

Everything lands in one folder (the build's PkiDir): the test CA the plug-in trusts, a
certificate for "localhost" signed by it, and three that a client must refuse: one that
has expired, one for another host name, and one from a CA nobody trusts. Keys are made at
test time and never kept in the source tree.
"""

import fcntl
import os
import subprocess
import tempfile

# name -> (signed by, subject alternative name, validity)
CERTIFICATES = {
    "localhost": ("ca", "DNS:localhost,IP:127.0.0.1", None),
    "expired": ("ca", "DNS:localhost,IP:127.0.0.1", ("20200101000000Z", "20210101000000Z")),
    "wronghost": ("ca", "DNS:wrong-host.test", None),
    "untrusted": ("other-ca", "DNS:localhost,IP:127.0.0.1", None),
}
CAS = {"ca": "/CN=Marlo Test Root CA", "other-ca": "/CN=Untrusted Test Root CA"}


def _openssl(*args, cwd=None):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _valid_for_a_day(pem):
    if not os.path.isfile(pem):
        return False
    result = subprocess.run(["openssl", "x509", "-in", pem, "-noout", "-checkend", "86400"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return result.returncode == 0


def _complete(folder):
    names = list(CAS) + list(CERTIFICATES)
    for name in names:
        for ext in (".pem", ".key"):
            if not os.path.isfile(os.path.join(folder, name + ext)):
                return False
    return all(_valid_for_a_day(os.path.join(folder, n + ".pem")) for n in list(CAS) + ["localhost"])


def _make_ca(folder, name, subject):
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".pem",
             "-days", "3650", "-subj", subject, "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)


def _make_certificate(folder, work, name, ca, san, validity):
    csr = os.path.join(work, name + ".csr")
    _openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", os.path.join(folder, name + ".key"),
             "-out", csr, "-subj", "/CN=" + san.split(",")[0].split(":", 1)[1])
    db = os.path.join(work, "db-" + name)
    os.makedirs(db)
    open(os.path.join(db, "index.txt"), "w").close()
    with open(os.path.join(db, "serial"), "w") as f:
        f.write("%04X\n" % (0x1000 + len(os.listdir(work))))
    conf = os.path.join(work, name + ".conf")
    with open(conf, "w") as f:
        f.write("[ca]\ndefault_ca = d\n[d]\ndatabase = %s/index.txt\nnew_certs_dir = %s\nserial = %s/serial\n"
                "default_md = sha256\npolicy = p\nunique_subject = no\ndefault_days = 825\n"
                "[p]\ncommonName = supplied\n"
                "[ext]\nbasicConstraints = CA:FALSE\nkeyUsage = critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage = serverAuth\nsubjectAltName = %s\n" % (db, db, db, san))
    args = ["ca", "-batch", "-config", conf, "-cert", os.path.join(folder, ca + ".pem"),
            "-keyfile", os.path.join(folder, ca + ".key"), "-in", csr, "-out", os.path.join(folder, name + ".pem"),
            "-extensions", "ext", "-notext"]
    if validity:
        args += ["-startdate", validity[0], "-enddate", validity[1]]
    _openssl(*args)


def ensure(folder):
    """Makes the certificates in `folder` unless a complete, valid set is there already."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, ".lock"), "w") as lock:
        # Several test suites may start substitutes at once; one of them makes the set.
        fcntl.flock(lock, fcntl.LOCK_EX)
        if _complete(folder):
            return
        for name in list(CAS) + list(CERTIFICATES):
            for ext in (".pem", ".key"):
                path = os.path.join(folder, name + ext)
                if os.path.exists(path):
                    os.remove(path)
        for name, subject in CAS.items():
            _make_ca(folder, name, subject)
        with tempfile.TemporaryDirectory() as work:
            for name, (ca, san, validity) in CERTIFICATES.items():
                _make_certificate(folder, work, name, ca, san, validity)
        for name in list(CAS) + list(CERTIFICATES):
            os.chmod(os.path.join(folder, name + ".key"), 0o600)
