#include "folder/save_folder.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <unordered_map>

#include "folder/archive_index.h"
#include "folder/file_name.h"
#include "folder/saved_page.h"
#include "base/address.h"
#include "base/text.h"
#include "settings.h"
#include "wechat/page_forms.h"
#include "article/page_rewrite.h"

namespace work {

namespace {

// What every index page and CSV this program writes (and wrote) holds near
// its start.
constexpr std::string_view kIndexPageMarker = "<title>文章目录</title>";
constexpr std::string_view kTitleStart = "<title>";
constexpr std::string_view kNamedIndexTitleEnd = " · 文章目录</title>";
constexpr std::string_view kCsvMarker = "\xEF\xBB\xBF标题,发布时间,";

void RemoveLeftovers(const std::string& path) {
  std::vector<platform::FolderEntry> entries;
  std::string error;
  if (!platform::ListFolder(path, &entries, &error)) return;
  for (const platform::FolderEntry& entry : entries) {
    if (entry.is_file && IsOurTempName(entry.name)) platform::RemoveFile(platform::InFolder(path, entry.name));
  }
}


RecordEntry EntryOf(const Article& article, const std::string& file_name) {
  RecordEntry entry;
  entry.id = IdentityOf(article);
  entry.file_name = file_name;
  entry.title = article.title.readable();
  entry.publish_time = article.Date;
  entry.address = article.Url;
  entry.account_name = article.Account;
  entry.digest = DecodeEntities(article.Digest);
  entry.cover_address = article.Cover;
  entry.original = article.Original;
  entry.saved_at = static_cast<std::int64_t>(std::time(nullptr));
  return entry;
}

}  // namespace

Status OpenSaveFolder(const std::string& path, std::unique_ptr<SaveFolder>* folder, Status* notice) {
  auto opened = std::make_unique<SaveFolder>(path, platform::FolderLock::Take(path));
  if (opened->lock.state() == platform::FolderLock::State::kBusy) return {Status::Kind::kFolderBusy, ""};
  // A folder that cannot be locked (a read-only one, say) is still read:
  // what is there is known, and each save tells why it failed.
  if (opened->lock.held()) RemoveLeftovers(path);
  OpenedRecord record = FolderRecord::Open(path);
  if (record.result.ok()) {
    opened->record = std::move(record.record);
  } else {
    *notice = std::move(record.result);
  }
  opened->run_id = NewRunId();
  *folder = std::move(opened);
  return {};
}

ArticleId IdentityOf(const Article& article) {
  if (!article.PageAddress.empty()) {
    ArticleId id = IdOfAddress(article.PageAddress);
    if (id.short_url.empty()) return id;
  }
  return IdOfAddress(article.Url);
}

PlanArticle PlanArticleOf(const Article& article) {
  PlanArticle planned;
  planned.id = IdentityOf(article);
  planned.stem = article.title.stem();
  planned.date = article.Date;
  planned.sn = QueryValue(article.Url, "sn").value_or("");
  if (planned.sn.empty() && !article.PageAddress.empty()) {
    planned.sn = QueryValue(article.PageAddress, "sn").value_or("");
  }
  planned.legacy_stems = article.title.older_stems();
  return planned;
}

std::function<bool(const platform::FolderEntry&, const PlanArticle&)> HoldsArticle(SaveFolder& folder,
                                                                                 SavedPages& read) {
  // A file is read once, however many articles of its name and date ask.
  // Unread, it is nobody's: the article is saved anew beside it.
  return [&folder, &read](const platform::FolderEntry& entry, const PlanArticle& article) {
    auto found = read.find(entry.name);
    if (found == read.end()) {
      // A saved page holds the page and its comments.
      constexpr auto kMostSavedPageBytes = static_cast<std::size_t>(settings::kMostPageBytes) * 2;
      std::string page, error;
      std::optional<SavedPageIdentity> identity;
      if (platform::ReadOwnFile(platform::InFolder(folder.path, entry.name), &page, &error, kMostSavedPageBytes)) {
        identity = IdentityOfSavedPage(page);
      }
      found = read.emplace(entry.name, std::move(identity)).first;
    }
    return found->second.has_value() && SavedPageIsArticle(*found->second, article.id, article.sn);
  };
}

std::vector<PlanStep> PlanSaves(const std::vector<Article>& articles, SaveFolder& folder) {
  std::vector<PlanArticle> planned;
  planned.reserve(articles.size());
  for (const Article& article : articles) planned.push_back(PlanArticleOf(article));
  std::vector<platform::FolderEntry> entries;
  std::string error;
  platform::ListFolder(folder.path, &entries, &error);
  std::vector<RecordEntry> recorded;
  if (folder.record != nullptr && !folder.record->Entries(&recorded).ok()) recorded.clear();
  PlanInput input;
  input.articles = planned;
  input.folder = entries;
  input.record = recorded;
  input.coarse_times = platform::CoarseTimes(folder.path);
  SavedPages read;
  input.holds_article = HoldsArticle(folder, read);
  std::vector<PlanStep> steps = MakePlan(input);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].action == PlanStep::Action::kSkip && steps[i].why == PlanStep::SkipWhy::kSameDate) {
      Remember(folder, articles[i], steps[i].file_name);
    }
  }
  return steps;
}

