#include "ui/dialogue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>

namespace dialogue {
namespace {

using work::Options;

TEST(ReadIntegerValueTest, UsesTheSignedWordOfThisBuild) {
  EXPECT_EQ(ReadIntegerValue("+5"), 5);
  EXPECT_EQ(ReadIntegerValue("abc"), 0);
  // Twenty nines are beyond even a 64-bit word, whose maximum has 19 digits, and must stop at the
  // limit instead of wrapping round. The limits come from intptr_t because its width depends on
  // the build.
  EXPECT_EQ(ReadIntegerValue("99999999999999999999"), std::numeric_limits<std::intptr_t>::max());
  EXPECT_EQ(ReadIntegerValue("-99999999999999999999"), std::numeric_limits<std::intptr_t>::min());
}

TEST(FirstWordTest, SkipsUnicodeWhiteSpace) {
  EXPECT_EQ(FirstWord("https://a/b"), "https://a/b");
  EXPECT_EQ(FirstWord("  \t https://a/b second words"), "https://a/b");
  // These blanks take two or three bytes in UTF-8, so both the skipping and the end of the word
  // have to work on whole code points.
  EXPECT_EQ(FirstWord("\u3000\u00a0\u2003https://a/b\u3000tail"), "https://a/b");
  EXPECT_EQ(FirstWord("\u2028\u205f\u1680\u0085link\u202fx"), "link");
  EXPECT_EQ(FirstWord("http://a\r"), "http://a");
  EXPECT_EQ(FirstWord(""), "");
  EXPECT_EQ(FirstWord(" \u3000 "), "");
  // Characters that only look like blanks are part of the word.
  EXPECT_EQ(FirstWord("a\u200bb"), "a\u200bb");
  EXPECT_EQ(FirstWord("链接 文字"), "链接");
}

// A link pasted as readers paste it: in the quotes the help asks for, in
// Chinese quotes, in angle brackets; a list file's path with spaces inside.
TEST(PromptWordTest, QuotesAroundAPasteAreDropped) {
  const std::string link = "https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1&sn=S";
  const std::pair<std::string, std::string> cases[] = {
      {"\"" + link + "\"", link},
      {"  \"" + link + "\"  second", link},
      {"'" + link + "'", link},
      {"\u201C" + link + "\u201D", link},
      {"\u201D" + link + "\u201D", link},
      {"\u201C" + link + "\u201C", link},
      {"\u2018" + link + "\u2019", link},
      {"\u300C" + link + "\u300D", link},
      {"<" + link + ">", link},
      {"\u3000\u201C " + link + " \u201D\u3000", link},
      // A quote opened and never closed: everything after it.
      {"\"" + link, link},
      // A closing quote without its opening one.
      {link + "\"", link},
      {link + "\u201D", link},
      {"\"C:\\My Files\\失败的文章.txt\"", "C:\\My Files\\失败的文章.txt"},
      // No quote: the first word, as before.
      {link + " 第二个词", link},
      {"链接 文字", "链接"},
      {"\"\"", ""},
      {"  ", ""},
      {"", ""},
  };
  for (const auto& [line, word] : cases) EXPECT_EQ(PromptWord(line), word) << line;
}

TEST(LinkCutTest, APlatformLinkWithOneParameterWasCut) {
  const std::pair<std::string, bool> cases[] = {
      {"https://mp.weixin.qq.com/s?__biz=MzA", true},
      {"https://mp.weixin.qq.com/mp/profile_ext?action=home", true},
      {"https://mp.weixin.qq.com/mp/appmsgalbum?__biz=MzA", true},
      {"https://mp.weixin.qq.com/mp/homepage?__biz=MzA", true},
      {"https://mp.weixin.qq.com/s?__biz=MzA&mid=1&idx=1&sn=S", false},
      {"https://mp.weixin.qq.com/mp/profile_ext?action=home&__biz=MzA", false},
      // A short link carries no query it needs.
      {"https://mp.weixin.qq.com/s/AbCdEf", false},
      {"https://mp.weixin.qq.com/s/AbCdEf?scene=1", false},
      {"https://mp.weixin.qq.com/s", false},
      // Other hosts are none of ours to judge.
      {"https://example.org/s?a=1", false},
      {"", false},
  };
  for (const auto& [url, cut] : cases) EXPECT_EQ(LinkCutAtAmpersand(url), cut) << url;
  EXPECT_NE(LinkCutText("https://mp.weixin.qq.com/s?__biz=MzA").find("https://mp.weixin.qq.com/s?__biz=MzA"),
            std::string::npos);
}

TEST(NormalisePathTest, ForwardSlashesAndAFinalSlash) {
  EXPECT_EQ(NormalisePath("C:\\dl"), "C:/dl/");
  EXPECT_EQ(NormalisePath("C:/dl/"), "C:/dl/");
  EXPECT_EQ(NormalisePath("a\\b\\"), "a/b/");
  // An empty path stays empty; a slash added to it would name the root folder.
  EXPECT_EQ(NormalisePath(""), "");
}

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock's ticks in the name keep runs from sharing a folder, so the checks that a path
    // does not exist start from an empty one.
    root_ = std::filesystem::temp_directory_path() / ("tolvane-scan-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // With "/" throughout, as the program writes folder names.
  std::string Under(const std::string& name) { return (root_ / name).generic_string(); }

  std::filesystem::path root_;
};

struct ScanCase {
  std::vector<std::string> args;
  Options expected;
};

// Starts from default Options, so a row also expects each setting it does not name to be left at
// its default. The parameter is a plain function pointer, which accepts only lambdas without
// captures.
Options With(void (*change)(Options&)) {
  Options options;
  change(options);
  return options;
}

TEST_F(ScanTest, EveryArgumentGoesThroughEveryTest) {
  const ScanCase cases[] = {
      {{"prog", "https://h/s/x"}, With([](Options& c) { c.Url = "https://h/s/x"; })},
      {{"prog", "http://h/s/x?u=http://y"}, With([](Options& c) { c.Url = "https://h/s/x?u=http://y"; })},
      {{"prog", "x=http://a&b=http://c"}, With([](Options& c) { c.Url = "x=https://a&b=http://c"; })},
      {{"prog", "-n", "abc"}, With([](Options& c) { c.Number = 0; })},
      {{"prog", "-n", "+5", "-off", "20", "-t", "3"},
       With([](Options& c) { c.Number = 5; c.Offset = 20; c.Threads = 3; })},
      {{"prog", "-t", "99999999999999999999"},
       With([](Options& c) { c.Threads = std::numeric_limits<std::intptr_t>::max(); })},
      // An option's value is scanned in its own turn too.
      {{"prog", "-n", "-O"}, With([](Options& c) { c.Number = 0; c.Original = false; })},
      {{"prog", "-n", "-D"}, With([](Options& c) { c.Number = 0; c.Donate = false; })},
      {{"prog", "-o", "-N", "--n", "5"}, Options{}},
      {{"prog", "-a", "https://h/s/x"}, With([](Options& c) { c.Whole = true; c.Url = "https://h/s/x"; })},
      {{"prog", "-A", "--a"}, Options{}},
      {{"prog", "-a", "-w"}, With([](Options& c) { c.Whole = true; c.WaitOnLimit = true; })},
      {{"prog", "https://first/s/a", "https://second/s/b"}, With([](Options& c) { c.Url = "https://second/s/b"; })},
      // An option given last, with no value after it, is ignored.
      {{"prog", "-n"}, Options{}},
      {{"prog", "-t"}, Options{}},
      {{"prog", "-p", ""}, Options{}},
  };
  for (const ScanCase& c : cases) {
    Options options;
    EXPECT_EQ(ScanArguments(c.args, options), ScanOutcome::kGoOn);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(options.Url, c.expected.Url) << joined;
    EXPECT_EQ(options.Number, c.expected.Number) << joined;
    EXPECT_EQ(options.Path, c.expected.Path) << joined;
    EXPECT_EQ(options.Offset, c.expected.Offset) << joined;
    EXPECT_EQ(options.Original, c.expected.Original) << joined;
    EXPECT_EQ(options.Donate, c.expected.Donate) << joined;
    EXPECT_EQ(options.Threads, c.expected.Threads) << joined;
    EXPECT_EQ(options.Whole, c.expected.Whole) << joined;
    EXPECT_EQ(options.WaitOnLimit, c.expected.WaitOnLimit) << joined;
  }
}

TEST_F(ScanTest, PathIsNormalisedAndNothingIsMade) {
  Options options;
  // Backslashes reach the scan on systems where they are no separators, and the expected path is
  // the same there. Looking for the topmost folder a is enough, as making the nested path would
  // create it first.
  const std::string nested = Under("a\\b\\c");
  ASSERT_EQ(ScanArguments({"prog", "-p", nested}, options), ScanOutcome::kGoOn);
  EXPECT_EQ(options.Path, Under("a/b/c/"));
  EXPECT_FALSE(std::filesystem::exists(Under("a")));
  // The second -p wins.
  ASSERT_EQ(ScanArguments({"prog", "-p", Under("a/b/c/"), "-p", Under("d")}, options), ScanOutcome::kGoOn);
  EXPECT_EQ(options.Path, Under("d/"));
  EXPECT_FALSE(std::filesystem::exists(Under("d")));
}

// An option's value is never the link, wherever the link stands.
TEST_F(ScanTest, OptionValuesHoldingHttpAreNeverTheLink) {
  const std::string link = "https://h/s/x";
  const std::vector<std::vector<std::string>> cases = {
      {"prog", link, "-p", "D:/http_backup"},
      {"prog", "-p", "D:/http_backup", link},
      {"prog", link, "-f", "http-links.txt"},
      {"prog", "-t", "3", link, "-n", "http"},
  };
  for (const auto& args : cases) {
    Options options;
    ScanArguments(args, options);
    // args[2] is just a label for the failing row; each row has at least four entries.
    EXPECT_EQ(options.Url, link) << args[2];
  }
  Options options;
  ScanArguments({"prog", link, "-p", "D:/http_backup"}, options);
  EXPECT_EQ(options.Path, "D:/http_backup/");
}

TEST_F(ScanTest, ThreadsBelowOneAreRefused) {
  // abc is refused because it reads as 0. An option -t without a value is ignored instead, as the
  // table above shows.
  for (const char* value : {"0", "-3", "abc"}) {
    Options options;
    EXPECT_EQ(ScanArguments({"prog", "-t", value}, options), ScanOutcome::kBadThreads) << value;
  }
}

// cmd turns -p "D:\文章\" "https://…" into one value "D:\文章\" https://…":
// refused before any folder is made; a link cut at "&" refused too.
TEST_F(ScanTest, QuoteInThePathAndACutLinkAreRefused) {
  const std::string link = "https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1&sn=S";
  Options options;
  EXPECT_EQ(ScanArguments({"prog", "-p", "D:\\文章\" " + link, "-D"}, options), ScanOutcome::kPathHoldsQuote);
  options = {};
  EXPECT_EQ(ScanArguments({"prog", "-p", "D:\\文章\"", link}, options), ScanOutcome::kPathHoldsQuote);
  // Only the -p that counts (the last) is judged.
  options = {};
  EXPECT_EQ(ScanArguments({"prog", "-p", "a\"", "-p", "D:\\文章", link}, options), ScanOutcome::kGoOn);
  options = {};
  EXPECT_EQ(ScanArguments({"prog", "-p", "D:\\文章", link}, options), ScanOutcome::kGoOn);
  options = {};
  EXPECT_EQ(ScanArguments({"prog", "https://mp.weixin.qq.com/s?__biz=B"}, options), ScanOutcome::kLinkCut);
  EXPECT_EQ(options.Url, "https://mp.weixin.qq.com/s?__biz=B");
}

TEST(SummaryTest, ShowsTheSettingsWithSecretsMasked) {
  Options options;
  options.Url = "https://h/mp/profile_ext?action=home&__biz=B&key=0123456789abcdef&pass_ticket=ticketticket";
  EXPECT_EQ(SummaryText(options, "/home/a/dl/"),
            "配置读取完毕，当前需要下载-1篇文章\n保存到/home/a/dl/处\n从第0篇开始下载\n原创校验开启状态为true\n"
            "下载链接：https://h/mp/profile_ext?action=home&__biz=B&key=0123***cdef&pass_ticket=tic***ket\n");
}

// Every line an article's outcome gives, in the order its steps ran.
TEST(OutcomeTextTest, EachOutcomeInTheWordsOfItsSteps) {
  using work::PaidAccess;
  using work::SaveOutcome;
  using work::Status;
  using Kind = Status::Kind;
  const auto outcome = [](Status result, auto change) {
    SaveOutcome o;
    o.result = std::move(result);
    o.title = "标题";
    change(o);
    return o;
  };
  const auto same = [](SaveOutcome&) {};
  struct Case {
    SaveOutcome outcome;
    const char* text;
  };
  const Case cases[] = {
      {outcome({}, same), ""},
      {outcome({}, [](SaveOutcome& o) { o.saved_before = true; }), ""},
      {outcome({}, [](SaveOutcome& o) { o.saved_before = o.skipped = true; }),
       "文章【标题】已存在，且修改日期相同，判定为已下载，跳过\n"},
      {outcome({Kind::kNetwork, "传输中断"}, same), "文章【标题】下载失败：传输中断，未保存，下次运行时会重新下载\n"},
      {outcome({Kind::kHttpStatus, "服务器返回错误（HTTP 404）"}, same),
       "文章【标题】下载失败：服务器返回错误（HTTP 404），未保存，下次运行时会重新下载\n"},
      {outcome({Kind::kNotice, "该内容已被发布者删除"}, same), "文章【标题】无法保存：该内容已被发布者删除\n"},
      {outcome({Kind::kVerification, "环境异常"}, same), "文章【标题】无法保存：环境异常\n"},
      {outcome({},
               [](SaveOutcome& o) {
                 o.stamped_name = true;
                 o.paid = PaidAccess::kUnlocked;
                 o.comments = {Status::Kind::kUnreadable, "无留言权限"};
                 o.pictures_missing = 2;
               }),
       "文章【标题】已存在，但修改日期不同，判定为重复标题，追加时间戳\n"
       "当前出现付费文章【标题】，使用登录信息获取数据\r付费文章【标题】内容获取成功，祝您阅读愉快！\n"
       "文章【标题】的精选留言获取失败：无留言权限，已保存不含留言的页面，之后用带登录信息的链接加 -c 运行可补上留言\n"
       "文章【标题】有 2 张图片未能保存，已保留原地址\n"},
      {outcome({}, [](SaveOutcome& o) { o.paid = PaidAccess::kStillLocked; }),
       "当前出现付费文章【标题】，使用登录信息获取数据\r【标题】内容获取失败，请检查您是否已经付费！\n"},
      {outcome({Kind::kNetwork, "无法连接到服务器"}, [](SaveOutcome& o) { o.paid = PaidAccess::kSecondFailed; }),
       "当前出现付费文章【标题】，使用登录信息获取数据\r"
       "文章【标题】下载失败：无法连接到服务器，未保存，下次运行时会重新下载\n"},
      {outcome({Kind::kDisk, "磁盘已满"}, [](SaveOutcome& o) { o.save_path = "D:/存档/标题.html"; }),
       "文章【标题】保存失败：磁盘已满（D:/存档/标题.html），请检查保存路径\n"},
      {outcome({},
               [](SaveOutcome& o) {
                 o.saved_before = true;
                 o.pictures_added = 3;
                 o.pictures_missing = 1;
               }),
       "文章【标题】补上了 3 张图片\n文章【标题】有 1 张图片未能保存，已保留原地址\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(OutcomeText(c.outcome), c.text);
}

}  // namespace
}  // namespace dialogue
