#include "run/workers.h"

#include <algorithm>
#include <system_error>

#include "os/console.h"
#include "os/memory.h"
#include "base/address.h"
#include "folder/article_save.h"
#include "listing/link_list.h"
#include "folder/saved_page.h"

namespace work {

namespace {

// Save casts its page back to this type unchecked, so it must be given a page that Fetch made.
class FetchedPage : public KeptPage {
 public:
  FetchedArticle fetched;
};

}  // namespace

FolderPlanner::FolderPlanner(SaveFolder& folder, bool one_list) : folder_(folder), one_list_(one_list) {
  std::string error;
  platform::ListFolder(folder.path, &entries_, &error);
  planner_ = StartPlan(folder, entries_, read_, &record_usable_);
}

void FolderPlanner::ListPlanned() {
  if (!one_list_) return;
  planner_.reset();
  std::vector<platform::FolderEntry>().swap(entries_);
  SavedPages().swap(read_);
  // The downloads' threads take their memory from pools of their own: what
  // the plan held would stay unused for the whole download.
  platform::ReturnFreeMemory();
}

std::optional<RecordEntry> FolderPlanner::Recorded(const ArticleId& id) {
  std::optional<RecordEntry> entry;
  if (record_usable_ && !id.empty() && !folder_.record->Find(id, &entry).ok()) entry.reset();
  return entry;
}

std::vector<PlanStep> FolderPlanner::Plan(std::span<const Article> next) {
  // The plan of a list decides each article from the ones before it only, so
  // steps planned a part of the list at a time come out as in one plan.
  std::vector<PlanStep> steps;
  steps.reserve(next.size());
  for (const Article& article : next) steps.push_back(planner_->Next(PlanArticleOf(article)));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].action != PlanStep::Action::kSkip) continue;
    if (steps[i].why == PlanStep::SkipWhy::kSameDate) Remember(folder_, next[i], steps[i].file_name);
    if (steps[i].why == PlanStep::SkipWhy::kRecorded) RememberAddress(next[i]);
  }
  return steps;
}

void FolderPlanner::RememberAddress(const Article& article) {
  const ArticleId by_address = IdOfAddress(article.Url);
  const ArticleId who = IdentityOf(article);
  if (folder_.record == nullptr || by_address.empty() || by_address == who) return;
  const std::optional<RecordEntry> found = Recorded(who);
  if (!found.has_value() || Recorded(by_address).has_value()) return;
  // The entry as it is (title, time, digest of whatever listing saved it),
  // only found by one more address: a later listing's own title and time
  // are no better.
  RecordEntry also = *found;
  also.id = by_address;
  const Status outcome = folder_.record->Put(also);
  if (!outcome.ok()) {
    TellRecordFailure(folder_, outcome);
    return;
  }
  planner_->AddRecorded(also.id, also.file_name);
}

std::optional<PlanStep> FolderPlanner::KnownById(const Article& article) {
  const std::optional<RecordEntry> entry = Recorded(IdOfAddress(article.Url));
  if (!entry.has_value()) return std::nullopt;
  return RecordedStep(article.Url, std::span<const RecordEntry>(&*entry, 1), entries_);
}

std::unique_ptr<KeptPage> PlatformSteps::Fetch(ListedArticle& item, SaveOutcome* outcome) {
  auto page = std::make_unique<FetchedPage>();
  if (!FetchArticle(item.article, item.title_known, session_.cookies, &page->fetched, outcome)) return nullptr;
  if (!item.title_known) {
    item.session.token = page->fetched.session.token;
    item.session.cookies = page->fetched.session.cookies;
    item.set_cookies = page->fetched.set_cookies;
    // A page that names no long address of its own still shows its ids in
    // its scripts: who a short link is, before its plan.
    const bool address_tells = IdOfAddress(item.article.Url).short_url.empty();
    const bool page_tells = !item.article.PageAddress.empty() && IdOfAddress(item.article.PageAddress).short_url.empty();
    if (!address_tells && !page_tells) {
      const std::string own = OwnAddressOf(IdentityOfSavedPage(page->fetched.page->rewritten()));
      if (!own.empty()) item.article.PageAddress = own;
    }
  }
  return page;
}

void PlatformSteps::Save(const ListedArticle& item, const PlanStep& step, std::unique_ptr<KeptPage> page,
                         SaveOutcome outcome, const Finished& finished) {
  // Stays valid when `page` is moved below: moving a unique_ptr leaves the object where it is.
  FetchedArticle& fetched = static_cast<FetchedPage&>(*page).fetched;
  std::unique_ptr<PreparedSave> prepared;
  if (item.title_known) {
    prepared = PrepareSave(item.article, step, options_, session_, fetched, folder_, std::move(outcome));
  } else {
    prepared = PrepareSave(item.article, step, options_, item.session, fetched, folder_, std::move(outcome));
  }
  saver_.Add(std::move(page), std::move(prepared), finished);
}

