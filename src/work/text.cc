/*
 * Stateless string helpers that work on bytes. Replacement copies the stretches between matches,
 * the UTF-8 helpers recognise characters only by their continuation bytes (10xxxxxx) and do not
 * validate, and the number reader clamps instead of overflowing.
 */
#include "work/text.h"

#include <algorithm>
#include <limits>

namespace work {

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replace_by) {
  // An empty pattern matches everywhere without advancing `from`, so the loop would never end.
  if (find.empty()) return std::string(text);
  std::string out;
  std::size_t from = 0;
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

// Cutting "a主" (1 + 3 bytes) at 3 lands on a continuation byte and steps back to 1, leaving "a".
std::string_view Utf8Prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // Step back over continuation bytes to the lead byte of the cut character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::size_t Utf8Length(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::int64_t ReadSignedDecimal(std::string_view text, int bits) {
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
  bool clamped = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return 0;
    // Keeps scanning after the clamp, because a later non-digit must still make the whole text 0.
    if (clamped) continue;
    const int digit = c - '0';
    if (negative) {
      // Tests before multiplying. With 32 bits and value -214748364, digit 8 still fits and gives
      // -2147483648, while digit 9 clamps.
      if (value < (least + digit) / 10) clamped = true; else value = value * 10 - digit;
    } else {
      if (value > (most - digit) / 10) clamped = true; else value = value * 10 + digit;
    }
  }
  if (clamped) return negative ? least : most;
  return value;
}

}  // namespace work
