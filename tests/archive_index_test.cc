/*
 * Checks the pages a save folder gets: the HTML index, the CSV of articles, and the record and
 * failure list they are kept with. The first tests are pure: they build record entries and folder
 * listings in memory, pass both to IndexPage or ArticlesCsv, and search the returned text for
 * exact markup or cells. The listing decides which articles appear, and the entries only add what
 * is known about them. The tests on WriteArchiveIndexTest then work in a temporary folder, where
 * they compare the files on disk with those same texts and watch modification times to see whether
 * a file was rewritten.
 */
#include "folder/archive_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "base/text.h"
#include "folder/save_folder.h"
#include "listing/link_list.h"
#include "recording_status.h"
#include "settings.h"

namespace work {
namespace {

namespace fs = std::filesystem;

// Goes through std::u8string so the bytes are taken as UTF-8 on any platform. A path built from a
// plain char string on Windows would be read in the local code page, and the Chinese names would
// come out wrong.
fs::path U8(std::string_view name) { return fs::path(std::u8string(name.begin(), name.end())); }

// 2025-11-03 10:00 China time.
constexpr std::int64_t kNov3 = 1762135200;

// Builds a complete entry that a test then changes in one or two fields. The publish time doubles
// as the mid in both the id and the address, so two entries with the same time have the same id,
// while different times give different articles.
RecordEntry Entry(std::string title, std::string file, std::int64_t publish_time) {
  RecordEntry entry;
  entry.id = {"MzI0", std::to_string(publish_time), "1", ""};
  entry.title = std::move(title);
  entry.file_name = std::move(file);
  entry.publish_time = publish_time;
  entry.address = "https://mp.weixin.qq.com/s?__biz=MzI0&mid=" + entry.id.mid + "&idx=1";
  entry.account_name = "山间小记";
  entry.digest = "一段摘要";
  entry.cover_address = "https://mmbiz.example/cover.jpg";
  entry.original = true;
  entry.saved_at = 1770000000;
  return entry;
}

// Describes a folder item without touching the disk. The modified time matters only where an
// article has no publish time of its own, so most callers leave it at the default; is_file is
// false for a subfolder.
platform::FolderEntry File(std::string name, std::int64_t modified = 1700000000, bool is_file = true) {
  return {std::move(name), modified, is_file};
}

// Returns where the text starts so callers can compare order. A missing text is reported by a
// check that does not stop the test, and the npos then returned is larger than any real position.
std::size_t Position(const std::string& page, const std::string& text) {
  const std::size_t at = page.find(text);
  EXPECT_NE(at, std::string::npos) << "missing: " << text;
  return at;
}

TEST(IndexPageTest, ListsTheRecordAndOlderFilesNewestFirstByMonth) {
  // Shares its file name, and through the equal time its id, with the next entry for 秋天的山.html.
  // Its saved_at is below the 1770000000 that Entry sets, so its title must give way to the later
  // one.
  RecordEntry moved_on = Entry("旧名字", "秋天的山.html", kNov3);
  moved_on.saved_at = 1760000000;  // an earlier entry for the same file: the later one tells
  // Has an entry but no file in the listing below, so it must not be shown or counted.
  RecordEntry gone = Entry("已删除的文章", "已删除的文章.html", kNov3 + 60);
  // A publish time of 0 means unknown. The row is then dated by the file's modified time,
  // 1704412800 in the listing, which is 2024-01-05.
  RecordEntry undated = Entry("没有日期", "没有日期.html", 0);
  const std::vector<RecordEntry> entries = {
      moved_on,
      Entry("秋天的山", "秋天的山.html", kNov3),
      // 2025-10-31 16:30 UTC is already November 1 in China.
      Entry("月初的雨", "月初的雨.html", 1761928200),
      gone,
      undated,
  };
  // Only the first four items are articles. The others are the index and CSV themselves, names
  // that begin with a dot, a file with another extension, and a folder whose name merely ends in
  // .html.
  const std::vector<platform::FolderEntry> folder = {
      File("秋天的山.html"),
      File("月初的雨.html"),
      File("没有日期.html", 1704412800),  // 2024-01-05 08:00 China time
      File("早年的文章.html", 1705276800),  // no record: the file rule, 2024-01-15
      File(std::string(kIndexPageName)),
      File(std::string(kArticlesCsvName)),
      File(".tolvane-record.sqlite"),
      File(".隐藏.html"),
      File(".半截.html.k3j9x0a1b2c4.part"),
      File("笔记.txt"),
      File("文件夹.html", 1700000000, false),
  };
  const std::string page = IndexPage(entries, folder);

  // Three files with an entry and one without make four; the deleted article and the skipped items
  // add nothing.
  EXPECT_NE(page.find("共 4 篇"), std::string::npos);
  const std::size_t nov = Position(page, "<h2>2025年11月</h2>");
  const std::size_t first = Position(page, ">秋天的山</a>");
  const std::size_t second = Position(page, ">月初的雨</a>");
  const std::size_t jan = Position(page, "<h2>2024年1月</h2>");
  const std::size_t third = Position(page, ">早年的文章</a>");
  const std::size_t fourth = Position(page, ">没有日期</a>");
  // These comparisons chain the positions, so headings and rows must alternate as 2025-11, its two
  // rows, 2024-01, its two rows. Within January the 15th comes before the 5th, although the first
  // has no entry and the second has one.
  EXPECT_LT(nov, first);
  EXPECT_LT(first, second);
  EXPECT_LT(second, jan);
  EXPECT_LT(jan, third);
  EXPECT_LT(third, fourth);
  // 1761928200 is still October 31 in UTC, so an October heading would mean that the month was
  // worked out without the eight-hour shift to China time.
  EXPECT_EQ(page.find("2025年10月"), std::string::npos);
  EXPECT_NE(page.find("<span>2025-11-01</span>"), std::string::npos);
  EXPECT_NE(page.find("<span>2024-01-05</span>"), std::string::npos);  // the file's time stands in
  EXPECT_NE(page.find("<span>2024-01-15</span>"), std::string::npos);

  // 旧名字 is the title of the superseded entry; the other words come from the deleted article and
  // from the items that are not articles.
  for (const char* absent : {"旧名字", "已删除的文章", "隐藏", "半截", "笔记", "文件夹", "tolvane-record"}) {
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  }
  EXPECT_NE(page.find("<span class=\"account_of\">山间小记</span>"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"digest\">一段摘要</p>"), std::string::npos);
  EXPECT_NE(page.find("src=\"https://mmbiz.example/cover.jpg\""), std::string::npos);
  // The ampersands of the address appear as &amp; because it stands inside an attribute. The mid
  // is the publish time, as set by Entry.
  EXPECT_NE(page.find("href=\"https://mp.weixin.qq.com/s?__biz=MzI0&amp;mid=1762135200&amp;idx=1\""),
            std::string::npos);
}

TEST(IndexPageTest, AnEmptyFolderListsNothing) {
  // The folder is not literally empty: it holds a file that is no article, which must lead to the
  // same page as no files.
  const std::string page = IndexPage({}, std::vector<platform::FolderEntry>{File("readme.txt")});
  EXPECT_NE(page.find("共 0 篇"), std::string::npos);
  EXPECT_EQ(page.find("<section"), std::string::npos);
  EXPECT_EQ(page.find("<li"), std::string::npos);
}

// The sections and their order, by the headings and counts the page shows.
TEST(IndexPageTest, OneSectionPerAccountWithItsOwnCount) {
  // The file name is the title plus .html, so titles within one case must differ; otherwise two
  // entries would claim one file and a search for a row could find the wrong one.
  const auto of = [](std::string account, std::string biz, std::string title, std::int64_t time) {
    RecordEntry entry = Entry(title, title + ".html", time);
    entry.account_name = std::move(account);
    entry.id.biz = std::move(biz);
    return entry;
  };
  struct Case {
    const char* what;
    std::vector<RecordEntry> entries;
    std::vector<std::string> unknown_files;
    std::string title;                    // of the page
    std::vector<std::string> sections;    // headings in order, with their counts; none: one list
  };
  // Sections appear only when there is more than one group to tell apart. One account gives a
  // plain list titled with its name, even with unknown files beside it, whereas two accounts put
  // such files in a section of their own at the end. In the third case 乙号 has two articles and
  // comes first in the input, yet 甲号 leads because its article is from November 3 and the newest
  // of 乙号 is from November 2.
  const Case cases[] = {
      {"one account", {of("山间小记", "MzI0", "甲", kNov3), of("山间小记", "MzI0", "乙", kNov3 - 86400)}, {},
       "山间小记 · 文章目录", {}},
      {"one account and files saved before the record", {of("山间小记", "MzI0", "甲", kNov3)}, {"旧文.html"},
       "山间小记 · 文章目录", {}},
      {"two accounts, the newest first",
       {of("乙号", "MzB", "一", kNov3 - 86400), of("甲号", "MzA", "二", kNov3), of("乙号", "MzB", "三", kNov3 - 2 * 86400)},
       {}, "文章目录", {"甲号<span class=\"account_count\">1", "乙号<span class=\"account_count\">2"}},
      {"two accounts and unknown files",
       {of("甲号", "MzA", "一", kNov3), of("乙号", "MzB", "二", kNov3 - 86400)}, {"旧文.html"}, "文章目录",
       {"甲号<span class=\"account_count\">1", "乙号<span class=\"account_count\">1",
        "其他文章<span class=\"account_count\">1"}},
      {"names unknown, told apart by biz", {of("", "MzA", "一", kNov3), of("", "MzB", "二", kNov3 - 86400)}, {},
       "文章目录",
       {"未知公众号<span class=\"account_count\">1", "未知公众号<span class=\"account_count\">1"}},
      {"no record", {}, {"旧文.html", "更旧.html"}, "文章目录", {}},
  };
  for (const Case& c : cases) {
    std::vector<platform::FolderEntry> folder;
    // Lists a file for each entry, since an entry without one would be left out of the page and
    // its counts.
    for (const RecordEntry& e : c.entries) folder.push_back(File(e.file_name));
    for (const std::string& name : c.unknown_files) folder.push_back(File(name));
    const std::string page = IndexPage(c.entries, folder);
    EXPECT_NE(page.find("<title>" + c.title + "</title>"), std::string::npos) << c.what;
    EXPECT_NE(page.find("共 " + std::to_string(folder.size()) + ""), std::string::npos) << c.what;
    std::vector<std::string> sections;
    // Only account headings carry this class. The month headings are plain h2 elements and so are
    // not collected.
    const std::string heading = "<h2 class=\"account_title\">";
    for (std::size_t at = page.find(heading); at != std::string::npos; at = page.find(heading, at + 1)) {
      // The 6 is the length of "<span>", so name points at the first character of the account
      // name. Cutting at " 篇" leaves the name and its count with the markup between them, for
      // example 甲号<span class="account_count">1, which is the form the cases spell out.
      const std::size_t name = page.find("<span>", at) + 6;
      sections.push_back(page.substr(name, page.find(" 篇", name) - name));
    }
    EXPECT_EQ(sections, c.sections) << c.what;
    // Every article stands under its own account's section.
    for (const RecordEntry& e : c.entries) {
      // A page that is a single list has no account heading to look back to.
      if (c.sections.empty()) break;
      const std::size_t row = page.find(">" + e.title + "</a>");
      // Searches backwards from the row, so it finds the nearest heading above it, which is the
      // section the row belongs to.
      const std::size_t section = page.rfind(heading, row);
      ASSERT_NE(section, std::string::npos) << c.what;
      // An entry with no name at all stands under the heading 未知公众号, so that is the name to expect
      // there.
      const std::string name = e.account_name.empty() ? "未知公众号" : e.account_name;
      EXPECT_EQ(page.compare(page.find("<span>", section) + 6, name.size(), name), 0) << c.what << " " << e.title;
    }
    // A single account is named at the top, with its picture box.
    if (c.title != "文章目录") {
      EXPECT_NE(page.find("<span class=\"account_pic\" aria-hidden=\"true\">山</span><h1 class=\"account_name\">山间小记</h1>"),
                std::string::npos)
          << c.what;
    }
  }
}

// Accounts are told apart by who they are (biz), not by the name a page
// gave: a picture post that names no account stands in its account's one
// section, and an account is named by what most of its articles say.
TEST(IndexPageTest, AccountsAreKnownByBizAndNamedByTheirArticles) {
  // Unlike the helper of the test before, this also makes the address agree with the biz. An empty
  // biz stands for an article known only by a short link, whose address does not tell the account.
  const auto of = [](std::string account, std::string biz, std::string title, std::int64_t time) {
    RecordEntry entry = Entry(title, title + ".html", time);
    entry.account_name = std::move(account);
    entry.id.biz = biz;
    entry.address = biz.empty() ? "https://mp.weixin.qq.com/s/" + title
                                : "https://mp.weixin.qq.com/s?__biz=" + biz + "&mid=1&idx=1";
    // Replaces the id Entry made from the time, so the entry is identified by its short link
    // alone, as IdOfAddress reads it.
    if (biz.empty()) entry.id = IdOfAddress(entry.address);
    return entry;
  };
  struct Case {
    const char* what;
    std::vector<RecordEntry> entries;
    std::string title;                  // of the page
    std::vector<std::string> sections;  // headings with counts; none: one list
    std::vector<std::pair<std::string, std::string>> rows;  // title, the account its row shows
  };
  // The name of a section and the name on a row are separate matters. MzA has one article under 新名
  // and two under 旧名, so its section is called 旧名 with a count of 3, yet the row of 一 still shows
  // 新名. MzB has one article for each name, and the tie goes to 乙号, the newer. A row takes its
  // account's name only when it has none itself.
  const Case cases[] = {
      {"a picture post that names no account",
       {of("山间小记", "MzI0", "山中来信", kNov3), of("", "MzI0", "图说｜山间的四个早晨", kNov3 - 86400)},
       "山间小记 · 文章目录", {}, {{"山中来信", "山间小记"}, {"图说｜山间的四个早晨", "山间小记"}}},
      {"the unnamed post is the newest",
       {of("", "MzI0", "图说", kNov3), of("山间小记", "MzI0", "一", kNov3 - 86400)},
       "山间小记 · 文章目录", {}, {{"图说", "山间小记"}}},
      {"two accounts, one unnamed post",
       {of("甲号", "MzA", "一", kNov3), of("", "MzA", "二", kNov3 - 60), of("乙号", "MzB", "三", kNov3 - 120)},
       "文章目录", {"甲号<span class=\"account_count\">2", "乙号<span class=\"account_count\">1"},
       {{"二", "甲号"}}},
      {"a renamed account: the name most articles give, ties to the newest",
       {of("新名", "MzA", "一", kNov3), of("旧名", "MzA", "二", kNov3 - 60), of("旧名", "MzA", "三", kNov3 - 120),
        of("乙号", "MzB", "四", kNov3 - 180), of("丙号", "MzB", "五", kNov3 - 240)},
       "文章目录", {"旧名<span class=\"account_count\">3", "乙号<span class=\"account_count\">2"},
       {{"一", "新名"}, {"五", "丙号"}}},
      {"a short link's article joins the account of its name",
       {of("甲号", "MzA", "一", kNov3), of("甲号", "", "短", kNov3 - 60), of("乙号", "MzB", "三", kNov3 - 120)},
       "文章目录", {"甲号<span class=\"account_count\">2", "乙号<span class=\"account_count\">1"}, {{"短", "甲号"}}},
      {"one name, two accounts", {of("同名", "MzA", "一", kNov3), of("同名", "MzB", "二", kNov3 - 60)}, "文章目录",
       {"同名<span class=\"account_count\">1", "同名<span class=\"account_count\">1"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<platform::FolderEntry> folder;
    for (const RecordEntry& e : c.entries) folder.push_back(File(e.file_name));
    const std::string page = IndexPage(c.entries, folder);
    EXPECT_NE(page.find("<title>" + c.title + "</title>"), std::string::npos) << c.what;
    std::vector<std::string> sections;
    const std::string heading = "<h2 class=\"account_title\">";
    for (std::size_t at = page.find(heading); at != std::string::npos; at = page.find(heading, at + 1)) {
      const std::size_t name = page.find("<span>", at) + 6;
      sections.push_back(page.substr(name, page.find(" 篇", name) - name));
    }
    EXPECT_EQ(sections, c.sections) << c.what;
    // No case here has an account without any name: the unnamed posts share a biz with a named
    // article, so the general heading must not appear.
    EXPECT_EQ(page.find("未知公众号"), std::string::npos) << c.what;
    for (const auto& [title, account] : c.rows) {
      const std::size_t row = page.find(">" + title + "</a>");
      ASSERT_NE(row, std::string::npos) << c.what << " " << title;
      // Both searches start at the row's title. Equal positions mean that the first account mark
      // after the title is the expected one, and not a match in some later row.
      EXPECT_EQ(page.find("<span class=\"account_of\">" + account + "</span>", row),
                page.find("<span class=\"account_of\">", row))
          << c.what << " " << title;
    }
    // The CSV names the same account on the row.
    const std::string csv = ArticlesCsv(c.entries, folder);
    for (const auto& [title, account] : c.rows) {
      // Titles open a CSV row, so the line break before the title anchors the match to the first
      // cell. The dates in these cases fall on November 2 and 3, which the prefix 2025-11-0
      // covers.
      EXPECT_NE(csv.find("\r\n" + title + ",2025-11-0"), std::string::npos) << c.what;
      // Account and link are neighbouring columns, so the match ties the two together. The address
      // stops at /s because a short link goes on with a slash and a long one with a question mark.
      EXPECT_NE(csv.find("," + account + ",https://mp.weixin.qq.com/s", csv.find("\r\n" + title + ",")),
                std::string::npos)
          << c.what << " " << title;
    }
  }
}

// What a row shows of a digest: the stored (decoded) text as text, with no
// reference the list cut off, no line breaks or written "\n", at most
// kIndexDigestCharacters characters cut between characters.
TEST(IndexDigestTest, ShowsTheDigestAsTextCutBetweenCharacters) {
  // Repeats whole pieces, so a character of several bytes is never split in the input itself.
  const auto repeat = [](std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  const std::size_t most = settings::kIndexDigestCharacters;
  struct Case {
    std::string stored;
    std::string shown;
  };
  // Lengths are counted in characters, not bytes: the last emoji case is one character over the
  // limit because of its leading a, so one emoji is given up for the ellipsis. In the "ab " case a
  // limit of 6 would keep "ab ab ", drop the space before the ellipsis and show "ab ab…", which is
  // 6 / 3 - 1 = 1 whole piece and then "ab…". That expectation needs a limit that is a multiple of
  // three.
  const Case cases[] = {
      {"Tom & Jerry", "Tom & Jerry"},
      {"Tom & Jerry &quo", "Tom & Jerry"},  // the list cut inside a reference
      {"Tom & Jerry &quot", "Tom & Jerry"},
      {"价格 &#3", "价格"},
      {"价格 &#x2", "价格"},
      {"A&amp", "A"},
      {"&quot;引号&quot;", "&quot;引号&quot;"},  // decoded once already: written references stay text
      {"AT&T", "AT&T"},
      {"R&D 部门 & ", "R&D 部门 &"},
      {"第一行\\n第二行\\r\\n第三行\\t完", "第一行 第二行 第三行 完"},
      {"第一行\n\n第二行\r\n\t第三行", "第一行 第二行 第三行"},
      {"  两端的空格  ", "两端的空格"},
      {"", ""},
      {repeat("山", most), repeat("山", most)},
      {repeat("山", most + 1), repeat("山", most) + "…"},
      {"a" + repeat("😀", most), "a" + repeat("😀", most - 1) + "…"},
      {repeat("ab ", most), repeat("ab ", most / 3 - 1) + "ab…"},
  };
  for (const Case& c : cases) {
    const std::string shown = IndexDigest(c.stored);
    EXPECT_EQ(shown, c.shown) << c.stored;
    // The extra one is the ellipsis, which is added after the full number of characters.
    EXPECT_LE(Utf8Length(shown), most + 1) << c.stored;
  }
  // The page shows it escaped once, and nothing of what was dropped.
  RecordEntry entry = Entry("标题", "文章.html", kNov3);
  // Holds three things at once: a bare ampersand to escape, a backslash and n written out as two
  // characters, and a reference cut off at the end.
  entry.digest = "Tom & Jerry 说\\n你好 &quo";
  const std::vector<RecordEntry> entries = {entry};
  const std::string page = IndexPage(entries, std::vector<platform::FolderEntry>{File("文章.html")});
  EXPECT_NE(page.find("<p class=\"digest\">Tom &amp; Jerry 说 你好</p>"), std::string::npos);
  // This is how the cut-off reference would look if it had been kept and then escaped.
  EXPECT_EQ(page.find("&amp;quo"), std::string::npos);
  EXPECT_EQ(page.find("说\\n"), std::string::npos);
}

// Each row tells what became of its article's comments, as the record keeps
// it: a state that -c may still change stands out; the CSV says the same.
TEST(IndexPageTest, EachRowTellsItsCommentsState) {
  // Only the saved state uses its count; the others have fixed wording. The flag marks the states
  // in which comments may still be fetched, and it decides whether the extra class
  // comments_missing is expected.
  const struct {
    const char* state;
    std::int64_t count;
    const char* text;
    bool may_come;
  } rows[] = {
      {"saved", 12, "留言 12 条", false},       {"none", 0, "无精选留言", false},
      {"closed", 0, "未开启留言", false},       {"no_session", 0, "留言尚未获取（需要会话链接，见 -c）", true},
      {"expired", 0, "留言未获取：登录信息已失效", true}, {"limited", 0, "留言未获取：平台限制访问", true},
      {"failed", 0, "留言获取失败", true},
  };
  for (const auto& row : rows) {
    RecordEntry entry = Entry("一", "一.html", kNov3);
    entry.comments_state = row.state;
    entry.comments_count = row.count;
    const std::vector<RecordEntry> entries = {entry};
    const std::vector<platform::FolderEntry> folder = {File("一.html")};
    // The closing quote is part of the searched text, so a settled state fails if it carries the
    // extra class, and an open one fails if it lacks it.
    const std::string mark = std::string("<span class=\"comments_of") + (row.may_come ? " comments_missing" : "") +
                             "\">" + row.text + "</span>";
    EXPECT_NE(IndexPage(entries, folder).find(mark), std::string::npos) << row.state;
    // The row ends with original, album and comments. With no album set, the yes of original is
    // followed by an empty cell and then by the same words the page shows.
    EXPECT_NE(ArticlesCsv(entries, folder).find(std::string(",是,,") + row.text + "\r\n"), std::string::npos) << row.state;
  }
  // An article saved by an older version: no mark, an empty cell.
  const std::vector<RecordEntry> older = {Entry("一", "一.html", kNov3)};
  EXPECT_EQ(IndexPage(older, std::vector<platform::FolderEntry>{File("一.html")}).find("comments_of"), std::string::npos);
  EXPECT_NE(ArticlesCsv(older, std::vector<platform::FolderEntry>{File("一.html")}).find(",是,,\r\n"), std::string::npos);
}

// Where the record knows albums, the page offers a filter by album (its
// options counted) and marks each row with its album; the CSV names it.
TEST(IndexPageTest, AnAlbumFilterWhereTheRecordKnowsAlbums) {
  // The times go down by a minute from one entry to the next, which fixes the order of the rows.
  // The fourth entry keeps its album empty.
  RecordEntry first = Entry("一", "一.html", kNov3);
  first.album = "山间合集";
  RecordEntry second = Entry("二", "二.html", kNov3 - 60);
  // Markup in an album name must be escaped in the option text, as the select below expects. The
  // row refers to the album by number, so the name does not reach the attribute.
  second.album = "<b>读书</b>";
  RecordEntry third = Entry("三", "三.html", kNov3 - 120);
  third.album = "山间合集";
  RecordEntry none = Entry("四", "四.html", kNov3 - 180);
  const std::vector<RecordEntry> entries = {first, second, third, none};
  const std::vector<platform::FolderEntry> folder = {File("一.html"), File("二.html"), File("三.html"), File("四.html")};
  const std::string page = IndexPage(entries, folder);
  EXPECT_NE(page.find("<select id=\"album\" aria-label=\"合集\"><option value=\"\">全部合集</option>"
                      "<option value=\"1\">山间合集（2 篇）</option>"
                      "<option value=\"2\">&lt;b&gt;读书&lt;/b&gt;（1 篇）</option></select>"),
            std::string::npos);
  // Goes back from the title to the opening tag of its list item and returns that tag without its
  // closing bracket. Comparing the whole tag also shows that a row without an album has no
  // data-album attribute at all.
  const auto row_of = [&](const std::string& title) {
    const std::size_t at = page.rfind("<li class=\"article\"", page.find(">" + title + "</a>"));
    return page.substr(at, page.find('>', at) - at);
  };
  EXPECT_EQ(row_of("一"), "<li class=\"article\" data-album=\"1\"");
  EXPECT_EQ(row_of("二"), "<li class=\"article\" data-album=\"2\"");
  EXPECT_EQ(row_of("三"), "<li class=\"article\" data-album=\"1\"");
  EXPECT_EQ(row_of("四"), "<li class=\"article\"");
  EXPECT_NE(ArticlesCsv(entries, folder).find(",一.html,一段摘要,是,山间合集,\r\n"), std::string::npos);

  // With no album in any entry there is nothing to choose from, so the filter is left out
  // entirely.
  const std::vector<RecordEntry> without = {none};
  EXPECT_EQ(IndexPage(without, std::vector<platform::FolderEntry>{File("四.html")}).find("<select"), std::string::npos);
}

// The cover the record says was kept beside the page shows while its
// pictures folder is there; the page itself is not read for it.
TEST(IndexPageTest, TheRecordedLocalCoverShowsWhileItsFolderIsThere) {
  struct Case {
    const char* what;
    std::optional<std::string> recorded;
    bool folder_there;
    std::string src;
  };
  // The recorded cover is an address, not a path: the folder name is percent-encoded, while the
  // listing below holds the plain name 秋天的山_files.
  const std::string kept = RelativeAddress("秋天的山_files") + "/2.jpg";
  // An empty recorded value means it is known that no cover was kept, and nullopt that nobody has
  // looked yet. IndexPage shows the remote cover for both, as it does when the recorded folder is
  // gone or belongs to another page.
  const Case cases[] = {
      {"kept", kept, true, kept},
      {"its folder removed", kept, false, "https://mmbiz.example/cover.jpg"},
      {"none kept", std::string(), true, "https://mmbiz.example/cover.jpg"},
      {"not known", std::nullopt, true, "https://mmbiz.example/cover.jpg"},
      {"another page's folder", std::string("b_files/1.jpg"), true, "https://mmbiz.example/cover.jpg"},
  };
  for (const Case& c : cases) {
    RecordEntry entry = Entry("秋天的山", "秋天的山.html", kNov3);
    entry.local_cover = c.recorded;
    const std::vector<RecordEntry> entries = {entry};
    // The b_files folder is listed in each case, so the case of another page's folder is turned
    // down for its name and not because the folder is absent.
    std::vector<platform::FolderEntry> folder = {File("秋天的山.html"), File("b_files", 0, false)};
    if (c.folder_there) folder.push_back(File("秋天的山_files", 0, false));
    const std::string page = IndexPage(entries, folder);
    EXPECT_NE(page.find("<img class=\"cover\" src=\"" + c.src + "\""), std::string::npos) << c.what;
  }
}

TEST(LocalCoverOfTest, OnlyOurLinkIntoThePagesOwnPicturesFolder) {
  struct Case {
    const char* page;
    const char* file;
    const char* cover;
  };
  // The href must begin with the page's own name, percent-encoded and without .html, followed by
  // _files/. So 山 水.html accepts %E5%B1%B1%20%E6%B0%B4_files/3.jpg. A path that climbs out again
  // is refused, and so is one whose closing quote is missing. The tag itself may be unfinished, as
  // long as the href is complete. An og:image with a fitting path does not count, since only the
  // link element is ours.
  const Case cases[] = {
      {"<meta property=\"og:image\" content=\"https://x/c\" /><link rel=\"tolvane-cover\" "
       "href=\"%E5%B1%B1%20%E6%B0%B4_files/3.jpg\" data-tolvane-src=\"https://x/c\">",
       "山 水.html", "%E5%B1%B1%20%E6%B0%B4_files/3.jpg"},
      {"<link rel=\"tolvane-cover\" href=\"a_files/1.png\">", "a.html", "a_files/1.png"},
      {"<link rel=\"tolvane-cover\" href=\"https://mmbiz.qpic.cn/c/0\" data-tolvane-src=\"https://mmbiz.qpic.cn/c/0\">",
       "a.html", ""},  // the cover stayed remote
      {"<link rel=\"tolvane-cover\" href=\"b_files/1.png\">", "a.html", ""},  // another page's folder
      {"<link rel=\"tolvane-cover\" href=\"a_files/../../x.png\">", "a.html", ""},
      {"<link rel=\"tolvane-cover\" href=\"a_files/1.png\" onerror=\"x\"", "a.html", "a_files/1.png"},
      {"<link rel=\"tolvane-cover\" href=\"a_files/", "a.html", ""},  // cut off
      {"<meta property=\"og:image\" content=\"a_files/1.png\" />", "a.html", ""},
      {"", "a.html", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalCoverOf(c.page, c.file), c.cover) << c.page;
}

TEST(IndexPageTest, ALocalCoverWinsOverTheRemoteOneAndEveryRowHasACoverBox) {
  RecordEntry with_cover = Entry("有封面", "有封面.html", kNov3);
  RecordEntry without = Entry("无封面", "无封面.html", kNov3 - 60);
  // Leaves this row without a cover of either kind, so it must still get its box, only empty.
  without.cover_address = "";
  const std::vector<RecordEntry> entries = {with_cover, without};
  const std::vector<platform::FolderEntry> folder = {File("有封面.html"), File("无封面.html")};
  const std::vector<LocalCover> covers = {{"有封面.html", "x_files/1.jpg"}};
  const std::string page = IndexPage(entries, folder, covers);
  EXPECT_NE(page.find("<span class=\"cover_box\"><img class=\"cover\" src=\"x_files/1.jpg\" alt=\"\""),
            std::string::npos);
  // Holds for the whole page because the second entry has no remote address either; the first must
  // have dropped its own in favour of the local cover.
  EXPECT_EQ(page.find("mmbiz.example/cover.jpg"), std::string::npos);
  EXPECT_NE(page.find("<li class=\"article\"><span class=\"cover_box\"></span>"), std::string::npos);
  // Without the list of covers the same entries fall back to the remote address, so the covers
  // argument alone made the difference above.
  EXPECT_NE(IndexPage(entries, folder).find("src=\"https://mmbiz.example/cover.jpg\""), std::string::npos);
}

TEST(RelativeAddressTest, EncodesAllButUnreservedCharacters) {
  struct Case {
    const char* path;
    const char* address;
  };
  // Encoding works byte by byte: 山 is three bytes in UTF-8 and becomes %E5%B1%B1, and a lone \xff,
  // which is not valid UTF-8, still becomes %FF. Slashes stay as separators, and a backslash turns
  // into one.
  const Case cases[] = {
      {"Plain-name_1.0~.html", "Plain-name_1.0~.html"},
      {"山 水.html", "%E5%B1%B1%20%E6%B0%B4.html"},
      {"#1 50%?.html", "%231%2050%25%3F.html"},
      {"a&b+c=d;e'f\".html", "a%26b%2Bc%3Dd%3Be%27f%22.html"},
      {"封面/c 1.jpg", "%E5%B0%81%E9%9D%A2/c%201.jpg"},
      {"covers\\c.jpg", "covers/c.jpg"},
      {"\xff.html", "%FF.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(RelativeAddress(c.path), c.address) << c.path;
}

TEST(IndexPageTest, LinksEachTitleToItsFileByEncodedAddress) {
  // An unencoded # would start a fragment and an unencoded % an escape, so either would make the
  // link point at some other file. The second file has no entry, and its title is its name without
  // .html.
  const std::vector<RecordEntry> entries = {Entry("第 #1 期：100% 纯净", "第 #1 期：100% 纯净.html", kNov3)};
  const std::vector<platform::FolderEntry> folder = {File("第 #1 期：100% 纯净.html"), File("a b#c.html")};
  const std::string page = IndexPage(entries, folder);
  EXPECT_NE(page.find("href=\"" + RelativeAddress("第 #1 期：100% 纯净.html") + "\""), std::string::npos);
  EXPECT_NE(page.find("href=\"a%20b%23c.html\">a b#c</a>"), std::string::npos);
}

// Each hostile value must show as text and never make markup, attributes or live links.
TEST(IndexPageTest, EscapesWhatComesFromOutside) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. It changes one or
    // two fields of an otherwise ordinary entry, so a failure points at the value under test.
    void (*set)(RecordEntry&);
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // Text is escaped and kept, while an address is kept only in a form the page accepts. Another
  // scheme than http or https loses its link or image altogether, and so do cover paths that are
  // absolute, name a drive or leave the folder. A relative cover is percent-encoded, the session
  // parameters uin and exportkey are taken out of the address while mid and idx remain, and a
  // scheme in capitals comes out in lower case.
  const Case cases[] = {
      {"script in a title", [](RecordEntry& e) { e.title = "<script>alert(1)</script>"; },
       {">&lt;script&gt;alert(1)&lt;/script&gt;</a>"}, {"<script>alert"}},
      {"markup in account and digest",
       [](RecordEntry& e) {
         e.account_name = "<b>号</b>";
         e.digest = "<img src=x onerror=alert(1)>";
       },
       {"&lt;b&gt;号&lt;/b&gt;", "&lt;img src=x onerror=alert(1)&gt;"}, {"<b>", "<img src=x"}},
      {"quote in a cover address", [](RecordEntry& e) { e.cover_address = "https://x.example/\"onerror=\"alert(1)"; },
       {"src=\"https://x.example/&quot;onerror=&quot;alert(1)\""}, {"onerror=\"alert"}},
      {"quote in an original address",
       [](RecordEntry& e) { e.address = "https://x.example/?mid=\"><script>alert(1)</script>"; },
       {"href=\"https://x.example/?mid=&quot;&gt;&lt;script&gt;"}, {"<script>alert"}},
      {"session in an older record's address",
       [](RecordEntry& e) { e.address = "https://mp.weixin.qq.com/s?__biz=B&mid=1&uin=MYUIN&idx=1&exportkey=MYEXPORT"; },
       {"href=\"https://mp.weixin.qq.com/s?__biz=B&amp;mid=1&amp;idx=1\""}, {"MYUIN", "MYEXPORT"}},
      {"script address", [](RecordEntry& e) { e.address = "javascript:alert(1)"; }, {}, {"javascript:", "原文链接"}},
      {"script address in capitals", [](RecordEntry& e) { e.address = "JaVaScRiPt:alert(1)"; }, {}, {"alert"}},
      {"leading space before a scheme", [](RecordEntry& e) { e.address = " javascript:alert(1)"; }, {}, {"alert"}},
      {"data cover", [](RecordEntry& e) { e.cover_address = "data:image/svg+xml,<svg onload=alert(1)>"; }, {},
       {"<img", "alert"}},
      {"cover outside the folder", [](RecordEntry& e) { e.cover_address = "../../秘密.jpg"; }, {}, {"<img"}},
      {"absolute cover path", [](RecordEntry& e) { e.cover_address = "/etc/封面.jpg"; }, {}, {"<img"}},
      {"drive cover path", [](RecordEntry& e) { e.cover_address = "C:\\封面.jpg"; }, {}, {"<img"}},
      {"relative cover", [](RecordEntry& e) { e.cover_address = "封面/第 1 张.jpg"; },
       {"src=\"%E5%B0%81%E9%9D%A2/%E7%AC%AC%201%20%E5%BC%A0.jpg\""}, {}},
      {"plain http address", [](RecordEntry& e) { e.address = "HTTP://mp.example/s/abc"; },
       {"href=\"http://mp.example/s/abc\""}, {}},
  };
  for (const Case& c : cases) {
    RecordEntry entry = Entry("标题", "文章.html", kNov3);
    c.set(entry);
    const std::vector<RecordEntry> entries = {entry};
    const std::string page = IndexPage(entries, std::vector<platform::FolderEntry>{File("文章.html")});
    for (const std::string& text : c.present) EXPECT_NE(page.find(text), std::string::npos) << c.what << ": " << text;
    for (const std::string& text : c.absent) EXPECT_EQ(page.find(text), std::string::npos) << c.what << ": " << text;
  }
}

// A spreadsheet may run a cell that begins with =, +, - or @ as a formula, so such cells, and
// those that begin with a tab, get a leading apostrophe.
TEST(ArticlesCsvTest, QuotesGuardsAndDatesEachCell) {
  RecordEntry quoted = Entry("说\"你好\", 然后\n离开", "说.html", kNov3);
  quoted.digest = "=HYPERLINK(\"http://x\")";
  quoted.account_name = "@号";
  quoted.original = false;
  // Only the first character decides: +1 与 -1 gets one apostrophe in front, and the minus sign
  // inside is left alone.
  RecordEntry signs = Entry("+1 与 -1", "加减.html", 1761928200);
  signs.digest = "\t缩进";
  signs.album = "=合集";
  const std::vector<RecordEntry> entries = {quoted, signs};
  const std::vector<platform::FolderEntry> folder = {File("说.html"), File("加减.html"),
                                                     File("-旧文.html", 1704412800)};
  // The text starts with the UTF-8 byte order mark, by which spreadsheet programs recognise the
  // encoding. A cell with a comma, quote or line break is quoted and its quotes are doubled; the
  // apostrophe goes inside those quotes. The last row has no entry, so its account, link and later
  // cells are empty, and original is blank and not 否, since nothing is known.
  const std::string expected =
      "\xEF\xBB\xBF"
      "标题,发布时间,公众号,链接,文件名,摘要,原创,合集,留言\r\n"
      "\"说\"\"你好\"\", 然后\n离开\",2025-11-03 10:00,'@号,"
      "https://mp.weixin.qq.com/s?__biz=MzI0&mid=1762135200&idx=1,说.html,\"'=HYPERLINK(\"\"http://x\"\")\",否,,\r\n"
      "'+1 与 -1,2025-11-01 00:30,山间小记,https://mp.weixin.qq.com/s?__biz=MzI0&mid=1761928200&idx=1,加减.html,"
      "'\t缩进,是,'=合集,\r\n"
      "'-旧文,2024-01-05 08:00,,,'-旧文.html,,,,\r\n";
  EXPECT_EQ(ArticlesCsv(entries, folder), expected);
}

// Gives a test its own empty folder on disk. GoogleTest makes a new fixture object for each test,
// so no files pass from one test to the next.
class WriteArchiveIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps test processes that run at the same time out of each other's
    // folders.
    folder_ = fs::temp_directory_path() / ("tolvane-index-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The temporary stream is closed at the end of the statement, so the file is complete on disk
  // before the next call lists the folder. Calling it again truncates the file.
  void Touch(const std::string& name) { std::ofstream(folder_ / U8(name)) << "<html></html>"; }
  // Binary mode keeps the \r\n of the CSV as it is on Windows, so comparisons are byte for byte. A
  // file that cannot be opened reads as an empty string.
  std::string Read(std::string_view name) const {
    std::ifstream in(folder_ / U8(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path folder_;
};

TEST_F(WriteArchiveIndexTest, WritesBothFilesFromTheFolderAsItIs) {
  Touch("秋天的山.html");
  Touch("早年的文章.html");
  const std::vector<RecordEntry> entries = {Entry("秋天的山", "秋天的山.html", kNov3),
                                            Entry("已删除", "已删除.html", kNov3)};
  std::string error;
  ASSERT_TRUE(WriteArchiveIndex(folder_.string(), entries, &error)) << error;

  // This listing is taken after the write, so unlike the one the files were made from it includes
  // the index and the CSV. The texts still agree because both functions leave those two names out.
  std::vector<platform::FolderEntry> listed;
  ASSERT_TRUE(platform::ListFolder(folder_.string(), &listed, &error));
  EXPECT_EQ(Read(kIndexPageName), IndexPage(entries, listed));
  EXPECT_EQ(Read(kArticlesCsvName), ArticlesCsv(entries, listed));
  EXPECT_NE(Read(kIndexPageName).find("共 2 篇"), std::string::npos);  // its own files are not articles
  std::vector<std::string> names;
  for (const platform::FolderEntry& entry : listed) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  // An exact list, so a leftover temporary file would fail here. The order is that of the UTF-8
  // bytes: ASCII first, then 早, 目 and 秋.
  EXPECT_EQ(names, (std::vector<std::string>{"articles.csv", "早年的文章.html", "目录.htm", "秋天的山.html"}));

  Touch("新的一篇.html");  // a rerun replaces both
  // The folder is given with a trailing slash this time, and the files must land in the same
  // place.
  ASSERT_TRUE(WriteArchiveIndex(folder_.string() + "/", entries, &error)) << error;
  EXPECT_NE(Read(kIndexPageName).find("共 3 篇"), std::string::npos);
  EXPECT_NE(Read(kArticlesCsvName).find("新的一篇"), std::string::npos);
}

// A folder of some hundreds of articles: both files, written a piece at a
// time as they are made, hold the bytes the whole texts have; a second
// write leaves them as they are.
TEST_F(WriteArchiveIndexTest, WrittenAsMadeTheFilesHoldTheWholeTextsBytes) {
  std::vector<RecordEntry> entries;
  for (int i = 0; i < 400; ++i) {
    const std::string title = "第" + std::to_string(i) + "篇：山间的一天";
    // Steps back one day per article, so the rows spread over many months and their order has no
    // ties.
    entries.push_back(Entry(title, title + ".html", kNov3 - i * 86400));
    // The long digest makes the CSV large enough for the size check below, and the number at its
    // end keeps the digests different from one another.
    entries.back().digest = std::string(200, 'x') + std::to_string(i);
    Touch(title + ".html");
  }
  std::string error;
  ASSERT_TRUE(WriteArchiveIndex(folder_.string(), entries, &error)) << error;
  std::vector<platform::FolderEntry> listed;
  ASSERT_TRUE(platform::ListFolder(folder_.string(), &listed, &error));
  // Takes the two written files out again, so the texts are built from the articles alone, as the
  // folder stood before the first write.
  std::erase_if(listed, [](const platform::FolderEntry& e) { return e.name == kIndexPageName || e.name == kArticlesCsvName; });
  const std::string page = IndexPage(entries, listed);
  const std::string csv = ArticlesCsv(entries, listed);
  ASSERT_GT(page.size(), 4u * 64 * 1024);  // several pieces
  ASSERT_GT(csv.size(), 64u * 1024);
  // Compared inside EXPECT_TRUE so that a failure does not print hundreds of kilobytes, as
  // EXPECT_EQ would.
  EXPECT_TRUE(Read(kIndexPageName) == page);
  EXPECT_TRUE(Read(kArticlesCsvName) == csv);
  EXPECT_NE(page.find("共 400 篇"), std::string::npos);

  // Whole seconds: wine keeps no finer time than that.
  const fs::file_time_type back =
      std::chrono::time_point_cast<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(48));
  // Set two days back so that a rewrite, which would stamp the present time, cannot be mistaken
  // for an untouched file.
  fs::last_write_time(folder_ / U8(kIndexPageName), back);
  fs::last_write_time(folder_ / U8(kArticlesCsvName), back);
  ASSERT_TRUE(WriteArchiveIndex(folder_.string(), entries, &error)) << error;
  EXPECT_EQ(fs::last_write_time(folder_ / U8(kIndexPageName)), back);
  EXPECT_EQ(fs::last_write_time(folder_ / U8(kArticlesCsvName)), back);
  EXPECT_TRUE(Read(kIndexPageName) == page);
}

// -i keeps the cover in the page's pictures folder; the index shows that
// one, and only for a page that has its folder.
TEST_F(WriteArchiveIndexTest, ShowsTheCoverKeptBesideAPage) {
  const std::string link = "<link rel=\"tolvane-cover\" href=\"" + RelativeAddress("秋天的山_files") + "/1.jpg\">";
  // The link comes after 100 KiB of spaces, so a search limited to the start of the page would
  // miss it.
  std::ofstream(folder_ / U8("秋天的山.html")) << std::string(100 * 1024, ' ') << link;
  fs::create_directories(folder_ / U8("秋天的山_files"));
  // This page names a cover in a folder that is never created, so the link must be ignored.
  std::ofstream(folder_ / U8("没有文件夹.html")) << "<link rel=\"tolvane-cover\" href=\"没有文件夹_files/1.jpg\">";
  const std::vector<RecordEntry> entries = {Entry("秋天的山", "秋天的山.html", kNov3),
                                            Entry("没有文件夹", "没有文件夹.html", kNov3 - 60)};
  std::string error;
  ASSERT_TRUE(WriteArchiveIndex(folder_.string(), entries, &error)) << error;
  const std::string page = Read(kIndexPageName);
  EXPECT_NE(page.find("src=\"" + RelativeAddress("秋天的山_files") + "/1.jpg\""), std::string::npos);
  EXPECT_EQ(page.find("没有文件夹_files"), std::string::npos);
  const std::size_t remote = page.find("src=\"https://mmbiz.example/cover.jpg\"");
  EXPECT_NE(remote, std::string::npos);  // the page without its folder keeps its remote cover
  // The first and the last match are the same, so the remote cover occurs exactly once: the other
  // page shows its local one.
  EXPECT_EQ(remote, page.rfind("src=\"https://mmbiz.example/cover.jpg\""));
}

// A rerun that saved, failed and removed nothing leaves the index, the CSV
// and the failure list as they were: same bytes, same times (a rewrite
// would stamp the file with now).
TEST_F(WriteArchiveIndexTest, AnEmptyRerunLeavesTheThreeFilesAlone) {
  Touch("秋天的山.html");
  const std::string path = folder_.string() + "/";
  const std::string failed = "https://mp.weixin.qq.com/s?__biz=MzI0&mid=9&idx=1";
  Options options;
  EventRecorder status;
  // Plays one run of the program: open the folder, record the article, update the failure list,
  // refresh the index. The entry must be recorded before the refresh, which draws on the record.
  // The folder object is destroyed when the lambda ends, so the next run opens it afresh. A failed
  // ASSERT leaves only this lambda, not the whole test.
  const auto run = [&](const std::vector<std::string>& settled, const std::vector<std::string>& unsaved) {
    std::unique_ptr<SaveFolder> folder;
    Status notice;
    ASSERT_TRUE(OpenSaveFolder(path, &folder, &notice).ok());
    ASSERT_NE(folder->record, nullptr) << notice.reason;
    ASSERT_TRUE(folder->record->Put(Entry("秋天的山", "秋天的山.html", kNov3)).ok());
    KeepFailureList(options, folder->path, settled, unsaved, status);
    RefreshIndex(*folder, status);
  };
  run({}, {failed});
  const std::string names[] = {std::string(kIndexPageName), std::string(kArticlesCsvName),
                               std::string(kFailureListName)};
  struct Seen {
    std::string bytes;
    fs::file_time_type modified;
  };
  // Uses EXPECT because an ASSERT can only be used in a function that returns nothing, and this
  // one returns the state it saw.
  const auto seen = [&](const std::string& name) {
    std::error_code failed;
    const fs::file_time_type modified = fs::last_write_time(folder_ / U8(name), failed);
    EXPECT_FALSE(failed) << name;
    return Seen{Read(name), modified};
  };
  // Back-dated, so a rewrite within the same second still shows.
  for (const std::string& name : names) {
    fs::last_write_time(folder_ / U8(name), fs::file_time_type::clock::now() - std::chrono::hours(48));
  }
  std::vector<Seen> before;
  for (const std::string& name : names) before.push_back(seen(name));
  // Makes sure there is real content to compare; without this, files that could not be read would
  // count as unchanged, both sides being empty.
  ASSERT_NE(before[0].bytes.find("秋天的山"), std::string::npos);
  ASSERT_NE(before[2].bytes.find("mid=9"), std::string::npos);

  // The address Entry gives the article at kNov3, so this run settles an article that was never on
  // the failure list.
  const std::string saved_before = "https://mp.weixin.qq.com/s?__biz=MzI0&mid=1762135200&idx=1";
  // The address with mid=9 is neither settled nor failed again here, so it must stay on the list
  // from the first run.
  run({saved_before}, {});  // the article found saved already, nothing else
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const Seen after = seen(names[i]);
    EXPECT_EQ(after.bytes, before[i].bytes) << names[i];
    EXPECT_EQ(after.modified, before[i].modified) << names[i];
  }
  // The recorder is shared by both runs, so one retry hint is expected for the two together, not
  // one for each.
  EXPECT_EQ(status.Events(),
            std::vector<std::string>{"retry -f " + platform::InFolder(path, kFailureListName)});

  // A folder that changed is written anew.
  Touch("新的一篇.html");
  run({saved_before}, {});
  EXPECT_NE(seen(names[0]).modified, before[0].modified);
  EXPECT_NE(Read(kIndexPageName).find("新的一篇"), std::string::npos);
  // The new article concerns only the index and the CSV, so the failure list must keep its earlier
  // time.
  EXPECT_EQ(seen(names[2]).modified, before[2].modified);
}

// A page saved before the record kept covers is read once: the cover found
// goes into the record, and later indexes take it from there.
TEST_F(WriteArchiveIndexTest, APageIsReadForItsCoverOnceAndTheRecordKeepsIt) {
  const std::string kept = RelativeAddress("秋天的山_files") + "/1.jpg";
  std::ofstream(folder_ / U8("秋天的山.html")) << "<link rel=\"tolvane-cover\" href=\"" << kept << "\">";
  fs::create_directories(folder_ / U8("秋天的山_files"));
  const std::string path = folder_.string() + "/";
  EventRecorder status;
  std::unique_ptr<SaveFolder> folder;
  Status notice;
  ASSERT_TRUE(OpenSaveFolder(path, &folder, &notice).ok());
  ASSERT_NE(folder->record, nullptr) << notice.reason;
  // Entry leaves local_cover unset, which is the state of an article saved before covers were
  // recorded and the reason for the page to be read.
  ASSERT_TRUE(folder->record->Put(Entry("秋天的山", "秋天的山.html", kNov3)).ok());
  RefreshIndex(*folder, status);
  EXPECT_NE(Read(kIndexPageName).find("src=\"" + kept + "\""), std::string::npos);
  std::vector<RecordEntry> entries;
  ASSERT_TRUE(folder->record->Entries(&entries).ok());
  ASSERT_EQ(entries.size(), 1u);
  // Read back through the record and not from the index, which shows that the refresh stored the
  // cover it found.
  EXPECT_EQ(entries[0].local_cover, std::optional<std::string>(kept));

  // The page now names no cover: the index still shows the recorded one, so
  // it did not read the page again.
  std::ofstream(folder_ / U8("秋天的山.html")) << "<html></html>";
  // With the old index gone, the address found below can only come from a newly written file.
  fs::remove(folder_ / U8(kIndexPageName));
  RefreshIndex(*folder, status);
  EXPECT_NE(Read(kIndexPageName).find("src=\"" + kept + "\""), std::string::npos);
  // Neither refresh had anything to report: finding and storing a cover passes without an event.
  EXPECT_EQ(status.Events(), std::vector<std::string>{});
}

TEST_F(WriteArchiveIndexTest, AMissingFolderIsReportedInChinese) {
  std::string error;
  // The folder must already exist: a missing one makes the call fail with a message and is not
  // treated as a folder without articles.
  EXPECT_FALSE(WriteArchiveIndex((folder_ / "不存在").string(), {}, &error));
  EXPECT_NE(error.find("无法读取下载文件夹"), std::string::npos) << error;
}

}  // namespace
}  // namespace work
