#include "run/account_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "recording_status.h"

namespace work {
namespace {

const std::string kBiz = "MzA5NzAxNjkxMw==";

std::string Long(int n, const std::string& biz = kBiz) {
  return "https://mp.weixin.qq.com/s?__biz=" + biz + "&mid=" + std::to_string(2650000000 + n) + "&idx=1&sn=s" +
         std::to_string(n);
}
std::string Short(int n) { return "https://mp.weixin.qq.com/s/Short" + std::to_string(n); }

struct FakePage {
  bool verification = false;
  PageSources found;
};

// The platform as the walk meets it: pages by address, each fetch counted in
// order; a saved page's outcome carries what the page names, as the real save does.
class FakeSteps : public ArticleSteps {
 public:
  explicit FakeSteps(std::map<std::string, FakePage> pages) : pages_(std::move(pages)) {}

  std::unique_ptr<KeptPage> Fetch(ListedArticle& item, SaveOutcome* outcome) override {
    const std::lock_guard<std::mutex> hold(lock_);
    fetched_.push_back(item.article.Url);
    outcome->url = item.article.Url;
    const FakePage& page = pages_.at(item.article.Url);
    if (page.verification) {
      outcome->result = Status(Status::Kind::kVerification, "环境异常");
      return nullptr;
    }
    if (!item.title_known) {
      item.article.title = Title("标题" + item.article.Url.substr(item.article.Url.size() - 6));
      item.article.Date = 1700000000;
    }
    return std::make_unique<KeptPage>();
  }
  void Save(const ListedArticle& item, const PlanStep&, std::unique_ptr<KeptPage>, SaveOutcome outcome,
            const Finished& finished) override {
    outcome.result = {};
    {
      const std::lock_guard<std::mutex> hold(lock_);
      outcome.found = pages_.at(item.article.Url).found;
    }
    finished(outcome);
  }
  void Drain() override {}
  SaveOutcome CompletePictures(const ListedArticle&, const PlanStep&) override { return SaveOutcome{}; }

  std::vector<std::string> fetched() {
    const std::lock_guard<std::mutex> hold(lock_);
    return fetched_;
  }

 private:
  std::mutex lock_;
  std::map<std::string, FakePage> pages_;
  std::vector<std::string> fetched_;
};

// The real plan over an empty folder and a record given by entries.
class FakePlanner : public Planner {
 public:
  explicit FakePlanner(std::vector<RecordEntry> record = {}) : record_(std::move(record)) {}
  std::vector<PlanStep> Plan(std::span<const Article> next) override {
    const std::size_t first = planned_.size();
    for (const Article& article : next) planned_.push_back(PlanArticleOf(article));
    std::vector<PlanStep> steps = MakePlan(PlanInput{planned_, folder_, record_, false});
    return std::vector<PlanStep>(steps.begin() + static_cast<std::ptrdiff_t>(first), steps.end());
  }
  std::optional<PlanStep> KnownById(const Article& article) override {
    return RecordedStep(article.Url, record_, folder_);
  }
  std::vector<platform::FolderEntry> folder_;

 private:
  std::vector<RecordEntry> record_;
  std::vector<PlanArticle> planned_;
};

Article Listed(int n) {
  Article article;
  article.Url = Long(n);
  article.title = Title("第" + std::to_string(n) + "篇");
  article.Date = 1700000000 + n;
  return article;
}

PageSources Names(std::vector<std::string> albums, std::vector<std::string> links, std::vector<std::string> others = {},
                  const std::string& biz = kBiz) {
  PageSources found;
  found.biz = biz;
  for (const std::string& id : albums) found.albums.push_back(AlbumSource{biz, id});
  found.articles = std::move(links);
  found.other_accounts = std::move(others);
  return found;
}

// An account of six articles: album A holds 1–3, album B holds 3 and 5; 1
// names A and links 4 and another account's article; 2 names B; 4 links 1
// again and 6 by its short link; 6 is another account's page naming its own album C.
struct Account {
  std::map<std::string, FakePage> pages{
      {Long(1), {false, Names({"A"}, {Long(4)}, {"other|1|1"})}},
      {Long(2), {false, Names({"B"}, {})}},
      {Long(3), {false, Names({}, {})}},
      {Long(4), {false, Names({}, {Long(1), Short(6)})}},
      {Long(5), {false, Names({"A"}, {})}},
      {Short(6), {false, Names({"C"}, {}, {}, "OTHERBIZ==")}},
  };
  std::map<std::string, std::vector<Article>> albums{
      {"A", {Listed(1), Listed(2), Listed(3)}},
      {"B", {Listed(3), Listed(5)}},
      {"C", {Listed(9)}},
  };
};

class WalkTest : public ::testing::Test {
 protected:
  WalkCounts Walk(WalkStart start, SignedWord number = -1, std::vector<RecordEntry> record = {},
                  std::map<std::string, PageSources> in_folder = {}) {
    steps_ = std::make_unique<FakeSteps>(account_.pages);
    planner_ = std::make_unique<FakePlanner>(std::move(record));
    WalkWorld world{
        [this](const std::string& address) {
          listed_.push_back(address);
          AlbumResult result;
          const std::string id = address.substr(address.rfind('=') + 1);
          result.articles = account_.albums.at(id);
          return result;
        },
        [this](const std::string& address) {
          listed_.push_back(address);
          return HomepageResult{};
        },
        [in_folder](const std::string& address) -> std::optional<PageSources> {
          const auto at = in_folder.find(address);
          if (at == in_folder.end()) return std::nullopt;
          return at->second;
        },
        *planner_,
        *steps_,
        status_};
    return WalkAccount(std::move(start), PipelineOptions{1, number, false}, world, tally_);
  }

