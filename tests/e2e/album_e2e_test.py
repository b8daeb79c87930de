"""Album links (合集) end to end: paged by the cursor without any session, saved like an account,
update mode after a complete reading, and a platform that limits the network stops the run politely."""

import os
import unittest

from harness import PlatformCase, clean_title, saved_pages
from standin_account import generate_account

SESSION_PARAMETERS = {"key", "pass_ticket", "uin", "appmsg_token", "wxtoken"}


class AlbumTest(PlatformCase):
    # 45 one-article messages, all in one album: three pages of 20, 20 and 5.
    account = generate_account(45, subs_per_message=0, original_ratio=0.5, album_size=45)

    def album_articles(self):
        by_id = {(a["mid"], a["idx"]): (m, a) for m, a in self.article_records()}
        refs = [(r["mid"], r["idx"]) if isinstance(r, dict) else tuple(r) for r in self.acct["albums"][0]["items"]]
        return [by_id[ref] for ref in refs]

    def test_album_saved_without_any_session(self):
        code, out, err = self.run_tolvane(["-D", "-t", "4", self.links["album"]])
        self.assertEqual((code, err), (0, ""))
        self.assertIn("合集链接不含登录信息，文章将不带留言保存\n", out)
        self.assertEqual(out.count("合集链接不含登录信息"), 1)
        records = self.album_articles()
        # -O has no effect: every item is saved, original or not.
        self.assertEqual(saved_pages(self.ws.cwd), sorted(clean_title(a["title"]) + ".html" for _, a in records))
        for msg, art in records:
            path = os.path.join(self.ws.cwd, clean_title(art["title"]) + ".html")
            self.assertEqual(int(os.stat(path).st_mtime), msg["datetime"])
        pages = self.standin.requests("album")
        self.assertEqual(len(pages), 3)
        for page in pages:
            self.assertIsNone(self.header(page, "Cookie"))
            self.assertFalse(SESSION_PARAMETERS & {k for k, _ in page["query"]}, page["target"])
            self.assertIn(["f", "json"], page["query"])
        for before, after in zip(pages, pages[1:]):
            self.assertGreaterEqual(after["t_start"] - before["t_start"], 2.0)
        # The cursor: each page starts after the last item of the one before.
        self.assertNotIn("begin_msgid", dict(pages[0]["query"]))
        self.assertEqual(dict(pages[1]["query"])["begin_msgid"], records[19][1]["mid"])
        self.assertEqual(self.standin.requests("comment"), [])
        for request in self.standin.requests("article"):
            self.assertIsNone(self.header(request, "Cookie"))
        self.assertIn("本次：新保存 45 篇", out)

        # Update mode after a complete reading: one album page, no article request.
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", "-u", self.links["album"]])
        self.assertEqual(code, 0)
        self.assertEqual(len(self.standin.requests("album")), 1, out)
        self.assertEqual(self.standin.requests("article"), [])

    def test_unknown_album_ends_with_a_message(self):
        code, out, _ = self.run_tolvane(["-D", self.links["album_unknown"]])
        self.assertEqual(code, 0)
        self.assertIn("10004", out)
        self.assertEqual(self.standin.requests("article"), [])
        self.assertEqual(saved_pages(self.ws.cwd), [])


class VerificationTest(PlatformCase):
    account = generate_account(12, subs_per_message=0, original_ratio=1.0)

    def tearDown(self):
        self.standin.set_verify_after(None)
        super().tearDown()

    def test_three_verification_pages_in_a_row_stop_the_run_and_a_later_run_completes_it(self):
        self.standin.set_verify_after(4)
        code, out, err = self.run_tolvane(["-D", "-t", "1", self.links["history"]])
        self.assertEqual((code, err), (1, ""))
        self.assertEqual(len(saved_pages(self.ws.cwd)), 4)
        verified = [r for r in self.standin.requests("article") if r["fault"] == "verify"]
        self.assertEqual(len(verified), 3, "no download starts after the third")
        self.assertIn("平台正在限制当前网络的访问", out)
        self.assertIn("本次：新保存 4 篇，已存在 0 篇，无法保存 3 篇，失败 0 篇，未开始 5 篇", out)
        # Nothing that was not saved passes for saved: a later run saves the rest.
        self.standin.set_verify_after(None)
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", self.links["history"]])
        self.assertEqual(len(saved_pages(self.ws.cwd)), 12)
        self.assertEqual(len(self.standin.requests("article")), 8)


class UpdateModeTest(PlatformCase):
    # Four pages of ten one-article messages.
    account = generate_account(40, subs_per_message=0, original_ratio=1.0)

    def test_update_costs_one_page_once_the_list_was_read_to_its_end(self):
        # A first run with -u on a folder without a record is a full run.
        code, out, _ = self.run_tolvane(["-D", "-u", self.links["history"]])
        self.assertEqual(len(self.standin.requests("getmsg")), 4)
        self.assertEqual(len(saved_pages(self.ws.cwd)), 40)
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", "-u", self.links["history"]])
        self.assertEqual(code, 0)
        self.assertEqual(len(self.standin.requests("getmsg")), 1, out)
        self.assertEqual(self.standin.requests("article"), [])
        # Without -u, as before: the whole list.
        self.standin.clear_requests()
        self.run_tolvane(["-D", self.links["history"]])
        self.assertEqual(len(self.standin.requests("getmsg")), 4)

    def test_update_after_a_run_that_stopped_short_reads_on(self):
        # An -n run reads one page: the older articles were never fetched.
        self.run_tolvane(["-D", "-n", "10", self.links["history"]])
        self.assertEqual(len(saved_pages(self.ws.cwd)), 10)
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", "-u", self.links["history"]])
        self.assertIn("上次没有读完文章列表", out)
        self.assertEqual(len(self.standin.requests("getmsg")), 4)
        self.assertEqual(len(self.standin.requests("article")), 30)
        self.assertEqual(len(saved_pages(self.ws.cwd)), 40)


if __name__ == "__main__":
    unittest.main()
