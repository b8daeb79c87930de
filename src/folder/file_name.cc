#include "folder/file_name.h"

#include <array>
#include <chrono>
#include <random>

#include "article/page_rewrite.h"

namespace work {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kUntitled = "无标题";
constexpr std::string_view kHtml = ".html";
constexpr std::string_view kPart = ".part";
constexpr std::size_t kMaxRunId = 16;

// The length of the UTF-8 character at `at` with its code point, or 0 when
// the bytes there are not one (stray, overlong, surrogate, past U+10FFFF).
std::size_t DecodeOne(std::string_view text, std::size_t at, char32_t* code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  std::size_t length;
  char32_t value;
  char32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

void Encode(char32_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Valid UTF-8 with no control characters: Windows refuses them in names, a
// NUL cuts the name short, and the others are invisible or move the cursor.
std::string Sanitized(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t code;
    const std::size_t length = DecodeOne(text, at, &code);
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
    const std::size_t length = DecodeOne(stem, bytes, &code);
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

// The upper-case partner of a code point, as Windows' case table has it for
// the scripts FoldForCompare names; others map to themselves.
char32_t Upper(char32_t c) {
  const auto pair_even_upper = [c](char32_t first, char32_t last) {
    return c >= first && c <= last && (c - first) % 2 == 1;
  };
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 0x20 : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  // Latin Extended-A: pairs, upper first, except where the pairs shift by one.
  if (pair_even_upper(0x100, 0x12F) || pair_even_upper(0x132, 0x137) || pair_even_upper(0x14A, 0x177)) return c - 1;
  if (pair_even_upper(0x139, 0x148) || pair_even_upper(0x179, 0x17E)) return c - 1;
  // Latin Extended-B: its regular runs of pairs.
  if (pair_even_upper(0x1CD, 0x1DC) || pair_even_upper(0x1DE, 0x1EF) || pair_even_upper(0x1F8, 0x21F) ||
      pair_even_upper(0x222, 0x233) || pair_even_upper(0x246, 0x24F)) {
    return c - 1;
  }
  // Greek.
  if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB)) return c - 0x20;
  if (c == 0x3C2) return 0x3A3;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  // Cyrillic.
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (pair_even_upper(0x460, 0x481) || pair_even_upper(0x48A, 0x4BF) || pair_even_upper(0x4D0, 0x52F)) return c - 1;
  if (pair_even_upper(0x4C1, 0x4CE)) return c - 1;
  if (c == 0x4CF) return 0x4C0;
  // Latin Extended Additional (Vietnamese among others).
  if (pair_even_upper(0x1E00, 0x1E95) || pair_even_upper(0x1EA0, 0x1EFF)) return c - 1;
  // Fullwidth Latin.
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
  return c;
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

std::string FoldForCompare(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    char32_t code;
    const std::size_t length = DecodeOne(name, at, &code);
    if (length == 0) {
      out.push_back(name[at++]);
      continue;
    }
    Encode(Upper(code), out);
    at += length;
  }
  return out;
}

}  // namespace work
