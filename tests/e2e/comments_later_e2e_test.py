"""Comments added later (-c): an album saved without a session gains its selected comments in place
once a session link comes, one comment request per article that lacks them, and a session refused
part way leaves the rest for the next -c."""

import csv
import os
import re
import sqlite3
import unittest

from harness import PlatformCase, clean_title, saved_pages
from standin_account import generate_account

BLOCK = re.compile(r'<div class="discuss_container" id="js_cmt_main".*?</ul></div></div>', re.S)


def closed_comments(count):
    acct = generate_account(count, subs_per_message=0, original_ratio=1.0, album_size=count)
    # The fourth article has no comment thread ("0"): it is never asked for.
    acct["messages"][3]["articles"][0]["comment_id"] = "0"
    return acct


class CommentsLaterTest(PlatformCase):
    account = closed_comments(12)

    def pages(self):
        """File name -> (bytes, modification time) of every saved article."""
        out = {}
        for name in saved_pages(self.ws.cwd):
            path = os.path.join(self.ws.cwd, name)
            with open(path, "rb") as f:
                out[name] = (f.read(), os.stat(path).st_mtime_ns)
        return out

    def states(self):
        db = sqlite3.connect(os.path.join(self.ws.cwd, ".tolvane-record.sqlite"))
        try:
            return {(mid, idx): (state, count)
                    for mid, idx, state, count in db.execute("SELECT mid, idx, state, count FROM article_comments")}
        finally:
            db.close()

    def file_of(self, art):
        return clean_title(art["title"]) + ".html"

    def asked(self):
        return [(dict(r["query"])["appmsgid"], dict(r["query"])["idx"]) for r in self.standin.requests("comment")]

    def save_album(self):
        code, out, err = self.run_tolvane(["-D", self.links["album"]])
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(self.standin.requests("comment"), [])
        return out

    def test_album_gains_its_comments_in_place(self):
        records = self.article_records()
        first, closed = records[0][1], records[3][1]
        # The first article saved with its session already has its comments.
        code, out, _ = self.run_tolvane(["-D", self.links["article"]])
        self.assertEqual(code, 0, out)
        self.standin.clear_requests()
        out = self.save_album()
        # Ten lack them for want of a session; the closed one has none to lack.
        self.assertIn("10 篇尚无留言：需要会话链接（见 -c）\n", out)
        states = self.states()
        self.assertEqual(states[(closed["mid"], closed["idx"])], ("closed", 0))
        self.assertEqual(states[(records[1][1]["mid"], records[1][1]["idx"])], ("no_session", 0))
        with open(os.path.join(self.ws.cwd, "目录.htm"), encoding="utf-8") as f:
            self.assertEqual(f.read().count('class="comments_of comments_missing"'), 10)
        before = self.pages()
        self.standin.clear_requests()

        code, out, err = self.run_tolvane(["-D", "-c", self.links["history"]])
        self.assertEqual((code, err), (0, ""), out)
        self.assertNoSecrets(out)
        lacking = [(a["mid"], a["idx"]) for _, a in records if a is not first and a is not closed]
        # One comment request for each article that lacked them, none for the others, no page request.
        self.assertEqual(sorted(self.asked()), sorted(lacking))
        self.assertEqual(self.standin.requests("article"), [])
        self.assertIn("补全留言：补上 10 篇（共 20 条留言），没有精选留言 0 篇，未开启留言 0 篇", out)

        after = self.pages()
        self.assertEqual(sorted(after), sorted(before))  # the same names, no file added
        for _, art in records:
            name = self.file_of(art)
            (old, old_time), (new, new_time) = before[name], after[name]
            self.assertEqual(new_time, old_time, name)
            if art is first or art is closed:
                self.assertEqual(new, old, name)
                continue
            text = new.decode("utf-8")
            blocks = BLOCK.findall(text)
            self.assertEqual(len(blocks), 1, name)
            for comment in art["comments"]:
                self.assertIn(comment["nick_name"], blocks[0])
            # Byte for byte the page it was, but for the block.
            self.assertEqual(BLOCK.sub("", text, count=1).encode("utf-8"), old, name)
            for secret in self.secrets():
                self.assertNotIn(secret.encode(), new)
        states = self.states()
        self.assertEqual(states[(closed["mid"], closed["idx"])], ("closed", 0))
        for mid, idx in lacking:
            self.assertEqual(states[(mid, idx)], ("saved", 2))
        # The index marks each row by its state, and the CSV has the column.
        with open(os.path.join(self.ws.cwd, "目录.htm"), encoding="utf-8") as f:
            index = f.read()
        self.assertEqual(index.count('<span class="comments_of">留言 2 条</span>'), 11)  # ten filled, the first saved with them
        self.assertEqual(index.count('<span class="comments_of">未开启留言</span>'), 1)
        self.assertNotIn('class="comments_of comments_missing"', index)
        with open(os.path.join(self.ws.cwd, "articles.csv"), encoding="utf-8-sig", newline="") as f:
            table = list(csv.reader(f))
        self.assertEqual(table[0][-1], "留言")
        self.assertEqual(sorted(row[-1] for row in table[1:]), ["未开启留言"] + ["留言 2 条"] * 11)

        # Nothing is asked again once every article has what it can have.
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", "-c", self.links["history"]])
        self.assertEqual(code, 0, out)
        self.assertEqual(self.standin.requests("comment"), [])
        self.assertIn("这个公众号已保存的文章都不缺留言，无需补全\n", out)

    def test_session_refused_part_way_leaves_the_rest_for_the_next_run(self):
        self.save_album()
        before = self.pages()
        self.standin.clear_requests()
        # The endpoint answers its client-only page instead of JSON after five answers.
        self.standin.add_fault(match="comment", fault="client_only", after=5)
        code, out, _ = self.run_tolvane(["-D", "-c", self.links["history"]])
        self.assertEqual(code, 1, out)
        self.assertIn("登录信息已失效", out)
        self.assertEqual(len(self.asked()), 6)  # five answered, the sixth refused, then none
        filled = [n for n, (data, _) in self.pages().items() if BLOCK.search(data.decode("utf-8"))]
        self.assertEqual(len(filled), 5)
        self.assertIn("尚未补全 6 篇", out)  # the refused one and the five behind it
        states = [s for s, _ in self.states().values()]
        self.assertEqual(states.count("saved"), 5)
        self.assertEqual(states.count("expired"), 1)

        self.standin.clear_faults()
        self.standin.clear_requests()
        code, out, _ = self.run_tolvane(["-D", "-c", self.links["history"]])
        self.assertEqual(code, 0, out)
        self.assertEqual(len(self.asked()), 6)  # the rest, none of the five again
        after = self.pages()
        for name, (data, mtime) in after.items():
            self.assertEqual(mtime, before[name][1], name)
            if name != self.file_of(self.article_records()[3][1]):
                self.assertEqual(len(BLOCK.findall(data.decode("utf-8"))), 1, name)

    def test_a_link_without_session_asks_for_one(self):
        self.save_album()
        self.standin.clear_requests()
        for link in (self.links["album"], self.links["history_expired"]):
            with self.subTest(link=link[:60]):
                code, out, _ = self.run_tolvane(["-D", "-c", link])
                self.assertEqual(code, 1, out)
                self.assertIn("补全留言需要带登录信息的链接", out)
                self.assertEqual(self.standin.requests("comment"), [])


if __name__ == "__main__":
    unittest.main()
