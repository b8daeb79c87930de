#include "run/pipeline.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "folder/article_save.h"
#include "article/pictures.h"
#include "base/mutex.h"

namespace work {

namespace {

// The articles that go to the workers, and the order in which they are
// planned and started: an article is taken in list order, and planned and
// told only once every article taken before it is.
struct WorkList {
  std::vector<ListedArticle>& items;
  std::vector<std::optional<PlanStep>>& steps;  // planned up front, or at the article's turn
  std::vector<std::size_t> positions;           // of `items`, in list order
  std::size_t count = 0;                        // of the list, for the progress lines

  Mutex lock;
  CondVar turn_moved;
  std::size_t taken GUARDED_BY(lock) = 0;  // positions handed out
  std::size_t turn GUARDED_BY(lock) = 0;   // the next position to be planned and told
};

class Worker {
 public:
  Worker(WorkList& list, const PipelineOptions& options, Planner& planner, ArticleSteps& steps, RunStatus& status,
         RunTally& tally)
      : list_(list), options_(options), planner_(planner), steps_(steps), status_(status), tally_(tally) {}

  void Run() {
    for (;;) {
      std::size_t taken;
      {
        const MutexLock hold(&list_.lock);
        // The platform shows its verification page to every request once it
        // limits a network: further requests only prolong that.
        if (tally_.PlatformLimits() || list_.taken >= list_.positions.size()) return;
        taken = list_.taken++;
      }
      One(taken);
    }
  }

 private:
  void One(std::size_t taken) {
    const std::size_t at = list_.positions[taken];
    ListedArticle& item = list_.items[at];
    std::unique_ptr<KeptPage> page;
    SaveOutcome outcome;
    // A page whose title is unknown is fetched first: its title decides its name.
    if (!list_.steps[at].has_value() && !item.title_known) {
      page = steps_.Fetch(item, &outcome);
      if (page == nullptr) {
        Finish(outcome);
        PassTurn(taken);
        return;
      }
      tally_.PageArrived();
    }
    MutexLock hold(&list_.lock);
    while (list_.turn != taken) list_.turn_moved.Wait(list_.lock);
    if (page != nullptr) status_.PageRead(item);
    // A skip planned up front was counted and told then; here it comes only
    // for its pictures.
    const bool planned_before = list_.steps[at].has_value();
    if (!planned_before) list_.steps[at] = planner_.Plan(std::span<const Article>(&item.article, 1))[0];
    const PlanStep step = *list_.steps[at];
    if (step.action == PlanStep::Action::kSkip) {
      Advance();
      hold.Unlock();
      if (!planned_before) {
        // Found saved at its turn: once its page told its name or who it
        // is, or, in a list of both kinds, by the title the listing gave.
        const SaveOutcome skipped = SkippedOutcome(item.article, step);
        tally_.Record(skipped);
        status_.ArticleFinished(skipped);
        if (!options_.pictures) return;
      }
      SaveOutcome pictures = steps_.CompletePictures(item, step);
      if (pictures.title.empty()) pictures.title = FileStemOf(step.file_name);
      tally_.PicturesMissing(pictures.pictures_missing);
      status_.ArticleFinished(pictures);
      return;
    }
    status_.ArticleStarted(at + 1, list_.count, FileStemOf(step.file_name));
    Advance();
    hold.Unlock();
    if (page == nullptr) {
      page = steps_.Fetch(item, &outcome);
      if (page == nullptr) {
        Finish(outcome);
        return;
      }
      tally_.PageArrived();
    }
    steps_.Save(item, step, std::move(page), std::move(outcome), [this](const SaveOutcome& saved) { Finish(saved); });
  }

  void Finish(const SaveOutcome& outcome) {
    tally_.Record(outcome);
    status_.ArticleFinished(outcome);
  }

  void Advance() REQUIRES(list_.lock) {
    ++list_.turn;
    list_.turn_moved.SignalAll();
  }

  void PassTurn(std::size_t taken) {
    const MutexLock hold(&list_.lock);
    while (list_.turn != taken) list_.turn_moved.Wait(list_.lock);
    Advance();
  }

