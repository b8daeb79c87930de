#include "work/json_reading.h"

#include <limits>

#include "work/text.h"

namespace work {

namespace {

using json = nlohmann::json;
constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();

// Builds the tree like the library's own reader, but stores an integer that
// overflowed into a double as its clamped 64-bit value: only the text tells
// 1e30 (not an integer) from 1000000000000000000000 (too large).
struct ClampingReader : nlohmann::detail::json_sax_dom_parser<json> {
  using Base = nlohmann::detail::json_sax_dom_parser<json>;
  explicit ClampingReader(json& root) : Base(root, false) {}

  bool number_float(json::number_float_t value, const json::string_t& text) {
    if (text.find_first_of(".eE") == json::string_t::npos) {
      return Base::number_integer(text[0] == '-' ? kLeast : kMost);
    }
    return Base::number_float(value, text);
  }
};

}  // namespace

json ReadFirstJsonValue(std::string_view text) {
  json root;
  ClampingReader reader(root);
  const bool ok = json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json,
                                  /*strict=*/false);
  if (!ok || reader.is_errored()) return json(json::value_t::discarded);
  return root;
}

bool ReadInteger(const json& node, std::int64_t* value) {
  if (node.is_number_integer() && !node.is_number_unsigned()) {
    *value = node.get<std::int64_t>();
  } else if (node.is_number_unsigned()) {
    const auto unsigned_value = node.get<std::uint64_t>();
    *value = unsigned_value > static_cast<std::uint64_t>(kMost) ? kMost : static_cast<std::int64_t>(unsigned_value);
  } else if (node.is_number_float()) {
    *value = 0;
  } else {
    return false;
  }
  return true;
}

}  // namespace work
