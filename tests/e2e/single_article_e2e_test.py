"""Single-article mode end to end: fetch, rewrite, comments, save, skip on rerun."""

import os
import subprocess
import unittest

from harness import PlatformCase, clean_title
from standin_account import load_account

TOAST = '<div id="js_like_toast" style="display: none;">'


def older_form_account():
    """The sample account served as pages of around 2020 (like toast, t/n script, double-quoted id)."""
    account = load_account()
    account["page_form"] = "2019"
    for message in account["messages"]:
        for article in message["articles"]:
            article["page_form"] = "2019"
    return account


class SingleArticleTest(PlatformCase):
    account = older_form_account()
    def record(self, title):
        return next((m, a) for m, a in self.article_records() if a["title"] == title)

    def link(self, title, session=True):
        return self.standin.article_link(self.record(title)[1], session=session)

    def saved(self, name):
        with open(os.path.join(self.ws.cwd, name), encoding="utf-8") as f:
            return f.read()

    def assertStamped(self, name, seconds):
        info = os.stat(os.path.join(self.ws.cwd, name))
        self.assertEqual((int(info.st_mtime), int(info.st_atime)), (seconds, seconds))

    def test_article_saved_with_comments_and_publish_time(self):
        msg, art = self.record("一张老照片背后的故事")
        code, out, err = self.run_tolvane(["-D", self.link(art["title"])])
        self.assertEqual((code, err), (0, ""))
        name = art["title"] + ".html"
        self.assertEqual(self.ws.files(), [name], "one complete file and no temporary one")
        self.assertStamped(name, msg["datetime"])
        page = self.saved(name)
        # Comments rendered in place, unescaped, before the like toast.
        fragment_at = page.index('<div class="discuss_container" id="js_cmt_main"')
        self.assertEqual(page.index(TOAST), page.index("</ul></div></div>", fragment_at) + len("</ul></div></div>"))
        self.assertIn('<strong class="nickname">老照片</strong>', page)
        self.assertIn("照片里的那座桥我小时候走过 <3", page)
        self.assertIn('<div class="nickname">作者</div></div></div></div><div class="discuss_message">'
                      '<div class="discuss_message_content js_reply_content">缘分！', page)
        # Rewritten to show offline.
        self.assertIn('<meta name="referrer" content="never"><style id="tolvane_reading_style">', page)
        self.assertNotIn("data-src", page)
        self.assertNotIn("user-select", page)
        self.assertNotIn("&amp;", page)
        self.assertIn('class="pay__gift" style="display:none;"', page)
        self.assertIn("f=new Date()", page)
        link_target = page[:page.index('" id="js_name"')].rsplit('href="', 1)[1]
        self.assertTrue(link_target.startswith("https://mp.weixin.qq.com/s?__biz="), link_target)
        self.assertNotIn("&key=", link_target)
        self.assertNotIn("&pass_ticket=", link_target)
        # Only what says which article it is: no session value of any name.
        self.assertEqual(link_target, self.link(art["title"], session=False).rsplit("&scene=", 1)[0])
        self.assertNoSecrets(out)
        # Requests: the page fetched once, with the header set and no cookies, kept for the
        # save, and the comment request with the cookies the page set.
        pages = self.standin.requests("article")
        self.assertEqual(len(pages), 1)
        self.assertEqual(self.header(pages[0], "Authority"), "mp.weixin.qq.com")
        self.assertIsNone(self.header(pages[0], "Cookie"))
        comments = self.standin.requests("comment")
        self.assertEqual(len(comments), 1)
        self.assertEqual("https://mp.weixin.qq.com" + comments[0]["target"], self.standin.comment_link(art))
        self.assertEqual(self.header(comments[0], "Authority"), "mp.weixin.qq.com")
        self.assertEqual(sorted(self.header(comments[0], "Cookie").split("; ")),
                         sorted(self.standin.session_cookie_header().split("; ")))

    def test_rerun_skips_without_fetching_again(self):
        msg, art = self.record("编辑部的第一封信")
        self.run_tolvane(["-D", self.link(art["title"])])
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", self.link(art["title"])])
        self.assertEqual(code, 0)
        self.assertIn("文章【编辑部的第一封信】已存在，且修改日期相同，判定为已下载，跳过\n", out)
        self.assertEqual(self.standin.requests("article"), [], "the record knows the article by its address")
        self.assertEqual(self.standin.requests("comment"), [])
        self.assertEqual(self.ws.files(), ["编辑部的第一封信.html"])

    def test_same_name_with_another_time_gets_a_time_stamped_name(self):
        msg, art = self.record("编辑部的第一封信")
        taken = os.path.join(self.ws.cwd, "编辑部的第一封信.html")
        with open(taken, "w") as f:
            f.write("an older article of the same title")
        os.utime(taken, (1000, 1000))
        code, out, _ = self.run_tolvane(["-D", self.link(art["title"])])
        self.assertIn("文章【编辑部的第一封信】已存在，但修改日期不同，判定为重复标题，追加时间戳\n", out)
        stamped = "编辑部的第一封信_%d000.html" % msg["datetime"]
        self.assertEqual(self.ws.files(), sorted([stamped, "编辑部的第一封信.html"]))
        self.assertEqual(self.saved("编辑部的第一封信.html"), "an older article of the same title")
        self.assertStamped(stamped, msg["datetime"])
        self.assertIn("从第一期就关注了", self.saved(stamped))

    def test_title_characters_a_file_name_cannot_hold(self):
        msg, art = self.record("创刊号: 为什么要写山?")
        self.run_tolvane(["-D", self.link(art["title"])])
        self.assertEqual(self.ws.files(), ["创刊号_ 为什么要写山_.html"])
        self.assertEqual(clean_title(art["title"]) + ".html", "创刊号_ 为什么要写山_.html")

    def test_paid_article_unlocked_with_the_session_cookies(self):
        msg, art = self.record("付费专栏：如何在山间搭一座小屋")
        code, out, _ = self.run_tolvane(["-D", self.link(art["title"])])
        self.assertIn("当前出现付费文章【付费专栏：如何在山间搭一座小屋】，使用登录信息获取数据\r"
                      "付费文章【付费专栏：如何在山间搭一座小屋】内容获取成功，祝您阅读愉快！\n", out)
        page = self.saved("付费专栏：如何在山间搭一座小屋.html")
        self.assertNotIn('class="pay__notice-btn-wrp"', page)
        self.assertIn("这是只有付费读者才能看到的段落：屋顶的做法。", page)
        fetches = self.standin.requests("article")
        self.assertEqual(len(fetches), 2)
        self.assertIsNone(self.header(fetches[0], "Cookie"))
        self.assertIn("wap_sid2=", self.header(fetches[1], "Cookie"))

    def test_paid_article_without_a_session_is_saved_as_shown(self):
        msg, art = self.record("付费专栏：如何在山间搭一座小屋")
        code, out, _ = self.run_tolvane(["-D", self.link(art["title"], session=False)])
        self.assertIn("【付费专栏：如何在山间搭一座小屋】内容获取失败，请检查您是否已经付费！\n", out)
        page = self.saved("付费专栏：如何在山间搭一座小屋.html")
        self.assertIn('class="pay__notice-btn-wrp"', page)
        self.assertNotIn("这是只有付费读者才能看到的段落", page)

    def test_session_cookies_do_not_follow_a_redirect_to_another_host(self):
        msg, art = self.record("付费专栏：如何在山间搭一座小屋")
        self.standin.add_host("other.example.com")
        # The page's fetch goes through; the paid re-fetch, which carries the cookies,
        # is sent on to another host.
        self.standin.add_fault("article", "delay", times=1, seconds=0)
        moved = self.standin.article_link(art).replace("mp.weixin.qq.com", "other.example.com")
        self.standin.add_fault("article", "redirect", times=1, location=moved)
        self.run_tolvane(["-D", self.link(art["title"])])
        fetches = self.standin.requests("article")
        self.assertEqual([r["host"] for r in fetches],
                         ["mp.weixin.qq.com"] * 2 + ["other.example.com"])
        self.assertIn("wap_sid2=", self.header(fetches[1], "Cookie"))
        self.assertIsNone(self.header(fetches[2], "Cookie"))

    def test_redirect_to_a_local_file_is_refused(self):
        self.standin.add_fault("article", "redirect", location="file:///etc/passwd")
        code, out, _ = self.run_tolvane(["-D", self.link("编辑部的第一封信")])
        self.assertEqual(code, 1)
        self.assertIn("无法获取文章页面：不支持的地址类型", out)
        self.assertIn("\n请检查网络连接和链接后重试\n", out)
        self.assertEqual(self.ws.files(), [])

    def test_plain_article_is_fetched_once(self):
        self.run_tolvane(["-D", self.link("编辑部的第一封信")])
        self.assertEqual(len(self.standin.requests("article")), 1)

    def test_no_comment_request_without_token_id_or_full_address(self):
        cases = {
            "empty token": self.link("一张老照片背后的故事", session=False),
            "comment id 0": self.link("周末读书会｜《瓦尔登湖》"),
            "short link": self.links["short_article"],
        }
        for what, link in cases.items():
            with self.subTest(what):
                self.start_over()
                code, out, _ = self.run_tolvane(["-D", link])
                self.assertEqual(code, 0)
                self.assertEqual(self.standin.requests("comment"), [])
                (name,) = self.ws.files()
                self.assertNotIn("js_cmt_main", self.saved(name))

    def test_page_cut_short_is_not_saved(self):
        # The page's one fetch breaks off: the title it would have told is not known.
        self.standin.add_fault("article", "cut")
        code, out, _ = self.run_tolvane(["-D", self.link("编辑部的第一封信")])
        self.assertEqual(code, 1)
        self.assertIn("无法获取文章页面：传输中断，收到的内容不完整", out)
        self.assertIn("\n请检查网络连接和链接后重试\n", out)
        self.assertNoSecrets(out)
        self.assertEqual(self.ws.files(), [])

    def test_error_page_is_not_saved_as_the_article(self):
        self.standin.add_fault("article", "status500")
        code, out, _ = self.run_tolvane(["-D", self.link("编辑部的第一封信")])
        self.assertEqual(code, 1)
        self.assertIn("无法获取文章页面：服务器返回错误（HTTP 500）", out)
        self.assertIn("\n请检查网络连接和链接后重试\n", out)
        self.assertEqual(self.ws.files(), [])

    def test_comment_failure_keeps_the_page_without_comments(self):
        for fault, reason in (("cut", "传输中断"), ("status500", "服务器返回错误（HTTP 500）")):
            with self.subTest(fault):
                self.start_over()
                self.standin.add_fault("comment", fault)
                code, out, _ = self.run_tolvane(["-D", self.link("编辑部的第一封信")])
                self.assertIn("文章【编辑部的第一封信】的精选留言获取失败：" + reason, out)
                self.assertIn("，已保存不含留言的页面，之后用带登录信息的链接加 -c 运行可补上留言\n", out)
                self.assertNoSecrets(out)
                page = self.saved("编辑部的第一封信.html")
                self.assertNotIn("js_cmt_main", page)
                self.assertTrue(page.rstrip().endswith("</html>"))

    def test_interrupted_leftover_is_replaced(self):
        msg, art = self.record("编辑部的第一封信")
        leftover = os.path.join(self.ws.cwd, ".编辑部的第一封信.html.part")
        with open(leftover, "w") as f:
            f.write("half a page from a run that was killed")
        self.run_tolvane(["-D", self.link(art["title"])])
        self.assertEqual(self.ws.files(), ["编辑部的第一封信.html"])
        self.assertStamped("编辑部的第一封信.html", msg["datetime"])


