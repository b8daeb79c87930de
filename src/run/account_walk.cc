#include "run/account_walk.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <thread>

#include "base/address.h"
#include "folder/folder_record.h"
#include "listing/link_list.h"
#include "os/clock.h"
#include "os/files.h"
#include "run/workers.h"
#include "settings.h"

namespace work {

namespace {

// The pause the listings keep between their requests (listing/album.cc).
constexpr int kListPauseSeconds = 2;

// Any other address (no article link of the platform) is its own key.
std::string KeyOfAddress(std::string_view address) {
  std::string key = ArticleLinkKey(address);
  return key.empty() ? std::string(address) : key;
}

// The pipeline's steps with the walk's pace before each request and the
// sources of each page saved kept, by the article's address, for the walk.
class WalkSteps : public ArticleSteps {
 public:
  WalkSteps(ArticleSteps& inner, RequestPace* pace) : inner_(inner), pace_(pace) {}

  std::unique_ptr<KeptPage> Fetch(ListedArticle& item, SaveOutcome* outcome) override {
    if (pace_ != nullptr) pace_->Take();
    return inner_.Fetch(item, outcome);
  }
  void Save(const ListedArticle& item, const PlanStep& step, std::unique_ptr<KeptPage> page, SaveOutcome outcome,
            const Finished& finished) override {
    inner_.Save(item, step, std::move(page), std::move(outcome),
                [this, url = item.article.Url, finished](const SaveOutcome& saved) {
                  {
                    const MutexLock hold(&lock_);
                    if (saved.result.ok()) found_[url] = saved.found;
                  }
                  finished(saved);
                });
  }
  void Drain() override { inner_.Drain(); }
  SaveOutcome CompletePictures(const ListedArticle& item, const PlanStep& step) override {
    return inner_.CompletePictures(item, step);
  }

  // After the wave (its saves drained).
  std::optional<PageSources> Found(const std::string& url) EXCLUDES(lock_) {
    const MutexLock hold(&lock_);
    const auto at = found_.find(url);
    if (at == found_.end()) return std::nullopt;
    return at->second;
  }

