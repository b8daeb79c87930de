"""The console dialogue of the real binary, byte for byte."""

import os
import unittest

from harness import BANNER, CLOSING, DONATION, Workspace, summary

NOT_ARTICLE = "您输入的应该不是微信公众号文章链接，如果程序判断错误，请带上链接前往论坛反馈\n"


def help_text():
    return (
        "帮助：\n"
        "-n 指定下载文章的数量，为整数，0表示不下载（无意义），负值表示全部下载，默认值-1\n"
        "-p 用于指定下载路径，默认为下载到当前工作目录，路径需要用引号包裹\n"
        "-off 表示偏移量，指定偏移量后程序会跳过一定数量的文章，直接从后面开始下载，默认值0\n"
        "-t 表示线程数，在一般情况下等价于允许同时下载的文章数，默认值10\n"
        "-o 表示开启原创校验，只有号主的原创文章会被下载（默认）；-O 表示关闭原创校验，下载范围内所有能正常浏览的文章都会被下载\n"
        "-i 表示同时保存文章中的全部图片，图片放在文章旁的“文件名_files”文件夹中，断网也能显示\n"
        "-u 表示更新模式（公众号和合集链接）：翻到一页全是已下载的文章时就停止收集，只下载新文章\n"
        "   只给 -p 目录、不给链接时，按下载记录中的合集、主页、订阅和待下载的互链更新目录中的每个公众号\n"
        "-f 指定一个链接列表文件（每行一个文章链接，# 开头的行不算），逐个下载其中的文章；此时可以不给下载链接\n"
        "   也可以是 RSS/Atom 订阅、导出的 JSON/CSV 列表或保存的网页，文件或 http(s) 地址均可；与 -u 同用时跳过已保存的文章\n"
        "-c 表示补全留言：用带登录信息的链接（历史消息或文章链接，含 key）为该公众号已保存但缺少留言的文章补上精选留言，\n"
        "   文件名和修改时间不变；与 -u 同用时只处理上次补全之后保存的文章\n"
        "下载链接的获取方式有很多种，我的哔哩哔哩视频（https://www.bilibili.com/video/BV1Tolvane01）提供了一个参考选项，链接同样需要用引号包裹\n"
        "合集链接（mp/appmsgalbum?action=getalbum&album_id=…）也可以直接下载，无需登录信息，但不含留言\n"
        "公众号主页链接（mp/homepage?__biz=…&hid=…）同样可以直接下载，无需登录信息，但不含留言\n"
        "-a 表示下载整个公众号：给出它的任意一篇文章、合集或主页链接，程序会从文章页中找出它的全部合集、主页和文中互链的文章，逐一下载\n"
        "   公众号的消息列表已关闭时，请这样做：在微信中打开该公众号的任意一篇文章，点右上角“…”→复制链接，加 -a 下载\n"
        "-w 与 -a 同用：平台限制访问（出现验证页面）时等待后自动继续（先等 15 分钟，之后加倍，每次最多 3 小时，总共最多 24 小时）\n"
        "完整示例：\n"
        "Tolvane -t 10 -n 100 -p \"C:/download\" -off 3 -O \"https://mp.weixin.qq.com......\"\n"
        + "=" * 45 + "\n"
        "系统提示：这是一个命令行程序，您应该直接通过命令行设置参数\n"
        "当您通过双击打开时，您仅能设置下载地址，请关闭窗口重新通过命令行启动，或将下载地址粘贴在此处：\n")


