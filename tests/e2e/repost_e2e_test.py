"""A repost of another account's article saved so that it reads without the page's scripts."""

import os
import re
import unittest

from harness import PlatformCase, clean_title, saved_pages


def without_scripts(page):
    return re.sub(r"<script\b.*?</script>", "", page, flags=re.S)


class RepostTest(PlatformCase):
    account = {"messages": [{"articles": [
        {"title": "转发：山里的学校", "kind": "repost", "share_text": "值得一读 & 转给大家。\n第二行",
         "body_text": ["第一段：学校在山顶。", "第二段：孩子们走两个小时的路。"],
         "original": {"title": "山里的学校", "account": "远山来信",
                      "url": "http://mp.weixin.qq.com/s?__biz=MzI0MDAwMDAwMQ==&amp;mid=2247480001&amp;idx=1"
                             "&amp;sn=0f0f0f0f#wechat_redirect"}},
    ]}]}

    def test_words_body_and_card_read_without_scripts(self):
        _, art = self.article_records()[0]
        code, out, err = self.run_tolvane(["-D", self.standin.article_link(art, session=False)])
        self.assertEqual((code, err), (0, ""))
        name = clean_title(art["title"]) + ".html"
        self.assertEqual(saved_pages(self.ws.cwd), [name])
        with open(os.path.join(self.ws.cwd, name), encoding="utf-8") as f:
            page = without_scripts(f.read())
        notice = page.index('id="js_share_notice"')
        content = page.index('id="js_content"')
        # The words inside the notice element, the body inside the card's own js_content.
        self.assertRegex(page[notice:content], r">值得一读 &amp; 转给大家。<br>第二行</p>")
        body = page[content:]
        self.assertLess(body.index("第一段：学校在山顶。"), body.index("第二段：孩子们走两个小时的路。"))
        self.assertLess(body.index("第二段"), body.index("</div>"))
        self.assertIn('原文：<a href="https://mp.weixin.qq.com/s?__biz=MzI0MDAwMDAwMQ==&mid=2247480001&idx=1&sn=0f0f0f0f'
                      '#wechat_redirect">山里的学校原创</a>（远山来信）', body)
        # Once each: the empty first script copy gave nothing, nor did the share-post reading.
        self.assertEqual(page.count("第一段：学校在山顶。"), 1)


if __name__ == "__main__":
    unittest.main()