 private:
  ArticleSteps& inner_;
  RequestPace* pace_;
  Mutex lock_;
  std::map<std::string, PageSources> found_ GUARDED_BY(lock_);
};

}  // namespace

void RequestPace::Take() {
  std::chrono::steady_clock::time_point turn;
  {
    const MutexLock hold(&lock_);
    const auto now = std::chrono::steady_clock::now();
    if (taken_ == 0) next_ = now;
    ++taken_;
    if (taken_ <= burst_) return;
    turn = next_ > now ? next_ : now;
    next_ = turn + spacing_;
  }
  std::this_thread::sleep_until(turn);
}

bool Frontier::AddAlbum(const AlbumSource& album) {
  if (biz_.empty()) biz_ = album.biz;
  if (album.biz != biz_ || !sources_seen_.insert("album|" + album.album_id).second) return false;
  albums_.push_back(album);
  return true;
}

bool Frontier::AddHomepage(const HomepageSource& homepage) {
  if (biz_.empty()) biz_ = homepage.biz;
  if (homepage.biz != biz_ || !sources_seen_.insert("homepage|" + homepage.hid).second) return false;
  homepages_.push_back(homepage);
  return true;
}

Frontier::Added Frontier::AddPage(const PageSources& found) {
  Added added;
  if (biz_.empty()) biz_ = found.biz;
  // A short link may lead to another account's article: its page's sources
  // are that account's.
  // The page's own other addresses are the article just read.
  for (const std::string& key : found.own) articles_seen_.insert(key);
  if (!found.biz.empty() && found.biz != biz_) return added;
  for (const AlbumSource& album : found.albums) {
    if (AddAlbum(album)) added.albums.push_back(album);
  }
  for (const HomepageSource& homepage : found.homepages) {
    if (AddHomepage(homepage)) added.homepages.push_back(homepage);
  }
  for (const std::string& link : found.articles) {
    if (Know(link)) {
      links_.push_back(link);
      added.links.push_back(link);
    }
  }
  for (const std::string& other : found.other_accounts) others_.insert(other);
  return added;
}

bool Frontier::Know(std::string_view address) { return articles_seen_.insert(KeyOfAddress(address)).second; }

std::vector<long> LimitWaits() {
  std::vector<long> waits;
  long wait = settings::kLimitFirstWaitSeconds;
  long all = 0;
  while (all < settings::kLimitAllWaitsSeconds) {
    const long next = std::min({wait, settings::kLimitLongestWaitSeconds, settings::kLimitAllWaitsSeconds - all});
    waits.push_back(next);
    all += next;
    wait = wait * 2;
  }
  return waits;
}

std::string AlbumAddress(const AlbumSource& album) {
  return std::string("https://") + settings::kPlatformHost + "/mp/appmsgalbum?__biz=" + album.biz +
         "&action=getalbum&album_id=" + album.album_id;
}

std::string HomepageLinkAddress(const HomepageSource& homepage) {
  return std::string("https://") + settings::kPlatformHost + "/mp/homepage?__biz=" + homepage.biz +
         "&hid=" + homepage.hid;
}

WalkCounts WalkAccount(WalkStart start, const PipelineOptions& options, WalkWorld& world, RunTally& tally) {
  WalkCounts counts;
  Frontier frontier(start.biz);
  for (const AlbumSource& album : start.albums) frontier.AddAlbum(album);
  for (const HomepageSource& homepage : start.homepages) frontier.AddHomepage(homepage);
  std::vector<ListedArticle> wave;
  for (ListedArticle& item : start.articles) {
    if (frontier.Know(item.article.Url)) wave.push_back(std::move(item));
  }
  for (const std::string& link : start.links) {
    if (!frontier.Know(link)) continue;
    ListedArticle item;
    item.article.Url = link;
    item.title_known = false;
    wave.push_back(std::move(item));
    ++counts.linked;
  }
  WalkSteps steps(world.steps, world.pace);
  SignedWord remaining = options.number;  // negative: all
  const std::size_t unsaved_before = tally.UnsavedLinks().size();  // a tally shared by several walks
  for (;;) {
    // Past -n nothing more is listed or fetched.
    if (remaining == 0) break;
    // Lists first: an album or a homepage tells titles and times, so its
    // articles are planned without a first look.
    for (const AlbumSource& album : frontier.TakeAlbums()) {
      const AlbumResult listed = world.list_album(AlbumAddress(album));
      if (world.album_listed) world.album_listed(album, listed);
      ++counts.albums;
      counts.album_articles += listed.articles.size();
      for (const Article& article : listed.articles) {
        if (frontier.Know(article.Url)) wave.push_back(Listed({article})[0]);
      }
    }
    for (const HomepageSource& homepage : frontier.TakeHomepages()) {
      const HomepageResult listed = world.list_homepage(HomepageLinkAddress(homepage));
      if (world.homepage_listed) world.homepage_listed(homepage, listed);
      counts.homepage_columns += listed.columns;
      for (const Article& article : listed.articles) {
        if (!frontier.Know(article.Url)) continue;
        ListedArticle item;
        item.article = article;
        item.title_known = !article.title.empty() && article.Date > 0;
        wave.push_back(std::move(item));
      }
    }
    for (const std::string& link : frontier.TakeLinks()) {
      ListedArticle item;
      item.article.Url = link;
      item.title_known = false;
      wave.push_back(std::move(item));
      ++counts.linked;
    }
    if (wave.empty()) break;
    const std::size_t taken =
        remaining < 0 ? wave.size() : std::min(wave.size(), static_cast<std::size_t>(remaining));
    if (remaining > 0) remaining -= static_cast<SignedWord>(taken);
    std::vector<std::string> order;
    for (std::size_t i = 0; i < taken; ++i) order.push_back(wave[i].article.Url);
    counts.left += wave.size() - taken;
    RunPipeline(std::move(wave), PipelineOptions{options.threads, static_cast<SignedWord>(taken), options.pictures},
                world.planner, steps, world.status, tally);
    wave.clear();
    steps.Drain();
    // What the wave's pages name, in list order; a page the folder held
    // already is read from its file.
    for (const std::string& url : order) {
      std::optional<PageSources> found = steps.Found(url);
      if (!found && world.saved_page) found = world.saved_page(url);
      if (!found) continue;
      const Frontier::Added added = frontier.AddPage(*found);
      if (!added.links.empty() && world.links_found) world.links_found(frontier.biz(), added.links, url);
      if ((!added.albums.empty() || !added.homepages.empty()) && world.sources_found) {
        world.sources_found(added.albums, added.homepages);
      }
    }
    if (world.links_settled) {
      const std::vector<std::string> settled = tally.SettledLinks();
      const std::set<std::string> done(settled.begin(), settled.end());
      std::vector<std::string> links;
      for (const std::string& url : order) {
        if (done.count(url) != 0) links.push_back(url);
      }
      if (!links.empty()) world.links_settled(frontier.biz(), links);
    }
    if (tally.PlatformLimits()) break;
  }
  counts.other_accounts = frontier.OtherAccounts();
  // Left for the next run: links not yet taken, and what the waves left
  // unsaved (failed, not started after a verification stop).
  counts.left += frontier.LinksWaiting() + tally.UnsavedLinks().size() - unsaved_before;
  return counts;
}

namespace {

// The sources of pages saved by earlier runs, found through the record.
class FolderPageSources {
 public:
  explicit FolderPageSources(SaveFolder& folder) : folder_(folder) {
    // The record's rows as it reads them: only the keys and names stay.
    if (folder.record == nullptr) return;
    const Status read = folder.record->EachEntry([this](RecordEntry&& entry) {
      const std::string key = entry.id.short_url.empty()
                                  ? entry.id.biz + "|" + entry.id.mid + "|" + entry.id.idx
                                  : KeyOfAddress(entry.id.short_url);
      files_[key] = entry.file_name;
      files_[KeyOfAddress(entry.address)] = entry.file_name;
    });
    if (!read.ok()) files_.clear();  // a record read in part: as none
  }

