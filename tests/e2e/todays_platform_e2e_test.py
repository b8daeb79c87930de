"""Pages as the platform serves them today (2025–2026): saved with their comments in both modes,
notice pages never saved, share posts readable without scripts, titles decoded."""

import os
import unittest
from urllib.parse import quote

from harness import PlatformCase, clean_title, legacy_clean_title, saved_pages

FRAGMENT = '<div class="discuss_container" id="js_cmt_main"'


def query(request):
    return dict(request["query"])


class TodaysAccountTest(PlatformCase):
    """The sample account, served in today's forms, saved whole with -O."""

    def read(self, name):
        with open(os.path.join(self.ws.cwd, name), encoding="utf-8") as f:
            return f.read()

    def records(self, **where):
        return [(m, a) for m, a in self.article_records()
                if all(a.get(k) == v for k, v in where.items())]

    def test_account_run_places_comments_and_names_notices(self):
        code, out, err = self.run_tolvane(["-D", "-O", self.links["history"]])
        self.assertEqual((code, err), (0, ""))
        notices = [a for _, a in self.article_records() if a["notice"]]
        self.assertEqual(len(notices), 3)
        texts = {"deleted": "该内容已被发布者删除", "violation": "此内容因违规无法查看",
                 "unavailable": "该内容暂时无法查看"}
        for art in notices:
            self.assertIn("文章【%s】无法保存：%s\n" % (clean_title(art["title"]), texts[art["notice"]]), out)
        files = saved_pages(self.ws.cwd)
        for art in notices:
            self.assertNotIn(clean_title(art["title"]) + ".html", files)
        self.assertIn("，无法保存 3 篇，失败 0 篇\n", out)
        # Every comment request asks for the article's own thread, never a related one.
        by_mid_idx = {(a["mid"], a["idx"]): a for _, a in self.article_records()}
        comment_requests = self.standin.requests("comment")
        self.assertTrue(comment_requests)
        for request in comment_requests:
            q = query(request)
            self.assertEqual(q["comment_id"], by_mid_idx[(q["appmsgid"], q["idx"])]["comment_id"])
            self.assertIn("&appmsg_token=%s&" % self.acct["token"], request["target"])
        # The comments stand right after the article body of an ordinary page.
        msg, art = self.records(title="一张老照片背后的故事")[0]
        page = self.read(clean_title(art["title"]) + ".html")
        self.assertNotIn("js_like_toast", page)
        self.assertIn(art["comments"][0]["content"], page)
        self.assertLess(page.index('id="js_content"'), page.index(FRAGMENT))
        self.assertLess(page.index(FRAGMENT), page.index("</body>"))
        # Replies of the 2016–2017 form are shown with their comment.
        _, older = self.records(comment_form="2017")[0]
        page = self.read(clean_title(older["title"]) + ".html")
        for comment in older["comments"]:
            self.assertIn(comment["content"], page)
            for reply in comment.get("reply_new", {}).get("reply_list", []):
                self.assertIn(reply["content"], page)
        # Share posts show what their scripts hold.
        _, image_share = self.records(kind="image_share")[0]
        page = self.read(clean_title(image_share["title"]) + ".html")
        self.assertGreaterEqual(page.count('<img class="tolvane_share_picture" src="https://mmbiz.qpic.cn/'), 2)
        self.assertNotIn("\\x26amp;", page[page.index("tolvane_share_picture"):page.index("tolvane_share_picture") + 400])

        # The folder's index lists every saved article, linked by relative address, and the CSV too.
        with open(os.path.join(self.ws.cwd, "目录.htm"), encoding="utf-8") as f:
            index = f.read()
        self.assertIn("共 %d 篇" % len(files), index)
        for name in files:
            self.assertIn('href="%s"' % quote(name, safe="/-._~"), index)
        with open(os.path.join(self.ws.cwd, "articles.csv"), "rb") as f:
            csv_bytes = f.read()
        self.assertTrue(csv_bytes.startswith(b"\xef\xbb\xbf"))
        self.assertEqual(csv_bytes.count(b"\r\n"), len(files) + 1)

        # A rerun asks for the notices again, and for nothing else.
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", "-O", self.links["history"]])
        self.assertEqual(code, 0)
        asked = sorted((query(r)["mid"], query(r)["idx"]) for r in self.standin.requests("article"))
        self.assertEqual(asked, sorted((a["mid"], a["idx"]) for a in notices))
        self.assertEqual(self.standin.requests("comment"), [])
        self.assertEqual(saved_pages(self.ws.cwd), files)

    def test_titles_are_decoded_and_older_names_still_count(self):
        msg, art = self.records(title="Tom &amp; Jerry &quot;精选&quot;")[0]
        self.assertEqual(clean_title(art["title"]), "Tom & Jerry 精选")
        # An archive made before: the undecoded name, stamped with the publish time.
        older = legacy_clean_title(art["title"]) + ".html"
        self.assertEqual(older, "Tom &amp; Jerry &quot;精选&quot;.html")
        path = os.path.join(self.ws.cwd, older)
        with open(path, "w", encoding="utf-8") as f:
            # Saved pages keep the platform's scripts, with the article's own ids.
            f.write("<html><script>var mid = \"%s\" || \"\";var idx = \"%s\" || \"\";</script>"
                    "saved before</html>" % (art["mid"], art["idx"]))
        os.utime(path, (msg["datetime"], msg["datetime"]))
        code, out, _ = self.run_tolvane(["-D", self.standin.article_link(art)])
        self.assertEqual(code, 0)
        self.assertIn("已存在，且修改日期相同，判定为已下载，跳过\n", out)
        self.assertEqual(saved_pages(self.ws.cwd), [older], "no second copy")
        self.assertEqual(len(self.standin.requests("article")), 1, "the page, fetched once")
        # Without the older file the decoded name is used.
        os.remove(path)
        self.run_tolvane(["-D", self.standin.article_link(art)])
        self.assertEqual(saved_pages(self.ws.cwd), ["Tom & Jerry 精选.html"])


