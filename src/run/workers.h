// The pipeline (run/pipeline.h) with the real world: the folder's plan, the
// platform's requests and the run's folder, for every mode alike.
#pragma once

#include <vector>

#include "run/pipeline.h"
#include "run/records.h"
#include "run/tally.h"
#include "folder/save_folder.h"

namespace work {

// The folder's plan from what the folder and its record held when the run
// began, taken in list order; records the articles found by the file rule
// alone, so that the next run knows them by who they are. The record and
// folder are read once, at construction (main thread).
class FolderPlanner : public Planner {
 public:
  explicit FolderPlanner(SaveFolder& folder);
  std::vector<PlanStep> Plan(std::span<const Article> next) override;
  std::optional<PlanStep> KnownById(const Article& article) override;

 private:
  SaveFolder& folder_;
  std::vector<platform::FolderEntry> entries_;
  std::vector<RecordEntry> recorded_;
  bool coarse_times_ = false;
  std::vector<PlanArticle> planned_;  // every article planned so far, in list order
};

// Fetch and save through the platform's requests into the run's folder.
// Articles whose title the listing knew use `conf`'s token and `cookies`;
// the others the session of their own page.
class PlatformSteps : public ArticleSteps {
 public:
  PlatformSteps(const MainConf& conf, const Cookies& cookies, SaveFolder& folder)
      : conf_(conf), cookies_(cookies), folder_(folder) {}
  std::unique_ptr<KeptPage> Fetch(ListedArticle& item, SaveOutcome* outcome) override;
  SaveOutcome Save(const ListedArticle& item, const PlanStep& step, KeptPage& page, SaveOutcome outcome) override;
  SaveOutcome CompletePictures(const ListedArticle& item, const PlanStep& step) override;

 private:
  const MainConf& conf_;
  const Cookies& cookies_;
  SaveFolder& folder_;
};

// A listing's articles through the pipeline, with the lines before and
// after (开始下载文章…, the summary), then the folder's failure list and
// index. `tally` may count outcomes from before (`told_before` then asks for
// the summary even when the list is empty). Main thread.
void Download(std::vector<ListedArticle> items, const MainConf& conf, const Cookies& cookies, SaveFolder& folder,
              RunStatus& status, RunTally& tally, bool told_before = false);

// Articles whose title the listing knows.
std::vector<ListedArticle> Listed(const std::vector<Article>& articles);

}  // namespace work
