#include "wechat/requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace work {
namespace {

bool HasCookie(const platform::HeaderList& headers) {
  return std::any_of(headers.begin(), headers.end(), [](const auto& header) { return header.first == "Cookie"; });
}

// The session goes where libcurl connects only when that is the platform.
TEST(RequestsTest, OnlyThePlatformsHostSeesTheSession) {
  const Cookies cookies = {{"wap_sid2", "SIDSIDSIDSID"}};
  const struct {
    std::string_view url;
    std::string_view fetched;
  } cases[] = {
      {"https://mp.weixin.qq.com/s?__biz=B&mid=1&key=K&pass_ticket=P", "https://mp.weixin.qq.com/s?__biz=B&mid=1&key=K&pass_ticket=P"},
      {"https://mp.weixin.qq.com\\@127.0.0.1:8443/s?__biz=B&mid=1&key=K&uin=U", "https://127.0.0.1:8443/s?__biz=B&mid=1"},
      {"https://mp.weixin.qq.com%5C@evil.example/s?mid=1&key=K", "https://evil.example/s?mid=1"},
      {"https://evil.example/?u=https://mp.weixin.qq.com/&key=K", "https://evil.example/"},
  };
  for (const auto& c : cases) {
    // An address that comes back unchanged is taken as the platform's. Rows for other hosts must
    // therefore hold something to strip, such as key, or the cookie would be expected there.
    const bool platform = c.url == c.fetched;
    EXPECT_EQ(AddressForFetch(c.url), c.fetched) << c.url;
    EXPECT_EQ(HasCookie(PlatformHeadersFor(c.url, cookies)), platform) << c.url;
  }
}

TEST(RequestsTest, SessionValuesGatherEveryForm) {
  const std::vector<std::string> values = SessionValues(
      "https://mp.weixin.qq.com/s?__biz=B&mid=1&key=ARTICLEKEY&uin=MTIz%3D%3D",
      "https://mp.weixin.qq.com/mp/profile_ext?action=home&__biz=B&pass_ticket=a%2Bb&scene=124",
      {{"wap_sid2", "SID%2FSID"}, {"wxuin", "1234567890"}}, "1093_TOKEN",
      "var appmsg_token = \"1093_PAGE\"; window.appmsg_token = \"1093_TOKEN\";");
  // Escaped values are listed as written and then decoded, as MTIz%3D%3D and MTIz==. Plain values
  // appear once, and so does 1093_TOKEN, though it is both passed in and on the page.
  EXPECT_EQ(values, (std::vector<std::string>{"ARTICLEKEY", "MTIz%3D%3D", "MTIz==", "a%2Bb", "a+b", "SID%2FSID",
                                              "SID/SID", "1234567890", "1093_TOKEN", "1093_PAGE"}));
}

TEST(CaptureCookieTest, SplitsAtFirstEqualsAndFirstSeparator) {
  Cookies cookies;
  CaptureCookie("a=b=c; Path=/", &cookies);
  EXPECT_EQ(cookies.at("a"), "b=c");
  CaptureCookie("e=; Path=/", &cookies);
  EXPECT_EQ(cookies.at("e"), "");
  CaptureCookie("plain=value", &cookies);
  EXPECT_EQ(cookies.at("plain"), "value");
  CaptureCookie("a=second; HttpOnly; Path=/", &cookies);
  EXPECT_EQ(cookies.at("a"), "second");
  CaptureCookie("no-equals-sign; Path", &cookies);
  EXPECT_EQ(cookies.size(), 3u);
}

}  // namespace
}  // namespace work
