#include "work/json_reading.h"

#include <gtest/gtest.h>

#include <limits>

namespace work {
namespace {

struct IntegerCase {
  const char* json_text;
  bool is_number;
  std::int64_t expected;
};

TEST(ReadIntegerTest, KeepsIntegersApartFromFractionsAndExponents) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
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
    std::int64_t value = -12345;
    EXPECT_EQ(ReadInteger(document[0], &value), c.is_number) << c.json_text;
    if (c.is_number) {
      EXPECT_EQ(value, c.expected) << c.json_text;
    }
  }
}

TEST(ReadFirstJsonValueTest, ReadsOnlyTheFirstValue) {
  EXPECT_EQ(ReadFirstJsonValue("{\"a\":1} trailing garbage {")["a"], 1);
  EXPECT_EQ(ReadFirstJsonValue("[1][2]").size(), 1u);
  EXPECT_TRUE(ReadFirstJsonValue("").is_discarded());
  EXPECT_TRUE(ReadFirstJsonValue("<html>").is_discarded());
  EXPECT_TRUE(ReadFirstJsonValue("{\"a\":").is_discarded());
}

}  // namespace
}  // namespace work
