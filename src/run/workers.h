// The pipeline (run/pipeline.h) with the real world: the folder's plan, the
// platform's requests and the run's folder, for every mode alike.
#pragma once

#include <cstddef>
#include <deque>
#include <thread>
#include <vector>

#include "folder/article_save.h"
#include "base/mutex.h"

#include "run/pipeline.h"
#include "model/records.h"
#include "run/tally.h"
#include "folder/save_folder.h"

namespace work {

// The folder's plan from what the folder and its record held when the run
// began, taken in list order; records the articles found by the file rule
// alone, and the address of one the record knows by another (a short link
// to an article saved by its long one), so that the next run knows them by
// who they are without a fetch. The folder is listed and the record's
// (identity, file) pairs stepped through once, at construction (main
// thread); the rest of an entry is looked up per article when needed. No
// copy of the record or of the list is kept. A planner of `one_list` serves
// a single RunPipeline: once that list is planned up front (ListPlanned),
// what it kept for planning goes, for the downloads' time.
class FolderPlanner : public Planner {
 public:
  explicit FolderPlanner(SaveFolder& folder, bool one_list = false);
  std::vector<PlanStep> Plan(std::span<const Article> next) override;
  std::optional<PlanStep> KnownById(const Article& article) override;
  void ListPlanned() override;

 private:
  // Records the entry of the article's identity under its address's too.
  void RememberAddress(const Article& article);
  // The record's entry of `id`; empty when none (or no usable record).
  std::optional<RecordEntry> Recorded(const ArticleId& id);

  SaveFolder& folder_;
  std::vector<platform::FolderEntry> entries_;
  SavedPages read_;                       // pages read for the plan's claims
  std::unique_ptr<SavePlanner> planner_;  // over entries_ and read_
  bool record_usable_ = false;            // the record could be read whole at construction
  const bool one_list_;
};

// Writes prepared articles on threads of its own, so that a worker's next
// fetch overlaps the last one's disk waits (fsync, rename, folder sync,
// record); each write is as durable as before. Writes run side by side, up
// to `most_held` at once: a disk finishes concurrent syncs together (one
// journal commit for several files) where one writer would wait for each in
// turn and hold every worker behind it. A writer thread is added only when
// an article arrives and every writer is busy. Holds at most `most_held`
// articles: a worker hands over the next one only when the saver has room,
// so memory stays at a few pages. Any thread may Add; Drain and the
// destructor wait for every write.
class Saver {
 public:
  using Finished = ArticleSteps::Finished;
  Saver(SaveFolder& folder, std::size_t most_held) : folder_(folder), most_held_(most_held < 1 ? 1 : most_held) {}
  ~Saver();
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;

  // Writes `prepared` (with its page kept alive) and then tells `finished`,
  // from a writer thread (or the caller's when no thread can be made).
  void Add(std::unique_ptr<KeptPage> page, std::unique_ptr<PreparedSave> prepared, Finished finished) EXCLUDES(lock_);
  void Drain() EXCLUDES(lock_);

 private:
  struct Job {
    std::unique_ptr<KeptPage> page;
    std::unique_ptr<PreparedSave> prepared;
    Finished finished;
  };
  void Run() EXCLUDES(lock_);

  SaveFolder& folder_;
  const std::size_t most_held_;
  Mutex lock_;
  // Separate waits, each told only of what it waits for: a worker for room,
  // a writer for a job, Drain for the end of the last write.
  CondVar room_;
  CondVar work_;
  CondVar drained_;
  std::deque<Job> waiting_ GUARDED_BY(lock_);
  std::size_t held_ GUARDED_BY(lock_) = 0;  // waiting or being written
  // Writers waiting for a job less the jobs waiting for a writer: at 0 or
  // below, a new job would wait behind a write.
  std::ptrdiff_t idle_ GUARDED_BY(lock_) = 0;
  bool stopping_ GUARDED_BY(lock_) = false;
  std::vector<std::thread> writers_ GUARDED_BY(lock_);
};

// Fetch and save through the platform's requests into the run's folder.
// Articles whose title the listing knew use the run's `session`;
// the others the session of their own page.
class PlatformSteps : public ArticleSteps {
 public:
  PlatformSteps(const Options& options, const Session& session, SaveFolder& folder)
      : options_(options), session_(session), folder_(folder),
        saver_(folder, options.Threads < 1 ? 1 : static_cast<std::size_t>(options.Threads)) {}
  std::unique_ptr<KeptPage> Fetch(ListedArticle& item, SaveOutcome* outcome) override;
  void Save(const ListedArticle& item, const PlanStep& step, std::unique_ptr<KeptPage> page, SaveOutcome outcome,
            const Finished& finished) override;
  void Drain() override { saver_.Drain(); }
  SaveOutcome CompletePictures(const ListedArticle& item, const PlanStep& step) override;

 private:
  const Options& options_;
  const Session& session_;
  SaveFolder& folder_;
  Saver saver_;
};

// A listing's articles through the pipeline, with the events before and
// after (the download's start and end, the summary), then the folder's failure list and
// index. `tally` may count outcomes from before (`told_before` then asks for
// the summary even when the list is empty). Main thread.
void Download(std::vector<ListedArticle> items, const Options& options, const Session& session, SaveFolder& folder,
              RunStatus& status, RunTally& tally, bool told_before = false);

// Articles of a listing that tells titles and times (an account's message
// list, an album). One whose page must be read before it is planned is not
// `title_known`: one without a title or time (its page tells what the
// listing lacked) and a short link (its page tells who it is). What the
// listing told stays either way.
std::vector<ListedArticle> Listed(const std::vector<Article>& articles);

// Articles of a list of links (a feed, an export, a homepage), as Listed;
// also read first: one whose link carries a session (its page brings the
// comment token and cookies).
std::vector<ListedArticle> ListedFromLinks(std::vector<Article> listed);

}  // namespace work
