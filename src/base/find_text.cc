#include "base/find_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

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

// Room for the pairs FindBytePairs' steps find before handing them over.
constexpr std::size_t kPairHits = 256;

// Both pairs from `p`, thirty-two positions per step while the loads stay
// inside the text (`size`) and the steps before `stop`; hits go to `hits`
// while it has room for a step's worth. Returns where the steps stopped.
// Nothing is called in the loop.
__attribute__((target("avx2"))) std::size_t FindBytePairsWide(const char* data, std::size_t size, std::size_t p,
                                                               std::size_t stop, const BytePair (&pairs)[2],
                                                               std::size_t* hits, std::size_t& hit_count) {
  std::size_t count = hit_count;  // kept apart from `hits`, which the compiler must assume it may alias
  const std::size_t reach = std::max(pairs[0].distance, pairs[1].distance);
  const __m256i first0 = _mm256_set1_epi8(pairs[0].first), second0 = _mm256_set1_epi8(pairs[0].second);
  const __m256i first1 = _mm256_set1_epi8(pairs[1].first), second1 = _mm256_set1_epi8(pairs[1].second);
  const std::size_t d0 = pairs[0].distance, d1 = pairs[1].distance;
  const std::size_t end0 = pairs[0].end, end1 = pairs[1].end;
  for (; p + 32 <= stop && p + 32 + reach <= size && count + 64 <= kPairHits; p += 32) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p));
    const auto m0 = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
        _mm256_cmpeq_epi8(here, first0),
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + d0)), second0))));
    const auto m1 = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
        _mm256_cmpeq_epi8(here, first1),
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + d1)), second1))));
    for (std::uint32_t all = m0 | m1; all != 0; all &= all - 1) {
      const auto bit = static_cast<unsigned>(std::countr_zero(all));
      const std::size_t i = p + bit;
      if (((m0 >> bit) & 1) != 0 && i < end0) hits[count++] = 2 * i;
      if (((m1 >> bit) & 1) != 0 && i < end1) hits[count++] = 2 * i + 1;
    }
  }
  hit_count = count;
  return p;
}

bool HasWideSteps() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

// FindEach looks at each position through three bytes of each needle at
// once: the three in a row that ordinary HTML holds least (its fingerprint).
// Per fingerprint byte, two 16-entry tables, by the byte's low and high half,
// give the bits of the buckets whose needles have that byte there, so a step
// costs the same for one needle or sixteen (nibble tables, as in the Teddy
// matcher). Up to eight needles have a bucket each; past eight, two share
// one, and a hit in it is checked against both.
constexpr std::size_t kBuckets = 8;
constexpr std::size_t kMostAtOnce = 2 * kBuckets;
constexpr std::size_t kPrint = 3;

// How often a byte stands in a platform page, roughly: lower is rarer.
constexpr int Commonness(unsigned char c) {
  if (c >= 0x80) return 8;  // Chinese text
  if (c >= 'a' && c <= 'z') return std::string_view("etaoinsrhldcum").find(static_cast<char>(c)) != npos ? 9 : 6;
  if (std::string_view(" \"=<>/-.:;,'\n").find(static_cast<char>(c)) != npos) return 9;
  if (c >= '0' && c <= '9') return 5;
  if (c >= 'A' && c <= 'Z') return 4;
  return 3;
}

constexpr auto kCommonness = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(Commonness(static_cast<unsigned char>(c)));
  return table;
}();

std::size_t PrintOffset(std::string_view needle) {
  std::size_t best = 0;
  int best_score = 1 << 30;
  for (std::size_t at = 0; at + kPrint <= needle.size(); ++at) {
    int score = 1;
    for (std::size_t j = 0; j < kPrint; ++j) score *= kCommonness[static_cast<unsigned char>(needle[at + j])];
    if (score < best_score) {
      best = at;
      best_score = score;
    }
  }
  return best;
}

struct Prints {
  alignas(16) unsigned char low[kPrint][16] = {};
  alignas(16) unsigned char high[kPrint][16] = {};
  std::size_t offset[kMostAtOnce] = {};
  Search* search[kMostAtOnce] = {};
  std::size_t count = 0;

