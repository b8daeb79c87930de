#include "folder/save_plan.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "base/name_fold.h"
#include "folder/file_name.h"

namespace work {

namespace {

using platform::FolderEntry;

// In capitals because it is compared with names after FoldForCompare, not with names as listed.
constexpr std::string_view kFoldedHtml = ".HTML";

// A stamped name's number: "k" of "_k" with k >= 2 written without leading
// zeros (StampedName's n = k - 1), or 0 for none.
std::uint64_t StampNumber(std::string_view digits) {
  // Ten digits at most keep k far below the 64-bit limit. "2" gives 2, while "1", "02" and "2a"
  // give 0.
  if (digits.empty() || digits.size() > 10 || digits[0] < '1' || digits[0] > '9') return 0;
  std::uint64_t k = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    k = k * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return k >= 2 ? k : 0;
}

// The folder's entries looked up by folded name, and by the folded
// "stem_<ms>" of the stamped names they may be.
class FolderIndex {
 public:
  explicit FolderIndex(std::span<const FolderEntry> folder) {
    for (const FolderEntry& entry : folder) {
      std::string folded = FoldForCompare(entry.name);
      by_name_.emplace(folded, &entry);
      if (folded.size() <= kFoldedHtml.size() || !folded.ends_with(kFoldedHtml)) continue;
      folded.resize(folded.size() - kFoldedHtml.size());
      // "A_1_2.html" is "A_1" stamped with n = 1 or "A" stamped with n = 0.
      const std::size_t last = folded.rfind('_');
      if (last != std::string::npos) {
        if (const std::uint64_t k = StampNumber(std::string_view(folded).substr(last + 1)); k != 0) {
          by_stamp_.emplace(folded.substr(0, last), std::pair<std::uint64_t, const FolderEntry*>{k - 1, &entry});
        }
      }
      by_stamp_.emplace(std::move(folded), std::pair<std::uint64_t, const FolderEntry*>{0, &entry});
    }
  }

  bool Holds(const std::string& folded) const { return by_name_.count(folded) != 0; }

  // The entries of a folded name, the one spelled exactly `name` first.
  std::vector<const FolderEntry*> Named(const std::string& folded, std::string_view name) const {
    std::vector<const FolderEntry*> entries;
    const auto [from, to] = by_name_.equal_range(folded);
    for (auto at = from; at != to; ++at) entries.push_back(at->second);
    // In the folder's order (the entries' places in its listing), the exact spelling first.
    std::sort(entries.begin(), entries.end());
    std::stable_partition(entries.begin(), entries.end(), [&](const FolderEntry* e) { return e->name == name; });
    return entries;
  }

  // The entries that may be StampedName(stem, date, n) for some n, by n.
  std::vector<const FolderEntry*> Stamped(std::string_view stem, std::int64_t date) const {
    std::string key = FoldForCompare(StampedName(stem, date, 0));
    key.resize(key.size() - kFoldedHtml.size());
    std::vector<std::pair<std::uint64_t, const FolderEntry*>> stamped;
    const auto [from, to] = by_stamp_.equal_range(key);
    for (auto at = from; at != to; ++at) stamped.push_back(at->second);
    std::sort(stamped.begin(), stamped.end());  // by n, then in the folder's order
    std::vector<const FolderEntry*> entries;
    for (const auto& [n, entry] : stamped) entries.push_back(entry);
    return entries;
  }

 private:
  // One node per entry (no list per name: nearly every name has one entry).
  std::unordered_multimap<std::string, const FolderEntry*> by_name_;
  std::unordered_multimap<std::string, std::pair<std::uint64_t, const FolderEntry*>> by_stamp_;
};

}  // namespace

class SavePlanner::Impl {
 public:
  Impl(std::span<const platform::FolderEntry> folder, bool coarse_times, HoldsArticle holds_article)
      : coarse_times_(coarse_times), holds_article_(std::move(holds_article)), folder_(folder) {}

