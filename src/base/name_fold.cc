/*
 * Folds names through a two-level table: a character's block number picks a row of deltas, and the
 * delta is added to the code point. FoldForCompare decodes UTF-8, folds each character and encodes
 * it again.
 */
#include "base/name_fold.h"

#include <cstddef>
#include <cstdint>

#include "base/text.h"

namespace work {

namespace {

#include "base/name_fold_table.inc"

}  // namespace

std::string_view NameFoldUnicodeVersion() { return kNameFoldUnicodeVersion; }

char32_t FoldCharacter(char32_t c) {
  if (c >= 0x110000) return c;
  const std::uint8_t block = kNameFoldBlockOf[c / kNameFoldBlockSize];
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + kNameFoldDelta[block][c % kNameFoldBlockSize]);
}

std::string FoldForCompare(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const auto byte = static_cast<unsigned char>(name[at]);
    if (byte < 0x80) {
      out.push_back(static_cast<char>(FoldCharacter(byte)));
      ++at;
      continue;
    }
    char32_t code;
    const std::size_t length = DecodeUtf8(name, at, &code);
    if (length == 0) {
      // Only one byte is passed over, so a good character right after a stray byte is still
      // folded.
      out.push_back(name[at++]);
      continue;
    }
    AppendUtf8(FoldCharacter(code), out);
    at += length;
  }
  return out;
}

}  // namespace work
