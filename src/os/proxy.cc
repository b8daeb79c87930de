// The parts of os/proxy that are the same on every system: reading the
// proxy and bypass lists of Windows' settings.
#include "os/proxy.h"

#include <vector>

namespace platform {

namespace {

std::vector<std::string_view> Entries(std::string_view list) {
  std::vector<std::string_view> entries;
  std::size_t pos = 0;
  while (pos < list.size()) {
    const std::size_t end = list.find_first_of("; \t\r\n", pos);
    const std::size_t stop = end == std::string_view::npos ? list.size() : end;
    if (stop > pos) entries.push_back(list.substr(pos, stop - pos));
    pos = stop + 1;
  }
  return entries;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` against `pattern` with "*" for any run of characters, without case.
bool Matches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && Lower(pattern[p]) == Lower(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::string ProxyFromList(std::string_view list, std::string_view scheme) {
  for (const std::string_view entry : Entries(list)) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) return std::string(entry);
    const std::string_view name = entry.substr(0, equals);
    bool same = name.size() == scheme.size();
    for (std::size_t i = 0; same && i < name.size(); ++i) same = Lower(name[i]) == Lower(scheme[i]);
    if (same && equals + 1 < entry.size()) return std::string(entry.substr(equals + 1));
  }
  return "";
}

bool BypassListNames(std::string_view bypass, std::string_view host) {
  for (const std::string_view entry : Entries(bypass)) {
    if (entry == "<local>") {
      if (host.find('.') == std::string_view::npos && host.find(':') == std::string_view::npos) return true;
      continue;
    }
    // An entry may name a scheme ("https://*.example.org"): the host part counts.
    const std::size_t scheme_end = entry.find("://");
    const std::string_view pattern = scheme_end == std::string_view::npos ? entry : entry.substr(scheme_end + 3);
    if (Matches(pattern, host)) return true;
  }
  return false;
}

}  // namespace platform