  void AddRecorded(const ArticleId& id, const std::string& file_name) {
    if (id.empty()) return;
    const std::string_view key = Kept(id.Key());
    // The first entry of an identity names its file, as the record has one per identity.
    recorded_file_.emplace(key, file_name);
    std::vector<std::string_view>& owners = owners_[FoldForCompare(file_name)];
    if (std::find(owners.begin(), owners.end(), key) == owners.end()) owners.push_back(key);
  }

  std::string_view Kept(const std::string& key) { return *keys_.insert(key).first; }

  PlanStep Next(const PlanArticle& article) {
    const std::string key = article.id.empty() ? std::string() : article.id.Key();
    PlanStep step;
    if (const auto earlier = chosen_.find(key); !key.empty() && earlier != chosen_.end()) {
      step.action = PlanStep::Action::kSkip;
      step.why = PlanStep::SkipWhy::kListedTwice;
      step.file_name = earlier->second;
      return step;
    }
    if (const FolderEntry* recorded = Recorded(article, key)) {
      Claim(*recorded, PlanStep::SkipWhy::kRecorded, step);
    } else if (const FolderEntry* saved = SavedByDate(article, key)) {
      Claim(*saved, PlanStep::SkipWhy::kSameDate, step);
    } else {
      ChooseName(article, key, step);
    }
    if (!key.empty()) chosen_.emplace(Kept(key), step.file_name);
    return step;
  }

 private:
  // The present file the record names for this identity. A file that only
  // folds like the recorded name is the same file where the folder folds,
  // but another one where it does not (an earlier run on a case-sensitive
  // disk kept 漫谈第Ⅰ期.html and 漫谈第ⅰ期.html apart): it is taken only
  // when no other identity's record names it and it holds the article.
  const FolderEntry* Recorded(const PlanArticle& article, const std::string& key) const {
    const auto found = recorded_file_.find(key);
    if (key.empty() || found == recorded_file_.end()) return nullptr;
    const std::string folded = FoldForCompare(found->second);
    for (const FolderEntry* entry : folder_.Named(folded, found->second)) {
      if (!entry->is_file || claimed_.count(entry) != 0) continue;
      if (entry->name == found->second) return entry;
      if (!OwnedByOther(folded, key) && (!holds_article_ || holds_article_(*entry, article))) {
        return entry;
      }
    }
    return nullptr;
  }

  // The first file of the article's names that has its date and is free to claim.
  const FolderEntry* SavedByDate(const PlanArticle& article, const std::string& key) const {
    std::vector<const FolderEntry*> candidates;
    const auto add_named = [&](const std::string& name) {
      for (const FolderEntry* entry : folder_.Named(FoldForCompare(name), name)) candidates.push_back(entry);
    };
    add_named(PlainName(article.stem));
    for (const FolderEntry* entry : folder_.Stamped(article.stem, article.date)) candidates.push_back(entry);
    for (const std::string& legacy : article.legacy_stems) add_named(PlainName(legacy));
    for (const FolderEntry* entry : candidates) {
      if (entry->is_file && SameDate(entry->modified, article.date) && claimed_.count(entry) == 0 &&
          !OwnedByOther(FoldForCompare(entry->name), key) &&
          (!holds_article_ || holds_article_(*entry, article))) {
        return entry;
      }
    }
    return nullptr;
  }

  void ChooseName(const PlanArticle& article, const std::string& key, PlanStep& step) {
    const std::string plain = PlainName(article.stem);
    const std::string folded_plain = FoldForCompare(plain);
    step.action = PlanStep::Action::kSave;
    if (Free(folded_plain, key)) {
      Take(plain, folded_plain, step);
      return;
    }
    // The plain name may be taken with no such file present, when the record or an earlier step
    // reserves it. The loop below then finds no entry and the two details keep their defaults.
    step.plain_taken = true;
    for (const FolderEntry* entry : folder_.Named(folded_plain, plain)) {
      if (entry->is_file && !SameDate(entry->modified, article.date)) step.plain_taken_other_date = true;
      if (entry->is_link) step.link_at_plain = entry->name;
    }
    // Tries n = 0, 1, 2 and so on, until a name is free in the folder, the record and this plan.
    for (std::uint32_t n = 0;; ++n) {
      const std::string name = StampedName(article.stem, article.date, n);
      const std::string folded = FoldForCompare(name);
      if (Free(folded, key)) {
        Take(name, folded, step);
        return;
      }
    }
  }