  static WalkStart FromArticle(int n) {
    WalkStart start;
    start.biz = kBiz;
    start.articles.resize(1);
    start.articles[0].article.Url = Long(n);
    start.articles[0].title_known = false;
    return start;
  }

  Account account_;
  std::unique_ptr<FakeSteps> steps_;
  std::unique_ptr<FakePlanner> planner_;
  EventRecorder status_;
  RunTally tally_;
  std::vector<std::string> listed_;
};

TEST_F(WalkTest, ListsFirstThenLinksEachArticleOnceInTheOrderFound) {
  const WalkCounts counts = Walk(FromArticle(1));
  // Wave 1: the link's article; 2: album A's new ones, then 4; 3: B's new one, then 6.
  EXPECT_EQ(steps_->fetched(), (std::vector<std::string>{Long(1), Long(2), Long(3), Long(4), Long(5), Short(6)}));
  // C belongs to the account a short link led to, not this one.
  EXPECT_EQ(listed_, (std::vector<std::string>{AlbumAddress({kBiz, "A"}), AlbumAddress({kBiz, "B"})}));
  EXPECT_EQ(counts.albums, 2u);
  EXPECT_EQ(counts.album_articles, 5u);
  EXPECT_EQ(counts.linked, 2u);
  EXPECT_EQ(counts.other_accounts, 1u);
  EXPECT_EQ(counts.left, 0u);
  EXPECT_EQ(tally_.Counts().saved, 6u);
}

TEST_F(WalkTest, AShortLinkToAnArticleReadThroughItsLongOneIsNotFollowed) {
  // 3's page (listed by A) tells its own short link; 4 links 3 by that short link.
  account_.pages[Long(3)].found.own = {"s/Short3"};
  account_.pages[Long(4)].found.articles.push_back(Short(3));
  Walk(FromArticle(1));
  const std::vector<std::string> fetched = steps_->fetched();
  EXPECT_EQ(std::count(fetched.begin(), fetched.end(), Short(3)), 0);
  EXPECT_EQ(fetched.size(), 6u);
}

TEST_F(WalkTest, AnAlbumLinkStartsWithItsList) {
  WalkStart start;
  start.biz = kBiz;
  start.albums.push_back(AlbumSource{kBiz, "B"});
  Walk(std::move(start));
  // B: 3 and 5; 5 names A: 1 and 2; 1 links 4; 4 links 6.
  EXPECT_EQ(steps_->fetched(), (std::vector<std::string>{Long(3), Long(5), Long(1), Long(2), Long(4), Short(6)}));
  EXPECT_EQ(listed_, (std::vector<std::string>{AlbumAddress({kBiz, "B"}), AlbumAddress({kBiz, "A"})}));
}

TEST_F(WalkTest, NumberCountsTheWholeWalkAndNothingIsListedPastIt) {
  const WalkCounts counts = Walk(FromArticle(1), 3);
  EXPECT_EQ(steps_->fetched(), (std::vector<std::string>{Long(1), Long(2), Long(3)}));
  // Page 2 named B, but no article is left to take from it.
  EXPECT_EQ(listed_, (std::vector<std::string>{AlbumAddress({kBiz, "A"})}));
  EXPECT_EQ(counts.left, 1u);  // 4, found and not taken
}

TEST_F(WalkTest, TheVerificationStopEndsTheWalk) {
  for (int n : {2, 3, 4}) account_.pages[Long(n)].verification = true;
  const WalkCounts counts = Walk(FromArticle(1));
  EXPECT_EQ(steps_->fetched(), (std::vector<std::string>{Long(1), Long(2), Long(3), Long(4)}));
  EXPECT_TRUE(tally_.PlatformLimits());
  EXPECT_EQ(listed_.size(), 1u);
  EXPECT_EQ(counts.left, 3u);
}

TEST_F(WalkTest, APageAlreadyInTheFolderIsReadNotFetched) {
  RecordEntry saved;
  saved.id = IdOfAddress(Long(1));
  saved.file_name = "第1篇.html";
  saved.title = "第1篇";
  saved.publish_time = 1700000001;
  saved.address = Long(1);
  // The real plan finds it saved only with its file there.
  auto walk_with_file = [&] {
    steps_ = std::make_unique<FakeSteps>(account_.pages);
    FakePlanner planner({saved});
    planner.folder_ = {platform::FolderEntry{"第1篇.html", 1700000001, true, false}};
    const std::map<std::string, PageSources> in_folder{{Long(1), account_.pages[Long(1)].found}};
    WalkWorld world{
        [this](const std::string& address) {
          listed_.push_back(address);
          AlbumResult result;
          result.articles = account_.albums.at(address.substr(address.rfind('=') + 1));
          return result;
        },
        [](const std::string&) { return HomepageResult{}; },
        [in_folder](const std::string& address) -> std::optional<PageSources> {
          const auto at = in_folder.find(address);
          if (at == in_folder.end()) return std::nullopt;
          return at->second;
        },
        planner, *steps_, status_};
    return WalkAccount(FromArticle(1), PipelineOptions{1, -1, false}, world, tally_);
  };
  walk_with_file();
  const std::vector<std::string> fetched = steps_->fetched();
  EXPECT_EQ(std::count(fetched.begin(), fetched.end(), Long(1)), 0);
  EXPECT_EQ(fetched, (std::vector<std::string>{Long(2), Long(3), Long(4), Long(5), Short(6)}));
  EXPECT_EQ(listed_.front(), AlbumAddress({kBiz, "A"}));
}

TEST(LimitWaitsTest, DoubleFromAQuarterHourUpToThreeHoursAndADayInAll) {
  const std::vector<long> waits = LimitWaits();
  const std::vector<long> first{900, 1800, 3600, 7200, 10800, 10800};
  ASSERT_GT(waits.size(), first.size());
  EXPECT_EQ(std::vector<long>(waits.begin(), waits.begin() + 6), first);
  long all = 0;
  for (long wait : waits) {
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 10800);
    all += wait;
  }
  EXPECT_EQ(all, 24 * 3600);
  EXPECT_EQ(waits.back(), 24 * 3600 - 900 - 1800 - 3600 - 7200 - 6 * 10800);
}

TEST(FrontierTest, KnowsAnArticleByWhoItIsWhicheverAddress) {
  Frontier frontier(kBiz);
  EXPECT_TRUE(frontier.Know(Long(1)));
  EXPECT_FALSE(frontier.Know(Long(1) + "&chksm=ab&scene=21#wechat_redirect"));
  EXPECT_FALSE(frontier.Know("http://mp.weixin.qq.com/s?__biz=MzA5NzAxNjkxMw%3D%3D&amp;mid=2650000001&amp;idx=1"));
  EXPECT_TRUE(frontier.Know(Long(1, "MzI0MDAwMDAwMQ==")));
  EXPECT_TRUE(frontier.Know(Short(1)));
  EXPECT_FALSE(frontier.Know(Short(1) + "?scene=1"));
  frontier.AddAlbum(AlbumSource{kBiz, "A"});
  frontier.AddAlbum(AlbumSource{kBiz, "A"});
  frontier.AddAlbum(AlbumSource{"MzI0MDAwMDAwMQ==", "X"});
  EXPECT_EQ(frontier.TakeAlbums(), (std::vector<AlbumSource>{{kBiz, "A"}}));
  frontier.AddAlbum(AlbumSource{kBiz, "A"});
  EXPECT_TRUE(frontier.TakeAlbums().empty()) << "a source taken once is not taken again";
}

}  // namespace
}  // namespace work
