#include "ui/dialogue.h"

#include "settings.h"
#include "base/address.h"
#include "base/mask.h"
#include "base/text.h"

namespace dialogue {

namespace {

#ifdef _WIN32
constexpr const char* kBuiltFor = "windows";
#elif defined(__APPLE__)
constexpr const char* kBuiltFor = "darwin";
#else
constexpr const char* kBuiltFor = "linux";
#endif

std::string BoolText(bool value) { return value ? "true" : "false"; }

// Lists the Unicode white space characters itself, so the answer doesn't depend on the locale as
// isspace would. U+3000 is the wide space common in Chinese input.
bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the UTF-8 character at `pos` and its length; a byte that starts no
// valid character stands for itself.
char32_t DecodeAt(std::string_view text, std::size_t pos, std::size_t* length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  // The top bits of the lead byte give the length: 0xE3 shifted right by 4 is 0xE, so n is 3. A
  // continuation byte such as 0x80 fits no pattern and gives 0.
  std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  // `pos` must lie inside the text. A bad lead or a character cut off by the end counts as one
  // byte; the length is never 0, so loops that step by it always move on.
  if (n == 0 || pos + n > text.size()) {
    *length = 1;
    return lead;
  }
  // The mask keeps the payload bits of the lead. For E3 80 80 it is 0x0F, which leaves 3, and two
  // shifts by 6 bits make 0x3000.
  char32_t c = n == 1 ? lead : lead & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      *length = 1;
      return lead;
    }
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  *length = n;
  return c;
}

bool HasNext(const std::vector<std::string>& args, std::size_t i) { return i + 1 < args.size(); }

// The quotes a paste brings around a link: each opening one with its closing
// one. The ASCII ones close themselves; a Chinese input method may give
// either curly quote on either side.
struct QuotePair {
  char32_t open, close, close_too;
};
constexpr QuotePair kQuotes[] = {
    {U'"', U'"', U'"'},                  // "…"
    {U'\'', U'\'', U'\''},               // '…'
    {U'\u201C', U'\u201D', U'\u201C'},    // “…” (or “…“)
    {U'\u201D', U'\u201D', U'\u201C'},    // ”…”
    {U'\u2018', U'\u2019', U'\u2018'},    // ‘…’
    {U'\u2019', U'\u2019', U'\u2018'},    // ’…’
    {U'\u300C', U'\u300D', U'\u300D'},    // 「…」
    {U'\u300E', U'\u300F', U'\u300F'},    // 『…』
    {U'\u300A', U'\u300B', U'\u300B'},    // 《…》
    {U'\uFF02', U'\uFF02', U'\uFF02'},    // ＂…＂ (full width)
    {U'<', U'>', U'>'},                  // <…>
    {U'\uFF1C', U'\uFF1E', U'\uFF1E'},    // ＜…＞ (full width)
};

// Drops the white space at both ends of `text`.
std::string_view Trimmed(std::string_view text) {
  std::size_t length = 0;
  while (!text.empty() && IsWhiteSpace(DecodeAt(text, 0, &length))) text.remove_prefix(length);
  // Back to the start of the last character (continuation bytes are 10xxxxxx).
  for (;;) {
    std::size_t start = text.size();
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start == 0) break;
    --start;
    if (!IsWhiteSpace(DecodeAt(text, start, &length)) || start + length != text.size()) break;
    text.remove_suffix(length);
  }
  return text;
}

bool IsClosingQuote(char32_t c) {
  for (const QuotePair& q : kQuotes) {
    if (c == q.close || c == q.close_too) return true;
  }
  return false;
}

// The character that ends `text` and its length (0 for an empty text).
char32_t LastCharacter(std::string_view text, std::size_t* length) {
  *length = 0;
  if (text.empty()) return 0;
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const char32_t c = DecodeAt(text, start, length);
  if (start + *length != text.size()) {
    *length = 1;
    return static_cast<unsigned char>(text.back());
  }
  return c;
}

