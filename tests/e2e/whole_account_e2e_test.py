"""Whole-account mode (-a) end to end: from one article link of an account whose message list is
closed, its albums (one named only in another album's page), its homepage's columns and the
articles its pages link to are saved, each once, at the walk's pace and without any session; a
verification stop is taken up by the same command; a closed list alone ends with status 1."""

import os
import unittest

from harness import PlatformCase, clean_title, saved_pages
from standin_account import generate_account, generate_walk_account

SESSION_PARAMETERS = {"key", "pass_ticket", "uin", "appmsg_token", "wxtoken", "exportkey"}


class WholeAccountTest(PlatformCase):
    account = generate_walk_account()

    def tearDown(self):
        self.standin.set_verify_after(None)
        super().tearDown()

    def arts(self):
        return [art for _, art in self.article_records()]

    def seed(self):
        return self.standin.article_link(self.arts()[0], session=False)

    def article_ids(self, requests):
        """(mid, idx) of each article request answered with a page, short links by their id."""
        by_short = {a["short_id"]: (a["mid"], a["idx"]) for a in self.arts()}
        out = []
        for r in requests:
            if r["fault"] == "verify":
                continue
            if r["path"].startswith("/s/"):
                out.append(by_short.get(r["path"][3:], r["path"]))
            else:
                q = dict(r["query"])
                out.append((q.get("mid"), q.get("idx")))
        return out

    def assertAnonymous(self, requests):
        for r in requests:
            self.assertIsNone(self.header(r, "Cookie"), r["target"])
            self.assertFalse(SESSION_PARAMETERS & {k for k, _ in r["query"]}, r["target"])

    def test_one_article_link_saves_the_whole_account_once(self):
        code, out, err = self.run_tolvane(["-D", "-a", "-t", "4", self.seed()])
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("进入整个公众号模式", out)
        expected = sorted(clean_title(a["title"]) + ".html" for a in self.arts())
        self.assertEqual(saved_pages(self.ws.cwd), expected)
        # Each article asked for once; none of the other account.
        ids = self.article_ids(self.standin.requests("article"))
        self.assertEqual(sorted(ids), sorted((a["mid"], a["idx"]) for a in self.arts()))
        for r in self.standin.requests("article"):
            self.assertNotIn("MzI0MDAwMDAwMQ", r["target"])
        # Albums and homepage listed without any session, two seconds apart.
        lists = self.standin.requests("album") + self.standin.requests("homepage")
        self.assertAnonymous(lists)
        self.assertAnonymous(self.standin.requests("article"))
        self.assertEqual({dict(r["query"]).get("album_id") for r in self.standin.requests("album")},
                         {a["album_id"] for a in self.acct["albums"]})
        lists.sort(key=lambda r: r["t_start"])
        self.assertEqual(len(lists), 3 + 3)  # one page of each album; the homepage and its two columns
        for before, after in zip(lists, lists[1:]):
            self.assertGreaterEqual(after["t_start"] - before["t_start"], 2.0, (before["target"], after["target"]))
        self.assertEqual(self.standin.requests("comment"), [])
        # Article requests past the first burst at the walk's pace: 60 requests with a burst of 30
        # and then one every 1.5 s take at least 29 spacings.
        starts = sorted(r["t_start"] for r in self.standin.requests("article"))
        self.assertGreaterEqual(starts[-1] - starts[0], 29 * 1.5 - 0.5)
        self.assertIn("找到 3 个合集（共 45 篇）、主页 2 栏、文中互链 7 篇；其他公众号的文章 1 篇，未下载", out)
        self.assertIn("本次：新保存 60 篇", out)
        self.assertNotIn("留待下次运行", out)

    def test_a_verification_stop_is_taken_up_by_the_same_command(self):
        self.standin.set_verify_after(20)
        command = ["-D", "-a", "-t", "2", self.seed()]
        code, out, _ = self.run_tolvane(command)
        self.assertEqual(code, 1, out)
        self.assertIn("平台正在限制当前网络的访问", out)
        self.assertIn("留待下次运行", out)
        first = self.article_ids(self.standin.requests("article"))
        self.assertEqual(len(saved_pages(self.ws.cwd)), 20)
        self.standin.set_verify_after(None)
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(command)
        self.assertEqual(code, 0, out)
        second = self.article_ids(self.standin.requests("article"))
        self.assertEqual(sorted(first + second), sorted((a["mid"], a["idx"]) for a in self.arts()))
        self.assertEqual(len(saved_pages(self.ws.cwd)), 60)

    def test_a_closed_list_alone_ends_with_status_1_and_names_the_link_to_give(self):
        code, out, _ = self.run_tolvane(["-D", self.links["history"]])
        self.assertEqual(code, 1, out)
        self.assertIn("平台没有返回这个链接的文章列表", out)
        self.assertIn("复制链接", out)
        self.assertNotIn("开始下载文章", out)
        self.assertNotIn("文章下载完成", out)
        self.assertNotIn("-off", out)
        self.assertEqual(self.standin.requests("article"), [])
        self.assertEqual(saved_pages(self.ws.cwd), [])


