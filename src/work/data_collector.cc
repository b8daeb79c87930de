#include "work/data_collector.h"

#include <re2/re2.h>

#include <optional>

#include "platform/console.h"
#include "platform/http_client.h"
#include "work/album.h"
#include "work/downloader.h"
#include "work/mask.h"
#include "work/message_list.h"
#include "work/page_forms.h"
#include "work/platform_request.h"
#include "work/scheduler.h"
#include "work/text.h"

namespace work {

namespace {

constexpr const char* kNotArticleLink =
    "您输入的应该不是微信公众号文章链接，如果程序判断错误，请带上链接前往论坛反馈\n";

void CaptureCookies(const platform::HttpResponse& response, Cookies* cookies) {
  for (const std::string& value : response.set_cookies) {
    platform::Print("cookie: " + MaskSetCookie(value) + "\n");
    CaptureCookie(value, cookies);
  }
}

// The value of `name` in the query of `url`, as the link holds it.
std::string QueryValue(std::string_view url, std::string_view name) {
  const std::size_t query = url.find('?');
  if (query == std::string_view::npos) return "";
  std::string_view rest = url.substr(query + 1, url.find('#') == std::string_view::npos ? std::string_view::npos
                                                                                       : url.find('#') - query - 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return "";
}

// Update mode stops paging at the first page whose articles are all saved,
// but only where the record says an earlier run read the list to its end:
// after a run that stopped short (interrupted, -n, an -off start, a refusal)
// older articles may be missing behind saved ones.
PageStop UpdateStop(const std::string& biz, SaveFolder& folder) {
  std::optional<AccountProgress> progress;
  if (folder.record == nullptr || biz.empty() || !folder.record->GetProgress(biz, &progress).ok() || !progress) {
    platform::Print("更新模式：保存目录中还没有这个公众号的完整下载记录，本次完整收集文章列表\n");
    return nullptr;
  }
  if (!progress->reached_end) {
    platform::Print("更新模式：上次没有读完文章列表（停在偏移量" + std::to_string(progress->complete_until_offset) +
                    "），本次不会提前停止，继续读到列表末尾\n");
    return nullptr;
  }
  return [&folder](const std::vector<Article>& page_articles) { return AllSaved(page_articles, folder); };
}

// What the record keeps of this reading: whether the list has been read to
// its end from the top, without a gap.
void RememberReading(const std::string& biz, const MainConf& conf, const ListReading& reading, SaveFolder& folder) {
  if (folder.record == nullptr || biz.empty() || conf.Offset != 0) return;
  AccountProgress progress;
  progress.biz = biz;
  progress.complete_until_offset = reading.offset;
  progress.reached_end = reading.reached_end || reading.stopped_early;
  folder.record->PutProgress(progress);
}

void CollectAccount(MainConf& conf, SaveFolder& folder) {
  const platform::HttpResponse response = platform::HttpGet(conf.Url, PlatformHeaders());
  if (!response.ok) {
    platform::Print("无法获取公众号历史消息页面：" + DescribeFailure(response, conf.Url) +
                    "\n请检查网络连接和链接后重试\n");
    return;
  }
  Cookies cookies;
  CaptureCookies(response, &cookies);
  std::string token;
  if (ReadHistoryToken(response.body, &token)) conf.App_msg_token = token;
  platform::Print(Mask(conf.App_msg_token) + "\n");
  const std::string biz = QueryValue(conf.Url, "__biz");
  PageStop stop_early;
  if (conf.Update) stop_early = UpdateStop(biz, folder);
  ListReading reading;
  const std::vector<Article> articles = parse(MessageListBase(conf.Url), conf, stop_early, &reading);
  RememberReading(biz, conf, reading, folder);
  Download(articles, conf, cookies, folder);
}

// An album's list answers without a session; so do its articles' pages, but
// not their comments.
void CollectAlbumArticles(MainConf& conf, SaveFolder& folder) {
  platform::Print("合集链接不含登录信息，文章将不带留言保存\n");
  AlbumLink link;
  ReadAlbumLink(conf.Url, &link);
  // The record keeps an album's reading apart from its account's list.
  const std::string key = "album:" + link.album_id;
  const PageStop stop_early = conf.Update ? UpdateStop(key, folder) : nullptr;
  const AlbumResult album = CollectAlbum(conf, stop_early);
  ListReading reading;
  reading.reached_end = album.end == AlbumEnd::kComplete;
  reading.stopped_early = album.end == AlbumEnd::kStoppedEarly;
  reading.offset = static_cast<SignedWord>(album.articles.size());
  MainConf from_the_top = conf;
  from_the_top.Offset = 0;
  RememberReading(key, from_the_top, reading, folder);
  if (album.end == AlbumEnd::kFailed && album.articles.empty()) return;
  Download(album.articles, conf, Cookies(), folder);
}

void CollectOneArticle(MainConf& conf, SaveFolder& folder) {
  platform::Print("进入单篇下载模式，除地址和保存路径外其他设置无效\n");
  const platform::HttpResponse response = platform::HttpGet(AddressForFetch(conf.Url), {});
  if (!response.ok) {
    platform::Print("无法获取文章页面：" + DescribeFailure(response, conf.Url) + "\n请检查网络连接和链接后重试\n");
    return;
  }
  Cookies cookies;
  CaptureCookies(response, &cookies);
  const ArticlePageFacts facts = ReadArticlePage(response.body);
  if (facts.has_token) conf.App_msg_token = facts.token;
  // A notice in place of the article (deleted, removed, unavailable, a
  // verification page) is not saved: a later run asks again.
  if (!facts.has_title && !facts.has_date) {
    platform::Print("文章【" + MaskUrl(conf.Url) + "】无法保存：" + NoticeText(response.body) + "\n");
    return;
  }
  if (!facts.has_title || !facts.has_date) {
    platform::Print(
        "页面中没有找到文章标题或发布时间，链接可能已失效、文章已被删除或需要验证，未保存任何文件\n"
        "请在微信中打开文章，复制新的链接后重试\n");
    return;
  }
  Article article;
  article.Name = facts.title;
  article.Url = conf.Url;
  article.Date = facts.date;
  platform::Print("文章标题：" + article.Name + ", 发布时间：" + std::to_string(article.Date) +
                  ", 留言解析密钥：" + Mask(conf.App_msg_token) + "\n");
  const std::vector<PlanStep> steps = PlanSaves({article}, folder);
  if (steps[0].action == PlanStep::Action::kSkip) {
    platform::Print(SkipMessage(steps[0]));
    return;
  }
  DownloadSlots t_queue(1);
  SingleDownload(article, steps[0], conf, cookies, t_queue, folder);
}

}  // namespace

LinkKind ClassifyLink(std::string_view url) {
  if (url.find("profile_ext?action=home") != std::string_view::npos) return LinkKind::kAccount;
  if (url.find("/s?__biz=") != std::string_view::npos) return LinkKind::kArticle;
  if (url.find("/s/") != std::string_view::npos) return LinkKind::kArticle;
  if (IsAlbumLink(url)) return LinkKind::kAlbum;
  return LinkKind::kNeither;
}

void CaptureCookie(std::string_view set_cookie, Cookies* cookies) {
  const std::size_t eq = set_cookie.find('=');
  if (eq == std::string_view::npos) return;
  const std::size_t end = set_cookie.find("; ", eq);
  const std::string_view value =
      set_cookie.substr(eq + 1, end == std::string_view::npos ? std::string_view::npos : end - eq - 1);
  (*cookies)[std::string(set_cookie.substr(0, eq))] = std::string(value);
}

std::string MessageListBase(std::string_view url) {
  std::string base(url);
  ReplaceFirst(&base, "home", "getmsg");
  return base + "&f=json&count=10&is_ok=1&offset=";
}

ArticlePageFacts ReadArticlePage(std::string_view page) {
  ArticlePageFacts facts;
  facts.has_title = ReadTitle(page, &facts.title);
  facts.has_date = ReadPublishTime(page, &facts.date);
  facts.has_token = ReadArticleToken(page, &facts.token);
  return facts;
}

void Collect(MainConf& conf) {
  const LinkKind kind = ClassifyLink(conf.Url);
  if (kind == LinkKind::kNeither) {
    platform::Print(kNotArticleLink);
    return;
  }
  // Before any request: a second run on the same folder must not start.
  std::unique_ptr<SaveFolder> folder;
  std::string message, notice;
  if (!OpenSaveFolder(conf.Path, &folder, &message, &notice)) {
    platform::Print(message + "\n");
    return;
  }
  if (!notice.empty()) platform::Print(notice);
  switch (kind) {
    case LinkKind::kAccount:
      CollectAccount(conf, *folder);
      return;
    case LinkKind::kArticle:
      CollectOneArticle(conf, *folder);
      return;
    case LinkKind::kAlbum:
      CollectAlbumArticles(conf, *folder);
      return;
    case LinkKind::kNeither:
      return;
  }
}

}  // namespace work
