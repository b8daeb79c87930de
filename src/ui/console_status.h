// The one voice of the pipeline on the console: every line told of an
// article while a run lasts (progress, what a page showed, outcomes), in
// Simplified Chinese, word for word as the program has always said them.
// Any thread: each call prints its lines in one piece.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "run/pipeline.h"

namespace work {

// The progress line of the `cnt`-th of `article_count` articles, to be saved
// as `file_stem` (cut for width: at most 40 bytes at a character boundary,
// padded to 30 characters), ending in "\r".
std::string ProgressLine(std::size_t cnt, std::size_t article_count, std::string_view file_stem);

// What single-article mode tells of a page it has read: each Set-Cookie
// masked, then the title, the time and the masked token.
std::string PageReadText(const ListedArticle& item);

// The lines of an outcome. Single-article mode words the failures found
// before the title was known as it always has.
std::string FinishedText(const SaveOutcome& outcome, bool single_article);

class ConsoleStatus : public RunStatus {
 public:
  explicit ConsoleStatus(bool single_article) : single_article_(single_article) {}
  void ArticleStarted(std::size_t position, std::size_t count, std::string_view file_stem) override;
  void PageRead(const ListedArticle& item) override;
  void ArticleFinished(const SaveOutcome& outcome) override;

 private:
  const bool single_article_;
};

}  // namespace work
