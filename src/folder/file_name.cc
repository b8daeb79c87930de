#include "folder/file_name.h"

#include <array>
#include <chrono>
#include <random>

#include "article/page_rewrite.h"
#include "base/text.h"

namespace work {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kUntitled = "无标题";
constexpr std::string_view kHtml = ".html";
constexpr std::string_view kPart = ".part";
constexpr std::size_t kMaxRunId = 16;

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

std::string Milliseconds(std::int64_t date_seconds) {
  return std::to_string(static_cast<std::int64_t>(static_cast<std::uint64_t>(date_seconds) * 1000u));
}

bool IsRunId(std::string_view id) {
  if (id.empty() || id.size() > kMaxRunId) return false;
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::string FileStem(std::string_view title) {
  std::string stem = Sanitized(CleanTitle(title));
  AvoidReservedDevice(stem);
  CutToFit(stem, kMaxStemSize);
  if (OnlyDotsAndSpaces(stem)) return std::string(kUntitled);
  KeepEnd(stem);
  return stem;
}

std::string PlainName(std::string_view stem) { return std::string(stem) + std::string(kHtml); }

std::string StampedName(std::string_view stem, std::int64_t date_seconds, std::uint32_t n) {
  std::string name = std::string(stem) + "_" + Milliseconds(date_seconds);
  if (n > 0) name += "_" + std::to_string(std::uint64_t{n} + 1);
  return name + std::string(kHtml);
}

std::string TempName(std::string_view final_name, std::string_view run_id) {
  const std::size_t slash = final_name.find_last_of("/\\");
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  return std::string(final_name.substr(0, base)) + "." + std::string(final_name.substr(base)) + "." +
         std::string(run_id) + std::string(kPart);
}

bool IsOurTempName(std::string_view name) {
  if (name.size() <= 1 + kPart.size() || name[0] != '.' || !EndsWith(name, kPart)) return false;
  std::string_view middle = name.substr(1, name.size() - 1 - kPart.size());
  if (!EndsWith(middle, kHtml)) {
    const std::size_t dot = middle.rfind('.');
    if (dot == std::string_view::npos || !IsRunId(middle.substr(dot + 1))) return false;
    middle = middle.substr(0, dot);
  }
  return middle.size() > kHtml.size() && EndsWith(middle, kHtml);
}

std::string NewRunId() {
  std::random_device device;
  std::uint64_t bits = (std::uint64_t{device()} << 32) ^ device();
  bits ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15u;
  std::string id;
  for (int i = 0; i < 12; ++i) {
    id.push_back("0123456789abcdefghijklmnopqrstuvwxyz"[bits % 36]);
    bits /= 36;
  }
  return id;
}

}  // namespace work