  std::optional<PageSources> Read(const std::string& address) {
    const auto at = files_.find(KeyOfAddress(address));
    if (at == files_.end()) return std::nullopt;
    std::string text;
    std::string error;
    if (!platform::ReadOwnFile(platform::InFolder(folder_.path, at->second), &text, &error)) return std::nullopt;
    return ReadPageSources(text, address);
  }

 private:
  SaveFolder& folder_;
  std::map<std::string, std::string> files_;  // identity key → file name
};

}  // namespace

namespace {

// The run's options for a walk: every page saved tells what it names.
Options Walking(Options options) {
  options.Whole = true;
  return options;
}

// The walk with the real world: one folder plan, one set of platform steps
// and one pace for every account it walks, the record told of each list and
// link. Main thread.
class RealWalk {
 public:
  RealWalk(const Options& options, const Session& session, SaveFolder& folder, RunStatus& status, bool update)
      : options_(Walking(options)), session_(session), folder_(folder), status_(status), update_(update), saved_(folder),
        planner_(folder), steps_(options_, session_, folder),
        pace_(settings::kWalkArticleBurst, std::chrono::milliseconds(settings::kWalkArticleSpacingMilliseconds)) {
    lists_ = options;
    lists_.Number = -1;  // -n counts the articles saved, not those listed
    lists_.Offset = 0;
    lists_.Update = false;
    std::vector<SourceEntry> sources;
    if (folder.record != nullptr && folder.record->Sources(&sources).ok()) {
      for (const SourceEntry& source : sources) recorded_[SourceKey(source)] = source;
    }
  }

