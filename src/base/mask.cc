#include "base/mask.h"

#include <algorithm>
#include <array>

#include "base/address.h"
#include "base/find_text.h"
#include "base/text.h"

namespace work {

namespace {

constexpr std::size_t kShortest = 8;  // code points; shorter values show nothing
constexpr std::size_t kMostShown = 4;  // code points shown at each end

std::size_t ByteOffsetOfCodePoint(std::string_view text, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == n) return i;
      ++seen;
    }
  }
  return text.size();
}

}  // namespace

std::string Mask(std::string_view value) {
  const std::size_t length = Utf8Length(value);
  if (length == 0) return "";
  if (length < kShortest) return "***";
  const std::size_t shown = std::min(kMostShown, length / 4);
  const std::size_t head_end = ByteOffsetOfCodePoint(value, shown);
  const std::size_t tail_begin = ByteOffsetOfCodePoint(value, length - shown);
  return std::string(value.substr(0, head_end)) + "***" + std::string(value.substr(tail_begin));
}

// Read as text, not through the address reader: a line that is no address
// (a rejected line of a link file) is shown masked too.
std::string MaskUrl(std::string_view url) {
  const std::size_t query = url.find('?');
  if (query == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, query + 1));
  std::size_t pos = query + 1;
  while (pos <= url.size()) {
    std::size_t end = url.find_first_of("&#", pos);
    if (end == std::string_view::npos) end = url.size();
    std::string_view pair = url.substr(pos, end - pos);
    if (pair.starts_with("amp;")) {
      out.append("amp;");
      pair.remove_prefix(4);
    }
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && IsSecretParameter(pair.substr(0, eq))) {
      out.append(pair.substr(0, eq + 1)).append(Mask(pair.substr(eq + 1)));
    } else {
      out.append(pair);
    }
    if (end == url.size()) break;
    out.push_back(url[end]);
    pos = end + 1;
  }
  return out;
}

// A saved page is searched once per value, for the value's byte that is
// rarest in the text's beginning, so the search runs at the speed of memchr
// instead of stopping at every common first byte (a plain find per value
// costs about half the rewrite of the page itself).
// The values' first places are found in one pass over the text, and each
// value is then looked for only from its first place: a page holds few of
// them, and a value absent from it costs no pass of its own. Only stars are
// written, so a value without a star cannot newly stand before its first
// place; one with a star is looked for from the start.
void ConcealValues(std::span<char> text, const std::vector<std::string>& given) {
  std::vector<std::string_view> values(given.begin(), given.end());
  std::stable_sort(values.begin(), values.end(),
                   [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  const std::string_view view(text.data(), text.size());
  constexpr std::size_t kSample = 64 * 1024;
  constexpr std::size_t kAtOnce = 16;  // what one pass of FindEach takes
  std::array<std::size_t, 256> seen{};
  for (const char c : view.substr(0, kSample)) ++seen[static_cast<unsigned char>(c)];
  for (std::size_t group = 0; group < values.size(); group += kAtOnce) {
    const std::size_t end = std::min(values.size(), group + kAtOnce);
    std::vector<Search> firsts;
    firsts.reserve(end - group);
    for (std::size_t v = group; v < end; ++v) firsts.push_back({values[v]});
    // A value of one byte is no session value (see below); FindEach needs two.
    std::erase_if(firsts, [](const Search& search) { return search.needle.size() < 2; });
    FindEach(view, view.size(), firsts);
    for (const Search& first : firsts) {
      const std::string_view value = first.needle;
      if (Utf8Length(value) < kShortest) continue;
      const bool starred = value.find('*') != std::string_view::npos;
      if (first.at == std::string_view::npos && !starred) continue;
      std::size_t rare = 0;
      for (std::size_t i = 1; i < value.size(); ++i) {
        if (seen[static_cast<unsigned char>(value[i])] < seen[static_cast<unsigned char>(value[rare])]) rare = i;
      }
      const std::size_t from = starred ? 0 : first.at;
      for (std::size_t at = view.find(value[rare], from + rare); at != std::string_view::npos;
           at = view.find(value[rare], at + 1)) {
        const std::size_t start = at - rare;
        if (view.compare(start, value.size(), value) != 0) continue;
        std::fill_n(text.begin() + static_cast<std::ptrdiff_t>(start), value.size(), '*');
        at = start + value.size() - 1;
      }
    }
  }
}

std::string MaskSetCookie(std::string_view set_cookie) {
  const std::size_t eq = set_cookie.find('=');
  if (eq == std::string_view::npos) return Mask(set_cookie);
  std::size_t end = set_cookie.find(';', eq);
  if (end == std::string_view::npos) end = set_cookie.size();
  return std::string(set_cookie.substr(0, eq + 1)) + Mask(set_cookie.substr(eq + 1, end - eq - 1)) +
         std::string(set_cookie.substr(end));
}

}  // namespace work
