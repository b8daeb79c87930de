#include "base/mask.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace work {

namespace {

constexpr std::size_t kShortest = 8;  // code points; shorter values show nothing
constexpr std::size_t kMostShown = 4;  // code points shown at each end

constexpr std::array<std::string_view, 3> kSecretParameters = {"key", "pass_ticket", "appmsg_token"};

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

std::string MaskUrl(std::string_view url) {
  const std::size_t query = url.find('?');
  if (query == std::string_view::npos) return std::string(url);
  const std::size_t fragment = url.find('#', query);
  const std::size_t query_end = fragment == std::string_view::npos ? url.size() : fragment;
  std::string out(url.substr(0, query + 1));
  std::size_t pos = query + 1;
  while (pos <= query_end) {
    std::size_t amp = url.find('&', pos);
    if (amp == std::string_view::npos || amp > query_end) amp = query_end;
    const std::string_view pair = url.substr(pos, amp - pos);
    const std::size_t eq = pair.find('=');
    const std::string_view name = pair.substr(0, eq);
    if (eq != std::string_view::npos &&
        std::find(kSecretParameters.begin(), kSecretParameters.end(), name) != kSecretParameters.end()) {
      out.append(name).append("=").append(Mask(pair.substr(eq + 1)));
    } else {
      out.append(pair);
    }
    if (amp == query_end) break;
    out.push_back('&');
    pos = amp + 1;
  }
  out.append(url.substr(query_end));
  return out;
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
