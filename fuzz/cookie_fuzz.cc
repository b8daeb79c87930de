// Set-Cookie values (one a line) into CaptureCookie and MaskSetCookie.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "wechat/requests.h"
#include "model/records.h"
#include "base/mask.h"
#include "base/text.h"

namespace {

void CheckOne(std::string_view line, work::Cookies* cookies) {
  work::CaptureCookie(line, cookies);
  const std::string masked = work::MaskSetCookie(line);

  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) {
    FUZZ_CHECK(work::Utf8Length(line) < 8 || masked.find(line) == std::string::npos, "nameless value shown whole");
    return;
  }
  const std::string name(line.substr(0, eq));
  const auto stored = cookies->find(name);
  FUZZ_CHECK(stored != cookies->end(), "a value with '=' stored no cookie");
  const std::string& value = stored->second;
  FUZZ_CHECK(line.substr(eq + 1).starts_with(value), "stored value is not what follows the '='");

  // The name and the attributes are printed as they are.
  std::size_t end = line.find(';', eq);
  if (end == std::string_view::npos) end = line.size();
  const std::string_view kept_head = line.substr(0, eq + 1);
  const std::string_view kept_tail = line.substr(end);
  FUZZ_CHECK(masked.starts_with(kept_head), "masked line lost the cookie name");
  FUZZ_CHECK(masked.ends_with(kept_tail), "masked line lost the attributes");

  // The stored value never shows whole. An occurrence could only be made of
  // the kept parts, of "***", or run across the '=' or ';' that bound the
  // masked part; a value free of those characters and absent from the kept
  // parts must therefore be absent from the line.
  if (work::Utf8Length(value) >= 8 && value.find_first_of("=;*") == std::string::npos &&
      kept_head.find(value) == std::string_view::npos && kept_tail.find(value) == std::string_view::npos) {
    FUZZ_CHECK(masked.find(value) == std::string::npos, "masked line shows the cookie value whole");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  work::Cookies cookies;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    CheckOne(input.substr(start, end - start), &cookies);
    start = end + 1;
  }
  return 0;
}
