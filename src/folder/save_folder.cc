#include "folder/save_folder.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <unordered_map>

#include "article/pictures.h"
#include "folder/archive_index.h"
#include "folder/file_name.h"
#include "folder/file_rewrite.h"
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
// The bytes of a file that tell whether it is one of ours.
constexpr std::size_t kIndexMarkBytes = 4096;

// The folder's own files beside the articles, each written as a temporary
// file renamed into place.
constexpr std::string_view kSideFiles[] = {kIndexPageName, kArticlesCsvName, kFailureListFileName};
constexpr std::string_view kPicturesFolderEnd = "_files";

// True for TempName(side file, run id): ".<name>.<run id>.part".
bool IsSideFileTempName(std::string_view name) {
  constexpr std::string_view kPart = ".part";
  for (const std::string_view side : kSideFiles) {
    const std::size_t head = 1 + side.size() + 1;
    if (name.size() <= head + kPart.size() || name[0] != '.' || name.substr(1, side.size()) != side ||
        name[1 + side.size()] != '.' || name.substr(name.size() - kPart.size()) != kPart) {
      continue;
    }
    const std::string_view run_id = name.substr(head, name.size() - head - kPart.size());
    if (run_id.size() <= 16 && std::all_of(run_id.begin(), run_id.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
        })) {
      return true;
    }
  }
  return false;
}

// Removes what cut-off saves left: the temporary files of articles and
// side files in the folder, and of pictures in its "<name>_files" folders
// (opened without following a link at their name). Only regular files of
// those names and places: anything else is the user's. Only while holding
// the folder's lock, which keeps every other run's saves out.
void RemoveLeftovers(const std::string& path, const std::vector<platform::FolderEntry>& entries) {
  for (const platform::FolderEntry& entry : entries) {
    if (entry.is_file && (IsOurTempName(entry.name) || IsSideFileTempName(entry.name))) {
      platform::RemoveFile(platform::InFolder(path, entry.name));
    }
    if (entry.is_file || entry.is_link || entry.name.size() <= kPicturesFolderEnd.size() ||
        !entry.name.ends_with(kPicturesFolderEnd)) {
      continue;
    }
    const platform::OwnFolder pictures = platform::OwnFolder::Open(path, entry.name, false);
    std::vector<platform::FolderEntry> inside;
    std::string error;
    if (!pictures.open() || !pictures.List(&inside, &error)) continue;
    for (const platform::FolderEntry& file : inside) {
      if (file.is_file && IsPictureTempName(file.name)) pictures.Remove(file.name);
    }
  }
}

// The record's name, or one of the names SQLite keeps beside it (a named
// pipe at the rollback journal's holds the opening for good), taken by
// something not a regular file (a named pipe, a folder, a link): the user's,
// never opened, told as any other record that is not ours. "" when none.
std::string RecordNameTaken(const std::vector<platform::FolderEntry>& entries) {
  for (const platform::FolderEntry& entry : entries) {
    if (entry.is_file || !entry.name.starts_with(kRecordFileName)) continue;
    const std::string_view side = std::string_view(entry.name).substr(kRecordFileName.size());
    if (side.empty() || side == "-journal" || side == "-wal" || side == "-shm") return entry.name;
  }
  return "";
}


RecordEntry EntryOf(const Article& article, const std::string& file_name, std::optional<std::string> local_cover) {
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
  entry.local_cover = std::move(local_cover);
  entry.album = article.Album;
  return entry;
}

}  // namespace

