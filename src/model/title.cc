#include "model/title.h"

#include <algorithm>
#include <array>

#include <re2/re2.h>

#include "base/text.h"

namespace work {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kUntitled = "无标题";

// Valid UTF-8 with no control characters: Windows refuses them in names, a
// NUL cuts the name short, and the others are invisible or move the cursor.
std::string Sanitized(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t code;
    const std::size_t length = DecodeUtf8(text, at, &code);
    if (length == 0) {
      out.append(kReplacement);
      ++at;
      continue;
    }
    if (code < 0x20 || code == 0x7F) {
      out.push_back('_');
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsReservedDevice(std::string_view base) {
  static constexpr std::array<std::string_view, 6> kNames = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  std::string upper;
  for (const char c : base) upper.push_back(AsciiUpper(c));
  for (const std::string_view name : kNames) {
    if (upper == name) return true;
  }
  if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0)) return false;
  const std::string_view number = std::string_view(upper).substr(3);
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Windows opens a device for "CON", "con.txt" or "CON .html" alike: the part
// before the first dot, trailing spaces aside, names it.
void AvoidReservedDevice(std::string& stem) {
  std::size_t end = stem.find('.');
  if (end == std::string::npos) end = stem.size();
  while (end > 0 && stem[end - 1] == ' ') --end;
  if (IsReservedDevice(std::string_view(stem).substr(0, end))) stem.insert(end, 1, '_');
}

// Cuts valid UTF-8 at the last character boundary within `most` bytes and
// `most` UTF-16 units.
void CutToFit(std::string& stem, std::size_t most) {
  std::size_t bytes = 0;
  std::size_t units = 0;
  while (bytes < stem.size()) {
    char32_t code;
    const std::size_t length = DecodeUtf8(stem, bytes, &code);
    const std::size_t code_units = code >= 0x10000 ? 2 : 1;
    if (bytes + length > most || units + code_units > most) break;
    bytes += length;
    units += code_units;
  }
  stem.resize(bytes);
}

// Windows drops dots and spaces at the end of a name; every name made from
// a stem ends in ".html" or ".part", but a stem used alone keeps its end too.
void KeepEnd(std::string& stem) {
  if (stem.empty() || (stem.back() != '.' && stem.back() != ' ')) return;
  if (stem.size() < kMaxStemSize) {
    stem.push_back('_');
  } else {
    stem.back() = '_';
  }
}

bool OnlyDotsAndSpaces(std::string_view stem) {
  return stem.find_first_not_of(". ") == std::string_view::npos;
}

}  // namespace

std::string CleanTitle(std::string_view title) {
  static const RE2 replaced("[/\\\\:*?|]");
  static const RE2 removed("[\"<>]");
  std::string name(title);
  RE2::GlobalReplace(&name, replaced, "_");
  RE2::GlobalReplace(&name, removed, "");
  return name;
}

std::string FileStem(std::string_view title) {
  std::string stem = Sanitized(CleanTitle(title));
  AvoidReservedDevice(stem);
  CutToFit(stem, kMaxStemSize);
  if (OnlyDotsAndSpaces(stem)) return std::string(kUntitled);
  KeepEnd(stem);
  return stem;
}

std::string TitleLineBreaks(std::string title) {
  title = ReplaceAll(title, "\\n", " ");
  std::replace(title.begin(), title.end(), '\n', ' ');
  return title;
}

std::string ReadableTitle(std::string_view title) { return DecodeEntities(TitleLineBreaks(std::string(title))); }

Title::Title(std::string_view listed)
    : listed_(listed), readable_(ReadableTitle(listed)), stem_(FileStem(readable_)) {
  // Earlier versions cleaned the title as it came, and later cleaned it
  // after decoding without the rules names have since gained.
  for (std::string older : {CleanTitle(listed_), CleanTitle(readable_)}) {
    if (older.empty() || older == stem_) continue;
    if (std::find(older_stems_.begin(), older_stems_.end(), older) != older_stems_.end()) continue;
    older_stems_.push_back(std::move(older));
  }
}

}  // namespace work
