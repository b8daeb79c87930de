#include "work/scheduler.h"

#include <atomic>
#include <list>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/console.h"
#include "work/downloader.h"
#include "work/run_tally.h"
#include "work/text.h"

namespace work {

namespace {

constexpr std::size_t kShownNameBytes = 40;
constexpr std::size_t kShownNameWidth = 30;

struct Task {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

// Joins the tasks that have ended, so a long account keeps few threads around.
void JoinEnded(std::list<Task>& tasks) {
  for (auto it = tasks.begin(); it != tasks.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = tasks.erase(it);
    } else {
      ++it;
    }
  }
}

void JoinAll(std::list<Task>& tasks) {
  for (Task& task : tasks) task.thread.join();
  tasks.clear();
}

// Starts a task; when the system refuses a new thread, waits for a running
// task to end and tries again.
void StartTask(std::list<Task>& tasks, const Article& article, const MainConf& conf, const Cookies& cookies,
               DownloadSlots& t_queue, RunTally& tally) {
  for (;;) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      std::thread thread([article, &conf, &cookies, &t_queue, &tally, done] {
        tally.Record(SingleDownload(article, conf, cookies, t_queue));
        done->store(true);
      });
      tasks.push_back({std::move(thread), std::move(done)});
      return;
    } catch (const std::system_error&) {
      if (tasks.empty()) throw;
      tasks.front().thread.join();
      tasks.pop_front();
    }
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

void Download(const std::vector<Article>& articles, const MainConf& conf, const Cookies& cookies) {
  DownloadSlots t_queue(conf.Threads);
  platform::Print("开始下载文章...\n");
  std::size_t article_count = articles.size();
  if (conf.Number >= 0 && static_cast<std::size_t>(conf.Number) < articles.size()) {
    article_count = static_cast<std::size_t>(conf.Number);
  }
  std::list<Task> tasks;
  RunTally tally;
  for (std::size_t cnt = 1; cnt <= article_count; ++cnt) {
    const Article& article = articles[cnt - 1];
    platform::Print(ProgressLine(cnt, article_count, article.Name));
    // Hold back while every slot is taken.
    TakeSlot(t_queue);
    GiveSlot(t_queue);
    JoinEnded(tasks);
    // The platform shows its verification page to every request once it
    // limits a network: further requests only prolong that.
    if (tally.PlatformLimits()) {
      tally.NotStarted(article_count - cnt + 1);
      break;
    }
    StartTask(tasks, article, conf, cookies, t_queue, tally);
  }
  JoinAll(tasks);
  platform::Print("\n文章下载完成\n");
  if (article_count > 0) platform::Print(tally.SummaryText());
}

}  // namespace work
