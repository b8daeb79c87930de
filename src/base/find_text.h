// Searches through whole pages.
//
// A platform page has a 'c' every forty bytes and a '-' every fifty, so
// std::string_view::find, which stops at every byte equal to the needle's
// first, spends most of a page in calls that find nothing. These look for two
// bytes of the needle at once and stop only where both are in place.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace work {

// The first position i >= from with text[i] == first and
// text[i + distance] == second, or npos.
std::size_t FindBytePair(std::string_view text, std::size_t from, char first, char second, std::size_t distance);

// A pair of bytes `distance` apart, looked for at the positions before `end`
// (the caller keeps end + distance within the text).
struct BytePair {
  char first;
  char second;
  std::size_t distance;
  std::size_t end;
};

// Appends to `found`, in ascending order, 2 * i + k for every position
// i >= from where pair k (0 or 1) stands: text[i] == first and
// text[i + distance] == second, i < end. On processors with AVX2 one pass
// finds both pairs, however often they stand (a page holds one every hundred
// bytes or so, and a search that stops at each would start over as often);
// elsewhere each pair is searched for on its own.
void FindBytePairs(std::string_view text, std::size_t from, const BytePair (&pairs)[2], std::vector<std::size_t>& found);

// The same result as text.find(needle, from).
std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from = 0);

// One of several needles looked for in one pass (FindEach).
struct Search {
  std::string_view needle;  // at least 2 bytes
  std::size_t from = 0;     // no match starts before this
  std::size_t at = std::string_view::npos;  // the first match; npos while none is found
  // Which bytes of the needle FindEach looks at first: it sets this on first
  // use, and a search made again for the same needle may keep it.
  std::size_t print = std::string_view::npos;
};

// Sets `at` of each search that has none yet to its needle's first match in
// `text` that starts at or after its `from` and before `starts_end`, and lies
// whole in `text`. On processors with AVX2 the text is read once for all of
// them, however many are looked for (at most 16 at once: more, and needles
// of 2 bytes, are looked for one by one), so a text that holds none of them
// costs one scan, not one per needle; elsewhere each has a scan of its own.
void FindEach(std::string_view text, std::size_t starts_end, std::span<Search> searches);

// A search through a text that only grows at its end, such as a page while it
// arrives: each call looks at what was added since the last one.
struct GrowingSearch {
  std::string_view needle;
  std::size_t from = 0;  // no match starts before this
};

// The first match at or after `search.from`, or npos while there is none yet.
// Set `search.from` past a match to look for the next one.
std::size_t FindInGrowingText(GrowingSearch& search, std::string_view text);

}  // namespace work
