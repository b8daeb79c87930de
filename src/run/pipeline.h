// The one pipeline every mode runs: a listing yields articles (with their
// identity, addresses, and the title and time when it knows them); then, for
// all alike, plan → workers (one pool of -t) → fetch the page once →
// comments → pictures → save → record → report.
//
// Names are decided in list order: up front for articles whose title the
// listing knew, and for the others (link lists, one article) as soon as their
// page has arrived and every earlier article is planned, so the names are the
// same whatever -t is. An article read before it is planned (its title, time,
// session or identity unknown) is fetched once and its page kept for the
// save; one the record knows by identity is not fetched at all. Once the
// platform answers several fetches in a row with its verification page, no
// further article starts.
//
// The outside world comes in through ArticleSteps (fetch and save), Planner
// (the folder's plan) and RunStatus (what the user is told), so the pipeline
// is tested with fakes. Runs on the calling thread and its workers; returns
// once every started article has ended.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"
#include "model/status.h"
#include "run/tally.h"
#include "folder/save_plan.h"

namespace work {

// One article as a listing yields it.
struct ListedArticle {
  Article article;          // title and Date are empty/0 where the listing did not tell them
  // false: the page is read before the article is planned. It tells who the
  // article is (its own address), its session, and the title and time only
  // where the listing gave none: what the listing gave stays.
  bool title_known = true;
  Session session;   // filled by the fetch of a page read first
  std::vector<std::string> set_cookies;  // that page's Set-Cookie values, as they came
};

// A fetched page, kept from the fetch until the save. Opaque to the pipeline.
class KeptPage {
 public:
  virtual ~KeptPage() = default;
};

// What the pipeline asks of the outside world for one article. Called from
// the workers, each article by one worker at a time.
class ArticleSteps {
 public:
  virtual ~ArticleSteps() = default;
  // Fetches the page once. For an article not `title_known`, fills in its
  // own address, its session, and the title and time it lacks from the page.
  // Null, with what became of the article in `outcome` (a failure, a
  // notice), when there is no page to save.
  virtual std::unique_ptr<KeptPage> Fetch(ListedArticle& item, SaveOutcome* outcome) = 0;
  // Told once what became of an article handed to Save; any thread.
  using Finished = std::function<void(const SaveOutcome&)>;
  // With the kept page: comments, pictures, then the file under
  // step.file_name and the record. `outcome` holds what the fetch found (a
  // paid page, say). The file's last steps may end on another thread after
  // Save returns, so that the worker fetches its next article meanwhile;
  // `finished` is told then.
  virtual void Save(const ListedArticle& item, const PlanStep& step, std::unique_ptr<KeptPage> page,
                    SaveOutcome outcome, const Finished& finished) = 0;
  // Returns once every Save so far has told its `finished`.
  virtual void Drain() = 0;
  // With -i, for an article saved before: its missing pictures.
  virtual SaveOutcome CompletePictures(const ListedArticle& item, const PlanStep& step) = 0;
};

// The folder's plan, taken in list order. Called under the pipeline's
// planning lock, one call at a time.
class Planner {
 public:
  virtual ~Planner() = default;
  // The steps of the next articles of the list, in order: the articles
  // planned before count (a name they took is taken).
  virtual std::vector<PlanStep> Plan(std::span<const Article> next) = 0;
  // For an article whose title is not known: the step that skips it when
  // the record names a present file for its identity.
  virtual std::optional<PlanStep> KnownById(const Article& article) = 0;
  // Every article of the list RunPipeline runs was planned up front, before
  // any download: neither Plan nor KnownById is asked again for that list.
  virtual void ListPlanned() {}
};

struct PipelineOptions {
  SignedWord threads = 10;  // workers at most; less than 1 is 1
  SignedWord number = -1;   // articles of the list taken; negative: all
  bool pictures = false;    // -i: complete the pictures of articles saved before
};

// Runs every article of `items` through the pipeline, counting each outcome
// in `tally` (which may count earlier ones already), and counts what was
// left: not started, left out by `number`, pictures not completed.
void RunPipeline(std::vector<ListedArticle> items, const PipelineOptions& options, Planner& planner,
                 ArticleSteps& steps, RunStatus& status, RunTally& tally);

// `file_name` without its ".html".
std::string FileStemOf(std::string_view file_name);

}  // namespace work
