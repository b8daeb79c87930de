#include "ui/console_status.h"

#include "os/console.h"
#include "folder/article_save.h"
#include "base/mask.h"
#include "base/text.h"
#include "listing/album.h"
#include "run/comment_fill.h"
#include "run/tally.h"
#include "ui/dialogue.h"

namespace work {

namespace {

// The two limits differ in unit: bytes bound the cut, characters the padding. A long Chinese name
// at three bytes a character keeps 13 characters (39 bytes); ".html" makes 18, so 12 spaces go in
// front. A 40-letter ASCII name comes to 45 characters and gets none.
constexpr std::size_t kShownNameBytes = 40;
constexpr std::size_t kShownNameWidth = 30;

bool StandsBare(std::string_view argument, bool backslash) {
  if (argument.empty()) return false;
  for (const char c : argument) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '/' || c == ':' || (backslash && c == '\\');
    if (!plain) return false;
  }
  return true;
}

// For a Windows program's own reading of its command line (CommandLineToArgvW).
std::string CmdQuoted(std::string_view argument) {
  if (StandsBare(argument, true)) return std::string(argument);
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    quoted += c;
    backslashes = 0;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

std::string PowerShellQuoted(std::string_view argument, bool always = false) {
  if (!always && StandsBare(argument, true)) return std::string(argument);
  // PowerShell ends a '…' string at any of ' ‘ ’ ‚ ‛; each is doubled.
  constexpr std::string_view kCurly[] = {"\u2018", "\u2019", "\u201A", "\u201B"};
  std::string quoted = "'";
  for (std::size_t i = 0; i < argument.size();) {
    bool curly = false;
    for (const std::string_view q : kCurly) {
      if (argument.substr(i, q.size()) == q) {
        quoted.append(q).append(q);
        i += q.size();
        curly = true;
        break;
      }
    }
    if (curly) continue;
    quoted += argument[i];
    if (argument[i] == '\'') quoted += '\'';
    ++i;
  }
  if (argument.find_first_of(" \t") != std::string_view::npos) {
    std::size_t end = argument.size();
    while (end > 0 && argument[end - 1] == '\\') --end;
    quoted.append(argument.size() - end, '\\');
  }
  return quoted + "'";
}

std::string PosixQuoted(std::string_view argument) {
  if (StandsBare(argument, false)) return std::string(argument);
  std::string quoted = "'";
  for (const char c : argument) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

std::string CommandText(platform::Shell shell, std::string_view program, const std::vector<std::string>& arguments) {
  using platform::Shell;
  std::string text;
  switch (shell) {
    case Shell::kPowerShell:
      // A quoted program name is a string to PowerShell: & runs it.
      text = "& " + PowerShellQuoted(program, true);
      for (const std::string& argument : arguments) text += " " + PowerShellQuoted(argument);
      return text;
    case Shell::kPosix:
      text = PosixQuoted(program);
      for (const std::string& argument : arguments) text += " " + PosixQuoted(argument);
      return text;
    case Shell::kCmd:
    case Shell::kDoubleClick:
      break;
  }
  text = CmdQuoted(program);
  for (const std::string& argument : arguments) text += " " + CmdQuoted(argument);
  return text;
}

std::string RetryText(platform::Shell shell, std::string_view program, const std::vector<std::string>& arguments) {
  const std::string command = CommandText(shell, program, arguments);
  if (shell == platform::Shell::kDoubleClick && arguments.size() >= 2 && arguments[0] == "-f") {
    return "再次下载失败的文章：再次双击运行本程序，在提示处粘贴（或拖入）这个文件：" + CmdQuoted(arguments[1]) +
           "\n或在命令提示符中运行：" + command + "\n";
  }
  return "再次下载失败的文章：" + command + "\n";
}

std::string ProgressLine(std::size_t cnt, std::size_t article_count, std::string_view file_stem) {
  std::string shown = ConsoleText(Utf8Prefix(file_stem, kShownNameBytes));
  shown += ".html";
  const std::size_t length = Utf8Length(shown);
  if (length < kShownNameWidth) shown.insert(0, kShownNameWidth - length, ' ');
  return "正在下载(" + std::to_string(cnt) + "/" + std::to_string(article_count) + "): " + shown + "\r";
}

std::string PageReadText(const ListedArticle& item) {
  std::string text;
  for (const std::string& value : item.set_cookies) text += "cookie: " + ConsoleText(MaskSetCookie(value)) + "\n";
  text += "文章标题：" + ConsoleText(item.article.title.listed()) + ", 发布时间：" + std::to_string(item.article.Date) +
          ", 留言解析密钥：" + ConsoleText(Mask(item.session.token)) + "\n";
  return text;
}

std::string FinishedText(const SaveOutcome& told, bool single_article) {
  // Titles, addresses and reasons may hold what a page or server sent.
  SaveOutcome outcome = told;
  for (std::string* text : {&outcome.title, &outcome.url, &outcome.link_left, &outcome.save_path,
                            &outcome.pictures_refused, &outcome.result.reason, &outcome.comments.reason}) {
    *text = ConsoleText(*text);
  }
  if (single_article && outcome.first_look) {
    const Status& result = outcome.result;
    if (!result.ok() && !result.notice()) {
      return "无法获取文章页面：" + result.reason + "\n请检查网络连接和链接后重试\n";
    }
    if (result.kind == Status::Kind::kNoTitleOrDate) {
      return "页面中没有找到文章标题或发布时间，链接可能已失效、文章已被删除或需要验证，未保存任何文件\n"
             "请在微信中打开文章，复制新的链接后重试\n";
    }
  }
  return dialogue::OutcomeText(outcome);
}

void ConsoleStatus::ArticleStarted(std::size_t position, std::size_t count, std::string_view file_stem) {
  // One article alone has no progress to show.
  if (!single_article_) out_(ProgressLine(position, count, file_stem));
}

void ConsoleStatus::PageRead(const ListedArticle& item) {
  if (single_article_) out_(PageReadText(item));
}

void ConsoleStatus::ArticleFinished(const SaveOutcome& outcome) {
  out_(FinishedText(outcome, single_article_));
}

std::string SummaryText(const TallyCounts& counts) {
  std::string text = "本次：新保存 " + std::to_string(counts.saved) + " 篇，已存在 " + std::to_string(counts.already) +
                     " 篇，无法保存 " + std::to_string(counts.notices) + " 篇，失败 " + std::to_string(counts.failed) + " 篇";
  if (counts.not_started > 0) text += "，未开始 " + std::to_string(counts.not_started) + " 篇";
  if (counts.failed > 0 || counts.not_started > 0) text += "（再次运行同一命令即可补全失败的文章）";
  text += "\n";
  if (counts.comments_missing > 0) {
    text += "其中 " + std::to_string(counts.comments_missing) + " 篇已保存但缺少精选留言（之后用带登录信息的链接加 -c 运行可补上）\n";
  }
  if (counts.comments_need_session > 0) {
    text += std::to_string(counts.comments_need_session) + " 篇尚无留言：需要会话链接（见 -c）\n";
  }
  if (counts.pictures_missing > 0) {
    text += "共有 " + std::to_string(counts.pictures_missing) + " 张图片未能保存，已保留原地址，再次运行同一命令可以补上\n";
  }
  if (!counts.failed_titles.empty()) {
    text += "下载失败的文章：\n";
    for (const std::string& title : counts.failed_titles) text += "  " + ConsoleText(title) + "\n";
  }
  if (counts.limited) {
    text += "平台正在限制当前网络的访问（连续 " + std::to_string(kVerificationsBeforeStop) +
            " 篇文章出现验证页面），已停止开始新的下载。已保存的文章不受影响，未保存的文章不会被记为已下载；"
            "请稍后再次运行同一命令，补全其余文章\n";
  }
  return text;
}

std::string AlbumClosingLine(const AlbumResult& result) {
  const std::string album = result.title.empty() ? "合集" : "合集《" + ConsoleText(result.title) + "》";
  const std::int64_t found = static_cast<std::int64_t>(result.articles.size());
  std::string line = "收集完毕：" + album;
  if (result.article_count >= 0) line += "共 " + std::to_string(result.article_count) + " 篇，";
  const bool failed = !result.result.ok();
  if (!failed) {
    switch (result.end) {
      case AlbumEnd::kNumberDone: return line + "按设置收集 " + std::to_string(found) + " 篇\n\n";
      case AlbumEnd::kStoppedEarly: return line + "收集 " + std::to_string(found) + " 篇后提前结束\n\n";
      case AlbumEnd::kComplete: break;
    }
  }
  line += "找到 " + std::to_string(found) + " 篇";
  if (result.article_count > found) {
    line += "，少了 " + std::to_string(result.article_count - found) + " 篇" +
            (failed ? "（收集中途停止）" : "（可能已被删除或不再公开）");
  }
  return line + "\n\n";
}

// Rewrites itself in place through the "\r", which is why the texts that end or break off a
// listing start with "\n": without it they would be printed over this count. The offset is left
// out for a listing that gives none.
void ConsoleStatus::ListingPageRead(std::size_t collected, std::optional<SignedWord> offset) {
  std::string line = "正在收集文章，已收集" + std::to_string(collected) + "篇";
  if (offset) line += "，偏移量" + std::to_string(*offset);
  out_(line + "\r");
}

void ConsoleStatus::ListingFailed(ListingKind kind, const std::string& reason, bool stopped) {
  const char* list = kind == ListingKind::kAlbum ? "合集文章列表" : kind == ListingKind::kHomepage ? "主页文章列表" : "文章列表";
  out_(std::string("\n获取") + list + "失败：" + ConsoleText(reason) + (stopped ? "，已停止收集\n" : "\n"));
}

// The problem may quote the platform's own words (its errmsg).
void ConsoleStatus::ListEmpty(const std::string& problem) { out_("\n" + ConsoleText(problem) + "\n"); }

void ConsoleStatus::ListUnreadable(SignedWord offset) {
  out_("\n获取文章列表失败：平台返回的消息列表无法解析（偏移量" + std::to_string(offset) + "），已停止收集，请稍后重试\n");
}

// Told when the next position is not past the current one, such as 20 after 20, where going on
// would read the same page again.
void ConsoleStatus::ListOffsetStuck(SignedWord next, SignedWord offset, std::size_t collected) {
  out_("\n平台返回的下一页位置（" + std::to_string(next) + "）没有超过当前位置（" + std::to_string(offset) +
       "），无法继续翻页，已停止收集，已收集的" + std::to_string(collected) + "篇文章会继续下载\n");
}

void ConsoleStatus::ListingStoppedEarly() { out_("\n这一页的文章都已下载过，更新模式到此停止收集\n"); }

// The offset is printed as the argument that ScanArguments reads back after -off.
void ConsoleStatus::AccountListEnded(SignedWord offset) {
  out_("\n收集完毕,在命令行中添加 -off " + std::to_string(offset) + " 可以从（接近）当前位置处继续下载\n\n");
}

void ConsoleStatus::AlbumListEnded(const AlbumResult& result) { out_("\n" + AlbumClosingLine(result)); }

void ConsoleStatus::HomepageListEnded(std::size_t columns, std::size_t found) {
  out_("\n收集完毕：主页共 " + std::to_string(columns) + " 个栏目，找到 " + std::to_string(found) + " 篇\n\n");
}

void ConsoleStatus::ClosedListNeedsArticle() {
  out_("没有可以继续的来源。请改用该公众号任意一篇文章的链接（在微信中打开文章，点右上角“…”→复制链接），"
       "并加 -a 下载整个公众号\n");
}

void ConsoleStatus::WalkFound(const WalkCounts& counts) {
  std::string line = "找到 " + std::to_string(counts.albums) + " 个合集（共 " + std::to_string(counts.album_articles) +
                     " 篇）、主页 " + std::to_string(counts.homepage_columns) + " 栏、文中互链 " +
                     std::to_string(counts.linked) + " 篇";
  if (counts.other_accounts > 0) line += "；其他公众号的文章 " + std::to_string(counts.other_accounts) + " 篇，未下载";
  if (counts.left > 0) line += "；还有 " + std::to_string(counts.left) + " 篇留待下次运行（再次运行同一命令即可继续）";
  out_("\n" + line + "\n");
}

void ConsoleStatus::LimitWaitLeft(long seconds_left) {
  const long minutes = (seconds_left + 59) / 60;
  out_("\r平台正在限制访问，" + std::to_string(minutes) + " 分钟后自动继续（按 Ctrl+C 结束，已保存的不受影响）   ");
  if (seconds_left <= 60) out_("\n");
}

void ConsoleStatus::FolderHasNoSources() {
  out_("下载记录中没有可以更新的合集、主页或订阅：请先用 -a 加一篇文章的链接下载一次\n");
}

void ConsoleStatus::UpdatingAccount(const std::string& name) { out_("\n正在更新公众号【" + name + "】\n"); }

void ConsoleStatus::AccountNeedsLink(const std::string& name) {
  out_("公众号【" + name + "】是通过消息列表下载的，更新它需要新的链接（链接中的登录信息不会保存）；"
       "也可以用它任意一篇文章的链接加 -a -u\n");
}

void ConsoleStatus::ModeStarted(ModeNote mode) {
  switch (mode) {
    case ModeNote::kAlbumWithoutSession: return out_("合集链接不含登录信息，文章将不带留言保存\n");
    case ModeNote::kHomepageWithoutSession: return out_("主页链接不含登录信息，文章将不带留言保存\n");
    case ModeNote::kSingleArticle: return out_("进入单篇下载模式，除地址和保存路径外其他设置无效\n");
    case ModeNote::kUpdateFolder: return out_("更新模式：按下载记录中的合集、主页和订阅更新整个目录\n");
    case ModeNote::kWholeAccount:
      return out_("进入整个公众号模式：从文章页中找出它的合集、主页和互链文章，不含登录信息的文章不带留言保存\n");
    case ModeNote::kFillComments: return out_("补全留言模式：为已保存但缺少精选留言的文章补上留言，文件名和修改时间不变\n");
  }
}

void ConsoleStatus::CommentsNeedRecord() {
  out_("补全留言需要保存目录中的下载记录，但当前目录没有可用的下载记录，未请求任何留言\n");
}

void ConsoleStatus::CommentsNeedSession() {
  out_("补全留言需要带登录信息的链接（含 key 和 pass_ticket），这个链接没有可用的登录信息或已过期。\n"
       "请在微信电脑版中打开该公众号的文章或历史消息页面，复制新的链接后重试\n");
}

void ConsoleStatus::CommentsFillStarted(std::size_t count) {
  out_(count == 0 ? std::string("这个公众号已保存的文章都不缺留言，无需补全\n")
                  : "共有 " + std::to_string(count) + " 篇已保存的文章可能缺少精选留言，开始补全...\n");
}

void ConsoleStatus::CommentsFilled(std::size_t position, std::size_t count, const std::string& title,
                                   CommentsState state, std::size_t comments, const std::string& reason) {
  const std::string at = "(" + std::to_string(position) + "/" + std::to_string(count) + ") 文章【" + ConsoleText(title) + "】";
  switch (state) {
    case CommentsState::kSaved: return out_(at + "补上了 " + std::to_string(comments) + " 条精选留言\n");
    case CommentsState::kNoneElected: return out_(at + "没有精选留言\n");
    case CommentsState::kClosed: return out_(at + "未开启留言，跳过\n");
    default: return out_(at + "的留言补全失败：" + ConsoleText(reason) + "，下次用 -c 运行时会再试\n");
  }
}

void ConsoleStatus::CommentsFillStopped(CommentsState why, const std::string& reason) {
  if (why == CommentsState::kLimited) {
    return out_("平台要求验证（" + ConsoleText(reason) + "），已停止补全留言。已补上的留言不受影响，请稍后再次运行同一命令补全其余文章\n");
  }
  out_("登录信息已失效（" + ConsoleText(reason) + "），已停止补全留言。已补上的留言不受影响；"
       "请复制新的带登录信息的链接，再用 -c 运行补全其余文章\n");
}

std::string CommentsFillText(const CommentsFillCounts& counts) {
  std::string text = "补全留言：补上 " + std::to_string(counts.filled) + " 篇（共 " + std::to_string(counts.comments) +
                     " 条留言），没有精选留言 " + std::to_string(counts.none_elected) + " 篇，未开启留言 " +
                     std::to_string(counts.closed) + " 篇";
  if (counts.there > 0) text += "，页面中已有留言 " + std::to_string(counts.there) + " 篇";
  if (counts.failed > 0) text += "，失败 " + std::to_string(counts.failed) + " 篇";
  if (counts.left > 0) text += "，尚未补全 " + std::to_string(counts.left) + " 篇";
  text += "\n";
  if (counts.failed > 0 || counts.left > 0) text += "再次用带登录信息的链接加 -c 运行，可补全其余文章的留言\n";
  return text;
}

void ConsoleStatus::CommentsFillEnded(const CommentsFillCounts& counts) {
  if (counts.asked + counts.closed + counts.there + counts.failed + counts.left == 0) return;
  out_(CommentsFillText(counts));
}

// `offset` is used for kListUnfinished alone; the other two cases ignore it.
void ConsoleStatus::UpdateReadsAll(UpdateNote why, SignedWord offset) {
  switch (why) {
    case UpdateNote::kNoRecord:
      return out_("更新模式：保存目录中还没有这个公众号的完整下载记录，本次完整收集文章列表\n");
    case UpdateNote::kListUnfinished:
      return out_("更新模式：上次没有读完文章列表（停在偏移量" + std::to_string(offset) +
                  "），本次不会提前停止，继续读到列表末尾\n");
    case UpdateNote::kPicturesUnfinished:
      return out_("更新模式：上次没有保存完所有文章的图片，本次不会提前停止，继续读到列表末尾并补全图片\n");
  }
}

void ConsoleStatus::CookieSet(const std::string& set_cookie) {
  out_("cookie: " + ConsoleText(MaskSetCookie(set_cookie)) + "\n");
}

void ConsoleStatus::SessionToken(const std::string& token) { out_(ConsoleText(Mask(token)) + "\n"); }

void ConsoleStatus::HistoryPageFailed(const std::string& description) {
  out_("无法获取公众号历史消息页面：" + ConsoleText(description) + "\n请检查网络连接和链接后重试\n");
}

void ConsoleStatus::NotArticleLink() {
  out_("您输入的应该不是微信公众号文章链接，如果程序判断错误，请带上链接前往论坛反馈\n");
}

void ConsoleStatus::LinkSourceUnreadable(const std::string& source, const std::string& error) {
  out_("无法读取链接列表文件（" + ConsoleText(source) + "）：" + ConsoleText(error) + "\n");
}

void ConsoleStatus::LinkSourceFetchFailed(const std::string& address, const std::string& error) {
  out_("无法获取链接列表（" + ConsoleText(MaskUrl(address)) + "）：" + ConsoleText(error) + "\n请检查网络连接和地址后重试\n");
}

void ConsoleStatus::LinkSourceLineSkipped(std::size_t number, const std::string& line) {
  out_("链接列表第" + std::to_string(number) + "行不是文章链接，已跳过：" + ConsoleText(MaskUrl(line)) + "\n");
}

void ConsoleStatus::LinkSourceItemsWithoutLink(std::size_t count) {
  out_(std::to_string(count) + " 个条目不含文章链接，已跳过\n");
}

void ConsoleStatus::LinkSourceMoreLinesSkipped(std::size_t count) {
  out_("另有 " + std::to_string(count) + " 行不是文章链接，已跳过\n");
}

void ConsoleStatus::LinkSourceItemHosts(const std::vector<std::pair<std::string, std::size_t>>& hosts) {
  if (hosts.empty()) return;
  std::string named;
  for (const auto& [host, count] : hosts) {
    if (!named.empty()) named += "、";
    named += ConsoleText(host) + "（" + std::to_string(count) + " 个）";
  }
  out_("这些条目只链接到 " + named + "，不是公众号文章的地址\n");
}

void ConsoleStatus::LinkSourceTooDeep(std::size_t most_depth, std::size_t parts) {
  out_("链接列表的 JSON 嵌套超过 " + std::to_string(most_depth) + " 层，更深处的 " + std::to_string(parts) +
       " 段内容已跳过\n");
}

void ConsoleStatus::LinkSourceTooManyLinks(std::size_t most, std::size_t left_out) {
  out_("链接列表中的文章链接超过 " + std::to_string(most) + " 个，其余 " + std::to_string(left_out) + " 个已跳过\n");
}

void ConsoleStatus::LinkSourceFeedsListed(std::size_t count, std::size_t left_out) {
  std::string text = "订阅列表（OPML）中有" + std::to_string(count + left_out) + "个订阅源，";
  if (left_out > 0) text += "只读取前 " + std::to_string(count) + " 个，";
  out_(text + "逐个读取\n");
}

void ConsoleStatus::LinkSourceFeedStarted(const std::string& address) {
  out_("读取订阅源：" + ConsoleText(MaskUrl(address)) + "\n");
}

void ConsoleStatus::LinkSourceFeedsRead(std::size_t total) {
  out_("订阅列表的订阅源中共有" + std::to_string(total) + "个文章链接\n");
}

void ConsoleStatus::LinkSourceRead(std::size_t count) { out_("链接列表中有" + std::to_string(count) + "个文章链接\n"); }

void ConsoleStatus::DownloadStarted() { out_("开始下载文章...\n"); }

// The leading newline moves off the last progress line, which ended in "\r".
void ConsoleStatus::DownloadEnded() { out_("\n文章下载完成\n"); }

void ConsoleStatus::RunSummary(const RunTally& tally) { out_(SummaryText(tally.Counts())); }

// Apart from the busy folder, the reason is the whole message, so it must read as a sentence of
// its own.
void ConsoleStatus::FolderRefused(const Status& refusal) {
  if (refusal.kind == Status::Kind::kFolderBusy) return out_("另一个下载正在使用该保存目录，请等它结束后再运行\n");
  out_(refusal.reason + "\n");
}

// For a record problem the reason stands inside brackets and must be a phrase. The fallback it
// announces matches FolderPlanner, which plans with an empty record when the entries can't be
// read.
void ConsoleStatus::FolderNotice(const Status& notice) {
  if (notice.kind == Status::Kind::kRecord) {
    return out_("保存目录中的下载记录无法使用（" + notice.reason + "），本次按文件名和修改时间判断已下载的文章\n");
  }
  out_(notice.reason + "\n");
}

void ConsoleStatus::LockFileNotOurs(const std::string& name) {
  out_("保存目录中的" + name + "不是本程序的锁文件，已原样保留\n");
}

void ConsoleStatus::FailureListNotOurs(const std::string& name) {
  out_("保存目录中的" + name + "不是本程序写的，已原样保留；本次未保存的文章没有写入其中\n");
}

void ConsoleStatus::FailureListWriteFailed(const std::string& error) { out_("失败文章列表写入失败：" + error + "\n"); }

void ConsoleStatus::RetryCommand(const std::vector<std::string>& arguments) {
  out_(RetryText(shell_, program_, arguments));
}

void ConsoleStatus::FolderUnreadable(const std::string& error) { out_("无法读取下载文件夹，未生成目录：" + error + "\n"); }

void ConsoleStatus::IndexFileNotOurs(const std::string& name) {
  out_("保存目录中的" + name + "不是本程序生成的，已原样保留，未更新\n");
}

void ConsoleStatus::IndexWriteFailed(const std::string& name, const std::string& reason) {
  out_("无法写入" + name + "：" + reason + "\n");
}

void ConsoleStatus::RecordWriteFailed(const std::string& reason) {
  out_("下载记录写入失败（" + reason + "），已保存的文件不受影响\n");
}

}  // namespace work
