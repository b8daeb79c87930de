// An article's title as one value, made once from the text its listing (or
// its page) gives: the readable title for messages, the index, the CSV and
// the record; the stem its files are named by; and the stems earlier
// versions named them by, so that their files are still recognised.
//
// A value: any thread may read a Title it holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace work {

// The longest stem FileStem gives, in bytes and in UTF-16 units: every name
// made from a stem (the stamped names with any `n`, and the temporary name
// of any of them) then stays within 255 of both.
inline constexpr std::size_t kMaxStemSize = 195;

// The stem of an article's file names, from its title (already
// HTML-entity-decoded): CleanTitle's cleaning; control characters (U+0000 to
// U+001F, U+007F) and bytes that are not UTF-8 (as U+FFFD) made harmless; a
// reserved Windows device name before the first dot (CON, nul, Com1, ...)
// gets "_" after it; cut at a character boundary to kMaxStemSize; nothing
// but dots and spaces becomes "无标题"; a final dot or space, which Windows
// would drop from a name, is followed by "_". Always valid UTF-8, never
// empty. Earlier versions named files by CleanTitle alone: Title keeps those
// stems so that their files are found.
std::string FileStem(std::string_view title);

// The title with each of / \ : * ? | turned into "_" and " < > removed: how
// earlier versions named files, and the first step of FileStem.
std::string CleanTitle(std::string_view title);

// Reads each literal "\n" (backslash, n) of a title, as the message list
// and the page both carry a text share's, and each line break as a space.
std::string TitleLineBreaks(std::string title);

// A title as it reads, for its file name and messages: HTML references
// decoded, TitleLineBreaks.
std::string ReadableTitle(std::string_view title);

class Title {
 public:
  Title() = default;
  // `listed` as the listing or the page gives it: HTML references undecoded,
  // a text share's line breaks as literal "\n".
  explicit Title(std::string_view listed);

  // True while no title is known (a link whose page has not been read).
  bool empty() const { return listed_.empty(); }

  // The text as it came, for the debugging line that shows what a list gave.
  const std::string& listed() const { return listed_; }
  // HTML references decoded, each literal "\n" read as a space.
  const std::string& readable() const { return readable_; }
  // FileStem(readable()): what the article's files are named by.
  const std::string& stem() const { return stem_; }
  // The stems earlier versions gave (CleanTitle of the text as it came, and
  // of the readable title), each once, none equal to stem() or empty.
  const std::vector<std::string>& older_stems() const { return older_stems_; }

 private:
  std::string listed_;
  std::string readable_;
  std::string stem_;
  std::vector<std::string> older_stems_;
};

}  // namespace work
