#include "run/workers.h"

#include <atomic>
#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

#include "os/console.h"
#include "article/article_save.h"
#include "listing/link_list.h"
#include "run/tally.h"
#include "base/text.h"

namespace work {

namespace {

constexpr std::size_t kShownNameBytes = 40;
constexpr std::size_t kShownNameWidth = 30;

// The articles a run saves (positions in the list and their plan), taken by
// the workers in list order.
struct WorkList {
  const std::vector<Article>& articles;
  const std::vector<PlanStep>& steps;
  std::vector<ArticleSession>* sessions;  // each worker touches only the entries it took
  std::vector<std::size_t> to_save;
  std::size_t count;  // of the list, for the progress lines
  std::atomic<std::size_t> next{0};
  std::mutex taking;  // an article is taken and its progress line printed in one step, in list order
};

void Work(WorkList& list, const MainConf& conf, const Cookies& cookies, DownloadSlots& slots, SaveFolder& folder,
          RunTally& tally, const OutcomeReport& report) {
  for (;;) {
    // The platform shows its verification page to every request once it
    // limits a network: further requests only prolong that.
    if (tally.PlatformLimits()) return;
    std::unique_lock<std::mutex> taking(list.taking);
    const std::size_t taken = list.next.fetch_add(1);
    if (taken >= list.to_save.size()) return;
    const std::size_t at = list.to_save[taken];
    const Article& article = list.articles[at];
    if (list.steps[at].action == PlanStep::Action::kSkip) {
      taking.unlock();
      const SaveOutcome outcome = CompletePictures(article, list.steps[at], folder);
      tally.PicturesMissing(outcome.pictures_missing);
      report(outcome);
      continue;
    }
    platform::Print(ProgressLine(at + 1, list.count, article.Name));
    taking.unlock();
    SaveOutcome outcome;
    if (list.sessions == nullptr) {
      outcome = SingleDownload(article, list.steps[at], conf, cookies, slots, folder);
    } else {
      ArticleSession& session = (*list.sessions)[at];
      MainConf own = conf;
      own.App_msg_token = session.token;
      outcome = SingleDownload(article, list.steps[at], own, session.cookies, slots, folder, &session.page);
      std::string().swap(session.page);  // a long list must not hold every page to its end
    }
    tally.Record(outcome);
    report(outcome);
  }
}

}  // namespace

std::string ProgressLine(std::size_t cnt, std::size_t article_count, std::string_view name) {
  std::string shown(Utf8Prefix(name, kShownNameBytes));
  shown += ".html";
  const std::size_t length = Utf8Length(shown);
  if (length < kShownNameWidth) shown.insert(0, kShownNameWidth - length, ' ');
  return "正在下载(" + std::to_string(cnt) + "/" + std::to_string(article_count) + "): " + shown + "\r";
}

void Download(const std::vector<Article>& articles, const MainConf& conf, const Cookies& cookies, SaveFolder& folder,
              const OutcomeReport& report, RunTally& tally, const std::vector<ArticleSession>* sessions,
              bool told_before) {
  platform::Print("开始下载文章...\n");
  std::size_t article_count = articles.size();
  if (conf.Number >= 0 && static_cast<std::size_t>(conf.Number) < articles.size()) {
    article_count = static_cast<std::size_t>(conf.Number);
  }
  tally.LeftOut(articles.size() - article_count);
  const std::vector<Article> chosen(articles.begin(), articles.begin() + static_cast<std::ptrdiff_t>(article_count));
  // One decision for every article before any download: the same names
  // every run, whatever the timing of the workers.
  const std::vector<PlanStep> steps = PlanSaves(chosen, folder);
  WorkList list{chosen, steps, sessions, {}, article_count};
  for (std::size_t i = 0; i < article_count; ++i) {
    if (steps[i].action == PlanStep::Action::kSave) {
      list.to_save.push_back(i);
      continue;
    }
    const SaveOutcome skipped = SkippedOutcome(chosen[i], steps[i]);
    tally.Record(skipped);
    report(skipped);
    // With -i, an article saved before may still lack pictures.
    if (conf.Pictures) list.to_save.push_back(i);
  }
  // Each worker holds one slot at a time, so the slots never keep one waiting.
  const std::size_t most_workers = conf.Threads < 1 ? 1 : static_cast<std::size_t>(conf.Threads);
  const std::size_t worker_count = std::min(most_workers, list.to_save.size());
  DownloadSlots slots(static_cast<SignedWord>(worker_count == 0 ? 1 : worker_count));
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < worker_count; ++i) {
    try {
      workers.emplace_back([&] { Work(list, conf, cookies, slots, folder, tally, report); });
    } catch (const std::system_error&) {
      break;  // the system gives no more threads: fewer workers do the work
    }
  }
  if (workers.empty()) Work(list, conf, cookies, slots, folder, tally, report);
  for (std::thread& worker : workers) worker.join();
  // What the stop left: articles never fetched, and picture completions of
  // articles saved before (these are no articles "not started").
  std::vector<std::string> not_started;
  std::size_t pictures_left = 0;
  for (std::size_t taken = std::min(list.next.load(), list.to_save.size()); taken < list.to_save.size(); ++taken) {
    const std::size_t at = list.to_save[taken];
    if (steps[at].action == PlanStep::Action::kSave) {
      not_started.push_back(chosen[at].Url);
    } else {
      ++pictures_left;
    }
  }
  tally.NotStarted(not_started);
  tally.PicturesNotCompleted(pictures_left);
  platform::Print("\n文章下载完成\n");
  if (article_count > 0 || told_before) platform::Print(tally.SummaryText());
  KeepFailureList(conf, folder.path, tally.SettledLinks(), tally.UnsavedLinks());
  if (article_count > 0) RefreshIndex(folder);
}

}  // namespace work
