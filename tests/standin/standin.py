#!/usr/bin/env python3
"""Stand-in for the WeChat official-account platform: a local HTTPS proxy playing its host.

The program under test reaches it through the standard proxy variables. The stand-in
accepts `CONNECT mp.weixin.qq.com:443`, answers inside the tunnel with a leaf certificate
(RSA, signed by a CA made fresh in the state dir), and serves the history page, the message
list, article pages, the comment endpoint and the album list of one configured account
(standin_account.py). Plain absolute-form requests (`GET http://mp.weixin.qq.com/...`) get
the same content. The image hosts (mmbiz.qpic.cn, mmbiz.qlogo.cn, wx.qlogo.cn) are served the
same two ways: every path is a small picture of its own (standin_images.py), whatever its
wx_fmt says; a Referer from another site than mp.weixin.qq.com gets the "not to be quoted"
placeholder instead; a path segment fault_500, fault_404, fault_cut, fault_stall (3 s, then
cut) or fault_html (a page, status 200) fails that picture on every request; their requests
are logged as kind "image". Article pages come in today's form unless the account or the
article asks for "page_form": "2019"; share posts, notices and albums are described in
standin_account.py.

In a test:

    srv = StandIn(account=load_account(), state_dir=tmpdir)   # the sample account
    srv.start()
    subprocess.run([tolvane, srv.links()["history"]], env={**os.environ, **srv.env()})
    srv.requests(kind="article"); srv.max_in_flight("article"); srv.tls_handshakes
    srv.add_fault(match="getmsg", fault="cut", times=1); srv.clear_faults()
    srv.set_verify_after(5); srv.set_verify_after(None)
    srv.stop()

From a shell:

    python3 tests/standin/standin.py --state-dir /tmp/si --generate 200 --page-size 2500000 &
    (--album 45 adds an album of the first 45 articles; --verify-after N; --page-form 2019)
    until [ -f /tmp/si/standin.json ]; do sleep 0.1; done
    port=$(python3 -c 'import json;print(json.load(open("/tmp/si/standin.json"))["port"])')
    curl --proxy http://127.0.0.1:$port --cacert /tmp/si/ca.pem \\
         'https://mp.weixin.qq.com/s/Gen00000ArticleShortLinkId'
    kill %1

What a test gets:
- links(): 'history', 'history_expired' (wrong key), 'article' (first article, session in
  its query as the client copies it), 'article_plain' (no session), 'http_article',
  'short_article' (/s/ID), 'paid_article', 'paid_locked_article' (when configured),
  'no_comment_article', 'non_original_article', 'deleted_article', 'comment', and when the
  account has them 'text_share_article', 'image_share_article', 'notice_deleted',
  'notice_violation', 'notice_unavailable', 'notice_verify', 'entity_article' (a title
  holding &quot;), 'album' (as the client copies it) and 'album_unknown'.
  Also article_link(art, session=), history_link(key=), comment_link(art, token=),
  album_link(album_id=), album_json_link(album_id, count=, begin=(msgid, itemidx)),
  session_cookie_header().
- requests(kind=None): dicts with method, host, target (path+query), path, query (pairs),
  headers ([name, value] in wire order and case), t_start, t_end (time.monotonic()),
  conn_id, tls, kind, status, fault, bytes_sent. clear_requests().
- in_flight(kind), max_in_flight(kind) (kind None = all requests), connections,
  tls_handshakes, tls_failures, connects (CONNECT host names); reset_counters().
- add_host(name) admits another host (a redirect target); refuse() stops listening.
- Besides the account: feeds on a second host, the homepage and the captcha page
  (standin_sources.py; kinds "feed", "homepage", "captcha"); homepage_link(key=).
- set_verify_after(n): from now on the first n article requests are answered as usual and
  every later one gets the verification page (status 200, logged with fault "verify");
  None clears it. StandIn(verify_after=n) sets it from the start. clear_faults() leaves it.

Sessions: a request carries the session when its query `key` is the account's key, or
(article pages, comments) its Cookie header holds the session cookie (wap_sid2).
History pages set the cookies and the token only for the right key; article pages show
the token only with a session; paid pages unlock only with the cookie; the comment
endpoint needs both the token (appmsg_token) and the cookie. Albums need nothing.

Fault rules: {"match": a request kind (history, getmsg, article, comment, album, image, other), "*",
or a substring of the request target; "fault": one of FAULTS; "times": N or absent for
always; "after": N lets the first N matching requests pass untouched; plus the fault's own parameters: "seconds" for delay (default 1) and stall
(default 3600), "bytes" sent before cut/cut_chunked/cut_unannounced/stall break off (default half; cut_unannounced
sends no Content-Length, so the closed connection is the body's only end),
"location" (and "status", default 302) for redirect}. The first matching rule with
times left applies; add_fault returns the rule, whose "hits" counts its uses.

Note: libcurl silently resends a request once when a reused connection closes without any
response, so a single `drop` on a kept-alive connection may go unnoticed by the client.
"""