Status OpenSaveFolder(const std::string& named_path, std::unique_ptr<SaveFolder>* folder, Status* notice) {
  // Resolved once: links in the path the user named lead to the folder (a
  // second disk, a NAS mount); the record, which refuses a link anywhere in
  // its path, and everything else are opened in the folder they lead to.
  const std::string path = platform::ResolveFolder(named_path);
  auto opened = std::make_unique<SaveFolder>(path, platform::FolderLock::Take(path));
  if (opened->lock.state() == platform::FolderLock::State::kBusy) return {Status::Kind::kFolderBusy, ""};
  std::vector<platform::FolderEntry> entries;
  std::string error;
  const bool listed = platform::ListFolder(path, &entries, &error);
  // A folder that cannot be locked (a read-only one, say) is still read:
  // what is there is known, and each save tells why it failed.
  if (opened->lock.held() && listed) RemoveLeftovers(path, entries);
  OpenedRecord record;
  if (const std::string taken = listed ? RecordNameTaken(entries) : ""; !taken.empty()) {
    record.result = {Status::Kind::kRecord, "文件 " + taken + " 不是本程序的下载记录，已原样保留"};
  } else {
    record = FolderRecord::Open(path);
  }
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
    // An empty short_url means that __biz, mid and idx were all found. A page address that yields
    // only a short identity is passed over for the listed address. For example, a listed "/s/ID"
    // link whose page address has __biz=B, mid=7 and idx=1 becomes {B, 7, 1}.
    if (id.short_url.empty()) return id;
  }
  return IdOfAddress(article.Url);
}

PlanArticle PlanArticleOf(const Article& article) {
  PlanArticle planned;
  planned.id = IdentityOf(article);
  planned.stem = article.title.stem();
  planned.date = article.Date;
  // The listed address is asked first and the page's own address only when that gives nothing.
  // With neither, sn stays empty.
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
      // A failed read is stored too, as an empty optional, so a file that cannot be read is not
      // tried again for the next article.
      found = read.emplace(entry.name, std::move(identity)).first;
    }
    return found->second.has_value() && SavedPageIsArticle(*found->second, article.id, article.sn);
  };
}

std::unique_ptr<SavePlanner> StartPlan(SaveFolder& folder, std::span<const platform::FolderEntry> entries,
                                       SavedPages& read, bool* record_read) {
  const bool coarse_times = platform::CoarseTimes(folder.path);
  auto planner = std::make_unique<SavePlanner>(entries, coarse_times, HoldsArticle(folder, read));
  bool whole = false;
  if (folder.record != nullptr) {
    // The record's (identity, file) pairs go into the plan as its rows are read.
    whole = folder.record->EachEntry([&planner](RecordEntry&& entry) { planner->AddRecorded(entry.id, entry.file_name); })
                .ok();
    if (!whole) planner = std::make_unique<SavePlanner>(entries, coarse_times, HoldsArticle(folder, read));
  }
  if (record_read != nullptr) *record_read = whole;
  return planner;
}

std::vector<PlanStep> PlanSaves(const std::vector<Article>& articles, SaveFolder& folder) {
  std::vector<platform::FolderEntry> entries;
  std::string error;
  platform::ListFolder(folder.path, &entries, &error);
  SavedPages read;
  const std::unique_ptr<SavePlanner> planner = StartPlan(folder, entries, read);
  std::vector<PlanStep> steps;
  steps.reserve(articles.size());
  for (const Article& article : articles) steps.push_back(planner->Next(PlanArticleOf(article)));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].action == PlanStep::Action::kSkip && steps[i].why == PlanStep::SkipWhy::kSameDate) {
      Remember(folder, articles[i], steps[i].file_name);
    }
  }
  return steps;
}

bool AllSaved(const std::vector<Article>& articles, SaveFolder& folder) {
  // Needed because all_of is true for an empty range.
  if (articles.empty()) return false;
  // This is the full plan with its side effect: articles found by date are entered in the record
  // here as well.
  const std::vector<PlanStep> steps = PlanSaves(articles, folder);
  return std::all_of(steps.begin(), steps.end(),
                     [](const PlanStep& step) { return step.action == PlanStep::Action::kSkip; });
}


