#include "run/run.h"

#include <re2/re2.h>

#include <algorithm>
#include <map>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>

#include "os/console.h"
#include "net/http_client.h"
#include "listing/album.h"
#include "article/article_save.h"
#include "listing/link_list.h"
#include "listing/link_sources.h"
#include "listing/homepage.h"
#include "base/address.h"
#include "base/mask.h"
#include "listing/account_list.h"
#include "wechat/page_forms.h"
#include "wechat/requests.h"
#include "run/workers.h"
#include "base/text.h"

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

// The record's key for whether every picture of a list's articles is kept
// (-i): apart from the list's own, as a run without -i saves none.
std::string PicturesKey(const std::string& key) { return "pictures:" + key; }

bool ReadToItsEnd(const std::string& key, SaveFolder& folder, std::optional<AccountProgress>* progress) {
  return folder.record != nullptr && !key.empty() && folder.record->GetProgress(key, progress).ok() &&
         progress->has_value();
}

// Update mode stops paging at the first page whose articles are all saved,
// but only where the record says an earlier run read the list to its end and
// saved every article of it (with -i: every picture too): after a run that
// stopped short (interrupted, failures, verification pages, -n, an -off
// start, a refusal) older articles may be missing behind saved ones.
PageStop UpdateStop(const std::string& key, const MainConf& conf, SaveFolder& folder) {
  std::optional<AccountProgress> progress;
  if (!ReadToItsEnd(key, folder, &progress)) {
    platform::Print("更新模式：保存目录中还没有这个公众号的完整下载记录，本次完整收集文章列表\n");
    return nullptr;
  }
  if (!progress->reached_end) {
    platform::Print("更新模式：上次没有读完文章列表（停在偏移量" + std::to_string(progress->complete_until_offset) +
                    "），本次不会提前停止，继续读到列表末尾\n");
    return nullptr;
  }
  if (conf.Pictures) {
    std::optional<AccountProgress> pictures;
    if (!ReadToItsEnd(PicturesKey(key), folder, &pictures) || !pictures->reached_end) {
      platform::Print("更新模式：上次没有保存完所有文章的图片，本次不会提前停止，继续读到列表末尾并补全图片\n");
      return nullptr;
    }
  }
  return [&folder](const std::vector<Article>& page_articles) { return AllSaved(page_articles, folder); };
}

// Before the downloads: the list counts as not yet saved, so that a run
// killed part way leaves it incomplete. Only a reading from the top counts.
void MarkReadingUnfinished(const std::string& key, const MainConf& conf, const ListReading& reading,
                           SaveFolder& folder) {
  if (folder.record == nullptr || key.empty() || conf.Offset != 0) return;
  folder.record->PutProgress(AccountProgress{key, reading.offset, false, 0});
}

// After the downloads: the list is read to its end and saved only when the
// reading reached its end (or update mode stopped at a page saved before,
// behind which all was saved already) and every listed article is settled.
void RememberReading(const std::string& key, const MainConf& conf, const ListReading& reading,
                     const RunTally& tally, SaveFolder& folder) {
  if (folder.record == nullptr || key.empty() || conf.Offset != 0) return;
  const bool read = reading.reached_end || reading.stopped_early;
  folder.record->PutProgress(AccountProgress{key, reading.offset, read && tally.AllSettled(), 0});
  // Articles saved without -i lack their pictures: the pictures of the list
  // are then not complete, whatever they were before.
  if (conf.Pictures) {
    folder.record->PutProgress(AccountProgress{PicturesKey(key), reading.offset, read && tally.AllPictures(), 0});
  } else if (tally.SavedAny()) {
    folder.record->PutProgress(AccountProgress{PicturesKey(key), reading.offset, false, 0});
  }
}

bool CollectAccount(MainConf& conf, SaveFolder& folder, const OutcomeReport& report) {
  const platform::HttpResponse response = platform::HttpGet(conf.Url, PlatformHeaders());
  if (!response.ok) {
    platform::Print("无法获取公众号历史消息页面：" + DescribeFailure(response, conf.Url) +
                    "\n请检查网络连接和链接后重试\n");
    return true;
  }
  Cookies cookies;
  CaptureCookies(response, &cookies);
  std::string token;
  if (ReadHistoryToken(response.body, &token)) conf.App_msg_token = token;
  platform::Print(Mask(conf.App_msg_token) + "\n");
  const std::string biz = WrittenQueryValue(conf.Url, "__biz").value_or("");
  PageStop stop_early;
  if (conf.Update) stop_early = UpdateStop(biz, conf, folder);
  ListReading reading;
  const std::vector<Article> articles = parse(MessageListBase(conf.Url), conf, stop_early, &reading);
  MarkReadingUnfinished(biz, conf, reading, folder);
  RunTally tally;
  Download(articles, conf, cookies, folder, report, tally);
  RememberReading(biz, conf, reading, tally, folder);
  return !tally.AnyUnsaved();
}