import argparse
import gzip
import http
import json
import os
import shutil
import signal
import socket
import ssl
import sys
import tempfile
import threading
import time
import zlib
from collections import Counter
from urllib.parse import unquote, urlsplit

try:  # imported as a package (tests.standin.standin) or from this folder
    from . import standin_images as images
    from . import standin_pages as pages
    from . import standin_sources as sources
    from .standin_account import (SAMPLE_PATH, album_entries, album_only_articles, articles, generate_account,
                                  load_account, normalise)
    from .standin_tls import CertStore
except ImportError:
    import standin_images as images
    import standin_pages as pages
    import standin_sources as sources
    from standin_account import (SAMPLE_PATH, album_entries, album_only_articles, articles, generate_account,
                                 load_account, normalise)
    from standin_tls import CertStore

__all__ = ["StandIn", "load_account", "generate_account", "SAMPLE_PATH", "FAULTS", "KINDS"]

KINDS = ("history", "getmsg", "article", "comment", "album", "image", "homepage", "captcha", "feed", "other")
FAULTS = ("status500", "cut", "cut_chunked", "cut_unannounced", "drop", "stall", "invalid_json", "invalid_inner_json",
          "session_expired", "client_only", "freq_control", "delay", "redirect", "endless", "gzip_bomb")
HTML = "text/html; charset=UTF-8"
JSON = "application/json; charset=UTF-8"


class Response:
    def __init__(self, status, parts, ctype=HTML, headers=(), cache_key=None, compress=True):
        self.status, self.parts, self.ctype = status, list(parts), ctype
        self.headers = list(headers)
        self.cache_key = cache_key  # set for bodies worth keeping gzipped
        self.compress = compress  # pictures go as they are, as image servers send them


class _Reader:
    """Reads request heads off a socket; GET has no body, so nothing else is needed."""

    def __init__(self, sock):
        self.sock, self.buf = sock, b""

    def head(self):
        while b"\r\n\r\n" not in self.buf:
            if len(self.buf) > 65536:
                raise ValueError("request head too long")
            data = self.sock.recv(65536)
            if not data:
                return None
            self.buf += data
        head, self.buf = self.buf.split(b"\r\n\r\n", 1)
        return head

    def skip(self, n):
        while len(self.buf) < n:
            data = self.sock.recv(65536)
            if not data:
                raise ValueError("body cut short")
            self.buf += data
        self.buf = self.buf[n:]


def _kind(host, path, query):
    if host in images.IMAGE_HOSTS:
        return "image"
    if host == sources.FEED_HOST:
        return "feed"
    if path == "/mp/homepage":
        return "homepage"
    if path == "/mp/wappoc_appmsgcaptcha":
        return "captcha"
    if path == "/mp/profile_ext":
        return {"home": "history", "getmsg": "getmsg"}.get(query.get("action"), "other")
    if path == "/s" or path.startswith("/s/"):
        return "article"
    if path == "/mp/appmsg_comment":
        return "comment"
    if path == "/mp/appmsgalbum":
        return "album"
    return "other"


def _same(raw, expected):
    """Query values compare as sent or percent-decoded (the client may or may not encode)."""
    return raw is not None and (raw == expected or unquote(raw) == unquote(expected))