  WorkList& list_;
  const PipelineOptions& options_;
  Planner& planner_;
  ArticleSteps& steps_;
  RunStatus& status_;
  RunTally& tally_;
};

}  // namespace

std::string FileStemOf(std::string_view file_name) {
  constexpr std::string_view kHtml = ".html";
  if (file_name.size() > kHtml.size() && file_name.substr(file_name.size() - kHtml.size()) == kHtml) {
    file_name.remove_suffix(kHtml.size());
  }
  return std::string(file_name);
}

void RunPipeline(std::vector<ListedArticle> items, const PipelineOptions& options, Planner& planner,
                 ArticleSteps& steps, RunStatus& status, RunTally& tally) {
  std::size_t count = items.size();
  if (options.number >= 0 && static_cast<std::size_t>(options.number) < items.size()) {
    count = static_cast<std::size_t>(options.number);
  }
  tally.LeftOut(items.size() - count);
  items.resize(count);
  std::vector<std::optional<PlanStep>> planned(count);
  // Titles known for all: one decision for every article before any
  // download, the same names every run whatever the timing of the workers.
  const bool all_known = std::all_of(items.begin(), items.end(), [](const ListedArticle& i) { return i.title_known; });
  if (all_known) {
    // Handed over a part at a time (a plan decides each article from the
    // ones before it only): no second copy of the whole list.
    constexpr std::size_t kPlannedAtOnce = 256;
    std::vector<Article> articles;
    for (std::size_t from = 0; from < count; from += kPlannedAtOnce) {
      const std::size_t to = std::min(count, from + kPlannedAtOnce);
      articles.clear();
      for (std::size_t i = from; i < to; ++i) articles.push_back(items[i].article);
      std::vector<PlanStep> plan = planner.Plan(articles);
      for (std::size_t i = from; i < to; ++i) planned[i] = std::move(plan[i - from]);
    }
    planner.ListPlanned();
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      if (!items[i].title_known) planned[i] = planner.KnownById(items[i].article);
    }
  }
  WorkList list{.items = items, .steps = planned, .count = count};
  for (std::size_t i = 0; i < count; ++i) {
    if (!planned[i].has_value() || planned[i]->action == PlanStep::Action::kSave) {
      list.positions.push_back(i);
      continue;
    }
    SaveOutcome skipped = SkippedOutcome(items[i].article, *planned[i]);
    tally.Record(skipped);
    status.ArticleFinished(skipped);
    // With -i, an article saved before may still lack pictures.
    if (options.pictures) list.positions.push_back(i);
  }
  const std::size_t most_workers = options.threads < 1 ? 1 : static_cast<std::size_t>(options.threads);
  const std::size_t worker_count = std::min(most_workers, list.positions.size());
  std::vector<Worker> workers(worker_count, Worker(list, options, planner, steps, status, tally));
  if (options.pictures) SetPictureWorkers(worker_count);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < worker_count; ++i) {
    try {
      threads.emplace_back([&workers, i] { workers[i].Run(); });
    } catch (const std::system_error&) {
      break;  // the system gives no more threads: fewer workers do the work
    }
  }
  if (threads.empty() && worker_count > 0) workers[0].Run();
  for (std::thread& thread : threads) thread.join();
  steps.Drain();
  // What the stop left: articles never fetched, and picture completions of
  // articles saved before (these are no articles "not started").
  std::vector<std::string> not_started;
  std::size_t pictures_left = 0;
  std::size_t taken;
  {
    const MutexLock hold(&list.lock);
    taken = list.taken;
  }
  for (std::size_t k = taken; k < list.positions.size(); ++k) {
    const std::size_t at = list.positions[k];
    if (planned[at].has_value() && planned[at]->action == PlanStep::Action::kSkip) {
      ++pictures_left;
    } else {
      not_started.push_back(items[at].article.Url);
    }
  }
  tally.NotStarted(not_started);
  tally.PicturesNotCompleted(pictures_left);
}

}  // namespace work