def long_title_account():
    account = load_account()
    account["messages"] = [{"datetime": 1700000000, "mid": "2650000099",
                            "articles": [{"title": "很长的标题" * 20, "copyright_stat": 11}]}]
    return account


class UnwritableTest(PlatformCase):
    account = long_title_account()

    def test_long_title_is_cut_to_a_name_every_file_system_takes(self):
        msg, art = next(iter(self.article_records()))
        code, out, _ = self.run_tolvane(["-D", self.standin.article_link(art)])
        self.assertEqual(code, 0)
        name = clean_title(art["title"]) + ".html"
        self.assertLess(len(name.encode("utf-8")), 255)
        self.assertEqual(self.ws.files(), [name])

    def test_name_the_file_system_refuses_is_reported_and_nothing_left(self):
        msg, art = next(iter(self.article_records()))
        folder = os.path.join(self.ws.cwd, "locked")
        os.makedirs(folder)
        # Even root cannot create files in an immutable folder.
        subprocess.run(["chattr", "+i", folder], check=True)
        try:
            code, out, _ = self.run_tolvane(["-D", "-p", folder, self.standin.article_link(art)])
        finally:
            subprocess.run(["chattr", "-i", folder])
        self.assertEqual(code, 1)
        self.assertIn("保存失败：没有写入权限", out)
        self.assertEqual(self.ws.files(folder), [])

    @unittest.skipIf(os.geteuid() == 0, "root writes into read-only folders")
    def test_read_only_folder_is_reported(self):
        msg, art = next(iter(self.article_records()))
        folder = os.path.join(self.ws.cwd, "ro")
        os.makedirs(folder)
        os.chmod(folder, 0o555)
        code, out, _ = self.run_tolvane(["-D", "-p", folder, self.standin.article_link(art)])
        self.assertIn("保存失败：没有写入权限", out)
        self.assertEqual(self.ws.files(folder), [])


if __name__ == "__main__":
    unittest.main()