class DialogueTest(unittest.TestCase):
    def setUp(self):
        self.ws = Workspace()

    def tearDown(self):
        self.ws.cleanup()

    def test_prompt_takes_first_word_and_closing_prompt_waits(self):
        # The link stays as typed (no https), the second word is dropped, and
        # the closing prompt consumes the next line before opening the address.
        code, out, err = self.ws.run([], stdin="\u3000 http://example.invalid/x 第二个词\n\n".encode())
        self.assertEqual(code, 0)
        self.assertEqual(out, BANNER + help_text() + summary(self.ws.folder(), url="http://example.invalid/x") + NOT_ARTICLE + CLOSING)
        self.assertEqual(err, "")
        self.assertEqual(self.ws.opened(), [DONATION])

    def test_prompt_link_in_quotes_is_taken_without_them(self):
        for typed in ['"http://example.invalid/x"', "\u201chttp://example.invalid/x\u201d",
                      "<http://example.invalid/x>", "http://example.invalid/x\u201d"]:
            code, out, _ = self.ws.run([], stdin=(typed + "\n\n").encode())
            self.assertEqual(code, 0)
            self.assertEqual(out, BANNER + help_text() + summary(self.ws.folder(), url="http://example.invalid/x") + NOT_ARTICLE +
                             CLOSING, typed)

    def test_list_file_typed_at_the_prompt_is_read_as_minus_f(self):
        with open(os.path.join(self.ws.cwd, "my list.txt"), "w") as f:
            f.write("not a link\n")
        code, out, _ = self.ws.run([], stdin='"my list.txt"\n\n'.encode())
        self.assertEqual(code, 0)
        self.assertIn(summary(self.ws.folder()), out)
        self.assertIn("链接列表第1行不是文章链接，已跳过：not a link\n", out)
        self.assertNotIn(NOT_ARTICLE, out)

    def test_link_cut_at_ampersand_is_told(self):
        code, out, _ = self.ws.run(["-D", "https://mp.weixin.qq.com/s?__biz=MzA5"])
        self.assertEqual(code, 0)
        self.assertTrue(out.startswith(BANNER + "链接不完整：只收到了“https://mp.weixin.qq.com/s?__biz=MzA5”"), out)
        self.assertIn("请把整个链接放在英文双引号中", out)
        self.assertNotIn("配置读取完毕", out)

    def test_path_ending_in_backslash_quote_is_told(self):
        # cmd's -p "D:\文章\" "https://…" arrives as one value.
        code, out, _ = self.ws.run(["-D", "-p", 'dl\\文章" https://mp.weixin.qq.com/s/x'])
        self.assertEqual(code, 0)
        self.assertEqual(out, BANNER + "保存路径中含有引号：路径末尾的 \\\" 会被命令行当成引号，吞掉后面的参数。"
                         "请去掉路径末尾的反斜杠（例如 -p \"D:\\文章\"）后重试！\n")
        self.assertEqual(os.listdir(self.ws.cwd), [])

    def test_empty_prompt_line_leaves_link_empty(self):
        code, out, _ = self.ws.run([], stdin=b"\n")
        self.assertEqual(code, 0)
        self.assertEqual(out, BANNER + help_text() + summary(self.ws.folder()) + NOT_ARTICLE + CLOSING)
        self.assertEqual(self.ws.opened(), [DONATION], "end of input at the closing prompt opens at once")

    def test_no_input_at_all(self):
        code, out, _ = self.ws.run([], stdin=b"")
        self.assertEqual(code, 0)
        self.assertEqual(out, BANNER + help_text() + summary(self.ws.folder()) + NOT_ARTICLE + CLOSING)

    def test_options_and_masked_link_with_D(self):
        link = "http://example.invalid/home/x?key=0123456789abcdef&pass_ticket=ticket-ticket-ticket&a=1"
        code, out, _ = self.ws.run(["-n", "+5", "-off", "3", "-O", "-t", "2", "-D", link])
        self.assertEqual(code, 0)
        masked = "https://example.invalid/home/x?key=0123***cdef&pass_ticket=tick***cket&a=1"
        self.assertEqual(out, BANNER + summary(self.ws.folder(), number=5, offset=3, original=False, url=masked) + NOT_ARTICLE)
        self.assertNotIn("0123456789abcdef", out)
        self.assertNotIn("ticket-ticket-ticket", out)
        self.assertEqual(self.ws.opened(wait=0.5), [])

    def test_path_is_normalised_and_created(self):
        code, out, _ = self.ws.run(["-D", "-p", "dl\\sub", "-p", "second"])
        self.assertEqual(code, 0)
        self.assertEqual(out, BANNER + summary(self.ws.folder("second/")) + NOT_ARTICLE)
        # The folder is made once the arguments are read: the one that counts.
        self.assertFalse(os.path.exists(os.path.join(self.ws.cwd, "dl")))
        self.assertTrue(os.path.isdir(os.path.join(self.ws.cwd, "second")))

    def test_a_folder_named_with_http_after_the_link_is_the_folder(self):
        code, out, _ = self.ws.run(["-D", "https://example.invalid/home/x", "-p", "http_backup"])
        self.assertEqual(code, 0)
        self.assertEqual(out, BANNER + summary(self.ws.folder("http_backup/"), url="https://example.invalid/home/x") +
                         NOT_ARTICLE)
        self.assertTrue(os.path.isdir(os.path.join(self.ws.cwd, "http_backup")))

    def test_folder_that_cannot_be_made_ends_the_run(self):
        open(os.path.join(self.ws.cwd, "afile"), "w").close()
        code, out, _ = self.ws.run(["-p", "afile/sub", "-n", "3", "https://example.invalid/s/x"])
        self.assertEqual(code, 0)
        self.assertEqual(out, BANNER + "目录不存在且创建失败，请更换其他路径重试！\n")
        self.assertEqual(self.ws.opened(wait=0.5), [])

    def test_threads_below_one_are_refused(self):
        code, out, _ = self.ws.run(["-t", "0", "https://example.invalid/s/x"])
        self.assertEqual(code, 0)
        self.assertEqual(out, BANNER + "线程数（-t）至少为1，请更换后重试！\n")

    def test_option_without_value_at_the_end_is_ignored(self):
        code, out, _ = self.ws.run(["-D", "-n"])
        self.assertEqual(code, 0)
        self.assertEqual(out, BANNER + summary(self.ws.folder()) + NOT_ARTICLE)


if __name__ == "__main__":
    unittest.main()
