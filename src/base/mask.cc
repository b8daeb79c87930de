#include "base/mask.h"

#include <algorithm>
#include <array>

#include "base/address.h"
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

void ConcealValues(std::string& text, const std::vector<std::string>& values) {
  for (const std::string& value : values) {
    if (Utf8Length(value) < kShortest) continue;
    for (std::size_t at = text.find(value); at != std::string::npos; at = text.find(value, at + value.size())) {
      text.replace(at, value.size(), value.size(), '*');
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