bool AllSaved(const std::vector<Article>& articles, SaveFolder& folder) {
  if (articles.empty()) return false;
  const std::vector<PlanStep> steps = PlanSaves(articles, folder);
  return std::all_of(steps.begin(), steps.end(),
                     [](const PlanStep& step) { return step.action == PlanStep::Action::kSkip; });
}


bool IsOurIndexFile(std::string_view name, std::string_view text) {
  if (name == kIndexPageName) {
    // An index of one named account is titled "<name> · 文章目录".
    const std::string_view head = text.substr(0, 4096);
    if (head.find(kIndexPageMarker) != std::string_view::npos) return true;
    const std::size_t start = head.find(kTitleStart);
    if (start == std::string_view::npos) return false;
    const std::size_t end = head.find(kNamedIndexTitleEnd, start);
    return end != std::string_view::npos && head.substr(start, end - start).find('<', 1) == std::string_view::npos;
  }
  if (name == kArticlesCsvName) return text.substr(0, kCsvMarker.size()) == kCsvMarker;
  return false;
}

void RefreshIndex(SaveFolder& folder, RunStatus& status) {
  std::vector<RecordEntry> recorded;
  if (folder.record != nullptr && !folder.record->Entries(&recorded).ok()) recorded.clear();
  std::vector<platform::FolderEntry> files;
  std::string error;
  if (!platform::ListFolder(folder.path, &files, &error)) {
    status.FolderUnreadable(error);
    return;
  }
  for (const std::string_view name : {kIndexPageName, kArticlesCsvName}) {
    // A file of that name the user made is theirs: told, never replaced.
    std::string text, reason;
    const std::string path = platform::InFolder(folder.path, name);
    if (platform::ReadWholeFile(path, &text, &reason) && !IsOurIndexFile(name, text)) {
      status.IndexFileNotOurs(std::string(name));
      continue;
    }
    const std::string contents =
        name == kIndexPageName ? IndexPage(recorded, files, LocalCovers(folder.path, files)) : ArticlesCsv(recorded, files);
    const std::string_view pieces[] = {contents};
    const std::string final_name(name);
    if (!platform::SaveNewFile(folder.path, final_name, TempName(final_name, NewRunId()), pieces,
                               static_cast<std::int64_t>(std::time(nullptr)), &reason)) {
      status.IndexWriteFailed(final_name, reason);
      continue;  // the other file is still written
    }
  }
}

void Remember(SaveFolder& folder, const Article& article, const std::string& file_name) {
  if (folder.record == nullptr) return;
  RecordEntry entry = EntryOf(article, file_name);
  Status outcome = folder.record->Put(entry);
  // Reached through another address (a short link): known by that one too,
  // so that the next run finds it without fetching its page.
  const ArticleId by_address = IdOfAddress(article.Url);
  if (outcome.ok() && !(by_address == entry.id) && !by_address.empty()) {
    entry.id = by_address;
    outcome = folder.record->Put(entry);
  }
  if (!outcome.ok() && folder.status != nullptr && !folder.record_failure_told.exchange(true)) {
    folder.status->RecordWriteFailed(outcome.reason);
  }
}

}  // namespace work