class WholeFolderUpdateTest(PlatformCase):
    """-u -p FOLDER with no link, after a whole-account run: the record's albums and homepage are read
    to their first page of saved articles, and only what is new is requested."""
    account = generate_walk_account()

    def tearDown(self):
        self.standin.set_verify_after(None)
        super().tearDown()

    def test_a_stopped_walk_is_completed_by_update_over_the_folder(self):
        """The record keeps the sources found and the frontier: -u over the folder, which reads no saved
        page, goes on where the stopped walk ended and asks for nothing twice."""
        arts = [art for _, art in self.article_records()]
        folder = os.path.join(self.ws.cwd, "停下")
        self.standin.set_verify_after(20)
        code, out, _ = self.run_tolvane(["-D", "-a", "-t", "2", "-p", folder,
                                         self.standin.article_link(arts[0], session=False)])
        self.assertEqual(code, 1, out)
        answered = [r for r in self.standin.requests("article") if r["fault"] != "verify"]
        self.assertEqual(len(saved_pages(folder)), 20)
        self.standin.set_verify_after(None)
        self.standin.clear_requests()
        code, out, err = self.run_tolvane(["-D", "-u", "-p", folder])
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(len(saved_pages(folder)), 60, out)
        ids = lambda rs: [(dict(r["query"]).get("mid"), dict(r["query"]).get("idx")) if not r["path"].startswith("/s/")
                          else r["path"] for r in rs]  # noqa: E731
        second = ids(self.standin.requests("article"))
        self.assertEqual(len(second), len(set(second)))
        self.assertFalse(set(ids(answered)) & set(second), "nothing saved is asked for again")

    def test_an_album_saved_in_album_mode_is_a_source_of_the_folder(self):
        folder = os.path.join(self.ws.cwd, "合集")
        album = self.acct["albums"][1]
        code, out, _ = self.run_tolvane(["-D", "-t", "4", "-p", folder, self.standin.album_link(album["album_id"])])
        self.assertEqual(code, 0, out)
        self.assertEqual(len(saved_pages(folder)), len(album["items"]))
        self.standin.clear_requests()
        code, out, err = self.run_tolvane(["-D", "-u", "-p", folder])
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(self.standin.requests("article"), [], out)
        self.assertEqual({dict(r["query"])["album_id"] for r in self.standin.requests("album")}, {album["album_id"]})
        self.assertEqual(self.standin.requests("homepage"), [])

    def test_update_over_the_folder_asks_only_for_what_is_new(self):
        arts = [art for _, art in self.article_records()]
        folder = os.path.join(self.ws.cwd, "存档")
        seed = self.standin.article_link(arts[0], session=False)
        code, out, _ = self.run_tolvane(["-D", "-a", "-t", "4", "-p", folder, seed])
        self.assertEqual(code, 0, out)
        self.assertEqual(len(saved_pages(folder)), 60)

        self.standin.clear_requests()
        code, out, err = self.run_tolvane(["-D", "-u", "-p", folder])
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(self.standin.requests("article"), [], out)
        self.assertEqual(self.standin.requests("image"), [], "no picture is completed without -i")
        albums = self.standin.requests("album")
        self.assertEqual(sorted(dict(r["query"])["album_id"] for r in albums),
                         sorted(a["album_id"] for a in self.acct["albums"]), "one page of each album")
        for r in albums + self.standin.requests("homepage"):
            self.assertIsNone(self.header(r, "Cookie"))
            self.assertFalse(SESSION_PARAMETERS & {k for k, _ in r["query"]}, r["target"])

        new = self.standin.add_articles(["新文章：合集%d" % n for n in range(5)],
                                        album_id=self.acct["albums"][0]["album_id"])
        new += self.standin.add_articles(["新文章：栏目%d" % n for n in range(2)], cid="7")
        self.standin.clear_requests()
        code, out, err = self.run_tolvane(["-D", "-u", "-p", folder])
        self.assertEqual((code, err), (0, ""), out)
        asked = sorted((dict(r["query"]).get("mid"), dict(r["query"]).get("idx"))
                       for r in self.standin.requests("article"))
        self.assertEqual(asked, sorted((a["mid"], a["idx"]) for a in new))
        self.assertEqual(len(saved_pages(folder)), 67)
        self.assertIn("本次：新保存 7 篇", out)


class WholeAccountFromHistoryTest(PlatformCase):
    """-a from a history link whose list still answers: the list's articles start the walk and keep
    the session, so they are saved with their comments."""
    account = generate_account(8, subs_per_message=1, original_ratio=1.0)

    def test_the_list_starts_the_walk_with_its_session(self):
        code, out, err = self.run_tolvane(["-D", "-a", "-t", "3", self.links["history"]])
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("进入整个公众号模式", out)
        arts = [a for _, a in self.article_records()]
        self.assertEqual(saved_pages(self.ws.cwd), sorted(clean_title(a["title"]) + ".html" for a in arts))
        self.assertEqual(len(self.standin.requests("article")), len(arts))
        self.assertEqual(len(self.standin.requests("comment")), len(arts))
        self.assertIn("本次：新保存 8 篇", out)

    def test_update_over_a_folder_names_an_account_read_only_through_its_list(self):
        folder = os.path.join(self.ws.cwd, "号")
        code, out, _ = self.run_tolvane(["-D", "-t", "3", "-p", folder, self.links["history"]])
        self.assertEqual(code, 0, out)
        self.standin.clear_requests()
        code, out, err = self.run_tolvane(["-D", "-u", "-p", folder])
        self.assertEqual((code, err), (1, ""), out)
        self.assertIn("是通过消息列表下载的，更新它需要新的链接", out)
        self.assertEqual(self.standin.requests(), [], "the list's session is never kept, so nothing is asked")
        self.assertNoSecrets(out)


if __name__ == "__main__":
    unittest.main()
