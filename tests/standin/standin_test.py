"""Self-test of the stand-in platform: python3 -m unittest discover -s tests/standin -p '*_test.py' -v"""

import gzip
import http.client
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from urllib.parse import urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import standin_pages  # noqa: E402
from standin import StandIn, generate_account, load_account  # noqa: E402

HOST = "mp.weixin.qq.com"


class Tunnel:
    """One kept-alive HTTPS connection through the stand-in's CONNECT tunnel."""

    def __init__(self, srv, host=HOST):
        ctx = ssl.create_default_context(cafile=srv.ca_file)
        self.host = host
        self.conn = http.client.HTTPSConnection("127.0.0.1", srv.port, context=ctx, timeout=30)
        self.conn.set_tunnel(host, 443)

    def get(self, link, headers=()):
        u = urlsplit(link)
        self.conn.putrequest("GET", u.path + ("?" + u.query if u.query else ""),
                             skip_host=True, skip_accept_encoding=True)
        for name, value in [("Host", self.host), *headers]:
            self.conn.putheader(name, value)
        self.conn.endheaders()
        resp = self.conn.getresponse()
        return resp, resp.read()

    def close(self):
        self.conn.close()


def get(srv, link, headers=()):
    t = Tunnel(srv)
    try:
        resp, body = t.get(link, headers)
        return resp, body
    finally:
        t.close()


def getmsg_link(srv, offset, key=None):
    base = srv.history_link(key).replace("action=home", "action=getmsg", 1)
    return base + "&f=json&count=10&is_ok=1&offset=%d" % offset


class StandInTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="standin-test-")
        cls.srv = StandIn(account=load_account(), state_dir=cls.dir).start()
        cls.acct = cls.srv.account
        cls.links = cls.srv.links()

    @classmethod
    def tearDownClass(cls):
        cls.srv.stop()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def tearDown(self):
        self.srv.clear_faults()

    def test_history_page_sets_cookies_and_token(self):
        resp, body = get(self.srv, self.links["history"])
        self.assertEqual(resp.status, 200)
        cookies = resp.headers.get_all("Set-Cookie")
        self.assertEqual([c.split("=", 1)[0] for c in cookies], [c["name"] for c in self.acct["cookies"]])
        self.assertIn("wap_sid2=%s; Path=/; HttpOnly; Expires=" % self.acct["cookies"][-1]["value"], cookies[-1])
        self.assertIn('window.appmsg_token = "%s";' % self.acct["token"], body.decode())

        resp, body = get(self.srv, self.links["history_expired"])
        self.assertIsNone(resp.headers.get_all("Set-Cookie"))
        self.assertIn('window.appmsg_token = "";', body.decode())

    def test_message_list_pages_through_the_account(self):
        acct = generate_account(25, subs_per_message=1)  # 13 messages: pages of 10 and 3
        with StandIn(account=acct, state_dir=self.dir) as srv:
            titles, offset, pages = [], 0, 0
            while pages < 5:  # bounded, should the stand-in never say it is done
                resp, body = get(srv, getmsg_link(srv, offset))
                doc = json.loads(body)
                self.assertEqual(list(doc), ["ret", "errmsg", "msg_count", "can_msg_continue", "general_msg_list",
                                             "next_offset", "video_count", "use_video_tab", "real_type",
                                             "home_page_list"])
                self.assertIn(b"http:\\\\/\\\\/mp.weixin.qq.com\\\\/s?__biz=", body)  # '\/' inside the string
                for item in json.loads(doc["general_msg_list"])["list"]:
                    ext = item["app_msg_ext_info"]
                    self.assertIn("&amp;mid=", ext["content_url"])
                    titles += [ext["title"]] + [s["title"] for s in ext["multi_app_msg_item_list"]]
                self.assertEqual(doc["next_offset"], offset + doc["msg_count"])
                offset, pages = doc["next_offset"], pages + 1
                if doc["can_msg_continue"] != 1:
                    break
            self.assertEqual((pages, offset), (2, 13))
            self.assertEqual(titles, [a["title"] for m in acct["messages"] for a in m["articles"]])
            self.assertEqual(json.loads(get(srv, getmsg_link(srv, 0, key="bad"))[1])["ret"], -3)

    def test_sample_message_list_shapes(self):
        doc = json.loads(get(self.srv, getmsg_link(self.srv, 0))[1])
        items = json.loads(doc["general_msg_list"])["list"]
        self.assertEqual((doc["msg_count"], doc["can_msg_continue"]), (6, 0))
        self.assertEqual(sum("app_msg_ext_info" not in i for i in items), 1)  # the text message
        subs = [s for i in items if "app_msg_ext_info" in i for s in i["app_msg_ext_info"]["multi_app_msg_item_list"]]
        self.assertIn("山里的秋天 &amp; 冬天", [s["title"] for s in subs])
        self.assertIn(100, [s["copyright_stat"] for s in subs])

    def test_article_page_markers_and_token(self):
        art = self.acct["messages"][0]["articles"][0]
        tok = self.acct["token"]
        _, body = get(self.srv, self.links["article"])
        page = body.decode()
        for marker in ['<meta property="og:title" content="年度回顾：2025/2026 &quot;精选&quot;" />',
                       '<meta property="twitter:site" content="微信公众平台" />',
                       'var t="1767142800",n="1767139200",i="2025-12-31";',
                       'var i="",o=86400,f=new Date(1e3*e),r=1*t,l=n||"";',
                       'window.appmsg_token = "%s";' % tok, '    var appmsg_token   = "%s";' % tok,
                       'var comment_id = "{0}" || "{0}" * 1;'.format(art["comment_id"]),
                       '<a href="javascript:void(0);" id="js_name">山间小记</a>',
                       '<div class="rich_media_content " id="js_content" style="visibility: hidden;">',
                       '<div id="js_like_toast" style="display: none;">', 'class="pay__gift"',
                       'data-src="http://mmbiz.qpic.cn/', 'user-select: none;', '&amp;']:
            self.assertIn(marker, page)
        self.assertNotIn("pay__notice-btn-wrp", page)
        self.assertLess(page.index('id="js_content"'), page.index('id="js_like_toast"'))

        _, plain = get(self.srv, self.links["article_plain"])
        self.assertIn('window.appmsg_token = "";', plain.decode())
        self.assertIn('    var appmsg_token   = "";', plain.decode())
        # The session cookie alone also brings the token back.
        _, cookied = get(self.srv, self.links["article_plain"], [("Cookie", self.srv.session_cookie_header())])
        self.assertIn('window.appmsg_token = "%s";' % tok, cookied.decode())
        _, short = get(self.srv, self.links["short_article"])
        self.assertIn('content="年度回顾：2025/2026 &quot;精选&quot;"', short.decode())
        _, off = get(self.srv, self.links["no_comment_article"])
        self.assertIn('var comment_id = "0" || "0" * 1;', off.decode())
        resp, gone = get(self.srv, self.links["deleted_article"])
        self.assertEqual(resp.status, 200)
        self.assertIn("该内容已被发布者删除", gone.decode())
        self.assertNotIn("og:title", gone.decode())
        self.assertNotIn('var t="', gone.decode())

    def test_paid_article_needs_the_session_cookie(self):
        last = "这是只有付费读者才能看到的段落"
        _, locked = get(self.srv, self.links["paid_article"])
        self.assertIn('class="pay__notice-btn-wrp"', locked.decode())
        self.assertNotIn(last, locked.decode())
        _, full = get(self.srv, self.links["paid_article"], [("Cookie", self.srv.session_cookie_header())])
        self.assertNotIn("pay__notice-btn-wrp", full.decode())
        self.assertIn(last, full.decode())
        # A reader who has not paid: the cookie does not unlock it.
        msg, art = next((m, a) for m in self.acct["messages"] for a in m["articles"] if a["paid"])
        still = b"".join(standin_pages.article_parts(self.acct, msg, dict(art, paid_unlockable=False), "", False))
        self.assertIn(b'class="pay__notice-btn-wrp"', still)

    def test_comment_endpoint_needs_token_and_cookie(self):
        cookie = [("Cookie", self.srv.session_cookie_header())]
        resp, body = get(self.srv, self.links["comment"], cookie)
        self.assertIn(b"\\u0026", body)  # '&' escaped the platform's way
        doc = json.loads(body)
        self.assertEqual(doc["base_resp"]["ret"], 0)
        first = doc["elected_comment"][0]
        self.assertEqual(first["content"], "写得真好，山里的风 & 城里的雨都在这里。<br/>期待明年！")
        self.assertEqual([r["nick_name"] for r in first["reply_new"]["reply_list"]], ["", "溪边的石头"])
        self.assertEqual(doc["elected_comment_total_cnt"], 2)
        for link, headers in [(self.links["comment"], []),
                              (self.links["comment"].replace("appmsg_token=1093_", "appmsg_token=9_"), cookie)]:
            self.assertEqual(json.loads(get(self.srv, link, headers)[1])["base_resp"]["ret"], -3)

    def test_faults(self):
        link = self.links["article"]
        self.srv.add_fault(match="article", fault="cut", times=1)
        with self.assertRaises(http.client.IncompleteRead):
            get(self.srv, link)
        self.srv.add_fault(match="mid=2650000016", fault="drop", times=1)
        with self.assertRaises(http.client.RemoteDisconnected):
            get(self.srv, link)
        self.srv.add_fault(match="article", fault="cut_chunked", times=1)
        with self.assertRaises(http.client.IncompleteRead):
            get(self.srv, link)
        self.srv.add_fault(match="article", fault="status500", times=1)
        resp, body = get(self.srv, link)
        self.assertEqual(resp.status, 500)
        self.assertTrue(body.rstrip().endswith(b"</html>"))
        self.srv.add_fault(match="article", fault="redirect", times=1, location="https://example.test/x")
        self.assertEqual(get(self.srv, link)[0].getheader("Location"), "https://example.test/x")
        for fault, ret in [("session_expired", -3), ("freq_control", -6)]:
            self.srv.add_fault(match="getmsg", fault=fault, times=1)
            self.assertEqual(json.loads(get(self.srv, getmsg_link(self.srv, 0))[1])["ret"], ret)
        self.srv.add_fault(match="getmsg", fault="invalid_inner_json", times=1)
        with self.assertRaises(ValueError):
            json.loads(json.loads(get(self.srv, getmsg_link(self.srv, 0))[1])["general_msg_list"])
        # Every rule is used up: the page comes whole again.
        resp, body = get(self.srv, link)
        self.assertEqual((resp.status, len(body)), (200, int(resp.getheader("Content-Length"))))
        with self.assertRaises(ValueError):
            self.srv.add_fault(match="article", fault="no_such_fault")

    def test_stall_holds_the_request_in_flight_until_stop(self):
        errors = []

        def fetch(t, link):
            try:
                t.get(link)
            except (http.client.HTTPException, OSError) as e:
                errors.append(e)
            finally:
                t.close()

        with StandIn(account=load_account(), state_dir=self.dir) as srv:
            srv.add_fault(match="article", fault="stall")
            threads = [threading.Thread(target=fetch, args=(Tunnel(srv), srv.links()["article"])) for _ in range(3)]
            for t in threads:
                t.start()
            deadline = time.monotonic() + 30  # a bound for a broken stand-in, not a speed check
            while srv.in_flight("article") < 3 and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(srv.max_in_flight("article"), 3)
            self.assertIsNone(srv.requests("article")[0]["t_end"])
        for t in threads:
            t.join(30)
        self.assertEqual(len(errors), 3)  # each client saw its body broken off
        self.assertEqual(srv.in_flight("article"), 0)
        self.assertTrue(all(r["t_end"] for r in srv.requests()))

    def test_log_keeps_wire_header_order_and_connections_are_reused(self):
        self.srv.reset_counters()
        self.srv.clear_requests()
        order = [("Authority", HOST), ("Scheme", "https"), ("Accept", "text/html"), ("User-Agent", "t/1")]
        t = Tunnel(self.srv)
        try:
            t.get(self.links["article"], order)
            t.get(self.links["history"], order)
        finally:
            t.close()
        reqs = self.srv.requests()
        self.assertEqual([r["kind"] for r in reqs], ["article", "history"])
        self.assertEqual([h[0] for h in reqs[0]["headers"]], ["Host", "Authority", "Scheme", "Accept", "User-Agent"])
        self.assertEqual(reqs[0]["conn_id"], reqs[1]["conn_id"])
        self.assertEqual(self.srv.tls_handshakes, 1)
        self.assertIn(("key", self.acct["key"]), [tuple(p) for p in reqs[0]["query"]])
        self.assertLessEqual(reqs[0]["t_start"], reqs[0]["t_end"])

    @unittest.skipUnless(shutil.which("curl"), "needs curl")
    def test_curl_reuses_one_tunnel_and_plain_proxy_works(self):
        self.srv.reset_counters()
        curl = ["curl", "-sS", "--proxy", "http://127.0.0.1:%d" % self.srv.port, "--cacert", self.srv.ca_file]
        out = subprocess.run(curl + ["-o", "/dev/null", "-o", "/dev/null", "-w", "%{http_code}\n",
                                     self.links["article"], self.links["history"]],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(out.stdout.split(), ["200", "200"], out.stderr)
        self.assertEqual(self.srv.tls_handshakes, 1)
        plain = subprocess.run(curl + [self.links["http_article"]], capture_output=True, timeout=60)
        self.assertIn('<meta property="og:title"'.encode(), plain.stdout)
        self.assertFalse(self.srv.requests()[-1]["tls"])
        refused = subprocess.run(curl + ["https://unknown.example.test/"], capture_output=True, timeout=60)
        self.assertNotEqual(refused.returncode, 0)
        self.assertEqual(self.srv.connects[-1], "unknown.example.test")

    def test_big_pages_stream_to_many_connections_at_once(self):
        size = 2_000_000
        acct = generate_account(12, page_size=size, subs_per_message=0, gzip=True)
        with StandIn(account=acct, state_dir=self.dir) as srv:
            results = {}

            def fetch(i, art):
                extra = [("Accept-Encoding", "gzip")] if i == 0 else []
                resp, body = get(srv, srv.article_link(art), extra)
                if resp.getheader("Content-Encoding") == "gzip":
                    body = gzip.decompress(body)
                results[i] = body

            threads = [threading.Thread(target=fetch, args=(i, m["articles"][0]))
                       for i, m in enumerate(acct["messages"])]
            for t in threads:
                t.start()
            for t in threads:
                t.join(120)
            self.assertEqual(sorted(results), list(range(12)))
            for i, body in results.items():
                self.assertEqual(len(body), size)
                self.assertIn(acct["messages"][i]["articles"][0]["title"].encode(), body)
                self.assertTrue(body.endswith(b"</html>\n"))
            self.assertEqual(srv.tls_handshakes, 12)

    def test_cli_writes_its_state_file_and_stops_on_sigterm(self):
        state = tempfile.mkdtemp(prefix="standin-cli-")
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "standin.py")
        proc = subprocess.Popen([sys.executable, script, "--state-dir", state, "--generate", "3"])
        try:
            info_path = os.path.join(state, "standin.json")
            deadline = time.monotonic() + 30
            while not os.path.exists(info_path) and proc.poll() is None and time.monotonic() < deadline:
                time.sleep(0.05)
            with open(info_path, encoding="utf-8") as f:
                info = json.load(f)
            self.assertEqual(info["env"]["https_proxy"], "http://127.0.0.1:%d" % info["port"])
            with socket.create_connection(("127.0.0.1", info["port"])) as s:
                s.sendall(b"GET " + info["links"]["http_article"].encode() + b" HTTP/1.1\r\nHost: "
                          + HOST.encode() + b"\r\nConnection: close\r\n\r\n")
                data = b""
                while chunk := s.recv(65536):
                    data += chunk
            self.assertTrue(data.startswith(b"HTTP/1.1 200 OK"))
            self.assertIn("第1篇".encode(), data)
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(30), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
            shutil.rmtree(state, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
