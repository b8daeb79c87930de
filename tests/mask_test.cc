#include "base/mask.h"

#include <gtest/gtest.h>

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
}

TEST(MaskSetCookieTest, MasksTheValueAndKeepsAttributes) {
  EXPECT_EQ(MaskSetCookie("wap_sid2=CNvWhaUGEnB5X1; Path=/; HttpOnly"), "wap_sid2=CNv***5X1; Path=/; HttpOnly");
  EXPECT_EQ(MaskSetCookie("a=b"), "a=***");
  EXPECT_EQ(MaskSetCookie("a="), "a=");
}

}  // namespace
}  // namespace work
