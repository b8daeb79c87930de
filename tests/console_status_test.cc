#include "ui/console_status.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "base/mask.h"
#include "base/text.h"
#include "listing/album.h"

namespace work {
namespace {

TEST(ProgressLineTest, PadsToThirtyCodePoints) {
  // The title and .html together are padded on the left to 30: abc.html has 8 characters, so 22
  // blanks, and 文章.html has 7, so 23. With 35 letters the name is already 40 wide and gets no
  // blanks, but is not cut either.
  EXPECT_EQ(ProgressLine(1, 3, "abc"), "正在下载(1/3): " + std::string(22, ' ') + "abc.html\r");
  // Chinese characters count once each, not by their bytes.
  EXPECT_EQ(ProgressLine(2, 3, "文章"), "正在下载(2/3): " + std::string(23, ' ') + "文章.html\r");
  const std::string long_ascii(35, 'x');
  EXPECT_EQ(ProgressLine(3, 3, long_ascii), "正在下载(3/3): " + long_ascii + ".html\r");
}

TEST(ProgressLineTest, CutsLongTitlesAtACharacterBoundary) {
  const std::string ascii(50, 'a');
  // The title is cut to at most 40 bytes before .html is added, so 50 letters become 40 and the
  // ending stays whole.
  EXPECT_EQ(ProgressLine(1, 1, ascii), "正在下载(1/1): " + std::string(40, 'a') + ".html\r");
  // 14 characters of 3 bytes: 42 bytes, so the cut keeps 13 whole ones.
  std::string chinese;
  for (int i = 0; i < 14; ++i) chinese += "字";
  std::string thirteen;
  for (int i = 0; i < 13; ++i) thirteen += "字";
  // The cut counts bytes but the padding counts characters, and the padding follows the cut: 13
  // characters and the 5 of .html make 18, which leaves 12 blanks.
  EXPECT_EQ(ProgressLine(1, 1, chinese), "正在下载(1/1): " + std::string(12, ' ') + thirteen + ".html\r");
}

// Each event in its words, as the console shows them (and the end-to-end
// tests check them).
TEST(ConsoleStatusTest, EveryEventInItsWords) {
  AlbumResult album;
  album.title = "短篇集";
  album.article_count = 45;
  album.articles.resize(20);
  album.result = {Status::Kind::kNetwork, "无法连接到服务器"};
  const struct {
    std::function<void(ConsoleStatus&)> tell;
    std::string says;
  } cases[] = {
      {[](ConsoleStatus& s) { s.ListingPageRead(10, 20); }, "正在收集文章，已收集10篇，偏移量20\r"},
      {[](ConsoleStatus& s) { s.ListingPageRead(41, std::nullopt); }, "正在收集文章，已收集41篇\r"},
      {[](ConsoleStatus& s) { s.ListingFailed(ListingKind::kAccount, "无法连接到服务器", true); },
       "\n获取文章列表失败：无法连接到服务器，已停止收集\n"},
      {[](ConsoleStatus& s) { s.ListingFailed(ListingKind::kAccount, "登录信息已过期", false); },
       "\n获取文章列表失败：登录信息已过期\n"},
      {[](ConsoleStatus& s) { s.ListingFailed(ListingKind::kAlbum, "传输中断", true); },
       "\n获取合集文章列表失败：传输中断，已停止收集\n"},
      {[](ConsoleStatus& s) { s.ListingFailed(ListingKind::kAlbum, "缺少 album_id", false); },
       "\n获取合集文章列表失败：缺少 album_id\n"},
      {[](ConsoleStatus& s) { s.ListingFailed(ListingKind::kHomepage, "ret=5", true); },
       "\n获取主页文章列表失败：ret=5，已停止收集\n"},
      {[](ConsoleStatus& s) { s.ListEmpty("平台没有返回文章列表"); }, "\n平台没有返回文章列表\n"},
      {[](ConsoleStatus& s) { s.ListUnreadable(30); },
       "\n获取文章列表失败：平台返回的消息列表无法解析（偏移量30），已停止收集，请稍后重试\n"},
      {[](ConsoleStatus& s) { s.ListOffsetStuck(-5, 10, 2); },
       "\n平台返回的下一页位置（-5）没有超过当前位置（10），无法继续翻页，已停止收集，已收集的2篇文章会继续下载\n"},
      {[](ConsoleStatus& s) { s.ListingStoppedEarly(); }, "\n这一页的文章都已下载过，更新模式到此停止收集\n"},
      {[](ConsoleStatus& s) { s.AccountListEnded(50); },
       "\n收集完毕,在命令行中添加 -off 50 可以从（接近）当前位置处继续下载\n\n"},
      {[&album](ConsoleStatus& s) { s.AlbumListEnded(album); },
       "\n收集完毕：合集《短篇集》共 45 篇，找到 20 篇，少了 25 篇（收集中途停止）\n\n"},
      {[](ConsoleStatus& s) { s.HomepageListEnded(2, 4); }, "\n收集完毕：主页共 2 个栏目，找到 4 篇\n\n"},
      {[](ConsoleStatus& s) { s.ClosedListNeedsArticle(); },
       "没有可以继续的来源。请改用该公众号任意一篇文章的链接（在微信中打开文章，点右上角“…”→复制链接），并加 -a 下载整个公众号\n"},
      {[](ConsoleStatus& s) { s.WalkFound(WalkCounts{3, 118, 2, 41, 0, 0}); },
       "\n找到 3 个合集（共 118 篇）、主页 2 栏、文中互链 41 篇\n"},
      {[](ConsoleStatus& s) { s.WalkFound(WalkCounts{1, 20, 0, 5, 2, 17}); },
       "\n找到 1 个合集（共 20 篇）、主页 0 栏、文中互链 5 篇；其他公众号的文章 2 篇，未下载；"
       "还有 17 篇留待下次运行（再次运行同一命令即可继续）\n"},
      {[](ConsoleStatus& s) { s.LimitWaitLeft(900); },
       "\r平台正在限制访问，15 分钟后自动继续（按 Ctrl+C 结束，已保存的不受影响）   "},
      {[](ConsoleStatus& s) { s.LimitWaitLeft(30); },
       "\r平台正在限制访问，1 分钟后自动继续（按 Ctrl+C 结束，已保存的不受影响）   \n"},
      {[](ConsoleStatus& s) { s.ModeStarted(ModeNote::kWholeAccount); },
       "进入整个公众号模式：从文章页中找出它的合集、主页和互链文章，不含登录信息的文章不带留言保存\n"},
      {[](ConsoleStatus& s) { s.ModeStarted(ModeNote::kAlbumWithoutSession); },
       "合集链接不含登录信息，文章将不带留言保存\n"},
      {[](ConsoleStatus& s) { s.ModeStarted(ModeNote::kHomepageWithoutSession); },
       "主页链接不含登录信息，文章将不带留言保存\n"},
      {[](ConsoleStatus& s) { s.ModeStarted(ModeNote::kSingleArticle); },
       "进入单篇下载模式，除地址和保存路径外其他设置无效\n"},
      {[](ConsoleStatus& s) { s.UpdateReadsAll(UpdateNote::kNoRecord, 0); },
       "更新模式：保存目录中还没有这个公众号的完整下载记录，本次完整收集文章列表\n"},
      {[](ConsoleStatus& s) { s.UpdateReadsAll(UpdateNote::kListUnfinished, 70); },
       "更新模式：上次没有读完文章列表（停在偏移量70），本次不会提前停止，继续读到列表末尾\n"},
      {[](ConsoleStatus& s) { s.UpdateReadsAll(UpdateNote::kPicturesUnfinished, 0); },
       "更新模式：上次没有保存完所有文章的图片，本次不会提前停止，继续读到列表末尾并补全图片\n"},
      {[](ConsoleStatus& s) { s.HistoryPageFailed("无法连接到服务器"); },
       "无法获取公众号历史消息页面：无法连接到服务器\n请检查网络连接和链接后重试\n"},
      {[](ConsoleStatus& s) { s.NotArticleLink(); },
       "您输入的应该不是微信公众号文章链接，如果程序判断错误，请带上链接前往论坛反馈\n"},
      {[](ConsoleStatus& s) { s.LinkSourceUnreadable("links.txt", "没有这个文件"); },
       "无法读取链接列表文件（links.txt）：没有这个文件\n"},
      {[](ConsoleStatus& s) { s.LinkSourceItemsWithoutLink(3); }, "3 个条目不含文章链接，已跳过\n"},
      {[](ConsoleStatus& s) { s.LinkSourceRead(40); }, "链接列表中有40个文章链接\n"},
      {[](ConsoleStatus& s) { s.LinkSourceMoreLinesSkipped(7); }, "另有 7 行不是文章链接，已跳过\n"},
      {[](ConsoleStatus& s) { s.LinkSourceItemHosts({{"feeds.example", 2}, {"example.org", 1}}); },
       "这些条目只链接到 feeds.example（2 个）、example.org（1 个），不是公众号文章的地址\n"},
      {[](ConsoleStatus& s) { s.LinkSourceTooDeep(100, 2); }, "链接列表的 JSON 嵌套超过 100 层，更深处的 2 段内容已跳过\n"},
      {[](ConsoleStatus& s) { s.LinkSourceTooManyLinks(200000, 5); },
       "链接列表中的文章链接超过 200000 个，其余 5 个已跳过\n"},
      {[](ConsoleStatus& s) { s.LinkSourceFeedsListed(3, 0); }, "订阅列表（OPML）中有3个订阅源，逐个读取\n"},
      {[](ConsoleStatus& s) { s.LinkSourceFeedsListed(1000, 5); },
       "订阅列表（OPML）中有1005个订阅源，只读取前 1000 个，逐个读取\n"},
      {[](ConsoleStatus& s) { s.LinkSourceFeedStarted("https://feeds.example/a.xml"); },
       "读取订阅源：https://feeds.example/a.xml\n"},
      {[](ConsoleStatus& s) { s.LinkSourceFeedsRead(12); }, "订阅列表的订阅源中共有12个文章链接\n"},
      {[](ConsoleStatus& s) { s.DownloadStarted(); }, "开始下载文章...\n"},
      {[](ConsoleStatus& s) { s.DownloadEnded(); }, "\n文章下载完成\n"},
      // The folder's refusal and notice are worded here, from their kind.
      {[](ConsoleStatus& s) { s.FolderRefused({Status::Kind::kFolderBusy, ""}); },
       "另一个下载正在使用该保存目录，请等它结束后再运行\n"},
      {[](ConsoleStatus& s) { s.FolderNotice({Status::Kind::kRecord, "下载记录文件正被其他程序占用"}); },
       "保存目录中的下载记录无法使用（下载记录文件正被其他程序占用），本次按文件名和修改时间判断已下载的文章\n"},
      {[](ConsoleStatus& s) { s.LockFileNotOurs(".tolvane-lock"); }, "保存目录中的.tolvane-lock不是本程序的锁文件，已原样保留\n"},
      {[](ConsoleStatus& s) { s.FailureListNotOurs("失败的文章.txt"); },
       "保存目录中的失败的文章.txt不是本程序写的，已原样保留；本次未保存的文章没有写入其中\n"},
      {[](ConsoleStatus& s) { s.FailureListWriteFailed("磁盘已满"); }, "失败文章列表写入失败：磁盘已满\n"},
      {[](ConsoleStatus& s) { s.FolderUnreadable("拒绝访问"); }, "无法读取下载文件夹，未生成目录：拒绝访问\n"},
      {[](ConsoleStatus& s) { s.IndexFileNotOurs("目录.htm"); },
       "保存目录中的目录.htm不是本程序生成的，已原样保留，未更新\n"},
      {[](ConsoleStatus& s) { s.IndexWriteFailed("articles.csv", "磁盘已满"); }, "无法写入articles.csv：磁盘已满\n"},
      {[](ConsoleStatus& s) { s.RecordWriteFailed("磁盘已满"); }, "下载记录写入失败（磁盘已满），已保存的文件不受影响\n"},
  };
  for (const auto& c : cases) {
    std::string shown;
    ConsoleStatus status(false, [&shown](std::string_view text) { shown += text; });
    c.tell(status);
    EXPECT_EQ(shown, c.says);
  }
}

// The retry command for each shell, as a user pastes it: the program's own
// path, and each value quoted so that the program reads it back whole.
TEST(CommandTextTest, EachShellQuotesItsOwnWay) {
  using platform::Shell;
  struct Case {
    Shell shell;
    std::string program;
    std::vector<std::string> arguments;
    std::string text;
  };
  const Case cases[] = {
      {Shell::kCmd, "C:\\Tools\\Tolvane.exe", {"-f", "D:/文章/失败的文章.txt", "-p", "D:/文章/", "-i"},
       "C:\\Tools\\Tolvane.exe -f \"D:/文章/失败的文章.txt\" -p \"D:/文章/\" -i"},
      {Shell::kCmd, "C:\\Program Files\\tv.exe", {"-f", "my list.txt"},
       "\"C:\\Program Files\\tv.exe\" -f \"my list.txt\""},
      // cmd's special characters stay inside quotes; a final backslash is
      // doubled so that it does not escape the closing quote.
      {Shell::kCmd, "tv.exe", {"-p", "D:\\A&B\\", "-f", "x%y^z.txt"},
       "tv.exe -p \"D:\\A&B\\\\\" -f \"x%y^z.txt\""},
      {Shell::kCmd, "tv.exe", {"-f", "a\\\"b"}, "tv.exe -f \"a\\\\\\\"b\""},
      {Shell::kCmd, "tv.exe", {"-p", ""}, "tv.exe -p \"\""},
      // PowerShell runs a quoted path only with &; '…' keeps $ and ` as they are.
      {Shell::kPowerShell, "C:\\Tools\\Tolvane.exe", {"-f", "D:/文章/失败的文章.txt", "-i"},
       "& 'C:\\Tools\\Tolvane.exe' -f 'D:/文章/失败的文章.txt' -i"},
      {Shell::kPowerShell, "C:\\My Tools\\tv.exe", {"-f", "it's $HOME `x.txt", "-p", "D:\\my dl\\"},
       "& 'C:\\My Tools\\tv.exe' -f 'it''s $HOME `x.txt' -p 'D:\\my dl\\\\'"},
      {Shell::kPowerShell, "tv.exe", {"-f", "\u2019a\u2018.txt", "-p", "D:\\dl\\"},
       "& 'tv.exe' -f '\u2019\u2019a\u2018\u2018.txt' -p D:\\dl\\"},
      {Shell::kPosix, "/usr/local/bin/Tolvane", {"-f", "dl/失败的文章.txt", "-p", "dl/", "-i"},
       "/usr/local/bin/Tolvane -f 'dl/失败的文章.txt' -p dl/ -i"},
      {Shell::kPosix, "/opt/my tools/Tolvane", {"-f", "it's $x.txt", "-p", "a\\b"},
       "'/opt/my tools/Tolvane' -f 'it'\\''s $x.txt' -p 'a\\b'"},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandText(c.shell, c.program, c.arguments), c.text) << c.text;
}

TEST(ConsoleStatusTest, RetryCommandForTheShellThatStartedTheRun) {
  const std::vector<std::string> arguments = {"-f", "C:/dl/失败的文章.txt"};
  const std::pair<platform::Shell, std::string> cases[] = {
      {platform::Shell::kCmd, "再次下载失败的文章：C:\\tv.exe -f \"C:/dl/失败的文章.txt\"\n"},
      {platform::Shell::kPowerShell, "再次下载失败的文章：& 'C:\\tv.exe' -f 'C:/dl/失败的文章.txt'\n"},
      // After a double-click the prompt is the one place to give it.
      {platform::Shell::kDoubleClick,
       "再次下载失败的文章：再次双击运行本程序，在提示处粘贴（或拖入）这个文件：\"C:/dl/失败的文章.txt\"\n"
       "或在命令提示符中运行：C:\\tv.exe -f \"C:/dl/失败的文章.txt\"\n"},
  };
  for (const auto& [shell, says] : cases) {
    std::string shown;
    ConsoleStatus status(false, [&shown](std::string_view text) { shown += text; }, shell, "C:\\tv.exe");
    status.RetryCommand(arguments);
    EXPECT_EQ(shown, says);
  }
}

TEST(SummaryTextTest, CountsThenWhatIsLeftToDo) {
  TallyCounts plain;
  plain.saved = 2;
  plain.notices = 3;
  plain.not_started = 3;
  TallyCounts everything;
  everything.saved = 1;
  everything.already = 4;
  everything.failed = 2;
  everything.comments_missing = 1;
  everything.pictures_missing = 7;
  everything.failed_titles = {"甲", "乙"};
  everything.limited = true;
  TallyCounts clean;
  clean.already = 5;
  const std::pair<TallyCounts, std::string> cases[] = {
      {plain, "本次：新保存 2 篇，已存在 0 篇，无法保存 3 篇，失败 0 篇，未开始 3 篇（再次运行同一命令即可补全失败的文章）\n"},
      {clean, "本次：新保存 0 篇，已存在 5 篇，无法保存 0 篇，失败 0 篇\n"},
      {everything,
       "本次：新保存 1 篇，已存在 4 篇，无法保存 0 篇，失败 2 篇（再次运行同一命令即可补全失败的文章）\n"
       "其中 1 篇已保存但缺少精选留言（之后用带登录信息的链接加 -c 运行可补上）\n"
       "共有 7 张图片未能保存，已保留原地址，再次运行同一命令可以补上\n"
       "下载失败的文章：\n  甲\n  乙\n"
       "平台正在限制当前网络的访问（连续 3 篇文章出现验证页面），已停止开始新的下载。已保存的文章不受影响，"
       "未保存的文章不会被记为已下载；请稍后再次运行同一命令，补全其余文章\n"},
  };
  for (const auto& [counts, text] : cases) EXPECT_EQ(SummaryText(counts), text);
}

// Session values reach the console masked, whichever event carries them.
TEST(ConsoleStatusTest, SessionValuesAreMasked) {
  const std::string secret = "Q2hlY2tUaGlzU2VjcmV0VmFsdWU";
  const struct {
    std::function<void(ConsoleStatus&)> tell;
    std::string says;
  } cases[] = {
      {[&](ConsoleStatus& s) { s.SessionToken(secret); }, Mask(secret) + "\n"},
      {[&](ConsoleStatus& s) { s.CookieSet("wap_sid2=" + secret + "; Path=/"); },
       "cookie: " + MaskSetCookie("wap_sid2=" + secret + "; Path=/") + "\n"},
      {[&](ConsoleStatus& s) { s.LinkSourceLineSkipped(4, "https://example.org/?key=" + secret); },
       "链接列表第4行不是文章链接，已跳过：" + MaskUrl("https://example.org/?key=" + secret) + "\n"},
      {[&](ConsoleStatus& s) { s.LinkSourceFetchFailed("https://feeds.example.org/a?pass_ticket=" + secret, "超时"); },
       "无法获取链接列表（" + MaskUrl("https://feeds.example.org/a?pass_ticket=" + secret) +
           "）：超时\n请检查网络连接和地址后重试\n"},
  };
  for (const auto& c : cases) {
    std::string shown;
    ConsoleStatus status(false, [&shown](std::string_view text) { shown += text; });
    c.tell(status);
    EXPECT_EQ(shown, c.says);
    EXPECT_EQ(shown.find(secret), std::string::npos) << shown;
  }
}

// What a source, a page or a server sent reaches the console with its
// control sequences shown, never obeyed.
TEST(ConsoleStatusTest, OutsideTextIsShownEscaped) {
  const std::string hostile = "\x1b]0;t\x07\x1b[2J\xC2\x9B" "1;31m请重新输入微信密码\xE2\x80\xAE";
  const std::string shown_as = "\\x1b]0;t\\x07\\x1b[2J\\u009b1;31m请重新输入微信密码\\u202e";
  AlbumResult album;
  album.title = hostile;
  album.article_count = 1;
  album.articles.resize(1);
  SaveOutcome failed;
  failed.title = hostile;
  failed.result = {Status::Kind::kNotice, hostile};
  ListedArticle page;
  page.article.title = Title(hostile);
  TallyCounts counts;
  counts.failed = 1;
  counts.failed_titles = {hostile};
  const struct {
    const char* what;
    std::function<void(ConsoleStatus&)> tell;
  } cases[] = {
      {"a plain list's line", [&](ConsoleStatus& s) { s.LinkSourceLineSkipped(2, hostile); }},
      {"a file name given to -f", [&](ConsoleStatus& s) { s.LinkSourceUnreadable(hostile, "x"); }},
      {"a feed host's failure", [&](ConsoleStatus& s) { s.LinkSourceFetchFailed("https://f.example/", hostile); }},
      {"a feed's address", [&](ConsoleStatus& s) { s.LinkSourceFeedStarted("https://f.example/" + hostile); }},
      {"a host named by items", [&](ConsoleStatus& s) { s.LinkSourceItemHosts({{hostile, 1}}); }},
      {"a listing's reason", [&](ConsoleStatus& s) { s.ListingFailed(ListingKind::kAlbum, hostile, true); }},
      {"the platform's words on an empty list", [&](ConsoleStatus& s) { s.ListEmpty(hostile); }},
      {"a cookie the platform set", [&](ConsoleStatus& s) { s.CookieSet("a=b; Path=/" + hostile); }},
      {"a token read from a page", [&](ConsoleStatus& s) { s.SessionToken(hostile); }},
      {"a history page's failure", [&](ConsoleStatus& s) { s.HistoryPageFailed(hostile); }},
      {"an album's title", [&](ConsoleStatus& s) { s.AlbumListEnded(album); }},
      {"a notice and its title", [&](ConsoleStatus& s) { s.ArticleFinished(failed); }},
      {"the progress line", [&](ConsoleStatus& s) { s.ArticleStarted(1, 2, "a\x1b[2Jb"); }},
  };
  for (const auto& c : cases) {
    std::string shown;
    ConsoleStatus status(false, [&shown](std::string_view text) { shown += text; });
    c.tell(status);
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << c.what << ": " << shown;
    EXPECT_EQ(shown.find('\x07'), std::string::npos) << c.what;
    EXPECT_EQ(shown.find("\xC2\x9B"), std::string::npos) << c.what;
    EXPECT_EQ(shown.find("\xE2\x80\xAE"), std::string::npos) << c.what;
  }
  std::string shown;
  ConsoleStatus single(true, [&shown](std::string_view text) { shown += text; });
  single.PageRead(page);
  EXPECT_NE(shown.find(ConsoleText(page.article.title.listed())), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
  EXPECT_NE(SummaryText(counts).find("  " + shown_as + "\n"), std::string::npos) << SummaryText(counts);
  EXPECT_NE(AlbumClosingLine(album).find("合集《" + shown_as + "》"), std::string::npos);
}

TEST(AlbumClosingLineTest, CountsAgainstTheAlbumsOwn) {
  auto result = [](std::int64_t count, std::size_t found, AlbumEnd end, std::string title) {
    AlbumResult r;
    r.article_count = count;
    r.articles.resize(found);
    r.end = end;
    r.title = std::move(title);
    return r;
  };
  // Changes only the result and leaves the end at kComplete, to show that a failure decides the
  // wording before the end does.
  auto failed = [](AlbumResult r) {
    r.result = {Status::Kind::kNetwork, "无法连接到服务器"};
    return r;
  };
  // An album count of -1 leaves out the total, and an empty title leaves out its brackets. A
  // shortage is named only when fewer were found than the album counts: 5 and 3 give 2 missing,
  // while 2 and 3 give none. An early stop also names no shortage, since the rest was never looked
  // for.
  const std::pair<AlbumResult, const char*> cases[] = {
      {result(3, 3, AlbumEnd::kComplete, "T"), "收集完毕：合集《T》共 3 篇，找到 3 篇\n\n"},
      {result(5, 3, AlbumEnd::kComplete, "T"), "收集完毕：合集《T》共 5 篇，找到 3 篇，少了 2 篇（可能已被删除或不再公开）\n\n"},
      {result(2, 3, AlbumEnd::kComplete, "T"), "收集完毕：合集《T》共 2 篇，找到 3 篇\n\n"},
      {result(-1, 3, AlbumEnd::kComplete, ""), "收集完毕：合集找到 3 篇\n\n"},
      {failed(result(5, 1, AlbumEnd::kComplete, "T")), "收集完毕：合集《T》共 5 篇，找到 1 篇，少了 4 篇（收集中途停止）\n\n"},
      {result(5, 2, AlbumEnd::kStoppedEarly, "T"), "收集完毕：合集《T》共 5 篇，收集 2 篇后提前结束\n\n"},
      {result(-1, 0, AlbumEnd::kNumberDone, ""), "收集完毕：合集按设置收集 0 篇\n\n"},
  };
  for (const auto& [r, line] : cases) EXPECT_EQ(AlbumClosingLine(r), line);
}

}  // namespace
}  // namespace work