// Must name the same options that read args[i + 1] in ScanArguments; one missing here would have
// its value searched for a link.
bool TakesValue(std::string_view option) {
  return option == "-n" || option == "-p" || option == "-off" || option == "-t" || option == "-f";
}

}  // namespace

std::string OutcomeText(const work::SaveOutcome& outcome) {
  using work::PaidAccess;
  const std::string named = "文章【" + outcome.title + "】";
  std::string text;
  if (outcome.skipped) text += named + "已存在，且修改日期相同，判定为已下载，跳过\n";
  if (outcome.stamped_name) text += named + "已存在，但修改日期不同，判定为重复标题，追加时间戳\n";
  if (!outcome.link_left.empty()) {
    text += named + "的文件名“" + outcome.link_left + "”处是一个符号链接，已保留原样，文章改用带时间戳的文件名保存\n";
  }
  if (outcome.paid != PaidAccess::kFree) {
    text += "当前出现付费文章【" + outcome.title + "】，使用登录信息获取数据\r";
    if (outcome.paid == PaidAccess::kUnlocked) text += "付费文章【" + outcome.title + "】内容获取成功，祝您阅读愉快！\n";
    if (outcome.paid == PaidAccess::kStillLocked) text += "【" + outcome.title + "】内容获取失败，请检查您是否已经付费！\n";
  }
  const work::Status& result = outcome.result;
  if (result.notice()) return text + named + "无法保存：" + result.reason + "\n";
  if (!result.ok() && result.kind != work::Status::Kind::kDisk) {
    return text + named + "下载失败：" + result.reason + "，未保存，下次运行时会重新下载\n";
  }
  if (!outcome.comments.ok()) {
    text += named + "的精选留言获取失败：" + outcome.comments.reason + "，已保存不含留言的页面，之后用带登录信息的链接加 -c 运行可补上留言\n";
  }
  if (outcome.pictures_added > 0) text += named + "补上了 " + std::to_string(outcome.pictures_added) + " 张图片\n";
  if (!outcome.pictures_refused.empty()) text += named + "的图片未保存：" + outcome.pictures_refused + "\n";
  if (outcome.pictures_missing > 0) {
    text += named + "有 " + std::to_string(outcome.pictures_missing) + " 张图片未能保存，已保留原地址\n";
  }
  if (result.kind == work::Status::Kind::kDisk) {
    text += named + "保存失败：" + result.reason + "（" + outcome.save_path + "），请检查保存路径\n";
  }
  return text;
}

std::string BannerText() {
  return std::string("欢迎使用Tolvane！\n页面地址：") + settings::kReleasePage + "\n当前程序运行在 " + kBuiltFor +
         " 系统上\n";
}

