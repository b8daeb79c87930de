#include "run/account_walk.h"

#include <map>
#include <thread>

#include "base/address.h"
#include "folder/folder_record.h"
#include "listing/link_list.h"
#include "os/files.h"
#include "run/workers.h"
#include "settings.h"

namespace work {

namespace {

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

void Frontier::AddAlbum(const AlbumSource& album) {
  if (biz_.empty()) biz_ = album.biz;
  if (album.biz != biz_) return;
  if (sources_seen_.insert("album|" + album.album_id).second) albums_.push_back(album);
}

void Frontier::AddHomepage(const HomepageSource& homepage) {
  if (biz_.empty()) biz_ = homepage.biz;
  if (homepage.biz != biz_) return;
  if (sources_seen_.insert("homepage|" + homepage.hid).second) homepages_.push_back(homepage);
}

void Frontier::AddPage(const PageSources& found) {
  if (biz_.empty()) biz_ = found.biz;
  // A short link may lead to another account's article: its page's sources
  // are that account's.
  if (!found.biz.empty() && found.biz != biz_) return;
  for (const AlbumSource& album : found.albums) AddAlbum(album);
  for (const HomepageSource& homepage : found.homepages) AddHomepage(homepage);
  for (const std::string& link : found.articles) {
    if (Know(link)) links_.push_back(link);
  }
  for (const std::string& other : found.other_accounts) others_.insert(other);
}

bool Frontier::Know(std::string_view address) { return articles_seen_.insert(KeyOfAddress(address)).second; }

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
  WalkSteps steps(world.steps, world.pace);
  SignedWord remaining = options.number;  // negative: all
  for (;;) {
    // Past -n nothing more is listed or fetched.
    if (remaining == 0) break;
    // Lists first: an album or a homepage tells titles and times, so its
    // articles are planned without a first look.
    for (const AlbumSource& album : frontier.TakeAlbums()) {
      const AlbumResult listed = world.list_album(AlbumAddress(album));
      ++counts.albums;
      counts.album_articles += listed.articles.size();
      for (const Article& article : listed.articles) {
        if (frontier.Know(article.Url)) wave.push_back(Listed({article})[0]);
      }
    }
    for (const HomepageSource& homepage : frontier.TakeHomepages()) {
      const HomepageResult listed = world.list_homepage(HomepageLinkAddress(homepage));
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
      if (found) frontier.AddPage(*found);
    }
    if (tally.PlatformLimits()) break;
  }
  counts.other_accounts = frontier.OtherAccounts();
  // Left for the next run: links not yet taken, and what the waves left
  // unsaved (failed, not started after a verification stop).
  counts.left += frontier.LinksWaiting() + tally.UnsavedLinks().size();
  return counts;
}

namespace {

// The sources of pages saved by earlier runs, found through the record.
class FolderPageSources {
 public:
  explicit FolderPageSources(SaveFolder& folder) : folder_(folder) {
    std::vector<RecordEntry> entries;
    if (folder.record == nullptr || !folder.record->Entries(&entries).ok()) return;
    for (const RecordEntry& entry : entries) {
      const std::string key = entry.id.short_url.empty()
                                  ? entry.id.biz + "|" + entry.id.mid + "|" + entry.id.idx
                                  : KeyOfAddress(entry.id.short_url);
      files_[key] = entry.file_name;
      files_[KeyOfAddress(entry.address)] = entry.file_name;
    }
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

bool CollectWholeAccount(const Options& options, WalkStart start, const Session& session, SaveFolder& folder,
                         RunStatus& status) {
  status.ModeStarted(ModeNote::kWholeAccount);
  Options lists = options;
  lists.Number = -1;  // -n counts the articles saved, not those listed
  lists.Offset = 0;
  lists.Update = false;
  FolderPageSources saved(folder);
  FolderPlanner planner(folder);
  PlatformSteps platform_steps(options, session, folder);
  RequestPace pace(settings::kWalkArticleBurst, std::chrono::milliseconds(settings::kWalkArticleSpacingMilliseconds));
  WalkWorld world{
      [&](const std::string& address) {
        Options one = lists;
        one.Url = address;
        return CollectAlbum(one, status);
      },
      [&](const std::string& address) {
        Options one = lists;
        one.Url = address;
        return CollectHomepage(one, status);
      },
      [&](const std::string& address) { return saved.Read(address); },
      planner,
      platform_steps,
      status,
      &pace};
  RunTally tally;
  status.DownloadStarted();
  const WalkCounts counts =
      WalkAccount(std::move(start), PipelineOptions{options.Threads, options.Number, options.Pictures}, world, tally);
  status.DownloadEnded();
  status.WalkFound(counts);
  status.RunSummary(tally);
  KeepFailureList(options, folder.path, tally.SettledLinks(), tally.UnsavedLinks(), status);
  if (!tally.SettledLinks().empty()) RefreshIndex(folder, status);
  return !tally.AnyUnsaved();
}

}  // namespace work
