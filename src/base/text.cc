/*
 * Replaces text, reads and writes UTF-8, undoes HTML and JavaScript escapes, and escapes text for
 * HTML and the console. The functions that return a new string build it in one pass from left to
 * right, so what they insert is not scanned again. Both unescapers turn a numeric escape into a
 * code point and hand it to AppendUtf8, which puts U+FFFD for one that UTF-8 cannot carry.
 * ConsoleText checks each sequence first and spells out bad bytes in hex. No state is kept between
 * calls.
 */
#include "base/text.h"

#include <algorithm>
#include <limits>

namespace work {

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replace_by) {
  // An empty `find` matches at every place without moving `from`, so the loop below would not end.
  if (find.empty()) return std::string(text);
  std::string out;
  std::size_t from = 0;
  // The search goes on behind the match, so matches do not overlap: "aa" replaced by "b" in "aaa"
  // gives "ba".
  for (std::size_t at; (at = text.find(find, from)) != std::string_view::npos; from = at + find.size()) {
    out.append(text.substr(from, at - from)).append(replace_by);
  }
  out.append(text.substr(from));
  return out;
}

void ReplaceFirst(std::string* text, std::string_view find, std::string_view replace_by) {
  if (find.empty()) return;
  const std::size_t at = text->find(find);
  if (at != std::string::npos) text->replace(at, find.size(), replace_by);
}

std::string_view Utf8Prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[end] is the first byte left out, and it exists because the text is longer than max_bytes.
  // With "a中" (61 E4 B8 AD) and 3 bytes allowed, `end` goes from 3 back to 1, which leaves "a".
  std::size_t end = max_bytes;
  // Step back over continuation bytes to the lead byte of the cut character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::size_t Utf8Length(std::string_view text) {
  // Counts the bytes that are not continuation bytes. Nothing is validated, so a stray lead byte
  // counts as a character too.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::int64_t ReadSignedDecimal(std::string_view text, int bits) {
  // 64 bits take the library's limit, as the shift would overflow there; 32 bits give 2^31 - 1 =
  // 2147483647.
  const std::int64_t most = bits >= 64 ? std::numeric_limits<std::int64_t>::max()
                                       : (std::int64_t{1} << (bits - 1)) - 1;
  const std::int64_t least = -most - 1;
  bool negative = false;
  std::size_t i = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return 0;
  // Accumulate toward the sign so the most negative value is reachable.
  std::int64_t value = 0;
  // After clamping, the loop still looks at the remaining characters, so a long number with a
  // letter at its end reads as 0 and not as the limit.
  bool clamped = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return 0;
    if (clamped) continue;
    const int digit = c - '0';
    if (negative) {
      // Tested before multiplying, so nothing overflows. For 32 bits and value -214748364, digit 8
      // gives the bound -214748364 and is taken, while digit 9 gives -214748363 and clamps.
      if (value < (least + digit) / 10) clamped = true; else value = value * 10 - digit;
    } else {
      if (value > (most - digit) / 10) clamped = true; else value = value * 10 + digit;
    }
  }
  if (clamped) return negative ? least : most;
  return value;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `count` hex digits at `at`; false when any is missing.
bool ReadHex(std::string_view text, std::size_t at, std::size_t count, char32_t* value) {
  // `*value` is written only on success, so a failed read leaves the caller's value as it was.
  if (at + count > text.size()) return false;
  char32_t v = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int digit = HexValue(text[at + i]);
    if (digit < 0) return false;
    v = v * 16 + static_cast<char32_t>(digit);
  }
  *value = v;
  return true;
}

// A numeric reference's value, for "&#...;" whose digits are `digits`.
bool NumericReference(std::string_view digits, char32_t* value) {
  const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
  if (hex) digits.remove_prefix(1);
  // Eight hex digits fill 32 bits exactly, so the sum below cannot wrap.
  if (digits.empty() || digits.size() > 8) return false;
  char32_t v = 0;
  for (const char c : digits) {
    const int digit = hex ? HexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return false;
    v = v * (hex ? 16 : 10) + static_cast<char32_t>(digit);
  }
  *value = v;
  return true;
}

}  // namespace

