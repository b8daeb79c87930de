/*
 * Checks the JSON reader on short texts: how integers come out of parsed values, how much of a
 * text counts as its first value, and what a member filter leaves out. Integer rows pass through
 * ReadFirstJsonValue and then ReadInteger, so they cover both steps. Filter rows compare a
 * filtered read with a tree read in full and pruned afterwards by WithoutTurnedDown.
 */
#include "base/json_reading.h"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>

namespace work {
namespace {

struct IntegerCase {
  const char* json_text;
  bool is_number;
  // Compared only where is_number is true; the 0 of the string, null and boolean rows is never
  // looked at.
  std::int64_t expected;
};

TEST(ReadIntegerTest, KeepsIntegersApartFromFractionsAndExponents) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // Integers beyond 64 bits stop at the nearer limit, so 18446744073709551615 gives kMax. A
  // fraction or exponent is still a number but gives 0, even where its value is whole, as in 11.0
  // and 1e3.
  const IntegerCase cases[] = {
      {"[11]", true, 11},
      {"[-7]", true, -7},
      {"[1700000000]", true, 1700000000},
      {"[18446744073709551615]", true, kMax},
      {"[100000000000000000000000]", true, kMax},
      {"[-100000000000000000000000]", true, kMin},
      {"[1.5]", true, 0},
      {"[11.0]", true, 0},
      {"[1e3]", true, 0},
      {"[1E30]", true, 0},
      {"[\"11\"]", false, 0},
      {"[null]", false, 0},
      {"[true]", false, 0},
  };
  for (const IntegerCase& c : cases) {
    const nlohmann::json document = ReadFirstJsonValue(c.json_text);
    ASSERT_TRUE(document.is_array()) << c.json_text;
    // No row expects this value, so a read that returns true without writing fails even where 0 is
    // expected.
    std::int64_t value = -12345;
    EXPECT_EQ(ReadInteger(document[0], &value), c.is_number) << c.json_text;
    if (c.is_number) {
      EXPECT_EQ(value, c.expected) << c.json_text;
    }
  }
}

TEST(ReadFirstJsonValueTest, ReadsOnlyTheFirstValue) {
  // What follows the first complete value is ignored, while a value cut off before its end is
  // discarded.
  EXPECT_EQ(ReadFirstJsonValue("{\"a\":1} trailing garbage {")["a"], 1);
  EXPECT_EQ(ReadFirstJsonValue("[1][2]").size(), 1u);
  EXPECT_TRUE(ReadFirstJsonValue("").is_discarded());
  EXPECT_TRUE(ReadFirstJsonValue("<html>").is_discarded());
  EXPECT_TRUE(ReadFirstJsonValue("{\"a\":").is_discarded());
}

// Keeps "k" members, and at depth 2 "d" members too.
bool KeepSome(std::size_t depth, std::string_view key) { return key == "k" || (depth == 2 && key == "d"); }

// The full tree with the members KeepSome turns down taken out.
nlohmann::json WithoutTurnedDown(const nlohmann::json& node, std::size_t depth) {
  if (node.is_object()) {
    nlohmann::json kept = nlohmann::json::object();
    for (const auto& [key, value] : node.items()) {
      if (KeepSome(depth + 1, key)) kept[key] = WithoutTurnedDown(value, depth + 1);
    }
    return kept;
  }
  if (node.is_array()) {
    nlohmann::json kept = nlohmann::json::array();
    // Elements are not asked about, yet they add a level: in {"k": [{"d": []}]} the inner object
    // has depth 2, so its "d" is asked at 3 and dropped.
    for (const auto& value : node) kept.push_back(WithoutTurnedDown(value, depth + 1));
    return kept;
  }
  return node;
}

TEST(ReadFirstJsonValueTest, LeavesOutWhatIsTurnedDown) {
  const char* texts[] = {
      R"({"k": 1, "x": {"k": [1, {"k": 2}], "y": null}, "d": 3})",
      R"({"x": [[{"k": 1}], true, "s", 1.5, 1e30, 99999999999999999999, -7], "k": {"d": {"k": "v"}, "x": {"k": 1}}})",
      R"({"k": 1, "k": {"d": 2}})",
      R"({"x": 1, "k": [{"d": [], "k": {}}, {"x": {}, "d": "t"}]} trailing)",
      R"([{"k": 1, "x": 2}, [{"d": 3}], 4])",
      R"("plain")",
      R"({})",
  };
  for (const char* text : texts) {
    const nlohmann::json full = ReadFirstJsonValue(text);
    ASSERT_FALSE(full.is_discarded()) << text;
    EXPECT_EQ(ReadFirstJsonValue(text, KeepSome), WithoutTurnedDown(full, 0)) << text;
  }
  // A fault inside a member passed over still makes the text unreadable.
  EXPECT_TRUE(ReadFirstJsonValue(R"({"x": [1, 2,], "k": 1})", KeepSome).is_discarded());
  EXPECT_TRUE(ReadFirstJsonValue(R"({"x": {"a" 1}, "k": 1})", KeepSome).is_discarded());
}

}  // namespace
}  // namespace work
