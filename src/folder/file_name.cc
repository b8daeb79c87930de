#include "folder/file_name.h"

#include "base/text.h"

namespace work {

namespace {

constexpr std::string_view kHtml = ".html";

std::string Milliseconds(std::int64_t date_seconds) {
  return std::to_string(static_cast<std::int64_t>(static_cast<std::uint64_t>(date_seconds) * 1000u));
}
}  // namespace

std::string PlainName(std::string_view stem) { return std::string(stem) + std::string(kHtml); }

std::string StampedName(std::string_view stem, std::int64_t date_seconds, std::uint32_t n) {
  std::string name = std::string(stem) + "_" + Milliseconds(date_seconds);
  if (n > 0) name += "_" + std::to_string(std::uint64_t{n} + 1);
  return name + std::string(kHtml);
}

}  // namespace work
