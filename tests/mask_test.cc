#include "base/mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace work {
namespace {

TEST(MaskTest, NeverShowsTheWholeValue) {
  EXPECT_EQ(Mask(""), "");
  EXPECT_EQ(Mask("abc"), "***");
  EXPECT_EQ(Mask("1234567"), "***");
  EXPECT_EQ(Mask("12345678"), "12***78");
  EXPECT_EQ(Mask("1093_abcdefghijklmnopqrstuvwxyz"), "1093***wxyz");
  EXPECT_EQ(Mask("密钥密钥密钥密钥"), "密钥***密钥");
}

TEST(MaskUrlTest, MasksOnlySecretParameters) {
  EXPECT_EQ(MaskUrl("https://h/mp/profile_ext?action=home&__biz=B&key=abcdefghijkl&pass_ticket=PASSTICKET1234&x=1"),
            "https://h/mp/profile_ext?action=home&__biz=B&key=abc***jkl&pass_ticket=PAS***234&x=1");
  EXPECT_EQ(MaskUrl("https://h/c?appmsg_token=1093_tokentokentoken&f=json#rd"),
            "https://h/c?appmsg_token=1093***oken&f=json#rd");
  EXPECT_EQ(MaskUrl("https://h/s/shortid"), "https://h/s/shortid");
  EXPECT_EQ(MaskUrl("https://h/s?key=&monkey=12345678"), "https://h/s?key=&monkey=12345678");
  EXPECT_EQ(MaskUrl(""), "");
  // Every session parameter, after "&amp;" too and in a fragment.
  EXPECT_EQ(MaskUrl("https://h/s?__biz=B&uin=MTIzNDU2Nzg5MA%3D%3D&amp;exportkey=n_ChQIAhIQnT3t&scene=1#wxtoken=77777777"),
            "https://h/s?__biz=B&uin=MTIz***D%3D&amp;exportkey=n_C***T3t&scene=1#wxtoken=77***77");
  // A line that is no address is masked the same way.
  EXPECT_EQ(MaskUrl("mp.weixin.qq.com/s?key=abcdefghijkl"), "mp.weixin.qq.com/s?key=abc***jkl");
}

TEST(ConcealValuesTest, OverwritesEveryOccurrenceInPlace) {
  const struct {
    std::string text;
    std::vector<std::string> values;
    std::string concealed;
  } cases[] = {
      {R"(var key = "K1234567K"; window.key = "K1234567K";)", {"K1234567K"},
       R"(var key = "*********"; window.key = "*********";)"},
      {"aaaaaaaaaaaa", {"aaaaaaaa"}, "********aaaa"},  // occurrences do not overlap
      {"tok=12345678 x=1234567", {"12345678", "1234567"}, "tok=******** x=1234567"},  // too short to be a secret
      {"nothing here", {"12345678", ""}, "nothing here"},
      {"a+b%2Bcdefgh a+b+cdefgh", {"a+b%2Bcdefgh", "a+b+cdefgh"}, "************ **********"},
      // A value inside a longer one, given first: the longer one still goes whole.
      {"uin=12345678 sid=x12345678yz", {"12345678", "x12345678yz"}, "uin=******** sid=***********"},
  };
  for (auto c : cases) {
    const std::size_t size = c.text.size();
    ConcealValues(c.text, c.values);
    EXPECT_EQ(c.text, c.concealed);
    EXPECT_EQ(c.text.size(), size);
  }
}

// Each value in turn, longest first, every occurrence left to right in the
// text as the values before it left it: what concealing gives.
void ConcealOneByOne(std::string& text, std::vector<std::string> values) {
  std::stable_sort(values.begin(), values.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& value : values) {
    if (value.empty() || Mask(value) == "***") continue;  // too short to be a secret
    for (std::size_t at = text.find(value); at != std::string::npos; at = text.find(value, at + value.size())) {
      text.replace(at, value.size(), value.size(), '*');
    }
  }
}

// Seeded texts and values that overlap, contain each other, hold stars, or
// stand nowhere; more values than one pass takes. Concealing all at once
// gives what concealing one value after another gives.
TEST(ConcealValuesTest, AllValuesAtOnceGiveWhatOneAfterAnotherGives) {
  const std::vector<std::string> pieces = {"ab", "cd", "*", "12", "=\"", "x", "密"};
  std::mt19937 random(1221);
  const auto make = [&](std::size_t parts) {
    std::string out;
    for (std::size_t n = 0; n < parts; ++n) out += pieces[random() % pieces.size()];
    return out;
  };
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> values(random() % 20);
    for (std::string& value : values) value = make(2 + random() % 6);
    std::string text = make(random() % 200);
    for (int n = random() % 6; n > 0 && !values.empty(); --n) {
      text.insert(random() % (text.size() + 1), values[random() % values.size()]);
    }
    std::string want = text;
    ConcealOneByOne(want, values);
    ConcealValues(text, values);
    ASSERT_EQ(text, want) << round;
  }
  // The stars of one value make another stand before its first place.
  std::string text = "abcdefgh1234 xx ****1234";
  ConcealValues(text, {"abcdefgh", "****1234"});
  EXPECT_EQ(text, "************ xx ********");
}

TEST(MaskSetCookieTest, MasksTheValueAndKeepsAttributes) {
  EXPECT_EQ(MaskSetCookie("wap_sid2=CNvWhaUGEnB5X1; Path=/; HttpOnly"), "wap_sid2=CNv***5X1; Path=/; HttpOnly");
  EXPECT_EQ(MaskSetCookie("a=b"), "a=***");
  EXPECT_EQ(MaskSetCookie("a="), "a=");
}

}  // namespace
}  // namespace work
