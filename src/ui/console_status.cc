#include "ui/console_status.h"

#include "os/console.h"
#include "article/article_save.h"
#include "base/mask.h"
#include "base/text.h"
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
  text += "文章标题：" + item.article.Name + ", 发布时间：" + std::to_string(item.article.Date) +
          ", 留言解析密钥：" + Mask(item.session.token) + "\n";
  return text;
}

std::string FinishedText(const SaveOutcome& outcome, bool single_article) {
  if (single_article && outcome.first_look) {
    if (outcome.result == SaveResult::kFetchFailed) {
      return "无法获取文章页面：" + outcome.reason + "\n请检查网络连接和链接后重试\n";
    }
    if (outcome.reason == kNoTitleOrDate) {
      return "页面中没有找到文章标题或发布时间，链接可能已失效、文章已被删除或需要验证，未保存任何文件\n"
             "请在微信中打开文章，复制新的链接后重试\n";
    }
  }
  return dialogue::OutcomeText(outcome);
}

void ConsoleStatus::ArticleStarted(std::size_t position, std::size_t count, std::string_view file_stem) {
  // One article alone has no progress to show.
  if (!single_article_) platform::Print(ProgressLine(position, count, file_stem));
}

void ConsoleStatus::PageRead(const ListedArticle& item) {
  if (single_article_) platform::Print(PageReadText(item));
}

void ConsoleStatus::ArticleFinished(const SaveOutcome& outcome) {
  platform::Print(FinishedText(outcome, single_article_));
}

}  // namespace work
