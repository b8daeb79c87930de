#include "run/run.h"

#include <re2/re2.h>

#include <algorithm>
#include <map>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>

#include "net/http_client.h"
#include "listing/album.h"
#include "folder/article_save.h"
#include "listing/link_list.h"
#include "listing/link_sources.h"
#include "listing/homepage.h"
#include "base/address.h"
#include "base/mask.h"
#include "listing/account_list.h"
#include "wechat/page_forms.h"
#include "wechat/requests.h"
#include "run/comment_fill.h"
#include "run/account_walk.h"
#include "run/workers.h"
#include "base/text.h"
#include "settings.h"

namespace work {

namespace {

void CaptureCookies(const platform::HttpResponse& response, Cookies* cookies, RunStatus& status) {
  for (const std::string& value : response.set_cookies) {
    status.CookieSet(value);
    CaptureCookie(value, cookies);
  }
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
PageStop UpdateStop(const std::string& key, const Options& options, SaveFolder& folder, RunStatus& status) {
  std::optional<AccountProgress> progress;
  if (!ReadToItsEnd(key, folder, &progress)) {
    status.UpdateReadsAll(UpdateNote::kNoRecord, 0);
    return nullptr;
  }
  if (!progress->reached_end) {
    status.UpdateReadsAll(UpdateNote::kListUnfinished, progress->complete_until_offset);
    return nullptr;
  }
  if (options.Pictures) {
    std::optional<AccountProgress> pictures;
    if (!ReadToItsEnd(PicturesKey(key), folder, &pictures) || !pictures->reached_end) {
      status.UpdateReadsAll(UpdateNote::kPicturesUnfinished, 0);
      return nullptr;
    }
  }
  return [&folder](const std::vector<Article>& page_articles) { return AllSaved(page_articles, folder); };
}

// Before the downloads: the list counts as not yet saved, so that a run
// killed part way leaves it incomplete. Only a reading from the top counts.
void MarkReadingUnfinished(const std::string& key, const Options& options, const ListReading& reading,
                           SaveFolder& folder) {
  if (folder.record == nullptr || key.empty() || options.Offset != 0) return;
  folder.record->PutProgress(AccountProgress{key, reading.offset, false, 0});
}

// After the downloads: the list is read to its end and saved only when the
// reading reached its end (or update mode stopped at a page saved before,
// behind which all was saved already) and every listed article is settled.
void RememberReading(const std::string& key, const Options& options, const ListReading& reading,
                     const RunTally& tally, SaveFolder& folder) {
  if (folder.record == nullptr || key.empty() || options.Offset != 0) return;
  const bool read = reading.reached_end || reading.stopped_early;
  folder.record->PutProgress(AccountProgress{key, reading.offset, read && tally.AllSettled(), 0});
  // Articles saved without -i lack their pictures: the pictures of the list
  // are then not complete, whatever they were before.
  if (options.Pictures) {
    folder.record->PutProgress(AccountProgress{PicturesKey(key), reading.offset, read && tally.AllPictures(), 0});
  } else if (tally.SavedAny()) {
    folder.record->PutProgress(AccountProgress{PicturesKey(key), reading.offset, false, 0});
  }
}

// Saves what an anonymous list (an album, a homepage) gave, without session,
// and keeps its reading under `key`, read from the top: a list that failed
// before any article is remembered as it is, with nothing to download.
bool SaveListWithoutSession(const std::string& key, const ListReading& reading, bool nothing_listed,
                            std::vector<ListedArticle> listed, const Options& options, SaveFolder& folder,
                            RunStatus& status) {
  Options from_the_top = options;
  from_the_top.Offset = 0;
  if (nothing_listed) {
    RunTally none;
    RememberReading(key, from_the_top, reading, none, folder);
    return true;
  }
  MarkReadingUnfinished(key, from_the_top, reading, folder);
  RunTally tally;
  Download(std::move(listed), options, Session(), folder, status, tally);
  RememberReading(key, from_the_top, reading, tally, folder);
  return !tally.AnyUnsaved();
}

bool CollectAccount(Options& options, SaveFolder& folder, RunStatus& status) {
  const platform::HttpResponse response = platform::HttpGet(AddressForFetch(options.Url), PlatformHeaders());
  if (!response.result.ok()) {
    status.HistoryPageFailed(DescribeFailure(response.result, options.Url).reason);
    return true;
  }
  Session session;
  CaptureCookies(response, &session.cookies, status);
  ReadHistoryToken(response.body, &session.token);
  status.SessionToken(session.token);
  const std::string biz = WrittenQueryValue(options.Url, "__biz").value_or("");
  PageStop stop_early;
  if (options.Update) stop_early = UpdateStop(biz, options, folder, status);
  ListReading reading;
  const std::vector<Article> articles = ReadMessageList(MessageListBase(options.Url), options, status, stop_early, &reading);
  // A closed list is no night with nothing new: the run says what to give
  // instead and ends with status 1, before any download line. With -a the
  // list's articles start the walk.
  if (reading.closed && articles.empty()) {
    status.ClosedListNeedsArticle();
    return false;
  }
  if (options.Whole) {
    return CollectWholeAccount(options, WalkStart{PercentDecoded(biz), Listed(articles), {}, {}}, session, folder,
                               status);
  }
  MarkReadingUnfinished(biz, options, reading, folder);
  RunTally tally;
  Download(Listed(articles), options, session, folder, status, tally);
  RememberReading(biz, options, reading, tally, folder);
  return !tally.AnyUnsaved();
}

// An album read in album mode is one of the folder's sources for -u over the
// folder (read whole there once, then to its first saved page), and its
// articles are recorded as the album's when the list was read to its end.
void RememberAlbumSource(const AlbumLink& link, const AlbumResult& album, SaveFolder& folder) {
  if (folder.record == nullptr || (!album.result.ok() && album.articles.empty())) return;
  const std::string biz = PercentDecoded(link.biz);
  folder.record->PutSource(SourceEntry{biz, SourceEntry::Kind::kAlbum, link.album_id, album.title, album.article_count, 0});
  if (!album.nickname.empty()) folder.record->PutAccountName(biz, album.nickname);
  if (album.result.ok() && album.end == AlbumEnd::kComplete) {
    std::vector<ArticleId> ids;
    for (const Article& article : album.articles) ids.push_back(IdOfAddress(article.Url));
    folder.record->PutAlbumArticles(link.album_id, ids);
  }
}

// An album's list answers without a session; so do its articles' pages, but
// not their comments.
bool CollectAlbumArticles(Options& options, SaveFolder& folder, RunStatus& status) {
  status.ModeStarted(ModeNote::kAlbumWithoutSession);
  AlbumLink link;
  ReadAlbumLink(options.Url, &link);
  // The record keeps an album's reading apart from its account's list.
  const std::string key = "album:" + link.album_id;
  const PageStop stop_early = options.Update ? UpdateStop(key, options, folder, status) : nullptr;
  const AlbumResult album = CollectAlbum(options, status, stop_early);
  RememberAlbumSource(link, album, folder);
  ListReading reading;
  reading.reached_end = album.result.ok() && album.end == AlbumEnd::kComplete;
  reading.stopped_early = album.end == AlbumEnd::kStoppedEarly;
  reading.offset = static_cast<SignedWord>(album.articles.size());
  const bool nothing = !album.result.ok() && album.articles.empty();
  return SaveListWithoutSession(key, reading, nothing, Listed(album.articles), options, folder, status);
}

// One article: a listing of one link whose title its page tells, through
// the same pipeline, without the list's lines.
bool CollectOneArticle(Options& options, SaveFolder& folder, RunStatus& status) {
  status.ModeStarted(ModeNote::kSingleArticle);
  std::vector<ListedArticle> items(1);
  items[0].article.Url = options.Url;
  items[0].title_known = false;
  RunTally tally;
  FolderPlanner planner(folder);
  PlatformSteps steps(options, Session(), folder);
  RunPipeline(std::move(items), PipelineOptions{1, -1, options.Pictures}, planner, steps, status, tally);
  KeepFailureList(options, folder.path, tally.SettledLinks(), tally.UnsavedLinks(), status);
  if (tally.AnySettled()) RefreshIndex(folder, status);
  return !tally.AnyUnsaved();
}

// The text -f names: a file, or a feed or saved list at an address. The
// address is fetched as any other host is: no cookie, and none of the
// session's parameters even when it carries them.
bool ReadLinkSourceText(const std::string& source, std::string* text, RunStatus& status) {
  if (!IsSourceAddress(source)) {
    std::string error;
    if (platform::ReadWholeFile(source, text, &error)) return true;
    status.LinkSourceUnreadable(source, error);
    return false;
  }
  const std::string address = SourceAddressForFetch(source);
  const platform::HeaderList headers = {
      {"Accept", "application/rss+xml, application/atom+xml, application/json, text/*;q=0.9, */*;q=0.8"},
      {"User-Agent", "Tolvane"}};
  platform::HttpResponse response = platform::HttpGet(address, headers);
  if (!response.result.ok()) {
    status.LinkSourceFetchFailed(address, response.result.reason);
    return false;
  }
  *text = std::move(response.body);
  return true;
}

// What one source held besides its links, then how many links.
void TellSource(const LinkSource& source, RunStatus& status) {
  for (const auto& [number, line] : source.rejected) {
    status.LinkSourceLineSkipped(number, line);
  }
  if (source.rejected_count > source.rejected.size()) {
    status.LinkSourceMoreLinesSkipped(source.rejected_count - source.rejected.size());
  }
  if (source.items_without_link > 0) {
    status.LinkSourceItemsWithoutLink(source.items_without_link);
    if (!source.item_hosts.empty()) status.LinkSourceItemHosts(source.item_hosts);
  }
  if (source.too_deep > 0) status.LinkSourceTooDeep(settings::kMostSourceDepth, source.too_deep);
  if (source.links_left_out > 0) status.LinkSourceTooManyLinks(settings::kMostSourceLinks, source.links_left_out);
  status.LinkSourceRead(source.links.size());
}

// The article links -f names: its source's, or, for an OPML list, those of
// each feed it lists, read in turn (addresses only, fetched as -f addresses
// are; a list in the list is not followed), each article once. False when
// the source itself could not be read. `feeds`: the addresses of the feeds
// read (the source itself when it is an address and no OPML list).
bool ReadSourceLinks(const std::string& given, RunStatus& status, std::vector<SourceLink>* links,
                     std::vector<std::string>* feeds) {
  std::string text;
  if (!ReadLinkSourceText(given, &text, status)) return false;
  LinkSource source = ReadLinkSource(text);
  std::string().swap(text);
  if (source.kind != SourceKind::kOpml) {
    TellSource(source, status);
    *links = std::move(source.links);
    if (IsSourceAddress(given)) feeds->push_back(given);
    return true;
  }
  status.LinkSourceFeedsListed(source.feeds.size(), source.feeds_left_out);
  std::size_t left_out = 0;
  for (const std::string& feed : source.feeds) {
    status.LinkSourceFeedStarted(feed);
    std::string feed_text;
    if (!ReadLinkSourceText(feed, &feed_text, status)) continue;  // told; the other feeds still count
    feeds->push_back(feed);
    const LinkSource read = ReadLinkSource(feed_text);
    TellSource(read, status);
    left_out += MergeSourceLinks(links, read.links);
  }
  if (left_out > 0) status.LinkSourceTooManyLinks(settings::kMostSourceLinks, left_out);
  status.LinkSourceFeedsRead(links->size());
  return true;
}

// Every article link of a file or address (listing/link_sources.h).
bool CollectLinkFile(Options& options, SaveFolder& folder, RunStatus& status) {
  std::vector<SourceLink> links;
  std::vector<std::string> feeds;
  if (!ReadSourceLinks(options.LinkFile, status, &links, &feeds)) return true;
  // A feed at an address is one of the folder's sources: -u over the folder
  // reads it again (each feed of an OPML list, not the list).
  if (folder.record != nullptr) {
    for (const std::string& feed : feeds) {
      folder.record->PutSource(SourceEntry{"", SourceEntry::Kind::kFeed, SourceAddressForFetch(feed), "", -1, 0});
    }
  }
  std::vector<Article> listed;
  listed.reserve(links.size());
  for (SourceLink& link : links) {
    Article article;
    article.Url = std::move(link.url);
    article.title = Title(link.title);
    article.Date = link.date;
    listed.push_back(std::move(article));
  }
  // The listing is kept once: the source's links go before the download
  // (ReadSourceLinks let its text go already).
  std::vector<SourceLink>().swap(links);
  RunTally tally;
  Options every = options;
  every.Number = -1;  // a list is saved whole
  Download(ListedFromLinks(std::move(listed)), every, Session(), folder, status, tally, true);
  return !tally.AnyUnsaved();
}

// A homepage lists without a session, as an album does; its articles are
// saved without comments.
bool CollectHomepageArticles(Options& options, SaveFolder& folder, RunStatus& status) {
  status.ModeStarted(ModeNote::kHomepageWithoutSession);
  HomepageLink link;
  ReadHomepageLink(options.Url, &link);
  // The record keeps a homepage's reading apart from its account's list.
  const std::string key = "homepage:" + link.biz + ":" + link.hid;
  const PageStop stop_early = options.Update ? UpdateStop(key, options, folder, status) : nullptr;
  const HomepageResult homepage = CollectHomepage(options, status, stop_early);
  if (folder.record != nullptr && (homepage.result.ok() || !homepage.articles.empty())) {
    folder.record->PutSource(SourceEntry{PercentDecoded(link.biz), SourceEntry::Kind::kHomepage, link.hid, "",
                                         static_cast<std::int64_t>(homepage.articles.size()), 0});
  }
  ListReading reading;
  reading.reached_end = homepage.result.ok() && homepage.end == HomepageEnd::kComplete;
  reading.offset = static_cast<SignedWord>(homepage.articles.size());
  const bool nothing = !homepage.result.ok() && homepage.articles.empty();
  return SaveListWithoutSession(key, reading, nothing, ListedFromLinks(homepage.articles), options, folder, status);
}

// -a from an article, an album or a homepage link: the walk starts there.
bool CollectWholeAccountFrom(Options& options, LinkKind kind, SaveFolder& folder, RunStatus& status) {
  WalkStart start;
  if (kind == LinkKind::kAlbum) {
    AlbumLink link;
    ReadAlbumLink(options.Url, &link);
    start.biz = PercentDecoded(link.biz);
    start.albums.push_back(AlbumSource{start.biz, link.album_id});
  } else if (kind == LinkKind::kHomepage) {
    HomepageLink link;
    ReadHomepageLink(options.Url, &link);
    start.biz = PercentDecoded(link.biz);
    start.homepages.push_back(HomepageSource{start.biz, link.hid});
  } else {
    start.biz = QueryValue(options.Url, "__biz").value_or("");
    start.articles.resize(1);
    start.articles[0].article.Url = options.Url;
    start.articles[0].title_known = false;
  }
  return CollectWholeAccount(options, std::move(start), Session(), folder, status);
}

}  // namespace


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

bool Collect(Options& options, RunStatus& status) {
  const LinkKind kind = ClassifyLink(options.Url);
  // -u with a folder and no link: every source the folder's record keeps.
  const bool whole_folder = options.Update && options.Url.empty() && options.LinkFile.empty();
  if (kind == LinkKind::kNeither && options.LinkFile.empty() && !whole_folder) {
    status.NotArticleLink();
    return true;
  }
  // Before any request: a second run on the same folder must not start.
  std::unique_ptr<SaveFolder> folder;
  Status notice;
  if (const Status opened = OpenSaveFolder(options.Path, &folder, &notice); !opened.ok()) {
    status.FolderRefused(opened);
    return true;
  }
  folder->status = &status;
  if (folder->lock.name_taken()) status.LockFileNotOurs(std::string(platform::kFolderLockName));
  if (!notice.ok()) status.FolderNotice(notice);
  if (options.FillComments) return FillComments(options, *folder, status);
  if (!options.LinkFile.empty()) return CollectLinkFile(options, *folder, status);
  if (whole_folder) {
    return UpdateFolder(options, *folder, status, [&](const std::string& feed) {
      Options one = options;
      one.LinkFile = feed;
      return CollectLinkFile(one, *folder, status);
    });
  }
  if (options.Whole && kind != LinkKind::kAccount) return CollectWholeAccountFrom(options, kind, *folder, status);
  switch (kind) {
    case LinkKind::kAccount:
      return CollectAccount(options, *folder, status);
    case LinkKind::kArticle:
      return CollectOneArticle(options, *folder, status);
    case LinkKind::kAlbum:
      return CollectAlbumArticles(options, *folder, status);
    case LinkKind::kHomepage:
      return CollectHomepageArticles(options, *folder, status);
    case LinkKind::kNeither:
      return true;
  }
  return true;
}

}  // namespace work