  // Needle k is in bucket k % kBuckets.
  void Add(Search& s) {
    if (s.print == npos || s.print + kPrint > s.needle.size()) s.print = PrintOffset(s.needle);
    const std::size_t at = s.print;
    const auto bit = static_cast<unsigned char>(1u << (count % kBuckets));
    for (std::size_t j = 0; j < kPrint; ++j) {
      const auto c = static_cast<unsigned char>(s.needle[at + j]);
      low[j][c & 15] |= bit;
      high[j][c >> 4] |= bit;
    }
    offset[count] = at;
    search[count++] = &s;
  }
  // The buckets whose fingerprint stands at `p` (p + kPrint <= text size).
  unsigned Bits(const unsigned char* p) const {
    unsigned bits = 0xff;
    for (std::size_t j = 0; j < kPrint; ++j) bits &= low[j][p[j] & 15] & high[j][p[j] >> 4];
    return bits;
  }
};

// The needles of the buckets `bits`.
unsigned NeedlesOf(unsigned bits) { return bits | (bits << kBuckets); }

// Checks the needles of buckets `bits` whose fingerprint may stand at `p`; a
// needle found leaves `active` (a bit per needle).
void Verify(std::string_view text, std::size_t starts_end, const Prints& prints, std::size_t p, unsigned bits,
            unsigned& active) {
  for (unsigned needles = NeedlesOf(bits) & active; needles != 0; needles &= needles - 1) {
    const auto k = static_cast<std::size_t>(std::countr_zero(needles));
    Search& search = *prints.search[k];
    if (p < prints.offset[k]) continue;
    const std::size_t start = p - prints.offset[k];
    if (start < search.from || start >= starts_end || start + search.needle.size() > text.size()) continue;
    if (std::memcmp(text.data() + start, search.needle.data(), search.needle.size()) != 0) continue;
    search.at = start;
    active &= ~(1u << k);
  }
}

#if defined(TOLVANE_WIDE_STEPS)
__attribute__((target("avx2"))) inline __m256i Table(const unsigned char* t) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

// The needles whose fingerprint byte (of the tables `low` and `high`)
// stands at each of the 32 bytes from `from`.
__attribute__((target("avx2"))) inline __m256i PrintBits(const unsigned char* from, __m256i low, __m256i high,
                                                         __m256i nibble) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  return _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(v, nibble)),
                          _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
}

// Thirty-two fingerprint positions per step from `p` up to `last`, while the
// loads stay inside the text. Returns the first step at which a fingerprint
// may stand, its candidates' bits in `found` and their positions in `where`
// (a bit per position from the step), or where the steps stopped with
// `where` 0. Nothing is called in the loop: a call would clobber every
// vector register and put the tables back in memory for each step.
__attribute__((target("avx2"))) std::size_t FindEachStep(const unsigned char* data, std::size_t size,
                                                          std::size_t p, std::size_t last, const Prints& prints,
                                                          unsigned char* found, std::uint32_t& where) {
  static_assert(kPrint == 3);
  // Named vectors, no arrays of them: mingw-w64's GCC does not align the
  // stack for 32-byte values.
  const __m256i low0 = Table(prints.low[0]), high0 = Table(prints.high[0]);
  const __m256i low1 = Table(prints.low[1]), high1 = Table(prints.high[1]);
  const __m256i low2 = Table(prints.low[2]), high2 = Table(prints.high[2]);
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i zero = _mm256_setzero_si256();
  for (; p <= last && p + 32 + kPrint - 1 <= size; p += 32) {
    const __m256i bits =
        _mm256_and_si256(PrintBits(data + p, low0, high0, nibble),
                         _mm256_and_si256(PrintBits(data + p + 1, low1, high1, nibble),
                                          PrintBits(data + p + 2, low2, high2, nibble)));
    const auto hits = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bits, zero)));
    if (hits != 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(found), bits);
      where = hits;
      return p;
    }
  }
  where = 0;
  return p;
}

// The wide steps from `p` up to `last`, each candidate checked; returns
// where the steps stopped.
std::size_t FindEachWide(std::string_view text, std::size_t p, std::size_t last, std::size_t starts_end,
                         const Prints& prints, unsigned& active) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  while (active != 0) {
    unsigned char found[32];
    std::uint32_t where = 0;
    p = FindEachStep(data, text.size(), p, last, prints, found, where);
    if (where == 0) return p;
    for (; where != 0; where &= where - 1) {
      const auto at = static_cast<std::size_t>(std::countr_zero(where));
      if (p + at > last) break;
      Verify(text, starts_end, prints, p + at, found[at], active);
    }
    p += 32;
  }
  return p;
}
#endif

}  // namespace

