#include "ui/console_status.h"

#include "os/console.h"
#include "article/article_save.h"
#include "base/mask.h"
#include "base/text.h"
#include "listing/album.h"
#include "run/tally.h"
#include "ui/dialogue.h"

namespace work {

namespace {

constexpr std::size_t kShownNameBytes = 40;
constexpr std::size_t kShownNameWidth = 30;

}  // namespace

std::string ProgressLine(std::size_t cnt, std::size_t article_count, std::string_view file_stem) {
  std::string shown(Utf8Prefix(file_stem, kShownNameBytes));
  shown += ".html";
  const std::size_t length = Utf8Length(shown);
  if (length < kShownNameWidth) shown.insert(0, kShownNameWidth - length, ' ');
  return "正在下载(" + std::to_string(cnt) + "/" + std::to_string(article_count) + "): " + shown + "\r";
}

std::string PageReadText(const ListedArticle& item) {
  std::string text;
  for (const std::string& value : item.set_cookies) text += "cookie: " + MaskSetCookie(value) + "\n";
  text += "文章标题：" + item.article.title.listed() + ", 发布时间：" + std::to_string(item.article.Date) +
          ", 留言解析密钥：" + Mask(item.session.token) + "\n";
  return text;
}

std::string FinishedText(const SaveOutcome& outcome, bool single_article) {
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
    text += "其中 " + std::to_string(counts.comments_missing) + " 篇已保存但缺少精选留言\n";
  }
  if (counts.pictures_missing > 0) {
    text += "共有 " + std::to_string(counts.pictures_missing) + " 张图片未能保存，已保留原地址，再次运行同一命令可以补上\n";
  }
  if (!counts.failed_titles.empty()) {
    text += "下载失败的文章：\n";
    for (const std::string& title : counts.failed_titles) text += "  " + title + "\n";
  }
  if (counts.limited) {
    text += "平台正在限制当前网络的访问（连续 " + std::to_string(kVerificationsBeforeStop) +
            " 篇文章出现验证页面），已停止开始新的下载。已保存的文章不受影响，未保存的文章不会被记为已下载；"
            "请稍后再次运行同一命令，补全其余文章\n";
  }
  return text;
}

std::string AlbumClosingLine(const AlbumResult& result) {
  const std::string album = result.title.empty() ? "合集" : "合集《" + result.title + "》";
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

void ConsoleStatus::ListingPageRead(std::size_t collected, std::optional<SignedWord> offset) {
  std::string line = "正在收集文章，已收集" + std::to_string(collected) + "篇";
  if (offset) line += "，偏移量" + std::to_string(*offset);
  out_(line + "\r");
}

void ConsoleStatus::ListingFailed(ListingKind kind, const std::string& reason, bool stopped) {
  const char* list = kind == ListingKind::kAlbum ? "合集文章列表" : kind == ListingKind::kHomepage ? "主页文章列表" : "文章列表";
  out_(std::string("\n获取") + list + "失败：" + reason + (stopped ? "，已停止收集\n" : "\n"));
}

void ConsoleStatus::ListEmpty(const std::string& problem) { out_("\n" + problem + "\n"); }

void ConsoleStatus::ListUnreadable(SignedWord offset) {
  out_("\n获取文章列表失败：平台返回的消息列表无法解析（偏移量" + std::to_string(offset) + "），已停止收集，请稍后重试\n");
}

void ConsoleStatus::ListOffsetStuck(SignedWord next, SignedWord offset, std::size_t collected) {
  out_("\n平台返回的下一页位置（" + std::to_string(next) + "）没有超过当前位置（" + std::to_string(offset) +
       "），无法继续翻页，已停止收集，已收集的" + std::to_string(collected) + "篇文章会继续下载\n");
}

void ConsoleStatus::ListingStoppedEarly() { out_("\n这一页的文章都已下载过，更新模式到此停止收集\n"); }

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
  }
}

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

void ConsoleStatus::CookieSet(const std::string& set_cookie) { out_("cookie: " + MaskSetCookie(set_cookie) + "\n"); }

void ConsoleStatus::SessionToken(const std::string& token) { out_(Mask(token) + "\n"); }

void ConsoleStatus::HistoryPageFailed(const std::string& description) {
  out_("无法获取公众号历史消息页面：" + description + "\n请检查网络连接和链接后重试\n");
}

void ConsoleStatus::NotArticleLink() {
  out_("您输入的应该不是微信公众号文章链接，如果程序判断错误，请带上链接前往论坛反馈\n");
}

void ConsoleStatus::LinkSourceUnreadable(const std::string& source, const std::string& error) {
  out_("无法读取链接列表文件（" + source + "）：" + error + "\n");
}

void ConsoleStatus::LinkSourceFetchFailed(const std::string& address, const std::string& error) {
  out_("无法获取链接列表（" + MaskUrl(address) + "）：" + error + "\n请检查网络连接和地址后重试\n");
}

void ConsoleStatus::LinkSourceLineSkipped(std::size_t number, const std::string& line) {
  out_("链接列表第" + std::to_string(number) + "行不是文章链接，已跳过：" + MaskUrl(line) + "\n");
}

void ConsoleStatus::LinkSourceItemsWithoutLink(std::size_t count) {
  out_(std::to_string(count) + " 个条目不含文章链接，已跳过\n");
}

void ConsoleStatus::LinkSourceRead(std::size_t count) { out_("链接列表中有" + std::to_string(count) + "个文章链接\n"); }

void ConsoleStatus::DownloadStarted() { out_("开始下载文章...\n"); }

void ConsoleStatus::DownloadEnded() { out_("\n文章下载完成\n"); }

void ConsoleStatus::RunSummary(const RunTally& tally) { out_(SummaryText(tally.Counts())); }

void ConsoleStatus::FolderRefused(const Status& refusal) {
  if (refusal.kind == Status::Kind::kFolderBusy) return out_("另一个下载正在使用该保存目录，请等它结束后再运行\n");
  out_(refusal.reason + "\n");
}

void ConsoleStatus::FolderNotice(const Status& notice) {
  if (notice.kind == Status::Kind::kRecord) {
    return out_("保存目录中的下载记录无法使用（" + notice.reason + "），本次按文件名和修改时间判断已下载的文章\n");
  }
  out_(notice.reason + "\n");
}

void ConsoleStatus::FailureListNotOurs(const std::string& name) {
  out_("保存目录中的" + name + "不是本程序写的，已原样保留；本次未保存的文章没有写入其中\n");
}

void ConsoleStatus::FailureListWriteFailed(const std::string& error) { out_("失败文章列表写入失败：" + error + "\n"); }

void ConsoleStatus::RetryCommand(const std::string& command) { out_("再次下载失败的文章：" + command + "\n"); }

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