class TodaysSingleArticleTest(PlatformCase):
    def test_current_page_saved_with_its_comments(self):
        msg, art = next((m, a) for m, a in self.article_records() if a["title"] == "编辑部的第一封信")
        code, out, err = self.run_tolvane(["-D", self.standin.article_link(art)])
        self.assertEqual((code, err), (0, ""))
        name = clean_title(art["title"]) + ".html"
        self.assertEqual(saved_pages(self.ws.cwd), [name])
        self.assertEqual(int(os.stat(os.path.join(self.ws.cwd, name)).st_mtime), msg["datetime"])
        with open(os.path.join(self.ws.cwd, name), encoding="utf-8") as f:
            page = f.read()
        self.assertIn(FRAGMENT, page)
        self.assertIn(art["comments"][0]["content"], page)
        # The token is the text inside its first pair of quotes, sent as the page holds it.
        comment = self.standin.requests("comment")
        self.assertEqual(len(comment), 1)
        self.assertIn("&appmsg_token=%s&" % self.acct["token"], comment[0]["target"])
        self.assertNoSecrets(out)

    def test_notice_is_named_and_not_saved(self):
        for link, text in [("notice_deleted", "该内容已被发布者删除"), ("notice_violation", "此内容因违规无法查看"),
                           ("notice_unavailable", "该内容暂时无法查看")]:
            with self.subTest(link):
                self.start_over()
                code, out, _ = self.run_tolvane(["-D", self.links[link]])
                self.assertEqual(code, 0)
                self.assertIn("】无法保存：%s\n" % text, out)
                self.assertEqual(self.ws.files(), [])
                self.assertNoSecrets(out)

    def test_share_post_text_stands_in_the_page(self):
        msg, art = next((m, a) for m, a in self.article_records() if a["kind"] == "text_share")
        code, out, _ = self.run_tolvane(["-D", self.links["text_share_article"]])
        self.assertEqual(code, 0)
        files = saved_pages(self.ws.cwd)
        self.assertEqual(len(files), 1, out)
        # The title's literal "\n" read as spaces.
        self.assertNotIn("\\n", files[0])
        with open(os.path.join(self.ws.cwd, files[0]), encoding="utf-8") as f:
            page = f.read()
        shown = page[page.index('<span class="tolvane_share_text">'):]
        shown = shown[:shown.index("</span>")]
        for line in art["share_text"].split("\n"):
            self.assertIn(line.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;"), shown)
        self.assertEqual(shown.count("<br>"), art["share_text"].count("\n"))


class SessionStaysOnThePlatformTest(PlatformCase):
    account = {"messages": [
        {"datetime": 1767139200, "articles": [
            {"title": "别处的付费文章", "copyright_stat": 11, "paid": True,
             "content_url": "http://other.example/s?__biz=MzA5NzAxNjkxMw==&amp;mid=2650000009&amp;idx=1"
                            "&amp;sn=aaaa#rd", "mid": "2650000009", "sn": "aaaa"}]}]}

    def test_other_hosts_get_no_cookies_and_no_key(self):
        self.standin.add_host("other.example")
        code, out, _ = self.run_tolvane(["-D", self.links["history"]])
        self.assertEqual(code, 0)
        requests = self.standin.requests("article")
        self.assertEqual({r["host"] for r in requests}, {"other.example"})
        self.assertEqual(len(requests), 2, "fetched again for the paid notice")
        for request in requests:
            self.assertIsNone(self.header(request, "Cookie"))
        # A link of the user's on another host loses its session parameters.
        self.standin.clear_requests()
        art = self.article_records()[0][1]
        link = self.standin.article_link(art).replace("https://mp.weixin.qq.com/", "https://other.example/")
        self.run_tolvane(["-D", link])
        for request in self.standin.requests("article"):
            self.assertEqual(request["host"], "other.example")
            names = [k for k, _ in request["query"]]
            self.assertNotIn("key", names)
            self.assertNotIn("pass_ticket", names)
            self.assertIsNone(self.header(request, "Cookie"))


class CommentErrorTest(PlatformCase):
    account = {"messages": [
        {"datetime": 1767139200, "articles": [
            {"title": "留言接口报错：" + error, "copyright_stat": 11, "comment_error": error,
             "comments": [{"nick_name": "甲", "content": "不会出现", "logo_url": "http://wx.qlogo.cn/x/132"}]}
            for error in ("no_session", "ret", "not_json")]}]}

    def test_an_error_answer_is_said_and_the_page_saved_without_comments(self):
        code, out, _ = self.run_tolvane(["-D", "-t", "1", self.links["history"]])
        self.assertEqual(code, 0)
        self.assertEqual(out.count("的精选留言获取失败："), 3, out)
        self.assertIn("其中 3 篇已保存但缺少精选留言", out)
        for name in saved_pages(self.ws.cwd):
            with open(os.path.join(self.ws.cwd, name), encoding="utf-8") as f:
                self.assertNotIn(FRAGMENT, f.read())


if __name__ == "__main__":
    unittest.main()
