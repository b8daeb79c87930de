"""A throwaway certificate authority and per-host leaf certificates, made with the openssl command.

Every key is RSA 2048: wine's Schannel rejects some ECDSA P-256 signatures (those with a
short r or s, about one fresh CA in thirty), so no ECDSA signature is ever made.
"""

import base64
import glob
import os
import re
import ssl
import subprocess
import threading


RSA_OID = bytes.fromhex("2a864886f70d010101")  # rsaEncryption, as it stands in a PKCS#8 key


def _openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _is_rsa_key(path):
    """Whether a PEM private key file holds an RSA key (a state dir may hold an older EC one)."""
    try:
        with open(path, encoding="ascii") as f:
            lines = [line.strip() for line in f if line.strip() and not line.startswith("-----")]
        return RSA_OID in base64.b64decode("".join(lines))
    except (OSError, ValueError):
        return False


class CertStore:
    """Makes (or reuses) ca.pem/ca.key in state_dir and one leaf per host, cached as an SSLContext."""

    def __init__(self, state_dir):
        self.dir = os.path.abspath(state_dir)
        os.makedirs(self.dir, exist_ok=True)
        self.ca_file = os.path.join(self.dir, "ca.pem")
        self._ca_key = os.path.join(self.dir, "ca.key")
        self._lock = threading.Lock()
        self._contexts = {}
        if not (os.path.exists(self.ca_file) and _is_rsa_key(self._ca_key)):
            for old in glob.glob(os.path.join(self.dir, "leaf-*")):  # signed by the CA being replaced
                os.remove(old)
            _openssl("req", "-x509", "-newkey", "rsa:2048", "-sha256", "-nodes",
                     "-keyout", self._ca_key, "-out", self.ca_file, "-days", "3650",
                     "-subj", "/O=Tolvane stand-in/CN=Tolvane stand-in CA",
                     "-addext", "basicConstraints=critical,CA:TRUE",
                     "-addext", "keyUsage=critical,keyCertSign,cRLSign")

    def _leaf(self, host):
        base = os.path.join(self.dir, "leaf-" + re.sub(r"[^A-Za-z0-9.-]", "_", host))
        cert, key = base + ".pem", base + ".key"
        if os.path.exists(cert) and os.path.exists(key):
            return cert, key
        ext = base + ".ext"
        with open(ext, "w") as f:
            # A host given by its address (a test playing a local server) is named by IP.
            san = ("IP:" if re.fullmatch(r"[0-9.]+", host) else "DNS:") + host
            f.write("subjectAltName=%s\nbasicConstraints=CA:FALSE\n"
                    "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n"
                    "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid,issuer\n" % san)
        _openssl("req", "-new", "-newkey", "rsa:2048", "-nodes",
                 "-keyout", key, "-out", base + ".csr", "-subj", "/CN=" + host)
        # Random serials: a reused CA must never sign two leaves with one serial.
        _openssl("x509", "-req", "-in", base + ".csr", "-CA", self.ca_file, "-CAkey", self._ca_key,
                 "-set_serial", str(int.from_bytes(os.urandom(8), "big")), "-days", "825", "-sha256",
                 "-extfile", ext, "-out", cert)
        return cert, key

    def context(self, host):
        with self._lock:
            ctx = self._contexts.get(host)
            if ctx is None:
                cert, key = self._leaf(host)
                ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                ctx.load_cert_chain(cert, key)
                # Only HTTP/1.1: the log and the fault modes speak it, and libcurl would pick h2.
                ctx.set_alpn_protocols(["http/1.1"])
                self._contexts[host] = ctx
            return ctx