class StandIn:
    def __init__(self, account=None, state_dir=None, hosts=(), log_file=None, port=0, verify_after=None):
        self.account = load_account(account)
        self._own_dir = state_dir is None  # a dir we made is ours to remove on stop()
        self.state_dir = os.path.abspath(state_dir or tempfile.mkdtemp(prefix="standin-"))
        self.certs = CertStore(self.state_dir)
        self.ca_file = self.certs.ca_file
        self.hosts = {self.account["host"], *images.IMAGE_HOSTS, sources.FEED_HOST, *hosts}
        self.log_file = log_file
        self.port = None
        self._want_port = port
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._log, self._faults, self._socks, self._threads = [], [], set(), set()
        self._in_flight, self._max_in_flight = Counter(), Counter()
        self._cache = {}
        self.connections = self.tls_handshakes = self.tls_failures = 0
        self.connects = []  # CONNECT host names in arrival order
        self._next_conn_id = 0  # not reset with the counters, so ids stay unique in the log
        self._verify_after, self._verify_seen = verify_after, 0
        self._index()

    def _index(self):
        self._by_id, self._by_sn, self._by_short = {}, {}, {}
        for msg, art in [*articles(self.account), *album_only_articles(self.account)]:
            self._by_id[(art["mid"], art["idx"])] = (msg, art)
            self._by_sn[art["sn"]] = (msg, art)
            if art["short_id"]:
                self._by_short[art["short_id"]] = (msg, art)
        self._albums = {a["album_id"]: (a, album_entries(a, self._by_id)) for a in self.account["albums"]}

    def add_articles(self, titles, album_id=None, cid=None):
        """New articles, newest first, each in a message of its own on top of the list, and at the
        top of album `album_id` and/or homepage column `cid`. Returns the new article dicts."""
        newest = max(int(m["datetime"]) for m in self.account["messages"])
        new = []
        with self._lock:
            for n, title in enumerate(reversed(titles)):
                msg = {"datetime": newest + 86400 * (n + 1), "articles": [{"title": title}]}
                self.account["messages"].insert(0, msg)
                new.insert(0, msg["articles"][0])
            normalise(self.account)
            refs = [[a["mid"], a["idx"]] for a in new]
            for album in self.account["albums"]:
                if album["album_id"] == album_id:
                    album["items"][:0] = [{"mid": m, "idx": i} for m, i in refs]
                    album["article_count"] = str(len(album["items"]))
            for column in self.account.get("homepage", {}).get("columns", []):
                if column["cid"] == cid:
                    column["items"][:0] = refs
            self._index()
            self._cache.clear()
        return new

    # ------------------------------------------------------------ lifecycle

    def start(self):
        self._listener = socket.create_server(("127.0.0.1", self._want_port), backlog=128)
        self._listener.settimeout(0.2)  # so the accept loop sees stop() and refuse()
        self.port = self._listener.getsockname()[1]
        self._accept_thread = threading.Thread(target=self._accept_loop, name="standin-accept", daemon=True)
        self._accept_thread.start()
        return self

    def stop(self):
        """Closes the listener and every open connection; stalled and delayed answers end too."""
        self._stop.set()
        self.refuse()
        if getattr(self, "_accept_thread", None):
            self._accept_thread.join(5)
        with self._lock:
            socks = list(self._socks)
        for s in socks:
            self._kill(s)
        with self._lock:
            threads = list(self._threads)
        for t in threads:  # so that counters and the log are final once stop() returns
            t.join(5)
        if self._own_dir:
            shutil.rmtree(self.state_dir, ignore_errors=True)

    def refuse(self):
        """Stops listening, so new connections are refused; open ones go on."""
        listener = getattr(self, "_listener", None)
        if listener is not None:
            listener.close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    @staticmethod
    def _kill(s):
        try:
            s.shutdown(socket.SHUT_RDWR)  # wakes a thread blocked in recv on it
        except OSError:
            pass
        s.close()

    # ------------------------------------------------------------ API for tests

    def env(self):
        proxy = "http://127.0.0.1:%d" % self.port
        return {"https_proxy": proxy, "HTTPS_PROXY": proxy, "http_proxy": proxy, "HTTP_PROXY": proxy,
                "NO_PROXY": "", "no_proxy": "", "SSL_CERT_FILE": self.ca_file, "CURL_CA_BUNDLE": self.ca_file}

    def add_host(self, host):
        """Lets CONNECT and plain requests for another host name through (say, a redirect target)."""
        with self._lock:
            self.hosts.add(host)

    def article_link(self, art, session=True, scheme="https"):
        a = self.account
        link = "%s://%s/s?__biz=%s&mid=%s&idx=%s&sn=%s&chksm=%s" % (
            scheme, a["host"], a["biz"], art["mid"], art["idx"], art["sn"], art["chksm"])
        if not session:
            return link + "&scene=27"
        # As the desktop client copies it: the session rides in the query.
        return link + ("&scene=126&sessionid=1767139200&key=%s&ascene=1&uin=%s&devicetype=Windows+10+x64"
                       "&version=63090a13&lang=zh_CN&exportkey=n_ChQIAhIQnT3tY2a9CnWq8yZbVt0xGBLgAQIE97dBBAEAAAAAAK"
                       "&acctmode=0&pass_ticket=%s&wx_header=0" % (a["key"], a["uin"], a["pass_ticket"]))

    def history_link(self, key=None):
        a = self.account
        return ("https://%s/mp/profile_ext?action=home&__biz=%s&scene=124&uin=%s&key=%s"
                "&devicetype=Windows+10+x64&version=63090a13&lang=zh_CN&a8scene=7&pass_ticket=%s&winzoom=1"
                % (a["host"], a["biz"], a["uin"], a["key"] if key is None else key, a["pass_ticket"]))

    def comment_link(self, art, token=None):
        a = self.account
        return ("https://%s/mp/appmsg_comment?action=getcomment&scene=0&appmsgid=%s&idx=%s&comment_id=%s"
                "&offset=0&limit=100&send_time=&uin=777&key=777&pass_ticket=&wxtoken=777&devicetype=android-28"
                "&clientversion=27001543&__biz=%s&appmsg_token=%s&x5=0&f=json"
                % (a["host"], art["mid"], art["idx"], art["comment_id"], a["biz"],
                   a["token"] if token is None else token))

    def album_link(self, album_id=None):
        """An album's address as the client copies it (the first album by default)."""
        album_id = album_id or self.account["albums"][0]["album_id"]
        entries = self._albums[album_id][1] if album_id in self._albums else []
        from_msgid = entries[0][1]["mid"] if entries else "2650000001"
        return ("https://%s/mp/appmsgalbum?__biz=%s&action=getalbum&album_id=%s&scene=173&from_msgid=%s"
                "&from_itemidx=1&count=3&nolastread=1#wechat_redirect"
                % (self.account["host"], self.account["biz"], album_id, from_msgid))

    def album_json_link(self, album_id, count=20, begin=None):
        """One page of an album's list; begin=(msgid, itemidx) is the last item already seen."""
        link = ("https://%s/mp/appmsgalbum?action=getalbum&__biz=%s&album_id=%s&count=%d&f=json"
                % (self.account["host"], self.account["biz"], album_id, count))
        if begin is not None:
            link += "&begin_msgid=%s&begin_itemidx=%s" % begin
        return link

    def homepage_link(self, key=True):
        """The homepage's address as the client copies it (the account's "homepage" option)."""
        return sources.homepage_link(self.account, key)

    def session_cookie_header(self):
        """The Cookie header value the program builds from the history page's Set-Cookie fields."""
        return "; ".join("%s=%s" % (c["name"], c["value"]) for c in self.account["cookies"])

    def links(self):
        arts = [art for _, art in articles(self.account)]
        first = lambda pred: next((a for a in arts if pred(a)), None)  # noqa: E731
        out = {"history": self.history_link(), "history_expired": self.history_link(key="0" * 32)}
        if arts:
            out["article"] = self.article_link(arts[0])
            out["article_plain"] = self.article_link(arts[0], session=False)
            out["http_article"] = self.article_link(arts[0], scheme="http")
            out["comment"] = self.comment_link(arts[0])
            out["deleted_article"] = "https://%s/s?__biz=%s&mid=1&idx=1&sn=%s" % (
                self.account["host"], self.account["biz"], "0" * 32)
        plain = lambda a: a["kind"] == "article" and not a["notice"]  # noqa: E731
        named = {"short_article": lambda a: plain(a) and a["short_id"],
                 "paid_article": lambda a: plain(a) and a["paid"],
                 "paid_locked_article": lambda a: plain(a) and a["paid"] and not a["paid_unlockable"],
                 "no_comment_article": lambda a: plain(a) and a["comment_id"] == "0",
                 "non_original_article": lambda a: plain(a) and a["copyright_stat"] != 11,
                 "text_share_article": lambda a: a["kind"] == "text_share" and not a["notice"],
                 "image_share_article": lambda a: a["kind"] == "image_share" and not a["notice"],
                 "entity_article": lambda a: plain(a) and "&quot;" in a["title"]}
        for notice in ("deleted", "violation", "unavailable", "verify"):
            named["notice_" + notice] = lambda a, n=notice: a["notice"] == n
        for name, pred in named.items():
            art = first(pred)
            if art and name == "short_article":
                out[name] = "https://%s/s/%s" % (self.account["host"], art["short_id"])
            elif art:
                out[name] = self.article_link(art)
        if self.account["albums"]:
            out["album"] = self.album_link()
            out["album_unknown"] = self.album_link("3120999999999999999")
        return out

    def add_fault(self, match, fault, times=None, **params):
        if fault not in FAULTS:
            raise ValueError("unknown fault %r" % fault)
        rule = {"match": match, "fault": fault, "times": times, "hits": 0, **params}
        with self._lock:
            self._faults.append(rule)
        return rule

    def clear_faults(self):
        with self._lock:
            self._faults.clear()

    def set_verify_after(self, n):
        """Serves the next n article requests as usual and the verification page to every
        one after them; None turns it off. Each call starts the count again."""
        with self._lock:
            self._verify_after, self._verify_seen = n, 0

    def _verify_due(self):
        with self._lock:
            if self._verify_after is None:
                return False
            self._verify_seen += 1
            return self._verify_seen > self._verify_after

    def requests(self, kind=None):
        with self._lock:
            return [json.loads(json.dumps(r)) for r in self._log if kind is None or r["kind"] == kind]

    def clear_requests(self):
        with self._lock:
            self._log.clear()

    def in_flight(self, kind=None):
        with self._lock:
            return self._in_flight[kind or "all"]

    def max_in_flight(self, kind=None):
        with self._lock:
            return self._max_in_flight[kind or "all"]

    def reset_counters(self):
        with self._lock:
            self._max_in_flight = Counter(self._in_flight)
            self.connections = self.tls_handshakes = self.tls_failures = 0
            self.connects = []

    # ------------------------------------------------------------ connections

    def _accept_loop(self):
        while not self._stop.is_set():
            try:
                sock, _ = self._listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return  # listener closed by stop() or refuse()
            sock.settimeout(None)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self._lock:
                self.connections += 1
                self._next_conn_id += 1
                t = threading.Thread(target=self._connection, args=(sock, self._next_conn_id), daemon=True)
                self._socks.add(sock)
                self._threads.add(t)
            t.start()

    def _connection(self, sock, conn_id):
        live = sock
        try:
            reader = _Reader(sock)
            head = reader.head()
            if head is None:
                return
            if head.startswith(b"CONNECT "):
                tls = self._tunnel(sock, reader, head)
                if tls is None:
                    return
                live, reader, head = tls, _Reader(tls), None
            self._serve(live, reader, head, conn_id, tls_host=getattr(live, "tls_host", None))
        except (OSError, ValueError):
            pass  # the client went away or sent garbage: just drop the connection
        finally:
            with self._lock:
                self._socks.discard(sock)
                self._socks.discard(live)
                self._threads.discard(threading.current_thread())
            self._kill(live)

    def _tunnel(self, sock, reader, head):
        target = head.split(b"\r\n", 1)[0].split(b" ")[1].decode("latin-1")
        host = target.rsplit(":", 1)[0]
        with self._lock:
            self.connects.append(host)
            allowed = host in self.hosts
        if not allowed or reader.buf:
            sock.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return None
        sock.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        tls = self.certs.context(host).wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        with self._lock:
            self._socks.add(tls)  # the raw socket's fd now belongs to tls
        try:
            tls.do_handshake()
        except (ssl.SSLError, OSError):
            with self._lock:
                self.tls_failures += 1
            return self._discard(tls)
        with self._lock:
            self.tls_handshakes += 1
        tls.tls_host = host
        return tls

    def _discard(self, tls):
        with self._lock:
            self._socks.discard(tls)
        self._kill(tls)
        return None

    def _serve(self, sock, reader, head, conn_id, tls_host):
        while not self._stop.is_set():
            if head is None:
                head = reader.head()
                if head is None:
                    return
            keep = self._one_request(sock, reader, head, conn_id, tls_host)
            head = None
            if not keep:
                return

    def _one_request(self, sock, reader, head, conn_id, tls_host):
        t_start = time.monotonic()
        lines = head.decode("utf-8", "replace").split("\r\n")
        method, target, version = lines[0].split(" ", 2)
        headers = []
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers.append([name, value.strip()])
        hmap = {}
        for name, value in headers:
            hmap.setdefault(name.lower(), value)
        if int(hmap.get("content-length", "0") or 0) > 0:
            reader.skip(int(hmap["content-length"]))

        host = tls_host
        if host is None and target.startswith("http://"):
            u = urlsplit(target)
            host, target = u.hostname or "", (u.path or "/") + ("?" + u.query if u.query else "")
        elif host is None:
            host = hmap.get("host", "").rsplit(":", 1)[0]
            if host not in self.hosts:
                host = self.account["host"]  # a direct request to the stand-in's own address
        path, _, query = target.split("#", 1)[0].partition("?")
        pairs = [(unquote(k), unquote(v)) for k, _, v in (p.partition("=") for p in query.split("&") if p)]
        raw = {}
        for k, _, v in (p.partition("=") for p in query.split("&") if p):
            raw.setdefault(k, v)
        kind = _kind(host, path, raw)
        rec = {"method": method, "host": host, "target": target, "path": path, "query": pairs,
               "headers": headers, "t_start": t_start, "t_end": None, "conn_id": conn_id,
               "tls": tls_host is not None, "kind": kind, "status": None, "fault": None, "bytes_sent": 0}
        keep = version == "HTTP/1.1" and hmap.get("connection", "").lower() != "close" \
            and hmap.get("proxy-connection", "").lower() != "close"
        with self._lock:
            self._log.append(rec)
            for k in (kind, "all"):
                self._in_flight[k] += 1
                self._max_in_flight[k] = max(self._max_in_flight[k], self._in_flight[k])
        try:
            with self._lock:
                allowed = host in self.hosts
            if not allowed:
                resp, rule = Response(502, [pages.error_page(502, "Bad Gateway")]), None
                keep = False
            elif kind == "article" and self._verify_due():
                resp, rule = Response(200, [pages.VERIFY_PAGE]), None
                rec["fault"] = "verify"
            else:
                rule = self._take_fault(kind, target) or (self._path_fault(path) if kind == "image" else None)
                rec["fault"] = rule and rule["fault"]
                resp = self._answer(method, path, raw, hmap, kind, rule, host)
            if resp is None:
                return False  # drop, or stopped while delaying
            return self._send(sock, resp, hmap, rule, keep, rec) and keep
        finally:
            rec["t_end"] = time.monotonic()
            with self._lock:
                for k in (kind, "all"):
                    self._in_flight[k] -= 1
            if self.log_file:
                with self._lock, open(self.log_file, "a", encoding="utf-8") as f:
                    f.write(json.dumps(rec, ensure_ascii=False) + "\n")

    def _take_fault(self, kind, target):
        with self._lock:
            for rule in self._faults:
                m = rule["match"]
                hit = m in (None, "*") or (m == kind if m in KINDS else m in target)
                if hit and rule.get("after", 0) > 0:  # lets that many matching requests pass first
                    rule["after"] -= 1
                    continue
                if hit and (rule["times"] is None or rule["times"] > 0):
                    if rule["times"] is not None:
                        rule["times"] -= 1
                    rule["hits"] += 1
                    return dict(rule)
        return None

    # ------------------------------------------------------------ sending

    def _send(self, sock, resp, hmap, rule, keep, rec):
        """Writes the response; returns False when the connection must close (a fault cut it)."""
        fault = rule and rule["fault"]
        if fault in ("endless", "gzip_bomb"):
            return self._send_hostile(sock, resp, fault, rule, keep, rec)
        headers = [("Content-Type", resp.ctype), ("Cache-Control", "no-cache, must-revalidate"),
                   ("RetKey", "14"), ("LogicRet", "0")] + resp.headers
        parts = resp.parts
        if self.account.get("gzip") and resp.compress and "gzip" in hmap.get("accept-encoding", "") \
                and sum(map(len, parts)):
            parts = [self._gzipped(resp)]
            headers += [("Content-Encoding", "gzip"), ("Vary", "Accept-Encoding")]
        total = sum(len(p) for p in parts)
        chunked = fault == "cut_chunked"
        # cut_unannounced: no length and no chunks, the body ends where the connection closes.
        if fault != "cut_unannounced":
            headers.append(("Transfer-Encoding", "chunked") if chunked else ("Content-Length", str(total)))
        headers.append(("Connection", "keep-alive" if keep and fault != "cut_unannounced" else "close"))
        head = "HTTP/1.1 %d %s\r\n" % (resp.status, http.HTTPStatus(resp.status).phrase)
        head += "".join("%s: %s\r\n" % h for h in headers) + "\r\n"
        rec["status"] = resp.status
        sock.sendall(head.encode())
        if fault in ("cut", "cut_chunked", "cut_unannounced", "stall"):
            limit = int(rule.get("bytes", total // 2))
            rec["bytes_sent"] = self._send_parts(sock, parts, limit, chunked)
            if fault == "stall":
                self._stop.wait(float(rule.get("seconds", 3600)))
            return False
        rec["bytes_sent"] = self._send_parts(sock, parts, total, False)
        return True

    _bomb = None
    _bomb_lock = threading.Lock()

    @classmethod
    def _gzip_bomb(cls):
        """A gzip body of about 1 MB that inflates to 1 GiB of spaces, made once."""
        with cls._bomb_lock:
            if cls._bomb is None:
                packer = zlib.compressobj(9, zlib.DEFLATED, 31)
                block = b" " * (1 << 20)
                cls._bomb = b"".join([packer.compress(block) for _ in range(1024)] + [packer.flush()])
            return cls._bomb

    def _send_hostile(self, sock, resp, fault, rule, keep, rec):
        """A body without end ("endless": chunks until `bytes`, default 2 GiB, or the client
        leaves) or a gzip body that inflates far past any sane page ("gzip_bomb")."""
        rec["status"] = resp.status
        if fault == "gzip_bomb":
            body = self._gzip_bomb()
            head = ("HTTP/1.1 200 OK\r\nContent-Type: %s\r\nContent-Encoding: gzip\r\nContent-Length: %d\r\n"
                    "Connection: close\r\n\r\n" % (resp.ctype, len(body)))
            sock.sendall(head.encode())
            rec["bytes_sent"] = self._send_parts(sock, [body], len(body), False)
            return False
        head = "HTTP/1.1 200 OK\r\nContent-Type: %s\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
        sock.sendall((head % resp.ctype).encode())
        limit = int(rule.get("bytes", 2 << 30))
        sent = self._send_parts(sock, resp.parts, limit, True)
        filler = b"<p>" + b"x" * 65530 + b"</p>"
        while sent < limit and not self._stop.is_set():
            sock.sendall(b"%x\r\n" % len(filler) + filler + b"\r\n")
            sent += len(filler)
        rec["bytes_sent"] = sent
        return False

    @staticmethod
    def _send_parts(sock, parts, limit, chunked):
        sent = 0
        for p in parts:
            view = memoryview(p)[:max(0, limit - sent)]
            if not len(view):
                break
            if chunked:  # 16 KB chunks, the way a streaming server would send them
                for i in range(0, len(view), 16384):
                    piece = view[i:i + 16384]
                    sock.sendall(b"%x\r\n" % len(piece) + piece + b"\r\n")
            else:
                sock.sendall(view)
            sent += len(view)
        return sent

    def _gzipped(self, resp):
        key = resp.cache_key and ("gzip",) + resp.cache_key
        with self._lock:
            body = self._cache.get(key) if key else None
        if body is None:
            body = gzip.compress(b"".join(resp.parts), 6, mtime=0)
            if key:
                with self._lock:
                    self._cache[key] = body
        return body

    # ------------------------------------------------------------ content

    def _answer(self, method, path, q, hmap, kind, rule, host=None):
        fault = rule and rule["fault"]
        if fault == "drop":
            return None
        if fault == "delay" and self._stop.wait(float(rule.get("seconds", 1))):
            return None
        if fault == "redirect":
            return Response(rule.get("status", 302), [pages.error_page(302, "Found")],
                            headers=[("Location", rule["location"])])
        if fault == "status500":
            return Response(500, [pages.error_page(500, "系统错误，请稍后再试")])
        if fault == "invalid_json":
            return Response(200, [pages.error_page(200, "系统繁忙，请稍后再试")])
        if kind == "homepage" and q.get("action") == "appmsg_list":  # the platform's list is a POST
            return Response(200, [sources.homepage_list(self.account, self._by_id, q).encode()], JSON)
        if method != "GET":
            return Response(405, [pages.error_page(405, "Method Not Allowed")])
        if kind == "image":
            return self._image(host, path, hmap, fault)
        if kind == "feed":
            found = sources.source(self.account, path)
            return Response(404, [pages.error_page(404, "Not Found")]) if found is None \
                else Response(200, [found[1].encode()], found[0])
        if kind == "homepage":
            return Response(200, [sources.homepage_page(self.account, q).encode()])
        if kind == "captcha":
            return Response(200, [sources.CAPTCHA_PAGE.encode()])
        if kind == "article" and self.account.get("captcha_without_chksm") and path == "/s" and not q.get("chksm"):
            target = path + "?" + "&".join("%s=%s" % kv for kv in q.items())
            return Response(302, [pages.error_page(302, "Found")],
                            headers=[("Location", sources.captcha_location(self.account, target))])
        acct = self.account
        no_session = fault == "session_expired"
        key_ok = not no_session and _same(q.get("key"), acct["key"])
        cookie_ok = not no_session and self._cookie_ok(hmap.get("cookie", ""))
        # A link that carries the session (the key in its query) sets the session cookies.
        cookies = [("Set-Cookie", "%s=%s%s" % (c["name"], c["value"], "; " + c["attrs"] if c.get("attrs") else ""))
                   for c in acct["cookies"]] if key_ok else []
        if kind == "history":
            query = {k: unquote(v) for k, v in q.items()}
            return Response(200, [pages.history_page(acct, query, key_ok)], headers=cookies)
        if kind == "getmsg":
            return self._getmsg(q, key_ok, fault)
        if kind == "article":
            resp = self._article(path, q, key_ok or cookie_ok, cookie_ok)
            resp.headers = list(resp.headers) + cookies
            return resp
        if kind == "album":
            return self._album(q)
        if kind == "comment":
            if fault == "client_only":  # the page the endpoint now answers a session it refuses with
                return Response(200, [pages.COMMENT_CLIENT_ONLY_PAGE])
            found = self._by_id.get((q.get("appmsgid"), q.get("idx")))
            if found is not None and found[1]["comment_error"]:
                body, form = pages.comment_error_body(found[1]["comment_error"])
                return Response(200, [body], JSON if form == "json" else HTML)
            if not (_same(q.get("appmsg_token"), acct["token"]) and cookie_ok):
                return Response(200, [pages.COMMENT_NO_SESSION], JSON)
            if found is None:
                msg, art = {"datetime": 0}, {"comment_id": "0", "comments": []}
            else:
                msg, art = found
            return Response(200, [pages.comment_body(acct, msg, art)], JSON)
        return Response(404, [pages.error_page(404, "页面不存在")])

    @staticmethod
    def _path_fault(path):
        """The rule a `fault_<name>` segment of a picture's path stands for (standin_images)."""
        name = images.path_fault(path)
        rules = {"500": {"fault": "status500"}, "cut": {"fault": "cut"},
                 "stall": {"fault": "stall", "seconds": 3}, "html": {"fault": "html"}, "404": {"fault": "404"}}
        return dict(rules[name]) if name else None

    @staticmethod
    def _image(host, path, hmap, fault):
        if fault == "404":
            return Response(404, [pages.error_page(404, "Not Found")])
        if fault == "html":  # a page in place of the picture, with status 200
            return Response(200, [images.NOT_AN_IMAGE])
        referer = urlsplit(hmap.get("referer", "")).hostname
        if referer and referer != "mp.weixin.qq.com":
            return Response(200, [images.PLACEHOLDER], "image/png", compress=False)
        ctype, body = images.picture(host, path)
        return Response(200, [body], ctype, compress=False)

    def _cookie_ok(self, header):
        name, want = self.account["session_cookie"], None
        for c in self.account["cookies"]:
            if c["name"] == name:
                want = c["value"]
        for item in header.split(";"):
            k, _, v = item.strip().partition("=")
            if k == name and v == want:
                return True
        return False

    def _getmsg(self, q, key_ok, fault):
        if fault == "freq_control":
            return Response(200, [pages.FREQ_CONTROL], JSON)
        if not key_ok:
            return Response(200, [pages.SESSION_EXPIRED], JSON)
        if self.account.get("list_closed"):
            return Response(200, [pages.LIST_CLOSED], JSON)
        try:
            offset, count = int(q.get("offset", "0")), int(q.get("count", "10"))
        except ValueError:
            offset, count = 0, 10
        inner = None
        if fault == "invalid_inner_json":
            good = pages.inner_list_json(self.account, offset, count)
            inner = good[:len(good) // 2]  # a JSON text broken off in the middle
        return Response(200, [pages.getmsg_body(self.account, offset, count, inner)], JSON)

    def _album(self, q):
        found = self._albums.get(unquote(q.get("album_id", "")))
        as_json = q.get("f") == "json"
        if found is None:
            return Response(200, [pages.ALBUM_UNKNOWN], JSON) if as_json \
                else Response(200, [pages.error_page(200, "该合集不存在")])
        album, entries = found
        if not as_json:
            return Response(200, [pages.album_page(self.account, album, entries)])
        first = "begin_msgid" not in q or album["stuck_cursor"]
        begin = 0
        if not first:  # the page starts after the item the cursor names
            cursor = (unquote(q["begin_msgid"]), unquote(q.get("begin_itemidx", "1")))
            begin = next((n + 1 for n, (_, a) in enumerate(entries) if (a["mid"], a["idx"]) == cursor),
                         len(entries))
        try:
            count = int(q.get("count", ""))
        except ValueError:
            count = 0
        count = min(count, album["page_size"]) if count > 0 else album["page_size"]
        return Response(200, [pages.album_body(self.account, album, entries, begin, count, first)], JSON)

    def _article(self, path, q, session, cookie_ok):
        if path.startswith("/s/"):
            found = self._by_short.get(path[3:])
        elif q.get("mid") and q.get("idx"):
            found = self._by_id.get((q["mid"], q["idx"]))
            if found and q.get("sn") and q["sn"] != found[1]["sn"]:
                found = None
        else:
            found = self._by_sn.get(q.get("sn"))
        if found is None:
            return Response(200, [pages.DELETED_PAGE])
        msg, art = found
        token = self.account["token"] if session else ""
        unlocked = cookie_ok and art["paid_unlockable"]
        key = ("article", art["mid"], art["idx"], token, unlocked)
        with self._lock:
            parts = self._cache.get(key)
        if parts is None:
            parts = pages.article_parts(self.account, msg, art, token, unlocked)
            with self._lock:
                self._cache[key] = parts
        return Response(200, parts, cache_key=key)


def main(argv=None):
    ap = argparse.ArgumentParser(description="Run the stand-in platform until SIGTERM or SIGINT.")
    ap.add_argument("--state-dir", required=True, help="where the CA, leaves and standin.json go")
    ap.add_argument("--account", help="account JSON file (default: the bundled sample)")
    ap.add_argument("--generate", type=int, metavar="N", help="serve a synthetic account of N articles")
    ap.add_argument("--page-size", type=int, default=0, metavar="BYTES", help="page size of generated articles")
    ap.add_argument("--subs", type=int, default=2, help="sub-articles per generated message")
    ap.add_argument("--album", type=int, default=0, metavar="N", help="an album of the first N generated articles")
    ap.add_argument("--page-form", choices=("2025", "2019"), help="page form of generated articles")
    ap.add_argument("--verify-after", type=int, metavar="N",
                    help="answer article requests after the first N with the verification page")
    ap.add_argument("--gzip", action="store_true", help="gzip responses when the client accepts it")
    ap.add_argument("--faults", metavar="FILE", help="JSON list of fault rules to start with")
    ap.add_argument("--log", metavar="FILE", help="append every request as a JSON line")
    ap.add_argument("--port", type=int, default=0)
    args = ap.parse_args(argv)

    if args.generate is not None:
        extra = {"page_form": args.page_form} if args.page_form else {}
        account = generate_account(args.generate, page_size=args.page_size, subs_per_message=args.subs,
                                   album_size=args.album, **extra)
    else:
        account = load_account(args.account)
    if args.gzip:
        account["gzip"] = True
    srv = StandIn(account=account, state_dir=args.state_dir, log_file=args.log, port=args.port,
                  verify_after=args.verify_after)
    if args.faults:
        with open(args.faults, encoding="utf-8") as f:
            for rule in json.load(f):
                rule = dict(rule)
                srv.add_fault(rule.pop("match"), rule.pop("fault"), rule.pop("times", None), **rule)
    done = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: done.set())
    srv.start()
    info = {"port": srv.port, "ca_file": srv.ca_file, "env": srv.env(), "links": srv.links()}
    out = os.path.join(srv.state_dir, "standin.json")
    with open(out + ".tmp", "w", encoding="utf-8") as f:
        json.dump(info, f, ensure_ascii=False, indent=1)
    os.replace(out + ".tmp", out)  # readers never see half a file
    while not done.wait(1):
        pass
    srv.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