// An album's list answers without a session; so do its articles' pages, but
// not their comments.
bool CollectAlbumArticles(MainConf& conf, SaveFolder& folder, const OutcomeReport& report) {
  platform::Print("合集链接不含登录信息，文章将不带留言保存\n");
  AlbumLink link;
  ReadAlbumLink(conf.Url, &link);
  // The record keeps an album's reading apart from its account's list.
  const std::string key = "album:" + link.album_id;
  const PageStop stop_early = conf.Update ? UpdateStop(key, conf, folder) : nullptr;
  const AlbumResult album = CollectAlbum(conf, stop_early);
  ListReading reading;
  reading.reached_end = album.end == AlbumEnd::kComplete;
  reading.stopped_early = album.end == AlbumEnd::kStoppedEarly;
  reading.offset = static_cast<SignedWord>(album.articles.size());
  MainConf from_the_top = conf;
  from_the_top.Offset = 0;
  if (album.end == AlbumEnd::kFailed && album.articles.empty()) {
    RunTally nothing;
    RememberReading(key, from_the_top, reading, nothing, folder);
    return true;
  }
  MarkReadingUnfinished(key, from_the_top, reading, folder);
  RunTally tally;
  Download(album.articles, conf, Cookies(), folder, report, tally);
  RememberReading(key, from_the_top, reading, tally, folder);
  return !tally.AnyUnsaved();
}

bool CollectOneArticle(MainConf& conf, SaveFolder& folder, const OutcomeReport& report) {
  platform::Print("进入单篇下载模式，除地址和保存路径外其他设置无效\n");
  const platform::HttpResponse response = platform::HttpGet(AddressForFetch(conf.Url), {});
  if (!response.ok) {
    platform::Print("无法获取文章页面：" + DescribeFailure(response, conf.Url) + "\n请检查网络连接和链接后重试\n");
    KeepFailureList(conf, folder.path, {}, {conf.Url});
    return false;
  }
  Cookies cookies;
  CaptureCookies(response, &cookies);
  if (IsPlatformCheckAddress(response.final_url)) {
    platform::Print("文章【" + MaskUrl(conf.Url) + "】无法保存：" + PlatformCheckReason(conf.Url, response.final_url) +
                    "\n");
    return;
  }
  const ArticlePageFacts facts = ReadArticlePage(response.body);
  if (facts.has_token) conf.App_msg_token = facts.token;
  // A notice in place of the article (deleted, removed, unavailable, a
  // verification page) is not saved: a later run asks again.
  if (!facts.has_title && !facts.has_date) {
    const std::string notice = NoticeText(response.body);
    platform::Print("文章【" + MaskUrl(conf.Url) + "】无法保存：" + notice + "\n");
    const bool verification = IsVerificationNotice(notice);
    const std::vector<std::string> link{conf.Url};
    KeepFailureList(conf, folder.path, verification ? std::vector<std::string>{} : link,
                    verification ? link : std::vector<std::string>{});
    return !verification;
  }
  if (!facts.has_title || !facts.has_date) {
    platform::Print(
        "页面中没有找到文章标题或发布时间，链接可能已失效、文章已被删除或需要验证，未保存任何文件\n"
        "请在微信中打开文章，复制新的链接后重试\n");
    KeepFailureList(conf, folder.path, {}, {conf.Url});
    return false;
  }
  Article article;
  article.Name = facts.title;
  article.Url = conf.Url;
  article.Date = facts.date;
  platform::Print("文章标题：" + article.Name + ", 发布时间：" + std::to_string(article.Date) +
                  ", 留言解析密钥：" + Mask(conf.App_msg_token) + "\n");
  const std::vector<PlanStep> steps = PlanSaves({article}, folder);
  RunTally tally;
  if (steps[0].action == PlanStep::Action::kSkip) {
    const SaveOutcome skipped = SkippedOutcome(article, steps[0]);
    tally.Record(skipped);
    report(skipped);
    if (conf.Pictures) report(CompletePictures(article, steps[0], folder));
  } else {
    DownloadSlots slots(1);
    const SaveOutcome outcome = SingleDownload(article, steps[0], conf, cookies, slots, folder);
    tally.Record(outcome);
    report(outcome);
  }
  KeepFailureList(conf, folder.path, tally.SettledLinks(), tally.UnsavedLinks());
  RefreshIndex(folder);
  return !tally.AnyUnsaved();
}