// Joins without the lock, because a writer needs it to finish. Writers leave only when the queue
// is empty, so jobs still waiting are written first.
Saver::~Saver() {
  std::vector<std::thread> writers;
  {
    const MutexLock hold(&lock_);
    stopping_ = true;
    writers.swap(writers_);
  }
  work_.SignalAll();
  for (std::thread& writer : writers) writer.join();
}

void Saver::Add(std::unique_ptr<KeptPage> page, std::unique_ptr<PreparedSave> prepared, Finished finished) {
  MutexLock hold(&lock_);
  while (held_ >= most_held_) room_.Wait(lock_);
  // One waiting writer makes `idle_` 1 and a first job takes it to 0. A second job arriving before
  // that writer wakes sees 0 and starts a thread, where a plain count of sleeping writers would
  // leave it queued.
  if (idle_ <= 0 && writers_.size() < most_held_) {
    try {
      writers_.emplace_back([this] { Run(); });
    } catch (const std::system_error&) {
      // The system gives no more threads: the writers there are take it, or
      // with none at all the caller writes its own.
      if (writers_.empty()) {
        // The job is not yet in `held_` or `idle_`, so there is nothing to undo.
        hold.Unlock();
        finished(WritePrepared(*prepared, folder_));
        return;
      }
    }
  }
  waiting_.push_back(Job{std::move(page), std::move(prepared), std::move(finished)});
  ++held_;
  --idle_;
  hold.Unlock();
  work_.Signal();
}

void Saver::Drain() {
  const MutexLock hold(&lock_);
  while (held_ > 0) drained_.Wait(lock_);
}

void Saver::Run() {
  MutexLock hold(&lock_);
  for (;;) {
    // Balances the decrement in Add; taking a job below leaves the count alone, as Add has already
    // counted it off.
    ++idle_;
    while (!stopping_ && waiting_.empty()) work_.Wait(lock_);
    if (waiting_.empty()) return;  // stopping, with nothing left to write
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    hold.Unlock();
    const SaveOutcome outcome = WritePrepared(*job.prepared, folder_);
    // Runs unlocked and before `held_` drops, so Drain can't return while the callback of a queued
    // job is still running.
    job.finished(outcome);
    // The prepared save goes before the page it was built from, and both before the room is given
    // to the next worker, which keeps the bound on pages in memory.
    job.prepared.reset();
    job.page.reset();
    hold.Lock();
    --held_;
    room_.Signal();
    if (held_ == 0) drained_.SignalAll();
  }
}

SaveOutcome PlatformSteps::CompletePictures(const ListedArticle& item, const PlanStep& step) {
  return work::CompletePictures(item.article, step, folder_);
}

namespace {

// Whether the listing told enough to plan the article before its page is
// read: its title, its time, and who it is. A short link says nothing of who
// it is: its page tells, before its plan, so that an article saved under
// another address is not saved twice.
bool PlannedAsListed(const Article& article) {
  return !article.title.empty() && article.Date > 0 && IdOfAddress(article.Url).short_url.empty();
}

}  // namespace

std::vector<ListedArticle> Listed(const std::vector<Article>& articles) {
  std::vector<ListedArticle> items(articles.size());
  for (std::size_t i = 0; i < articles.size(); ++i) {
    items[i].article = articles[i];
    items[i].title_known = PlannedAsListed(items[i].article);
  }
  return items;
}

std::vector<ListedArticle> ListedFromLinks(std::vector<Article> listed) {
  std::vector<ListedArticle> items(listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    items[i].article = std::move(listed[i]);
    const Article& article = items[i].article;
    const bool session = !WrittenQueryValue(article.Url, "key").value_or("").empty();
    items[i].title_known = PlannedAsListed(article) && !session;
  }
  // The moved-from articles would stay until the caller's whole statement
  // ends, the download included.
  std::vector<Article>().swap(listed);
  return items;
}

void Download(std::vector<ListedArticle> items, const Options& options, const Session& session, SaveFolder& folder,
              RunStatus& status, RunTally& tally, bool told_before) {
  status.DownloadStarted();
  std::size_t count = items.size();
  if (options.Number >= 0 && static_cast<std::size_t>(options.Number) < count) count = static_cast<std::size_t>(options.Number);
  {
    // The planner's pairs of the record and the folder's listing go before
    // the index is built from the record again.
    FolderPlanner planner(folder, true);
    PlatformSteps steps(options, session, folder);
    RunPipeline(std::move(items), PipelineOptions{options.Threads, options.Number, options.Pictures}, planner, steps,
                status, tally);
  }
  // What the download's threads and the listing held goes back to the
  // system: the index is built on the main thread's pool alone.
  platform::ReturnFreeMemory();
  status.DownloadEnded();
  if (count > 0 || told_before) status.RunSummary(tally);
  KeepFailureList(options, folder.path, tally.SettledLinks(), tally.UnsavedLinks(), status);
  if (count > 0) RefreshIndex(folder, status);
}

}  // namespace work
