#include "base/find_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// GCC and clang on x86 can build a function for AVX2 beside the rest and pick
// it when the processor has it.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define TOLVANE_WIDE_STEPS 1
#include <immintrin.h>
#endif

namespace work {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// One candidate at a time: memchr to the next first byte, then a look at the
// second. Serves the last bytes of every text, and whole texts where the
// processor has no 16-byte compare.
std::size_t FindBytePairBytewise(std::string_view text, std::size_t from, char first, char second,
                                 std::size_t distance) {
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

#if defined(__SSE2__)
// Sixteen starting positions per step, from `i` while both loads stay inside
// the text; `i` ends where the steps stopped.
std::size_t FindBytePairSse2(std::string_view text, std::size_t& i, char first, char second, std::size_t distance) {
  if (distance >= text.size() || text.size() - distance < 16) return npos;
  const char* data = text.data();
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i seconds = _mm_set1_epi8(second);
  const std::size_t last_step = text.size() - distance - 16;
  for (; i <= last_step; i += 16) {
    const __m128i at_first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i at_second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + distance));
    const unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(at_first, firsts), _mm_cmpeq_epi8(at_second, seconds))));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
  return npos;
}
#endif

#if defined(TOLVANE_WIDE_STEPS)
// Thirty-two positions per step, on processors that have AVX2 (chosen when
// the program runs, so the program still runs on those without).
__attribute__((target("avx2"))) std::size_t FindBytePairWide(std::string_view text, std::size_t& i, char first,
                                                              char second, std::size_t distance) {
  if (distance >= text.size() || text.size() - distance < 32) return npos;
  const char* data = text.data();
  const __m256i firsts = _mm256_set1_epi8(first);
  const __m256i seconds = _mm256_set1_epi8(second);
  const std::size_t last_step = text.size() - distance - 32;
  for (; i <= last_step; i += 32) {
    const __m256i at_first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i at_second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + distance));
    const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(at_first, firsts), _mm256_cmpeq_epi8(at_second, seconds))));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
  return npos;
}

bool HasWideSteps() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

}  // namespace

std::size_t FindBytePair(std::string_view text, std::size_t from, char first, char second, std::size_t distance) {
  // Each width takes as many whole steps as fit in the text, the next the rest.
  std::size_t i = from;
#if defined(TOLVANE_WIDE_STEPS)
  if (HasWideSteps()) {
    const std::size_t at = FindBytePairWide(text, i, first, second, distance);
    if (at != npos) return at;
  }
#endif
#if defined(__SSE2__)
  const std::size_t at = FindBytePairSse2(text, i, first, second, distance);
  if (at != npos) return at;
#endif
  return FindBytePairBytewise(text, i, first, second, distance);
}

std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from) {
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
    search.from = at;
  } else if (text.size() >= search.needle.size()) {
    search.from = std::max(search.from, text.size() - search.needle.size() + 1);
  }
  return at;
}

}  // namespace work