// What a first look at one listed link found: the article with its own
// session, or what became of it instead.
struct LinkLook {
  bool is_article = false;
  Article article;
  ArticleSession session;
  SaveOutcome outcome;
};

LinkLook LookAtLink(const std::string& link) {
  LinkLook look;
  look.outcome.title = MaskUrl(link);
  look.outcome.url = link;
  // As the save fetches it: the page is kept and saved from.
  platform::HttpResponse response =
      platform::HttpGet(AddressForFetch(link), PlatformHeaders(), nullptr, platform::kPageLimits);
  if (response.ok && response.status >= 400) {
    response.ok = false;
    response.error = "服务器返回错误（HTTP " + std::to_string(response.status) + "）";
  }
  if (!response.ok) {
    look.outcome.result = SaveResult::kFetchFailed;
    look.outcome.reason = DescribeFailure(response, link);
    return look;
  }
  if (IsPlatformCheckAddress(response.final_url)) {
    look.outcome.result = SaveResult::kNotArticle;
    look.outcome.reason = PlatformCheckReason(link, response.final_url);
    look.outcome.verification = true;
    return look;
  }
  const ArticlePageFacts facts = ReadArticlePage(response.body);
  if (!facts.has_title || !facts.has_date) {
    look.outcome.result = SaveResult::kNotArticle;
    look.outcome.reason = facts.has_title || facts.has_date ? "页面中没有找到文章标题或发布时间" : NoticeText(response.body);
    look.outcome.verification = IsVerificationNotice(look.outcome.reason);
    return look;
  }
  look.is_article = true;
  look.article.Name = facts.title;
  look.article.Url = link;
  look.article.Date = facts.date;
  if (facts.has_token) look.session.token = facts.token;
  for (const std::string& value : response.set_cookies) CaptureCookie(value, &look.session.cookies);
  // Kept for the save, so that the page is fetched once.
  look.session.page = std::move(response.body);
  return look;
}

// Every article link of a file, each as single-article mode saves one, -t of
// them at a time.
bool CollectLinkFile(MainConf& conf, SaveFolder& folder, const OutcomeReport& report) {
  std::string text, error;
  if (!platform::ReadWholeFile(conf.LinkFile, &text, &error)) {
    platform::Print("无法读取链接列表文件（" + conf.LinkFile + "）：" + error + "\n");
    return true;
  }
  const std::string address = SourceAddressForFetch(source);
  const platform::HeaderList headers = {
      {"Accept", "application/rss+xml, application/atom+xml, application/json, text/*;q=0.9, */*;q=0.8"},
      {"User-Agent", "Tolvane"}};
  platform::HttpResponse response = platform::HttpGet(address, headers);
  if (response.ok && response.status >= 400) {
    response.ok = false;
    response.error = "服务器返回错误（HTTP " + std::to_string(response.status) + "）";
  }
  platform::Print("链接列表中有" + std::to_string(list.links.size()) + "个文章链接\n");
  RunTally tally;
  std::vector<LinkLook> looks(list.links.size());
  std::vector<char> looked(list.links.size(), 0);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> looked{0};
  const auto look_on = [&] {
    // The platform's verification stop holds for the first look too.
    for (std::size_t i; !tally.PlatformLimits() && (i = next.fetch_add(1)) < looks.size();) {
      looks[i] = LookAtLink(list.links[i]);
      looked[i] = 1;
      if (!looks[i].is_article) {
        tally.Record(looks[i].outcome);
        report(looks[i].outcome);
      }
    }
  };
  const std::size_t most = conf.Threads < 1 ? 1 : static_cast<std::size_t>(conf.Threads);
  std::vector<std::thread> lookers;
  // The main thread looks too.
  for (std::size_t i = 1; i < std::min(most, to_look.size()); ++i) {
    try {
      lookers.emplace_back(look_on);
    } catch (const std::system_error&) {
      break;
    }
  }
  look_on();
  for (std::thread& looker : lookers) looker.join();

  std::vector<Article> articles;
  std::vector<ArticleSession> sessions;
  std::vector<std::string> never_looked;
  for (std::size_t i = 0; i < looks.size(); ++i) {
    if (!looked[i]) {
      never_looked.push_back(list.links[i]);
      continue;
    }
    if (!looks[i].is_article) continue;
    articles.push_back(std::move(looks[i].article));
    sessions.push_back(std::move(looks[i].session));
  }
  tally.NotStarted(never_looked);
  MainConf every = conf;
  every.Number = -1;  // a list is saved whole
  Download(articles, every, Cookies(), folder, report, tally, &sessions, true);
  return !tally.AnyUnsaved();
}