  // Walks one account; outcomes counted in `tally`.
  WalkCounts Walk(WalkStart start, RunTally& tally) {
    WalkWorld world{[this](const std::string& address) { return ListAlbum(address); },
                    [this](const std::string& address) { return ListHomepage(address); },
                    nullptr,
                    planner_,
                    steps_,
                    status_,
                    &pace_};
    // A later walk reads the pages of earlier ones for their links; update
    // mode takes only what is new (the lists' first pages, the frontier).
    if (!update_) world.saved_page = [this](const std::string& address) { return saved_.Read(address); };
    world.album_listed = [this](const AlbumSource& album, const AlbumResult& listed) {
      SourceEntry entry = Recorded(album.biz, SourceEntry::Kind::kAlbum, album.album_id);
      if (!listed.title.empty()) entry.title = listed.title;
      if (listed.article_count >= 0) entry.article_count = listed.article_count;
      Remember(entry, listed.result.ok() && listed.end == AlbumEnd::kComplete);
      // The album's articles, for the index; an album read only in part
      // (update mode's early stop) keeps what it held.
      if (folder_.record != nullptr && listed.result.ok() && listed.end == AlbumEnd::kComplete) {
        std::vector<ArticleId> ids;
        for (const Article& article : listed.articles) ids.push_back(IdOfAddress(article.Url));
        folder_.record->PutAlbumArticles(album.album_id, ids);
      }
      if (!listed.nickname.empty() && folder_.record != nullptr) folder_.record->PutAccountName(album.biz, listed.nickname);
    };
    world.homepage_listed = [this](const HomepageSource& homepage, const HomepageResult& listed) {
      SourceEntry entry = Recorded(homepage.biz, SourceEntry::Kind::kHomepage, homepage.hid);
      entry.article_count = static_cast<std::int64_t>(listed.articles.size());
      Remember(entry, listed.result.ok() && listed.end == HomepageEnd::kComplete);
    };
    world.links_found = [this](const std::string& biz, const std::vector<std::string>& links, const std::string& from) {
      if (folder_.record == nullptr || biz.empty()) return;
      std::vector<FrontierEntry> entries;
      for (const std::string& link : links) entries.push_back(FrontierEntry{biz, ArticleLinkKey(link), link, from});
      folder_.record->PutFrontier(entries);
    };
    // A source found is kept before it is read, so a run stopped first
    // leaves it for the next (-u over the folder included).
    world.sources_found = [this](const std::vector<AlbumSource>& albums, const std::vector<HomepageSource>& homepages) {
      for (const AlbumSource& album : albums) {
        const SourceEntry entry = Recorded(album.biz, SourceEntry::Kind::kAlbum, album.album_id);
        recorded_[SourceKey(entry)] = entry;
        if (folder_.record != nullptr) folder_.record->PutSource(entry);
      }
      for (const HomepageSource& homepage : homepages) {
        const SourceEntry entry = Recorded(homepage.biz, SourceEntry::Kind::kHomepage, homepage.hid);
        recorded_[SourceKey(entry)] = entry;
        if (folder_.record != nullptr) folder_.record->PutSource(entry);
      }
    };
    world.links_settled = [this](const std::string& biz, const std::vector<std::string>& links) {
      if (folder_.record == nullptr || biz.empty()) return;
      std::vector<std::string> keys;
      for (const std::string& link : links) keys.push_back(ArticleLinkKey(link));
      folder_.record->ForgetFrontier(biz, keys);
    };
    if (folder_.record != nullptr && !start.biz.empty()) {
      std::vector<FrontierEntry> left;
      if (folder_.record->Frontier(start.biz, &left).ok()) {
        for (const FrontierEntry& entry : left) start.links.push_back(entry.address);
      }
    }
    const WalkCounts counts =
        WalkAccount(std::move(start), PipelineOptions{options_.Threads, options_.Number, options_.Pictures}, world, tally);
    // A list counts as read to its end (update mode may then stop at its
    // first saved page) only once every article the run found is settled.
    if (tally.AllSettled() && !tally.AnyUnsaved() && counts.left == 0) {
      for (SourceEntry& entry : read_to_end_) {
        entry.read_to_end_at = static_cast<std::int64_t>(std::time(nullptr));
        if (folder_.record != nullptr) folder_.record->PutSource(entry);
        recorded_[SourceKey(entry)] = entry;
      }
    }
    read_to_end_.clear();
    return counts;
  }

  // Pages saved by this run (for the index and failure list after all).
  SaveFolder& folder() { return folder_; }

 private:
  static std::string SourceKey(const SourceEntry& source) {
    return source.biz + "\n" + std::to_string(static_cast<int>(source.kind)) + "\n" + source.key;
  }
  SourceEntry Recorded(const std::string& biz, SourceEntry::Kind kind, const std::string& key) const {
    SourceEntry entry{biz, kind, key, "", -1, 0};
    const auto at = recorded_.find(SourceKey(entry));
    return at == recorded_.end() ? entry : at->second;
  }
  void Remember(const SourceEntry& entry, bool complete) {
    recorded_[SourceKey(entry)] = entry;
    if (folder_.record != nullptr) folder_.record->PutSource(entry);
    if (complete) read_to_end_.push_back(entry);
  }
  // Update mode stops a list at its first page of saved articles where an
  // earlier walk read it to its end and settled all it found.
  bool StopsEarly(const std::string& biz, SourceEntry::Kind kind, const std::string& key) const {
    return update_ && Recorded(biz, kind, key).read_to_end_at != 0;
  }
  // List requests stay two seconds apart across lists too, as within one.
  void PauseBeforeList() {
    if (listed_any_) platform::PauseSeconds(kListPauseSeconds);
    listed_any_ = true;
  }
  AlbumResult ListAlbum(const std::string& address) {
    PauseBeforeList();
    Options one = lists_;
    one.Url = address;
    AlbumLink link;
    ReadAlbumLink(address, &link);
    AlbumStopEarly stop;
    if (StopsEarly(link.biz, SourceEntry::Kind::kAlbum, link.album_id)) {
      stop = [this](const std::vector<Article>& page) { return AllSaved(page, folder_); };
    }
    return CollectAlbum(one, status_, stop);
  }
  HomepageResult ListHomepage(const std::string& address) {
    PauseBeforeList();
    Options one = lists_;
    one.Url = address;
    HomepageLink link;
    ReadHomepageLink(address, &link);
    HomepageStopEarly stop;
    if (StopsEarly(link.biz, SourceEntry::Kind::kHomepage, link.hid)) {
      stop = [this](const std::vector<Article>& page) { return AllSaved(page, folder_); };
    }
    return CollectHomepage(one, status_, stop);
  }

