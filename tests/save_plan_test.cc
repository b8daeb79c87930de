/*
 * Checks how a list of articles, a folder listing and the record of earlier saves become one save
 * or skip step per article. The cases are tables held in memory, so nothing here touches a disk.
 * Plan feeds a case to the batch planner and to the one that takes an article at a time, and
 * expects both to agree. The main test then adds the planned files to its copy of the folder,
 * plans again and expects skips throughout. Further tests cover files judged by the page they
 * hold, and articles looked up by address before their title is known.
 */
#include "folder/save_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "base/name_fold.h"
#include "folder/file_name.h"

namespace work {
namespace {

using Action = PlanStep::Action;
using Why = PlanStep::SkipWhy;
using platform::FolderEntry;

constexpr std::int64_t D0 = 1600000000;  // an older article's date
// In seconds; a stamped name carries the date in milliseconds, so D1 + 1 gives _1700000001000. The
// value is even, which the two-second case relies on: D1 + 1 rounds down to D1.
constexpr std::int64_t D1 = 1700000000;  // stamped names: _1700000000000
constexpr std::int64_t D2 = 1710000000;

// The account is the same throughout, so mid and idx alone tell two articles apart.
ArticleId Id(std::string mid, std::string idx) { return {"MzTest", std::move(mid), std::move(idx), ""}; }

// Holds the raw title, not a file name: Plan passes it through FileStem, so the cases cover the
// cleaning of names too.
struct Article {
  ArticleId id;
  std::string title;
  std::int64_t date;
  // Handed to the planner as written, without FileStem, so a row must spell the stem exactly as
  // the old file has it.
  std::vector<std::string> legacy_stems = {};
};

// The parts of a step that a row spells out. The main test works out plain_taken and link_at_plain
// itself, from the action, the file name and the folder.
struct Want {
  Action action;
  Why why;
  std::string file;
  // True when an entry of another date stands at the plain name: 周报.html dated D0 in the way of an
  // article dated D1. It stays false when the name went to another listed article or the entry in
  // the way has the article's own date.
  bool plain_taken_other_date = false;
};
Want Save(std::string file, bool other_date = false) {
  return {Action::kSave, Why::kNone, std::move(file), other_date};
}
// A skip is expected to leave plain_taken_other_date false, even where the plain name holds a file
// of another date.
Want Skip(Why why, std::string file) { return {Action::kSkip, why, std::move(file)}; }

// The folder and the record are the state before the run; `want` has one entry per article, in the
// same order.
struct Case {
  std::string name;
  std::vector<Article> articles;  // in list order
  std::vector<FolderEntry> folder;
  std::vector<std::pair<ArticleId, std::string>> record;
  // Set when the folder's file system keeps times in two-second steps, so a file one second off an
  // odd date still matches.
  bool coarse = false;
  std::vector<Want> want;
};

// A regular file. Its modified time stands for the date of the article saved in it, which is how a
// file is recognised without a record. Rows that need a folder or a link spell out the FolderEntry
// instead.
FolderEntry File(std::string name, std::int64_t modified) { return {std::move(name), modified, true}; }

std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out.append(piece);
  return out;
}

// Length of UTF-8 text in UTF-16 units, the measure NTFS uses for its limit on names. The text
// must be valid UTF-8.
std::size_t Utf16Units(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Continuation bytes (10xxxxxx) add nothing, so each character counts once, at its lead byte.
    // A lead byte from 0xF0 up starts a four-byte character, which takes a surrogate pair: 长 is
    // three bytes and one unit, an emoji four bytes and two units.
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

// `holder`, when given, says which article's page each file holds (by its
// identity's Key(); a name it lacks holds a page of no article).
std::vector<PlanStep> Plan(const std::vector<Article>& articles, const std::vector<FolderEntry>& folder,
                           const std::vector<RecordEntry>& record, bool coarse,
                           const std::map<std::string, std::string>* holder = nullptr) {
  std::vector<PlanArticle> planned;
  for (const Article& article : articles) {
    PlanArticle one;
    one.id = article.id;
    // The cleaned title: "A/B" and "A:B" both arrive as A_B, which is what makes them compete for
    // one name.
    one.stem = FileStem(article.title);
    one.legacy_stems = article.legacy_stems;
    one.date = article.date;
    planned.push_back(one);
  }
  PlanInput input;
  input.articles = planned;
  input.folder = folder;
  input.record = record;
  input.coarse_times = coarse;
  // Without `holder` no callback is set, and the planner has only names, dates and the record to
  // go by.
  if (holder != nullptr) {
    // Captures the pointer, not the map. The map has to outlive both planners, which it does, as
    // they finish before Plan returns.
    input.holds_article = [holder](const FolderEntry& entry, const PlanArticle& article) {
      const auto found = holder->find(entry.name);
      // A file missing from the map answers false for every article, which is how a row describes
      // a page of no article.
      return found != holder->end() && found->second == article.id.Key();
    };
  }
  std::vector<PlanStep> steps = MakePlan(input);
  // The planner the folder's run uses, given the record a pair at a time
  // and the list an article at a time, decides every case alike.
  SavePlanner one_by_one(folder, coarse, input.holds_article);
  // The whole record goes in before the first Next, because a recorded name is kept for its
  // article even when that article comes later in the list. In the case with articles 9/1 and 9/2,
  // the first must already avoid 周报.html, which the record gives to the second.
  for (const RecordEntry& entry : record) one_by_one.AddRecorded(entry.id, entry.file_name);
  for (std::size_t i = 0; i < planned.size(); ++i) {
    // Called in list order, since each step uses up a name: the second 周报 gets a stamp only
    // because the first took the plain name.
    const PlanStep step = one_by_one.Next(planned[i]);
    // EXPECT, not ASSERT: gtest's ASSERT macros return without a value, which a function returning
    // steps cannot do. A mismatch is reported with the article's index.
    EXPECT_EQ(step.action, steps[i].action) << i;
    EXPECT_EQ(step.why, steps[i].why) << i;
    EXPECT_EQ(step.file_name, steps[i].file_name) << i;
    EXPECT_EQ(step.plain_taken, steps[i].plain_taken) << i;
    EXPECT_EQ(step.plain_taken_other_date, steps[i].plain_taken_other_date) << i;
    EXPECT_EQ(step.link_at_plain, steps[i].link_at_plain) << i;
  }
  return steps;
}

// Fills in only the identity and the file name, and keeps the order of the pairs.
std::vector<RecordEntry> RecordOf(const std::vector<std::pair<ArticleId, std::string>>& pairs) {
  std::vector<RecordEntry> record;
  for (const auto& [id, file] : pairs) {
    RecordEntry entry;
    entry.id = id;
    entry.file_name = file;
    record.push_back(entry);
  }
  return record;
}

// Each case is checked three ways: against its expected steps, against rules that hold for every
// plan (no shared names, lengths within limits), and by planning again over the folder as the
// first plan would leave it.
TEST(SavePlanTest, EveryArticleGetsItsOwnFileAndARerunFindsThemAll) {
  const std::string long_title = Repeat("长", 100);  // 300 bytes: more than a name may hold
  // 65 characters of 3 bytes make 195. With _1700000000000 (14), _2 (2) and .html (5) the name
  // comes to 216 bytes, leaving 39 of 255 for what TempName adds.
  const std::string long_stem = Repeat("长", 65);
  // Names are tried in the order plain, stamped, stamped with a counter. With 周报.html held by a D0
  // file, two D1 articles get 周报_1700000000000.html and then 周报_1700000000000_2.html. On a coarse
  // file system D1 + 1 matches a file dated D1 but not one dated D1 + 4. Folders and links block a
  // name without ever counting as the article's file, whatever their date.
  const Case cases[] = {
      {"main and sub-article: same title, same date",
       {{Id("1", "1"), "周报", D1}, {Id("1", "2"), "周报", D1}},
       {},
       {},
       false,
       {Save("周报.html"), Save("周报_1700000000000.html")}},
      {"the same pair where an earlier version kept only one file",
       {{Id("1", "1"), "周报", D1}, {Id("1", "2"), "周报", D1}},
       {File("周报.html", D1)},
       {},
       false,
       {Skip(Why::kSameDate, "周报.html"), Save("周报_1700000000000.html")}},
      {"titles that clean to the same name",
       {{Id("2", "1"), "A/B", D1}, {Id("2", "2"), "A:B", D1}},
       {},
       {},
       false,
       {Save("A_B.html"), Save("A_B_1700000000000.html")}},
      {"an older same-title article holds the plain name; two newer ones",
       {{Id("3", "1"), "周报", D1}, {Id("3", "2"), "周报", D1}},
       {File("周报.html", D0)},
       {},
       false,
       {Save("周报_1700000000000.html", true), Save("周报_1700000000000_2.html", true)}},
      {"a rerun recognises the stamped names",
       {{Id("3", "1"), "周报", D1}, {Id("3", "2"), "周报", D1}},
       {File("周报.html", D0), File("周报_1700000000000.html", D1), File("周报_1700000000000_2.html", D1)},
       {},
       false,
       {Skip(Why::kSameDate, "周报_1700000000000.html"), Skip(Why::kSameDate, "周报_1700000000000_2.html")}},
      {"titles differing only in letter case",
       {{Id("4", "1"), "Hello", D1}, {Id("4", "2"), "HELLO", D2}, {Id("4", "3"), "Ünï", D1}},
       {File("üNÏ.html", D0)},
       {},
       false,
       {Save("Hello.html"), Save("HELLO_1710000000000.html"), Save("Ünï_1700000000000.html", true)}},
      {"a file saved under another letter case is the article's",
       {{Id("4", "1"), "Hello", D1}},
       {File("hello.html", D1)},
       {},
       false,
       {Skip(Why::kSameDate, "hello.html")}},
      {"titles only NTFS and exFAT fold alike: Roman numerals, circled letters, Armenian",
       {{Id("4", "4"), "漫谈第Ⅰ期", D1}, {Id("4", "5"), "漫谈第ⅰ期", D2}, {Id("4", "6"), "Ⓐ", D1},
        {Id("4", "7"), "ⓐ", D1}, {Id("4", "8"), "Հ", D1}, {Id("4", "9"), "հ", D1}},
       {},
       {},
       false,
       {Save("漫谈第Ⅰ期.html"), Save("漫谈第ⅰ期_1710000000000.html"), Save("Ⓐ.html"), Save("ⓐ_1700000000000.html"),
        Save("Հ.html"), Save("հ_1700000000000.html")}},
      {"an earlier run's two files that now fold alike stay their articles'",
       {{Id("4", "4"), "漫谈第Ⅰ期", D1}, {Id("4", "5"), "漫谈第ⅰ期", D2}},
       {File("漫谈第ⅰ期.html", D2), File("漫谈第Ⅰ期.html", D1)},
       {{Id("4", "4"), "漫谈第Ⅰ期.html"}, {Id("4", "5"), "漫谈第ⅰ期.html"}},
       false,
       {Skip(Why::kRecorded, "漫谈第Ⅰ期.html"), Skip(Why::kRecorded, "漫谈第ⅰ期.html")}},
      {"the same two files without a record, found by their dates",
       {{Id("4", "4"), "漫谈第Ⅰ期", D1}, {Id("4", "5"), "漫谈第ⅰ期", D2}},
       {File("漫谈第ⅰ期.html", D2), File("漫谈第Ⅰ期.html", D1)},
       {},
       false,
       {Skip(Why::kSameDate, "漫谈第Ⅰ期.html"), Skip(Why::kSameDate, "漫谈第ⅰ期.html")}},
      {"a recorded file gone is not replaced by another identity's that folds like it",
       {{Id("4", "4"), "漫谈第Ⅰ期", D1}, {Id("4", "5"), "漫谈第ⅰ期", D2}},
       {File("漫谈第ⅰ期.html", D2)},
       {{Id("4", "4"), "漫谈第Ⅰ期.html"}, {Id("4", "5"), "漫谈第ⅰ期.html"}},
       false,
       {Save("漫谈第Ⅰ期_1700000000000.html", true), Skip(Why::kRecorded, "漫谈第ⅰ期.html")}},
      {"a recorded file under another letter case is the article's",
       {{Id("4", "1"), "Hello", D1}},
       {File("HELLO.html", D0)},
       {{Id("4", "1"), "Hello.html"}},
       false,
       {Skip(Why::kRecorded, "HELLO.html")}},
      {"reserved device names",
       {{Id("5", "1"), "CON", D1},
        {Id("5", "2"), "nul.txt", D1},
        {Id("5", "3"), "Com1", D1},
        {Id("5", "4"), "CON_", D1}},
       {},
       {},
       false,
       {Save("CON_.html"), Save("nul_.txt.html"), Save("Com1_.html"), Save("CON__1700000000000.html")}},
      {"control characters and U+0000",
       {{Id("6", "1"), "a\tb", D1}, {Id("6", "2"), std::string("a\0b", 3), D1}, {Id("6", "3"), "a_b", D2}},
       {},
       {},
       false,
       {Save("a_b.html"), Save("a_b_1700000000000.html"), Save("a_b_1710000000000.html")}},
      {"a title longer than a name may be",
       {{Id("7", "1"), long_title, D1}, {Id("7", "2"), long_title, D1}},
       {File(long_stem + ".html", D0)},
       {},
       false,
       {Save(long_stem + "_1700000000000.html", true), Save(long_stem + "_1700000000000_2.html", true)}},
      {"FAT keeps times in steps of two seconds",
       {{Id("8", "1"), "周报", D1 + 1}, {Id("8", "2"), "周刊", D1 + 1}},
       {File("周报.html", D1), File("周刊.html", D1 + 4)},
       {},
       true,
       {Skip(Why::kSameDate, "周报.html"), Save("周刊_1700000001000.html", true)}},
      {"other file systems keep exact times",
       {{Id("8", "1"), "周报", D1 + 1}},
       {File("周报.html", D1)},
       {},
       false,
       {Save("周报_1700000001000.html", true)}},
      {"an article whose recorded file was deleted gets its name back",
       {{Id("9", "1"), "周报", D1}, {Id("9", "2"), "周报", D1}},
       {},
       {{Id("9", "2"), "周报.html"}},
       false,
       {Save("周报_1700000000000.html"), Save("周报.html")}},
      {"the record keeps a file for its article even with another date",
       {{Id("10", "2"), "周报", D0}, {Id("10", "1"), "周报", D1}},
       {File("周报.html", D0)},
       {{Id("10", "1"), "周报.html"}},
       false,
       {Save("周报_1600000000000.html"), Skip(Why::kRecorded, "周报.html")}},
      {"the record follows an article whose title changed",
       {{Id("11", "1"), "新标题", D1}},
       {File("旧标题.html", D0)},
       {{Id("11", "1"), "旧标题.html"}},
       false,
       {Skip(Why::kRecorded, "旧标题.html")}},
      {"a legacy stem",
       {{Id("12", "1"), "A & B", D1, {"A &amp; B"}}},
       {File("A &amp; B.html", D1)},
       {},
       false,
       {Skip(Why::kSameDate, "A &amp; B.html")}},
      {"an article listed twice",
       {{Id("13", "1"), "周报", D1}, {Id("13", "1"), "周报", D1}},
       {},
       {},
       false,
       {Save("周报.html"), Skip(Why::kListedTwice, "周报.html")}},
      {"a folder in the way",
       {{Id("14", "1"), "周报", D1}},
       {{"周报.html", D1, false}},
       {},
       false,
       {Save("周报_1700000000000.html")}},
      {"a symbolic link in the way, even one with the article's date",
       {{Id("14", "1"), "周报", D1}},
       {{"周报.html", D1, false, true}},
       {},
       false,
       {Save("周报_1700000000000.html")}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PlanStep> steps = Plan(c.articles, c.folder, RecordOf(c.record), c.coarse);
    // Has to hold before `want` is indexed by step. A failure here leaves the whole test, later
    // cases included.
    ASSERT_EQ(steps.size(), c.want.size());
    // No two steps share a file; a saved name folds like no other step's (an
    // earlier run's two present files may fold alike, each its article's).
    std::set<std::string> names;
    // A multiset, so that two names folding alike are counted as two; a set would hide the clash
    // looked for below.
    std::multiset<std::string> folded_names;
    for (const PlanStep& step : steps) {
      // An article listed twice repeats the file name of its first step, which is no clash, so
      // that step is left out here and in the checks below.
      if (step.why != Why::kListedTwice) folded_names.insert(FoldForCompare(step.file_name));
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("article " + std::to_string(i));
      EXPECT_EQ(steps[i].action, c.want[i].action);
      EXPECT_EQ(steps[i].why, c.want[i].why);
      EXPECT_EQ(steps[i].file_name, c.want[i].file);
      EXPECT_EQ(steps[i].plain_taken_other_date, c.want[i].plain_taken_other_date);
      // Compared folded, since a link under another letter case blocks the name just as well where
      // the file system folds.
      const bool link_in_the_way = std::any_of(c.folder.begin(), c.folder.end(), [&](const FolderEntry& e) {
        return e.is_link && FoldForCompare(e.name) == FoldForCompare(PlainName(FileStem(c.articles[i].title)));
      });
      // The link is reported only for a save it got in the way of. In the link row both conditions
      // hold, so link_at_plain must be filled; in the other rows it must be empty.
      EXPECT_EQ(steps[i].link_at_plain.empty(), !link_in_the_way || steps[i].action != Action::kSave);
      // True for a save that had to take another name: "A:B" saved as A_B_1700000000000.html,
      // while "A/B" got the plain A_B.html.
      EXPECT_EQ(steps[i].plain_taken, steps[i].action == Action::kSave &&
                                          steps[i].file_name != PlainName(FileStem(c.articles[i].title)));
      if (steps[i].why != Why::kListedTwice) {
        EXPECT_TRUE(names.insert(steps[i].file_name).second) << "shared name";
        if (steps[i].action == Action::kSave) {
          // The one is the step's own entry. A second would mean that on a folding file system
          // this save lands on another article's file.
          EXPECT_EQ(folded_names.count(FoldForCompare(steps[i].file_name)), 1u) << "a saved name folds like another";
        }
      }
      // The temporary name is longer than the final one, so it is the one that must fit. 16
      // characters is the longest run id, and 255 is the common limit, in bytes on Linux file
      // systems and in UTF-16 units on NTFS.
      const std::string temp = TempName(steps[i].file_name, Repeat("z", 16));
      EXPECT_LE(temp.size(), 255u);
      EXPECT_LE(Utf16Units(temp), 255u);
    }

    // Save what the plan says, as the run would, and plan again: with the
    // record the run wrote, and (where the case starts without one) without.
    std::vector<FolderEntry> folder = c.folder;
    // Keyed by identity, so an article holds one file name at a time. The order becomes that of
    // the keys, not of the list, and the rerun must not depend on it.
    std::map<std::string, std::pair<ArticleId, std::string>> record;
    // The starting pairs go in first, so that the loop below replaces them where an article moved
    // to another name.
    for (const auto& [id, file] : c.record) record[id.Key()] = {id, file};
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const std::int64_t date = c.articles[i].date;
      // FAT keeps even seconds.
      const std::int64_t kept = c.coarse ? date - (date & 1) : date;
      if (steps[i].action == Action::kSave) folder.push_back(File(steps[i].file_name, kept));
      // Written for skips as well, so a file found by its date alone is known by the record from
      // then on.
      record[c.articles[i].id.Key()] = {c.articles[i].id, steps[i].file_name};
    }
    std::vector<std::pair<ArticleId, std::string>> written;
    for (const auto& [key, entry] : record) written.push_back(entry);
    std::vector<std::vector<RecordEntry>> records = {RecordOf(written)};
    // A case that starts with a record may need it: nothing but the record ties 旧标题.html to the
    // article now titled 新标题.
    if (c.record.empty()) records.push_back({});
    for (const std::vector<RecordEntry>& rerun_record : records) {
      SCOPED_TRACE(rerun_record.empty() ? "rerun without record" : "rerun with record");
      const std::vector<PlanStep> again = Plan(c.articles, folder, rerun_record, c.coarse);
      ASSERT_EQ(again.size(), steps.size());
      for (std::size_t i = 0; i < again.size(); ++i) {
        // Any reason for the skip will do, as it differs with and without the record. What counts
        // is that nothing is saved again and that each article comes back to its own file.
        EXPECT_EQ(again[i].action, Action::kSkip) << i;
        EXPECT_EQ(again[i].file_name, steps[i].file_name) << i;
      }
    }
  }
}

// Folders without a record: a file of the right name and date is the
// article's only when its page is.
TEST(SavePlanTest, AFileIsClaimedOnlyByTheArticleWhosePageItHolds) {
  // Has no record and no coarse flag: the call below fixes them as empty and false, so only name,
  // date and page decide.
  struct PageCase {
    std::string name;
    std::vector<Article> articles;
    std::vector<FolderEntry> folder;
    std::map<std::string, std::string> holder;  // file name → the identity whose page it holds
    std::vector<Want> want;
  };
  // Both get the same title and date in the rows below, so name and date fit either one and only
  // the page tells them apart.
  const ArticleId first = Id("20", "1"), second = Id("20", "2");
  const std::string stamped = "周报_1700000000000.html";
  // In the first row the stamped file fits the first article by name and date, yet holds the
  // second's page. The first therefore gets the plain name back, and the second keeps its file.
  // Where the two files hold each other's pages, each article is matched to the other name and
  // nothing is saved again.
  const PageCase cases[] = {
      {"the plain file deleted: the second's stamped file stays the second's",
       {{first, "周报", D1}, {second, "周报", D1}},
       {File(stamped, D1)},
       {{stamped, second.Key()}},
       {Save("周报.html"), Skip(Why::kSameDate, stamped)}},
      {"both files there, each article finds its own",
       {{first, "周报", D1}, {second, "周报", D1}},
       {File("周报.html", D1), File(stamped, D1)},
       {{"周报.html", first.Key()}, {stamped, second.Key()}},
       {Skip(Why::kSameDate, "周报.html"), Skip(Why::kSameDate, stamped)}},
      {"the files hold each other's pages",
       {{first, "周报", D1}, {second, "周报", D1}},
       {File("周报.html", D1), File(stamped, D1)},
       {{"周报.html", second.Key()}, {stamped, first.Key()}},
       {Skip(Why::kSameDate, stamped), Skip(Why::kSameDate, "周报.html")}},
      {"only the second saved, under the plain name",
       {{first, "周报", D1}, {second, "周报", D1}},
       {File("周报.html", D1)},
       {{"周报.html", second.Key()}},
       {Save(stamped), Skip(Why::kSameDate, "周报.html")}},
      {"a page of no article at the name and date",
       {{first, "周报", D1}},
       {File("周报.html", D1)},
       {},
       {Save(stamped)}},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The map's address is passed even when it is empty, so the callback is set and answers no for
    // every file. That is what the row with a page of no article needs.
    const std::vector<PlanStep> steps = Plan(c.articles, c.folder, {}, false, &c.holder);
    ASSERT_EQ(steps.size(), c.want.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("article " + std::to_string(i));
      EXPECT_EQ(steps[i].action, c.want[i].action);
      EXPECT_EQ(steps[i].why, c.want[i].why);
      EXPECT_EQ(steps[i].file_name, c.want[i].file);
    }
  }
}

// A recorded name found only folded, as a folder that does not fold may
// hold it: the article's file only when it holds the article's page.
TEST(SavePlanTest, ARecordedFileFoundUnderAnotherCaseMustHoldTheArticle) {
  const ArticleId id = Id("21", "1");
  // Dated D0 while the article is D1, so the date cannot claim the file; only the recorded name
  // can.
  const std::vector<FolderEntry> folder = {File("HELLO.html", D0)};
  const std::vector<RecordEntry> record = RecordOf({{id, "Hello.html"}});
  const struct {
    const char* name;
    std::map<std::string, std::string> holder;
    Want want;
  } rows[] = {
      {"it holds the article", {{"HELLO.html", id.Key()}}, Skip(Why::kRecorded, "HELLO.html")},
      {"it holds another article", {{"HELLO.html", Id("21", "2").Key()}}, Save("Hello_1700000000000.html", true)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // When the page is another article's, the save cannot use Hello.html either, as that folds
    // onto the HELLO.html already there, and the stamped name is expected.
    const std::vector<PlanStep> steps = Plan({{id, "Hello", D1}}, folder, record, false, &row.holder);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].action, row.want.action);
    EXPECT_EQ(steps[0].why, row.want.why);
    EXPECT_EQ(steps[0].file_name, row.want.file);
  }
}

// An article whose title is not known yet is known by its identity alone:
// the record must name a file for it that the folder holds as a file.
TEST(SavePlanTest, AnArticleKnownByItsRecordBeforeItsTitle) {
  // Differs from the recorded address in scheme, extra parameters and fragment. Both must give the
  // same identity, so only __biz, mid and idx may count.
  const std::string link = "https://mp.weixin.qq.com/s?__biz=MzTest&mid=7&idx=1&sn=abc&chksm=def#rd";
  RecordEntry recorded;
  recorded.id = IdOfAddress("http://mp.weixin.qq.com/s?__biz=MzTest&mid=7&idx=1");
  recorded.file_name = "甲.html";
  // Keeps the file name 甲.html and changes only the identity, so a file present under the recorded
  // name is not enough for a match.
  RecordEntry other = recorded;
  other.id = IdOfAddress("https://mp.weixin.qq.com/s?__biz=MzTest&mid=8&idx=1");
  struct Row {
    const char* name;
    std::string address;
    std::vector<RecordEntry> record;
    std::vector<FolderEntry> folder;
    std::optional<std::string> want;  // the file of the kRecorded skip, or no step
  };
  const std::vector<Row> rows = {
      {"recorded and present", link, {recorded}, {File("乙.html", D1), File("甲.html", D1)}, "甲.html"},
      {"recorded, file gone", link, {recorded}, {File("乙.html", D1)}, std::nullopt},
      // Found by the plan once the page is read, and only if it holds the article.
      {"recorded, a file that only folds like it", link, {recorded}, {File("甲.HTML", D1)}, std::nullopt},
      {"recorded, a folder of its name", link, {recorded}, {FolderEntry{"甲.html", D1, false}}, std::nullopt},
      {"only another article recorded", link, {other}, {File("甲.html", D1)}, std::nullopt},
      {"no identity in the address", "https://example.com/page", {recorded}, {File("甲.html", D1)}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Given neither title nor page, so it cannot check what a file holds. That is why only an
    // exact name of a regular file is accepted, and 甲.HTML is left for the full plan.
    const std::optional<PlanStep> step = RecordedStep(row.address, row.record, row.folder);
    ASSERT_EQ(step.has_value(), row.want.has_value());
    // Rows that expect no step end here; the ASSERT above has made sure that `want` holds a value
    // for the rest.
    if (!step) continue;
    EXPECT_EQ(step->action, Action::kSkip);
    EXPECT_EQ(step->why, Why::kRecorded);
    EXPECT_EQ(step->file_name, *row.want);
  }
}

}  // namespace
}  // namespace work