std::string HelpText() {
  std::string text;
  text += "帮助：\n";
  text += "-n 指定下载文章的数量，为整数，0表示不下载（无意义），负值表示全部下载，默认值-1\n";
  text += "-p 用于指定下载路径，默认为下载到当前工作目录，路径需要用引号包裹\n";
  text += "-off 表示偏移量，指定偏移量后程序会跳过一定数量的文章，直接从后面开始下载，默认值0\n";
  text += "-t 表示线程数，在一般情况下等价于允许同时下载的文章数，默认值10\n";
  text +=
      "-o 表示开启原创校验，只有号主的原创文章会被下载（默认）；-O "
      "表示关闭原创校验，下载范围内所有能正常浏览的文章都会被下载\n";
  text += "-i 表示同时保存文章中的全部图片，图片放在文章旁的“文件名_files”文件夹中，断网也能显示\n";
  text += "-u 表示更新模式（公众号和合集链接）：翻到一页全是已下载的文章时就停止收集，只下载新文章\n";
  text += "   只给 -p 目录、不给链接时，按下载记录中的合集、主页、订阅和待下载的互链更新目录中的每个公众号\n";
  text += "-f 指定一个链接列表文件（每行一个文章链接，# 开头的行不算），逐个下载其中的文章；此时可以不给下载链接\n";
  text += "   也可以是 RSS/Atom 订阅、导出的 JSON/CSV 列表或保存的网页，文件或 http(s) 地址均可；与 -u 同用时跳过已保存的文章\n";
  text += "-c 表示补全留言：用带登录信息的链接（历史消息或文章链接，含 key）为该公众号已保存但缺少留言的文章补上精选留言，\n"
          "   文件名和修改时间不变；与 -u 同用时只处理上次补全之后保存的文章\n";
  text += std::string("下载链接的获取方式有很多种，我的") + settings::kGuideVideoSite + "视频（" +
          settings::kGuideVideo + "）提供了一个参考选项，链接同样需要用引号包裹\n";
  text += "合集链接（mp/appmsgalbum?action=getalbum&album_id=…）也可以直接下载，无需登录信息，但不含留言\n";
  text += "公众号主页链接（mp/homepage?__biz=…&hid=…）同样可以直接下载，无需登录信息，但不含留言\n";
  text += "-a 表示下载整个公众号：给出它的任意一篇文章、合集或主页链接，程序会从文章页中找出它的全部合集、主页和文中互链的文章，逐一下载\n";
  text += "   公众号的消息列表已关闭时，请这样做：在微信中打开该公众号的任意一篇文章，点右上角“…”→复制链接，加 -a 下载\n";
  text += "-w 与 -a 同用：平台限制访问（出现验证页面）时等待后自动继续（先等 15 分钟，之后加倍，每次最多 3 小时，总共最多 24 小时）\n";
  text += "完整示例：\n";
  text += std::string("Tolvane -t 10 -n 100 -p \"C:/download\" -off 3 -O \"https://") + settings::kPlatformHost +
          "......\"\n";
  text += std::string(45, '=') + "\n";
  text +=
      "系统提示：这是一个命令行程序，您应该直接通过命令行设置参数\n"
      "当您通过双击打开时，您仅能设置下载地址，请关闭窗口重新通过命令行启动，或将下载地址粘贴在此处：\n";
  return text;
}

std::string SummaryText(const work::Options& options, const std::string& folder) {
  return "配置读取完毕，当前需要下载" + std::to_string(options.Number) + "篇文章\n保存到" + folder + "处\n从第" +
         std::to_string(options.Offset) + "篇开始下载\n原创校验开启状态为" + BoolText(options.Original) +
         "\n下载链接：" + work::MaskUrl(options.Url) + "\n";
}

std::string ClosingText() {
  return "\n如果这个软件帮到了您，不妨【按回车键】打开作者的捐助链接,扫码捐助，您的支持是我持续改进软件的动力！\n"
         "如果您不希望看到此消息，请在命令行用 -D 屏蔽或直接关闭窗口。";
}

// The reader is given the bit width of SignedWord, the type its result is cast to.
work::SignedWord ReadIntegerValue(std::string_view text) {
  return static_cast<work::SignedWord>(
      work::ReadSignedDecimal(text, static_cast<int>(sizeof(work::SignedWord) * 8)));
}

// For "  abc def" `pos` stops at 2 and `end` at 5, giving "abc"; an empty or blank line gives an
// empty string. Stepping by decoded length keeps a multi-byte character whole.
std::string FirstWord(std::string_view line) {
  std::size_t pos = 0;
  std::size_t length = 0;
  while (pos < line.size() && IsWhiteSpace(DecodeAt(line, pos, &length))) pos += length;
  std::size_t end = pos;
  while (end < line.size() && !IsWhiteSpace(DecodeAt(line, end, &length))) end += length;
  return std::string(line.substr(pos, end - pos));
}