void AppendUtf8(char32_t c, std::string& out) {
  // Surrogates and values past U+10FFFF have no UTF-8 form. Replacing them first lets the branches
  // below assume a valid code point, such as U+4E2D, which becomes E4 B8 AD.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t* code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  std::size_t length;
  char32_t value;
  char32_t least;
  // C0 and C1 could only start overlong forms, 80 to BF are continuation bytes, and F5 and up
  // would pass U+10FFFF; they all end in the 0 below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  // Relies on `at` lying inside the text; otherwise the unsigned subtraction would wrap.
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // `least` is the smallest value that needs this length: E0 9F BF decodes to 0x7FF, below 0x800,
  // and is refused as overlong.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

std::string DecodeEntities(std::string_view text) {
  static constexpr std::pair<std::string_view, char32_t> kNamed[] = {
      {"quot", '"'}, {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}, {"nbsp", 0xA0}};
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t amp; (amp = text.find('&', from)) != std::string_view::npos;) {
    out.append(text.substr(from, amp - from));
    const std::size_t semicolon = text.find(';', amp + 1);
    bool decoded = false;
    // Ten leaves room for "#" and eight more characters between "&" and ";". A semicolon further
    // off belongs to other text.
    if (semicolon != std::string_view::npos && semicolon - amp <= 10) {
      const std::string_view name = text.substr(amp + 1, semicolon - amp - 1);
      char32_t value = 0;
      if (!name.empty() && name[0] == '#') {
        // A reference to zero stays as written, so no NUL byte enters the text this way.
        decoded = NumericReference(name.substr(1), &value) && value != 0;
      } else {
        for (const auto& [known, code_point] : kNamed) {
          if (name == known) {
            value = code_point;
            decoded = true;
          }
        }
      }
      if (decoded) {
        AppendUtf8(value, out);
        // Decoding goes one level deep: "&amp;lt;" becomes "&lt;", because the "&" just written is
        // not read again.
        from = semicolon + 1;
      }
    }
    if (!decoded) {
      out.push_back('&');
      // Only the "&" is passed over, so in "&&lt;" the second one still starts a reference.
      from = amp + 1;
    }
  }
  out.append(text.substr(from));
  return out;
}

std::string DecodeJsEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char kind = text[++i];
    char32_t value = 0;
    // The two digits are a code point, not a raw byte: \xE9 is appended as C3 A9. When digits are
    // missing, control reaches the last branch, which drops the backslash and keeps the letter.
    if (kind == 'x' && ReadHex(text, i + 1, 2, &value)) {
      AppendUtf8(value, out);
      i += 2;
    } else if (kind == 'u' && ReadHex(text, i + 1, 4, &value)) {
      // `i` now stands on the last digit, so a following escape would have its backslash at i + 1
      // and its digits from i + 3 to i + 6.
      i += 4;
      char32_t low = 0;
      // A surrogate pair written as two escapes is one character.
      if (value >= 0xD800 && value <= 0xDBFF && i + 6 < text.size() && text[i + 1] == '\\' &&
          text[i + 2] == 'u' && ReadHex(text, i + 3, 4, &low) && low >= 0xDC00 && low <= 0xDFFF) {
        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
        i += 6;
      }
      // A surrogate without its partner arrives here unchanged and is written as U+FFFD.
      AppendUtf8(value, out);
    } else if (kind == 'n') {
      out.push_back('\n');
    } else if (kind == 't') {
      out.push_back('\t');
    } else if (kind == 'r') {
      out.push_back('\r');
    } else {
      out.push_back(kind);
    }
  }
  return out;
}

// Quotes stay as they are, so this alone does not fit an attribute value.
std::string EscapeHtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// "&" is left alone, so references already in the text survive. A caller with plain text runs
// EscapeHtmlText first, as Attribute in folder/archive_index.cc does.
std::string EscapeAttribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

namespace {

// Whether a code point may stand on the console as it is.
bool PrintsAsItIs(char32_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return false;
  if (c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029) return false;
  if (c >= 0x202A && c <= 0x202E) return false;
  if (c >= 0x2066 && c <= 0x2069) return false;
  return true;
}

// The length of the well-formed UTF-8 sequence at `at` and its code point;
// 0 when the bytes there are no such sequence.
std::size_t Utf8Sequence(std::string_view text, std::size_t at, char32_t* code_point) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t c = 0, least = 0;
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  // On a return of 0 `*code_point` is not written; callers must look at the length first.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *code_point = c;
  return length;
}

}  // namespace

std::string ConsoleText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const std::size_t length = Utf8Sequence(text, at, &c);
    // Control characters below 0x80 share the byte form with malformed input: a line end prints as
    // \x0a.
    if (length == 0 || (length == 1 && !PrintsAsItIs(c))) {
      const unsigned char byte = static_cast<unsigned char>(text[at]);
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
      // After a malformed lead byte only that byte is consumed, so the bytes behind it are judged
      // afresh.
      ++at;
      continue;
    }
    if (!PrintsAsItIs(c)) {
      out += "\\u";
      // Four digits are enough, as the highest code point PrintsAsItIs refuses is U+2069. For
      // U+202E the shifts 12, 8, 4 and 0 give 2, 0, 2 and e.
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

}  // namespace work