bool IsOurIndexFile(std::string_view name, std::string_view text) {
  if (name == kIndexPageName) {
    // An index of one named account is titled "<name> · 文章目录".
    const std::string_view head = text.substr(0, kIndexMarkBytes);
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
  std::vector<platform::FolderEntry> files;
  std::string error;
  if (!platform::ListFolder(folder.path, &files, &error)) {
    status.FolderUnreadable(error);
    return;
  }
  // The record's rows go into the listing as they are read.
  auto listing = std::make_unique<IndexListing>(files);
  if (folder.record != nullptr &&
      !folder.record->EachEntry([&listing](RecordEntry&& entry) { listing->Add(std::move(entry)); }).ok()) {
    listing = std::make_unique<IndexListing>(files);  // as without a record
  }
  // Pages saved before the record kept their covers are read once for it.
  const std::vector<LocalCover> learned = listing->ReadUnrecordedCovers(folder.path);
  if (folder.record != nullptr) {
    for (const LocalCover& cover : learned) folder.record->PutLocalCover(cover.file_name, cover.address);
  }
  listing->Finish();
  std::vector<platform::FolderEntry>().swap(files);  // the listing keeps what it needs
  for (const std::string_view name : {kIndexPageName, kArticlesCsvName}) {
    // A file of that name the user made is theirs: told, never replaced.
    // So is anything but a regular file there (a link, a named pipe),
    // which is neither read nor waited for.
    std::string start, unread;
    const std::string path = platform::InFolder(folder.path, name);
    const platform::OwnRead read = platform::ReadOwn(path, &start, &unread, kIndexMarkBytes, true);
    if (read == platform::OwnRead::kNotFile || (read == platform::OwnRead::kRead && !IsOurIndexFile(name, start))) {
      status.IndexFileNotOurs(std::string(name));
      continue;
    }
    // Written as it is made; a run that changed nothing leaves the file as
    // it is: no rewrite, no sync.
    const std::string final_name(name);
    FileRewrite file(folder.path, final_name, TempName(final_name, NewRunId()));
    const auto take = [&file](std::string_view piece) { file.Add(piece); };
    if (name == kIndexPageName) {
      listing->Page(take);
    } else {
      listing->Csv(take);
    }
    std::string reason;
    if (!file.Finish(static_cast<std::int64_t>(std::time(nullptr)), &reason)) {
      status.IndexWriteFailed(final_name, reason);
      continue;  // the other file is still written
    }
  }
}

namespace {

// Puts `entry` (its id the article's identity) into the record, then, for
// an article reached through another address (a short link), under that
// one too, so that the next run finds it without fetching its page.
template <typename Entry, typename Put>
Status PutUnderEachIdentity(const Article& article, Entry entry, const Put& put) {
  Status outcome = put(entry);
  const ArticleId by_address = IdOfAddress(article.Url);
  if (outcome.ok() && !(by_address == entry.id) && !by_address.empty()) {
    entry.id = by_address;
    outcome = put(entry);
  }
  return outcome;
}

}  // namespace

void TellRecordFailure(SaveFolder& folder, const Status& outcome) {
  if (!outcome.ok() && folder.status != nullptr && !folder.record_failure_told.exchange(true)) {
    folder.status->RecordWriteFailed(outcome.reason);
  }
}

void Remember(SaveFolder& folder, const Article& article, const std::string& file_name,
              std::optional<std::string> local_cover) {
  if (folder.record == nullptr) return;
  TellRecordFailure(folder, PutUnderEachIdentity(article, EntryOf(article, file_name, std::move(local_cover)),
                                                 [&](const RecordEntry& entry) { return folder.record->Put(entry); }));
}

void RememberComments(SaveFolder& folder, const Article& article, CommentsState state, std::size_t count) {
  if (folder.record == nullptr || state == CommentsState::kUnknown) return;
  const CommentsEntry entry{IdentityOf(article), std::string(CommentsStateName(state)),
                            static_cast<std::int64_t>(count), 0};
  TellRecordFailure(folder, PutUnderEachIdentity(article, entry, [&](const CommentsEntry& one) {
                      return folder.record->PutComments(one);
                    }));
}

}  // namespace work
