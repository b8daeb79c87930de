#include "base/json_reading.h"

#include <limits>

#include "base/text.h"

namespace work {

namespace {

using json = nlohmann::json;
constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();

// Builds the tree like the library's own reader, but stores an integer that
// overflowed into a double as its clamped 64-bit value: only the text tells
// 1e30 (not an integer) from 1000000000000000000000 (too large). Members that
// `keep` turns down are passed over: only their syntax is checked.
struct ClampingReader : nlohmann::detail::json_sax_dom_parser<json> {
  using Base = nlohmann::detail::json_sax_dom_parser<json>;
  ClampingReader(json& root, KeepMember keep) : Base(root, false), keep(keep) {}

  KeepMember keep;
  std::size_t depth = 0;     // containers open in the tree
  std::size_t skipping = 0;  // containers open inside a member passed over
  bool skip_value = false;   // the next value belongs to a member passed over

  // Whether a scalar value is passed over.
  bool Skips() {
    if (skipping > 0) return true;
    if (!skip_value) return false;
    skip_value = false;
    return true;
  }
  // Whether a container that starts is passed over.
  bool SkipsContainer() {
    if (skipping > 0 || skip_value) {
      ++skipping;
      skip_value = false;
      return true;
    }
    ++depth;
    return false;
  }

  bool null() { return Skips() || Base::null(); }
  bool boolean(bool value) { return Skips() || Base::boolean(value); }
  bool number_integer(json::number_integer_t value) { return Skips() || Base::number_integer(value); }
  bool number_unsigned(json::number_unsigned_t value) { return Skips() || Base::number_unsigned(value); }
  bool number_float(json::number_float_t value, const json::string_t& text) {
    if (Skips()) return true;
    if (text.find_first_of(".eE") == json::string_t::npos) {
      return Base::number_integer(text[0] == '-' ? kLeast : kMost);
    }
    return Base::number_float(value, text);
  }
  bool string(json::string_t& value) { return Skips() || Base::string(value); }
  bool binary(json::binary_t& value) { return Skips() || Base::binary(value); }
  bool start_object(std::size_t length) { return SkipsContainer() || Base::start_object(length); }
  bool start_array(std::size_t length) { return SkipsContainer() || Base::start_array(length); }
  bool end_object() {
    if (skipping > 0) return --skipping, true;
    --depth;
    return Base::end_object();
  }
  bool end_array() {
    if (skipping > 0) return --skipping, true;
    --depth;
    return Base::end_array();
  }
  bool key(json::string_t& name) {
    if (skipping > 0) return true;
    if (keep != nullptr && !keep(depth, name)) {
      skip_value = true;
      return true;
    }
    return Base::key(name);
  }
};

}  // namespace

json ReadFirstJsonValue(std::string_view text) { return ReadFirstJsonValue(text, nullptr); }

json ReadFirstJsonValue(std::string_view text, KeepMember keep) {
  json root;
  ClampingReader reader(root, keep);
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