// Every article link of a file or address (listing/link_sources.h).
void CollectLinkFile(MainConf& conf, SaveFolder& folder, const OutcomeReport& report) {
  std::string text;
  if (!ReadLinkSourceText(conf.LinkFile, &text)) return;
  const LinkSource source = ReadLinkSource(text);
  for (const auto& [number, line] : source.rejected) {
    platform::Print("链接列表第" + std::to_string(number) + "行不是文章链接，已跳过：" + MaskUrl(line) + "\n");
  }
  if (source.items_without_link > 0) {
    platform::Print(std::to_string(source.items_without_link) + " 个条目不含文章链接，已跳过\n");
  }
  platform::Print("链接列表中有" + std::to_string(source.links.size()) + "个文章链接\n");
  std::vector<Article> listed;
  for (const SourceLink& link : source.links) {
    Article article;
    article.Url = link.url;
    article.Name = link.title;
    article.Date = link.date;
    listed.push_back(std::move(article));
  }
  SaveListedArticles(std::move(listed), conf, folder, report);
}

// A homepage lists without a session, as an album does; its articles are
// saved without comments.
void CollectHomepageArticles(MainConf& conf, SaveFolder& folder, const OutcomeReport& report) {
  platform::Print("主页链接不含登录信息，文章将不带留言保存\n");
  HomepageLink link;
  ReadHomepageLink(conf.Url, &link);
  // The record keeps a homepage's reading apart from its account's list.
  const std::string key = "homepage:" + link.biz + ":" + link.hid;
  const PageStop stop_early = conf.Update ? UpdateStop(key, folder) : nullptr;
  const HomepageResult homepage = CollectHomepage(conf, stop_early);
  ListReading reading;
  reading.reached_end = homepage.end == HomepageEnd::kComplete;
  reading.offset = static_cast<SignedWord>(homepage.articles.size());
  MainConf from_the_top = conf;
  from_the_top.Offset = 0;
  RememberReading(key, from_the_top, reading, folder);
  if (homepage.end == HomepageEnd::kFailed && homepage.articles.empty()) return;
  SaveListedArticles(homepage.articles, conf, folder, report);
}

}  // namespace

LinkKind ClassifyLink(std::string_view url) {
  if (url.find("profile_ext?action=home") != std::string_view::npos) return LinkKind::kAccount;
  if (url.find("/s?__biz=") != std::string_view::npos) return LinkKind::kArticle;
  if (url.find("/s/") != std::string_view::npos) return LinkKind::kArticle;
  if (IsAlbumLink(url)) return LinkKind::kAlbum;
  if (IsHomepageLink(url)) return LinkKind::kHomepage;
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

bool Collect(MainConf& conf, const OutcomeReport& report) {
  const LinkKind kind = ClassifyLink(conf.Url);
  if (kind == LinkKind::kNeither && conf.LinkFile.empty()) {
    platform::Print(kNotArticleLink);
    return true;
  }
  // Before any request: a second run on the same folder must not start.
  std::unique_ptr<SaveFolder> folder;
  std::string message, notice;
  if (!OpenSaveFolder(conf.Path, &folder, &message, &notice)) {
    platform::Print(message + "\n");
    return true;
  }
  if (!notice.empty()) platform::Print(notice);
  if (!conf.LinkFile.empty()) return CollectLinkFile(conf, *folder, report);
  switch (kind) {
    case LinkKind::kAccount:
      return CollectAccount(conf, *folder, report);
    case LinkKind::kArticle:
      return CollectOneArticle(conf, *folder, report);
    case LinkKind::kAlbum:
      return CollectAlbumArticles(conf, *folder, report);
    case LinkKind::kNeither:
      return true;
  }
  return true;
}

}  // namespace work
