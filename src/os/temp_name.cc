/*
 * Builds temporary save names and recognises them again by peeling the parts off from the end, so
 * both must agree.
 */
#include "os/temp_name.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace work {

namespace {

constexpr std::string_view kHtml = ".html";
constexpr std::string_view kPart = ".part";
constexpr std::size_t kMaxRunId = 16;

bool IsRunId(std::string_view id) {
  if (id.empty() || id.size() > kMaxRunId) return false;
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

}  // namespace

std::string TempName(std::string_view final_name, std::string_view run_id) {
  const std::size_t slash = final_name.find_last_of("/\\");
  // With no folder, base is 0; "a/b.html" with run id "x1" gives "a/.b.html.x1.part".
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  return std::string(final_name.substr(0, base)) + "." + std::string(final_name.substr(base)) + "." +
         std::string(run_id) + std::string(kPart);
}

bool IsOurTempName(std::string_view name) {
  // Without the length check, ".part" alone (5 characters) would make the length below wrap
  // around.
  if (name.size() <= 1 + kPart.size() || name[0] != '.' || !name.ends_with(kPart)) return false;
  std::string_view middle = name.substr(1, name.size() - 1 - kPart.size());
  // ".b.html.x1.part" leaves "b.html.x1" here, so the valid id "x1" is cut off before the last
  // check.
  if (!middle.ends_with(kHtml)) {
    const std::size_t dot = middle.rfind('.');
    if (dot == std::string_view::npos || !IsRunId(middle.substr(dot + 1))) return false;
    middle = middle.substr(0, dot);
  }
  return middle.size() > kHtml.size() && middle.ends_with(kHtml);
}

std::string NewRunId() {
  std::random_device device;
  std::uint64_t bits = (std::uint64_t{device()} << 32) ^ device();
  bits ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15u;
  std::string id;
  // 36^12 is about 4.7e18, under 2^64, so the bits last for all twelve digits.
  for (int i = 0; i < 12; ++i) {
    id.push_back("0123456789abcdefghijklmnopqrstuvwxyz"[bits % 36]);
    bits /= 36;
  }
  return id;
}

}  // namespace work