void FindEach(std::string_view text, std::size_t starts_end, std::span<Search> searches) {
  starts_end = std::min(starts_end, text.size());
  Prints prints;
  for (Search& search : searches) {
    if (search.at != npos) continue;
    if (prints.count == kMostAtOnce || search.needle.size() < kPrint || search.from >= starts_end) {
      const std::size_t window = starts_end + std::max<std::size_t>(search.needle.size(), 1) - 1;
      search.at = FindText(text.substr(0, window), search.needle, search.from);
      continue;
    }
    prints.Add(search);
  }
  if (prints.count == 0) return;
  if (text.size() < kPrint) return;  // no needle of the pass fits
  unsigned active = (1u << prints.count) - 1;
#if defined(TOLVANE_WIDE_STEPS)
  const bool wide = HasWideSteps();
#else
  const bool wide = false;
#endif
  if (!wide) {
    // Without the wide steps, a scan of its own per needle is faster than
    // the tables one byte at a time.
    for (std::size_t k = 0; k < prints.count; ++k) {
      Search& search = *prints.search[k];
      search.at = FindText(text.substr(0, starts_end + search.needle.size() - 1), search.needle, search.from);
    }
    return;
  }
  // Fingerprint positions: from the first a needle may start at, to the last.
  std::size_t p = npos;
  std::size_t last = 0;
  for (std::size_t k = 0; k < prints.count; ++k) {
    p = std::min(p, prints.search[k]->from + prints.offset[k]);
    last = std::max(last, starts_end - 1 + prints.offset[k]);
  }
  last = std::min(last, text.size() - kPrint);
#if defined(TOLVANE_WIDE_STEPS)
  p = FindEachWide(text, p, last, starts_end, prints, active);
#endif
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  for (; active != 0 && p <= last; ++p) {
    const unsigned bits = prints.Bits(data + p);
    if (bits != 0) Verify(text, starts_end, prints, p, bits, active);
  }
}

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

void FindBytePairs(std::string_view text, std::size_t from, const BytePair (&pairs)[2], std::vector<std::size_t>& found) {
  std::size_t p = from;
#if defined(TOLVANE_WIDE_STEPS)
  if (HasWideSteps()) {
    const std::size_t stop = std::max(pairs[0].end, pairs[1].end);
    std::size_t hits[kPairHits];
    for (;;) {
      std::size_t count = 0;
      const std::size_t next = FindBytePairsWide(text.data(), text.size(), p, stop, pairs, hits, count);
      found.insert(found.end(), hits, hits + count);
      if (next == p && count == 0) break;
      p = next;
    }
  }
#endif
  // The rest (all of it without the wide steps): each pair by FindBytePair,
  // merged in order of place.
  const auto next = [&](std::size_t k, std::size_t at) {
    const BytePair& pair = pairs[k];
    if (at >= pair.end) return npos;
    return FindBytePair(text.substr(0, pair.end + pair.distance), at, pair.first, pair.second, pair.distance);
  };
  std::size_t at[2] = {next(0, p), next(1, p)};
  while (at[0] != npos || at[1] != npos) {
    const std::size_t k = at[1] < at[0] ? 1 : 0;
    found.push_back(2 * at[k] + k);
    at[k] = next(k, at[k] + 1);
  }
}

namespace {

// The needle's two bytes that pages hold least, by position (first < second):
// a search that stops where both are in place stops seldom, where its first
// and last bytes (often a space, a quote or a common letter) would stop it
// every few dozen bytes.
std::pair<std::size_t, std::size_t> RarePair(std::string_view needle) {
  const auto commonness = [&](std::size_t i) { return kCommonness[static_cast<unsigned char>(needle[i])]; };
  std::size_t rarest = 0;
  for (std::size_t i = 1; i < needle.size(); ++i) {
    if (commonness(i) < commonness(rarest)) rarest = i;
  }
  std::size_t other = rarest == 0 ? needle.size() - 1 : 0;
  for (std::size_t i = 0; i < needle.size(); ++i) {
    if (i != rarest && commonness(i) < commonness(other)) other = i;
  }
  return {std::min(rarest, other), std::max(rarest, other)};
}

}  // namespace

std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.size() < 2) return text.find(needle, from);
  if (from > text.size() || text.size() - from < needle.size()) return npos;
  const auto [first, second] = RarePair(needle);
  // The pair's positions where the whole needle still fits from its start.
  const std::string_view fits = text.substr(0, text.size() - (needle.size() - 1 - second));
  for (std::size_t at = from + first;; ++at) {
    at = FindBytePair(fits, at, needle[first], needle[second], second - first);
    if (at == npos) return npos;
    if (std::memcmp(text.data() + at - first, needle.data(), needle.size()) == 0) return at - first;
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
