// An article's title as one value, made once from the text its listing (or
// its page) gives: the readable title for messages, the index, the CSV and
// the record; the stem its files are named by; and the stems earlier
// versions named them by, so that their files are still recognised.
//
// A value: any thread may read a Title it holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace work {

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
