"""Link intake and session capture against the stand-in platform."""

import socket
import tempfile
import unittest

from harness import BANNER, PLATFORM_HEADERS, PlatformCase, summary
from standin_tls import CertStore

NOT_ARTICLE = "您输入的应该不是微信公众号文章链接，如果程序判断错误，请带上链接前往论坛反馈\n"


class IntakeTest(PlatformCase):
    def test_account_link_captures_cookies_and_token_masked(self):
        code, out, err = self.run_tolvane(["-D", "-n", "0", self.links["history"]])
        self.assertEqual((code, err), (0, ""))
        history = self.standin.requests("history")
        self.assertEqual(len(history), 1)
        # The header set in its order, and no cookies on the history request.
        self.assertEqual([h for h in history[0]["headers"] if h[0] in dict(PLATFORM_HEADERS)], [list(h) for h in PLATFORM_HEADERS])
        self.assertIsNone(self.header(history[0], "Cookie"))
        lines = out.split("\n")
        cookie_lines = [line for line in lines if line.startswith("cookie: ")]
        self.assertEqual(cookie_lines, [
            "cookie: wxuin=12***90; Path=/; HttpOnly",
            "cookie: devicetype=Win***x64; Path=/; HttpOnly",
            "cookie: lang=***; Path=/; HttpOnly",
            "cookie: pass_ticket=Xk2p***bA7d; Path=/; HttpOnly",
            "cookie: appmsg_token=1093***Ew~~; Path=/; Expires=Thu, 01-Jan-2099 00:00:00 GMT; HttpOnly",
            "cookie: wap_sid2=CNKE***lU4=; Path=/; HttpOnly; Expires=Thu, 01-Jan-2099 00:00:00 GMT",
        ])
        self.assertEqual(lines[lines.index(cookie_lines[-1]) + 1], "1093***Ew~~")
        self.assertNoSecrets(out)
        # Number 0: no page of the message list is requested.
        self.assertEqual(self.standin.requests("getmsg"), [])
        self.assertTrue(out.endswith("\n收集完毕,在命令行中添加 -off 0 可以从（接近）当前位置处继续下载\n\n"
                                     "开始下载文章...\n\n文章下载完成\n"), out)

    def test_message_list_requests_carry_the_whole_link_query(self):
        self.run_tolvane(["-D", "-n", "1", "-off", "20", self.links["history"]])
        getmsg = self.standin.requests("getmsg")
        self.assertEqual(len(getmsg), 1)
        expected = self.links["history"].replace("home", "getmsg", 1) + "&f=json&count=10&is_ok=1&offset=20"
        self.assertEqual("https://mp.weixin.qq.com" + getmsg[0]["target"], expected)
        self.assertIsNone(self.header(getmsg[0], "Cookie"))
        self.assertEqual([h for h in getmsg[0]["headers"] if h[0] in dict(PLATFORM_HEADERS)], [list(h) for h in PLATFORM_HEADERS])

    def test_expired_history_link_has_no_cookies_and_an_empty_token(self):
        code, out, _ = self.run_tolvane(["-D", "-n", "0", self.links["history_expired"]])
        self.assertEqual(code, 0)
        self.assertNotIn("cookie:", out)
        # An empty token prints an empty line after the summary.
        self.assertIn("下载链接：" + "https://mp.weixin.qq.com/mp/profile_ext?action=home", out)
        self.assertIn("\n\n收集完毕", out)

    def test_article_links_run_single_article_mode(self):
        for name in ("article", "short_article"):
            with self.subTest(name):
                self.standin.clear_requests()
                code, out, _ = self.run_tolvane(["-D", self.links[name]])
                self.assertEqual(code, 0)
                self.assertIn("进入单篇下载模式，除地址和保存路径外其他设置无效\n", out)
                msg, art = self.article_records()[0]
                title = art["title"].replace('"', "&quot;")
                self.assertIn("文章标题：%s, 发布时间：%d, 留言解析密钥：" % (title, msg["datetime"]), out)
                # The page is fetched once, with the platform's header set and no cookies.
                pages = self.standin.requests("article")
                self.assertEqual(len(pages), 1)
                self.assertEqual(self.header(pages[0], "Authority"), "mp.weixin.qq.com")
                self.assertIsNone(self.header(pages[0], "Cookie"))
                self.assertNoSecrets(out)

    def test_single_article_summary_masks_the_token(self):
        _, out, _ = self.run_tolvane(["-D", self.links["article"]])
        self.assertIn(", 留言解析密钥：1093***Ew~~\n", out)

    def test_account_wins_over_article_and_case_matters(self):
        both = self.links["history"] + "&x=/s/abc"
        _, out, _ = self.run_tolvane(["-D", "-n", "0", both])
        self.assertNotIn("进入单篇下载模式", out)
        self.assertEqual(len(self.standin.requests("history")), 1)
        self.standin.clear_requests()
        capitals = "https://mp.weixin.qq.com/S/Yx3kQ9vLmN2pA7cR5tB8wE"
        code, out, _ = self.run_tolvane(["-D", capitals])
        self.assertEqual(code, 0)
        self.assertEqual(out, BANNER + summary(self.ws.folder(), url=capitals) + NOT_ARTICLE)
        self.assertEqual(self.standin.requests(), [])

    def test_page_that_is_no_article_saves_nothing(self):
        code, out, _ = self.run_tolvane(["-D", self.links["deleted_article"]])
        self.assertEqual(code, 0)
        self.assertIn("】无法保存：该内容已被发布者删除\n", out)
        self.assertEqual(self.ws.files(), [])

    def test_history_page_that_breaks_off_is_reported(self):
        self.standin.add_fault("history", "cut")
        code, out, _ = self.run_tolvane(["-D", self.links["history"]])
        self.assertEqual(code, 0)
        self.assertIn("无法获取公众号历史消息页面：传输中断，收到的内容不完整", out)
        self.assertNoSecrets(out)
        self.assertEqual(self.standin.requests("getmsg"), [])

    def test_certificate_from_another_authority_is_refused(self):
        other = CertStore(tempfile.mkdtemp(prefix="other-ca-"))
        code, out, _ = self.run_tolvane(["-D", self.links["article"]], env={"SSL_CERT_FILE": other.ca_file})
        self.assertEqual(code, 1, "the article was not saved")
        self.assertIn("无法获取文章页面：安全连接失败，无法验证服务器证书", out)
        self.assertNoSecrets(out)
        self.assertEqual(self.standin.requests(), [])


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class PlatformDownTest(PlatformCase):
    def test_stopped_platform_is_reported_not_hung(self):
        proxy = "http://127.0.0.1:%d" % closed_port()
        down = {"https_proxy": proxy, "HTTPS_PROXY": proxy, "http_proxy": proxy, "HTTP_PROXY": proxy}
        # No article was listed from the account; the one article failed.
        for link, what, status in ((self.links["history"], "无法获取公众号历史消息页面：无法连接到服务器", 0),
                                   (self.links["article"], "无法获取文章页面：无法连接到服务器", 1)):
            code, out, err = self.run_tolvane(["-D", link], env=down, timeout=60)
            self.assertEqual((code, err), (status, ""))
            self.assertIn(what, out)
            self.assertIn("请检查网络连接和链接后重试\n", out)
            self.assertNoSecrets(out)
            self.assertIn("key=b7d1***7c6b", out, "the address is shown with its secrets masked")


if __name__ == "__main__":
    unittest.main()