std::string PromptWord(std::string_view line) {
  std::string_view text = Trimmed(line);
  if (text.empty()) return "";
  std::size_t length = 0;
  const char32_t first = DecodeAt(text, 0, &length);
  for (const QuotePair& q : kQuotes) {
    if (first != q.open) continue;
    std::string_view inside = text.substr(length);
    // To the first closing quote: the link (or the path) ends there.
    for (std::size_t pos = 0, n = 0; pos < inside.size(); pos += n) {
      const char32_t c = DecodeAt(inside, pos, &n);
      if (c == q.close || c == q.close_too) {
        inside = inside.substr(0, pos);
        break;
      }
    }
    return std::string(Trimmed(inside));
  }
  std::string word = FirstWord(text);
  // A paste that lost its opening quote still brings its closing one.
  const char32_t last = LastCharacter(word, &length);
  if (length > 0 && IsClosingQuote(last)) word.resize(word.size() - length);
  return word;
}

bool LinkCutAtAmpersand(std::string_view url) {
  work::Address address;
  if (!work::ReadAddress(url, &address) || address.host != settings::kPlatformHost) return false;
  if (address.query.empty() || address.query.find('&') != std::string::npos) return false;
  // Links whose query names the article, account, album or homepage in
  // several parameters; a short link (/s/…) may carry one of its own.
  for (const char* path : {"/s", "/mp/profile_ext", "/mp/appmsgalbum", "/mp/homepage"}) {
    if (address.path == path) return true;
  }
  return false;
}

std::string LinkCutText(std::string_view url) {
  return "链接不完整：只收到了“" + work::MaskUrl(std::string(url)) +
         "”，链接在第一个 & 处被命令行截断了。请把整个链接放在英文双引号中，例如 Tolvane \"https://" +
         settings::kPlatformHost + "/s?__biz=…&mid=…&idx=…&sn=…\"；双击打开时直接粘贴链接即可\n";
}

std::string NormalisePath(std::string_view value) {
  std::string path(value);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // "D:\articles" becomes "D:/articles/", ready for a file name to be appended. An empty path
  // stays empty, since a lone slash would mean the root.
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path;
}

ScanOutcome ScanArguments(const std::vector<std::string>& args, work::Options& options) {
  bool path_quote = false;  // of the -p that counts, the last
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The value of an option (a folder "D:/http_backup", a list file) is no link.
    const bool is_value = i >= 2 && TakesValue(args[i - 1]);
    if (!is_value && arg.find("http") != std::string::npos) {
      std::string url = arg;
      const std::size_t at = url.find("http://");
      if (at != std::string::npos) url.replace(at, 7, "https://");
      options.Url = url;
    }
    // An option that needs a value but stands last is ignored.
    if (arg == "-n" && HasNext(args, i)) options.Number = ReadIntegerValue(args[i + 1]);
    if (arg == "-p" && HasNext(args, i)) {
      options.Path = NormalisePath(args[i + 1]);
      path_quote = args[i + 1].find('"') != std::string::npos;
    }
    if (arg == "-off" && HasNext(args, i)) options.Offset = ReadIntegerValue(args[i + 1]);
    if (arg == "-t" && HasNext(args, i)) options.Threads = ReadIntegerValue(args[i + 1]);
    if (arg == "-D") options.Donate = false;
    if (arg == "-O") options.Original = false;
    if (arg == "-i") options.Pictures = true;
    if (arg == "-u") options.Update = true;
    if (arg == "-c") options.FillComments = true;
    if (arg == "-a") options.Whole = true;
    if (arg == "-w") options.WaitOnLimit = true;
    if (arg == "-f" && HasNext(args, i)) options.LinkFile = args[i + 1];
  }
  if (options.Threads < 1) return ScanOutcome::kBadThreads;
  // No folder name holds '"' on Windows: it is what cmd's \" left.
  if (path_quote) return ScanOutcome::kPathHoldsQuote;
  if (LinkCutAtAmpersand(options.Url)) return ScanOutcome::kLinkCut;
  return ScanOutcome::kGoOn;
}

}  // namespace dialogue
