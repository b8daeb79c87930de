// An article title, as the platform gives it, into the saved file's name
// (CleanTitle), the progress line that shows it (ProgressLine, Utf8Prefix)
// and the folded form names are compared by (FoldForCompare).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "base/name_fold.h"
#include "folder/file_name.h"
#include "article/page_rewrite.h"
#include "ui/console_status.h"
#include "base/text.h"

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view title(reinterpret_cast<const char*>(data), size);
  const std::string name = work::CleanTitle(title);
  FUZZ_CHECK(name.find_first_of("/\\:*?|\"<>") == std::string::npos, "file name keeps a character Windows refuses");

  for (const std::size_t max_bytes : {std::size_t{0}, std::size_t{1}, std::size_t{7}, size / 2, std::size_t{120}}) {
    const std::string_view prefix = work::Utf8Prefix(title, max_bytes);
    FUZZ_CHECK(title.starts_with(prefix), "Utf8Prefix is no prefix");
    FUZZ_CHECK(prefix.size() <= max_bytes || prefix.size() == title.size(), "Utf8Prefix too long");
    if (prefix.size() < title.size() && !prefix.empty()) {
      FUZZ_CHECK(!IsContinuation(title[prefix.size()]), "Utf8Prefix cuts inside a character");
    }
  }
  work::ProgressLine(1, 2, title);

  // The name every file system takes: nothing Windows refuses, no control
  // character, whole UTF-8, within the length every name of it keeps.
  const std::string stem = work::FileStem(title);
  FUZZ_CHECK(!stem.empty() && stem.size() <= work::kMaxStemSize, "a stem empty or too long");
  FUZZ_CHECK(stem.find_first_of("/\\:*?|\"<>") == std::string::npos, "a stem keeps a character Windows refuses");
  for (const char c : stem) {
    FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a stem keeps a control character");
  }
  FUZZ_CHECK(work::Utf8Prefix(stem, stem.size()).size() == stem.size(), "a stem ends inside a character");
  FUZZ_CHECK(work::TempName(work::StampedName(stem, -1, 4000000000u), "abcdefghijkl").size() <= 255,
             "a temporary name longer than 255 bytes");

  // Folding goes one character to one character, once: a folded name folds
  // to itself, keeps its characters' count, and a plain name still ends in
  // the ".HTML" the save plan looks for.
  const std::string folded = work::FoldForCompare(title);
  FUZZ_CHECK(work::FoldForCompare(folded) == folded, "folding a folded name changes it");
  FUZZ_CHECK(work::Utf8Length(folded) == work::Utf8Length(title), "folding changes the number of characters");
  const std::string folded_plain = work::FoldForCompare(work::PlainName(stem));
  FUZZ_CHECK(folded_plain.ends_with(".HTML") && work::Utf8Length(folded_plain) == work::Utf8Length(stem) + 5,
             "a folded plain name loses its form");
  return 0;
}
