// Whole-account mode (-a): one account gathered from any one of its links.
// Its albums are listed first (anonymously, as album mode lists them), then
// its homepage's columns, then the articles its pages link to; each article
// is saved once. Every page saved (or already in the folder) may name more
// albums, homepages and links (wechat/page_sources.h); the walk goes on in
// waves until nothing new is found, -n is reached or the platform's
// verification stop ends the run.
//
// Each wave is one run of the unchanged pipeline, its articles in the order
// they were found: lists in the order their sources were found, then links
// in the order of the pages that named them (in list order), so the names
// are decided before download, as in every mode, and are the same whatever
// -t is. Articles are told apart by who they are (ArticleLinkKey): one that
// an album listed is not requested again through a link to it.
//
// Main thread; the pages are fetched and saved by the pipeline's workers.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/mutex.h"
#include "folder/save_folder.h"
#include "listing/album.h"
#include "listing/homepage.h"
#include "run/pipeline.h"
#include "model/records.h"
#include "model/status.h"
#include "run/tally.h"
#include "wechat/page_sources.h"

namespace work {

// Paces requests: the first `burst` go at once, then one every `spacing`,
// counted from the run's first. Any thread; Take blocks the caller only.
class RequestPace {
 public:
  RequestPace(std::size_t burst, std::chrono::milliseconds spacing) : burst_(burst), spacing_(spacing) {}
  // Waits for this request's turn.
  void Take() EXCLUDES(lock_);

 private:
  const std::size_t burst_;
  const std::chrono::milliseconds spacing_;
  Mutex lock_;
  std::size_t taken_ GUARDED_BY(lock_) = 0;
  std::chrono::steady_clock::time_point next_ GUARDED_BY(lock_);
};

// The walk's queue: the sources and article links of one account, each
// once, in the order found. Main thread.
class Frontier {
 public:
  // `biz` (percent-decoded) may be "" until the first page tells it.
  explicit Frontier(std::string biz) : biz_(std::move(biz)) {}
  const std::string& biz() const { return biz_; }
  // True when the source is new to the walk (and of its account).
  bool AddAlbum(const AlbumSource& album);
  bool AddHomepage(const HomepageSource& homepage);
  // A page's sources: those of its own account, when it is this account's.
  // Returns what is new to the walk, which it will take.
  struct Added {
    std::vector<std::string> links;
    std::vector<AlbumSource> albums;
    std::vector<HomepageSource> homepages;
  };
  Added AddPage(const PageSources& found);
  // Whether the article at `address` is new to the walk; it is known from now
  // on (listed, or linked), so no other address of it is followed.
  bool Know(std::string_view address);
  std::vector<AlbumSource> TakeAlbums() { return std::exchange(albums_, {}); }
  std::vector<HomepageSource> TakeHomepages() { return std::exchange(homepages_, {}); }
  std::vector<std::string> TakeLinks() { return std::exchange(links_, {}); }
  std::size_t LinksWaiting() const { return links_.size(); }
  // Articles of other accounts the pages linked, each once.
  std::size_t OtherAccounts() const { return others_.size(); }

 private:
  std::string biz_;
  std::set<std::string> sources_seen_;
  std::set<std::string> articles_seen_;
  std::set<std::string> others_;
  std::vector<AlbumSource> albums_;
  std::vector<HomepageSource> homepages_;
  std::vector<std::string> links_;
};

// Where the walk starts: what the user's link gave.
struct WalkStart {
  std::string biz;                       // percent-decoded; "" when the link does not tell it
  std::vector<ListedArticle> articles;   // an article link, or the account's list
  std::vector<AlbumSource> albums;       // an album link
  std::vector<HomepageSource> homepages; // a homepage link
  std::vector<std::string> links;        // links an earlier walk found and left (the record's frontier)
};

// The outside world of the walk, passed in so that it is tested with fakes.
struct WalkWorld {
  std::function<AlbumResult(const std::string& address)> list_album;
  std::function<HomepageResult(const std::string& address)> list_homepage;
  // The sources a page already in the folder names (the article at `address`
  // saved by an earlier run); nullopt when there is none to read.
  std::function<std::optional<PageSources>(const std::string& address)> saved_page;
  Planner& planner;
  ArticleSteps& steps;
  RunStatus& status;
  RequestPace* pace = nullptr;  // each article request takes its turn here; null: unpaced
  // Told, when set, for the record: each list read, the links found (with the
  // address of the page that named them), the links whose articles a wave settled.
  std::function<void(const AlbumSource&, const AlbumResult&)> album_listed;
  std::function<void(const HomepageSource&, const HomepageResult&)> homepage_listed;
  std::function<void(const std::string& biz, const std::vector<std::string>& links, const std::string& from)> links_found;
  std::function<void(const std::vector<AlbumSource>&, const std::vector<HomepageSource>&)> sources_found;
  std::function<void(const std::string& biz, const std::vector<std::string>& links)> links_settled;
};

// The walk itself; outcomes counted in `tally`. `options.number` is for the
// whole walk.
WalkCounts WalkAccount(WalkStart start, const PipelineOptions& options, WalkWorld& world, RunTally& tally);

// -w: the waits after each verification stop, in seconds (settings.h
// kLimit…): doubling from the first, each at most the longest, together at
// most all; the last one takes what is left.
std::vector<long> LimitWaits();

// The addresses the walk lists a source by.
std::string AlbumAddress(const AlbumSource& album);
std::string HomepageLinkAddress(const HomepageSource& homepage);

// The real run: the folder's plan, the platform's steps (article requests
// at the walk's pace, settings::kWalkArticleBurst / kWalkArticleSpacing…),
// anonymous lists, then the closing lines, failure list and index. False
// when any article found was left unsaved (the exit status).
bool CollectWholeAccount(const Options& options, WalkStart start, const Session& session, SaveFolder& folder,
                         RunStatus& status);

// -u with a folder and no link: every account of the folder's record brought
// up to date from its recorded albums and homepages (each list read until its
// first page of saved articles, where an earlier run read it to its end and
// saved all), then its frontier; nothing saved is requested again. Feeds
// recorded with -f are read again through `read_feed`. Accounts read only
// through their message list are named: their list needs a fresh link.
bool UpdateFolder(const Options& options, SaveFolder& folder, RunStatus& status,
                  const std::function<bool(const std::string& feed)>& read_feed);

}  // namespace work