  const Options options_;  // copies: the steps keep references to them
  const Session session_;
  SaveFolder& folder_;
  RunStatus& status_;
  const bool update_;
  Options lists_;
  FolderPageSources saved_;
  FolderPlanner planner_;
  PlatformSteps steps_;
  RequestPace pace_;
  std::map<std::string, SourceEntry> recorded_;
  std::vector<SourceEntry> read_to_end_;
  bool listed_any_ = false;
};

void Close(const Options& options, SaveFolder& folder, RunStatus& status, const RunTally& tally) {
  status.RunSummary(tally);
  KeepFailureList(options, folder.path, tally.SettledLinks(), tally.UnsavedLinks(), status);
  if (tally.AnySettled()) RefreshIndex(folder, status);
}

}  // namespace

// -w: a visible countdown, told each minute. Ctrl+C during it ends the run
// as any moment does: every file and record entry is whole or absent.
void WaitOut(long seconds, RunStatus& status) {
  for (long left = seconds; left > 0; left -= 60) {
    status.LimitWaitLeft(left);
    platform::PauseSeconds(static_cast<int>(std::min(left, 60L)));
  }
}

bool CollectWholeAccount(const Options& options, WalkStart start, const Session& session, SaveFolder& folder,
                         RunStatus& status) {
  status.ModeStarted(ModeNote::kWholeAccount);
  const std::vector<long> waits = options.WaitOnLimit ? LimitWaits() : std::vector<long>();
  for (std::size_t round = 0;; ++round) {
    // Each round plans from the folder as it is now: what the last one saved
    // is there already.
    RealWalk walk(options, session, folder, status, options.Update);
    RunTally tally;
    status.DownloadStarted();
    const WalkCounts counts = walk.Walk(start, tally);
    status.DownloadEnded();
    status.WalkFound(counts);
    Close(options, folder, status, tally);
    if (!tally.PlatformLimits() || round >= waits.size()) return !tally.AnyUnsaved();
    WaitOut(waits[round], status);
  }
}

bool UpdateFolder(const Options& options, SaveFolder& folder, RunStatus& status,
                  const std::function<bool(const std::string& feed)>& read_feed) {
  status.ModeStarted(ModeNote::kUpdateFolder);
  std::vector<SourceEntry> sources;
  std::vector<std::string> listed_accounts;
  if (folder.record == nullptr || !folder.record->Sources(&sources).ok() ||
      !folder.record->ProgressAccounts(&listed_accounts).ok()) {
    status.FolderHasNoSources();
    return true;
  }
  std::map<std::string, WalkStart> accounts;  // by biz, in the record's order
  std::vector<std::string> feeds;
  for (const SourceEntry& source : sources) {
    if (source.kind == SourceEntry::Kind::kFeed) {
      feeds.push_back(source.key);
      continue;
    }
    WalkStart& start = accounts[source.biz];
    start.biz = source.biz;
    if (source.kind == SourceEntry::Kind::kAlbum) start.albums.push_back(AlbumSource{source.biz, source.key});
    if (source.kind == SourceEntry::Kind::kHomepage) start.homepages.push_back(HomepageSource{source.biz, source.key});
  }
  // An account's message list needs a session key, which is never kept.
  for (const std::string& biz : listed_accounts) {
    if (accounts.count(PercentDecoded(biz)) != 0) continue;
    std::string name;
    folder.record->AccountName(PercentDecoded(biz), &name);
    status.AccountNeedsLink(name.empty() ? PercentDecoded(biz) : name);
  }
  if (accounts.empty() && feeds.empty()) {
    status.FolderHasNoSources();
    return listed_accounts.empty();
  }
  bool whole = true;
  if (!accounts.empty()) {
    Options update = options;
    update.Update = true;
    RealWalk walk(update, Session(), folder, status, true);
    RunTally tally;
    status.DownloadStarted();
    std::vector<WalkCounts> found;
    for (auto& [biz, start] : accounts) {
      std::string name;
      folder.record->AccountName(biz, &name);
      status.UpdatingAccount(name.empty() ? biz : name);
      found.push_back(walk.Walk(std::move(start), tally));
      if (tally.PlatformLimits()) break;
    }
    status.DownloadEnded();
    for (const WalkCounts& counts : found) status.WalkFound(counts);
    Close(update, folder, status, tally);
    whole = !tally.AnyUnsaved();
  }
  for (const std::string& feed : feeds) whole = read_feed(feed) && whole;
  return whole;
}

}  // namespace work
