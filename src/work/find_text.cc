/*
 * Finds a text by testing two of its bytes at once and comparing the rest only where both match.
 * FindText passes the needle's first and last byte to FindBytePair, which takes sixteen starts per
 * step where SSE2 is available and leaves the remainder to the bytewise loop. FindInGrowingText
 * adds a remembered position, so repeated calls on a text that grows at its end don't search it
 * all again.
 */
#include "work/find_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace work {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// One candidate at a time: memchr to the next first byte, then a look at the
// second. Serves the last bytes of every text, and whole texts where the
// processor has no 16-byte compare.
std::size_t FindBytePairBytewise(std::string_view text, std::size_t from, char first, char second,
                                 std::size_t distance) {
  // Keeps the subtraction below from wrapping. With 10 bytes and distance 3, starts_end is 7:
  // starts 0 to 6 have a second byte inside the text.
  if (distance >= text.size()) return npos;
  const std::size_t starts_end = text.size() - distance;
  const char* data = text.data();
  for (std::size_t i = from; i < starts_end; ++i) {
    const void* hit = std::memchr(data + i, first, starts_end - i);
    if (hit == nullptr) return npos;
    i = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    if (data[i + distance] == second) return i;
  }
  return npos;
}

}  // namespace

std::size_t FindBytePair(std::string_view text, std::size_t from, char first, char second, std::size_t distance) {
#if defined(__SSE2__)
  const char* data = text.data();
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i seconds = _mm_set1_epi8(second);
  std::size_t i = from;
  // Sixteen starting positions per step, while both loads stay inside the text.
  if (distance < text.size() && text.size() - distance >= 16) {
    // For 40 bytes and distance 4 this is 20, so steps run at 0 and 16, and the bytewise search
    // takes starts 32 to 35.
    const std::size_t last_step = text.size() - distance - 16;
    for (; i <= last_step; i += 16) {
      const __m128i at_first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      const __m128i at_second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + distance));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(at_first, firsts), _mm_cmpeq_epi8(at_second, seconds))));
      // Bit k stands for start i + k, so the lowest set bit is the earliest match: a mask of 8
      // gives i + 3.
      if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
  }
  return FindBytePairBytewise(text, i, first, second, distance);
#else
  return FindBytePairBytewise(text, from, first, second, distance);
#endif
}

std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from) {
  // An empty needle has no first or last byte, and for a single byte last - 1 would wrap in the
  // comparison below.
  if (needle.size() < 2) return text.find(needle, from);
  const std::size_t last = needle.size() - 1;
  for (std::size_t at = from;; ++at) {
    at = FindBytePair(text, at, needle.front(), needle.back(), last);
    if (at == npos) return npos;
    if (std::memcmp(text.data() + at + 1, needle.data() + 1, last - 1) == 0) return at;
  }
}

std::size_t FindInGrowingText(GrowingSearch& search, std::string_view text) {
  const std::size_t at = FindText(text, search.needle, search.from);
  if (at != npos) {
    // Staying on the hit makes a repeated call return it again; a caller wanting the next one
    // moves from past it, as LookForCommentId does.
    search.from = at;
  } else if (text.size() >= search.needle.size()) {
    // The last bytes may be the beginning of a needle still arriving. With 100 bytes and a needle
    // of 8 the next search starts at 93, since a match at 92 would already have fitted. The
    // maximum keeps a position the caller moved ahead from going back.
    search.from = std::max(search.from, text.size() - search.needle.size() + 1);
  }
  return at;
}

}  // namespace work