  bool SameDate(std::int64_t modified, std::int64_t date) const {
    return coarse_times_ ? std::llabs(modified - date) <= 2 : modified == date;
  }

  bool OwnedByOther(const std::string& folded, const std::string& key) const {
    const auto found = owners_.find(folded);
    if (found == owners_.end()) return false;
    const bool own = std::find(found->second.begin(), found->second.end(), key) != found->second.end();
    return found->second.size() > (own ? 1u : 0u);
  }

  bool Free(const std::string& folded, const std::string& key) const {
    // An entry of any kind blocks the name, a directory or link included. used_ covers names given
    // out earlier in this plan, which the listing cannot show yet.
    return !folder_.Holds(folded) && !OwnedByOther(folded, key) && used_.count(folded) == 0;
  }

  void Claim(const FolderEntry& entry, PlanStep::SkipWhy why, PlanStep& step) {
    step.action = PlanStep::Action::kSkip;
    step.why = why;
    step.file_name = entry.name;
    claimed_.insert(&entry);
    used_.insert(FoldForCompare(entry.name));
  }

  void Take(const std::string& name, const std::string& folded, PlanStep& step) {
    step.file_name = name;
    // Not added to claimed_, which is for files already present.
    used_.insert(folded);
  }

  const bool coarse_times_;
  const HoldsArticle holds_article_;
  const FolderIndex folder_;
  // Each identity's key once (a set's elements stay where they are): the
  // maps below name identities by views of these.
  std::unordered_set<std::string> keys_;
  std::unordered_map<std::string_view, std::string> recorded_file_;              // identity → file name
  std::unordered_map<std::string, std::vector<std::string_view>> owners_;        // folded name → identities
  std::unordered_set<const FolderEntry*> claimed_;                               // present files skipped onto
  std::unordered_set<std::string> used_;                                         // folded names claimed or chosen
  std::unordered_map<std::string_view, std::string> chosen_;                     // identity → its step's file
};


SavePlanner::SavePlanner(std::span<const platform::FolderEntry> folder, bool coarse_times, HoldsArticle holds_article)
    : impl_(std::make_unique<Impl>(folder, coarse_times, std::move(holds_article))) {}
SavePlanner::~SavePlanner() = default;
void SavePlanner::AddRecorded(const ArticleId& id, const std::string& file_name) { impl_->AddRecorded(id, file_name); }
PlanStep SavePlanner::Next(const PlanArticle& article) { return impl_->Next(article); }

std::vector<PlanStep> MakePlan(const PlanInput& input) {
  SavePlanner planner(input.folder, input.coarse_times, input.holds_article);
  for (const RecordEntry& entry : input.record) planner.AddRecorded(entry.id, entry.file_name);
  std::vector<PlanStep> steps;
  steps.reserve(input.articles.size());
  for (const PlanArticle& article : input.articles) steps.push_back(planner.Next(article));
  return steps;
}

std::optional<PlanStep> RecordedStep(std::string_view address, std::span<const RecordEntry> record,
                                     std::span<const platform::FolderEntry> folder) {
  const ArticleId id = IdOfAddress(address);
  if (id.empty()) return std::nullopt;
  for (const RecordEntry& entry : record) {
    if (!(entry.id == id)) continue;
    // The exact name only: a file that merely folds like it may be another
    // article's where the folder does not fold, and without the page nothing
    // tells; the plan, which reads it, decides those (Planner::Recorded).
    const bool present = std::any_of(folder.begin(), folder.end(), [&](const platform::FolderEntry& file) {
      return file.is_file && file.name == entry.file_name;
    });
    // The search ends at the first entry of this identity: if its file is gone, there is no step,
    // and later entries are not tried.
    if (!present) return std::nullopt;
    PlanStep step;
    step.action = PlanStep::Action::kSkip;
    step.why = PlanStep::SkipWhy::kRecorded;
    step.file_name = entry.file_name;
    return step;
  }
  return std::nullopt;
}

}  // namespace work
