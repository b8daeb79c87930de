#include "base/address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace work {
namespace {

// Where a request would go, decided as libcurl connects.
TEST(AddressTest, ReadsWhereARequestGoes) {
  const struct {
    std::string_view text;
    bool reads;
    std::string_view host;
    long port;
    std::string_view userinfo;
    bool platform;
  } cases[] = {
      {"https://mp.weixin.qq.com/s?__biz=B&mid=1", true, "mp.weixin.qq.com", 443, "", true},
      {"http://mp.weixin.qq.com/s/AbC", true, "mp.weixin.qq.com", 80, "", true},
      {"HTTPS://MP.Weixin.QQ.com/s?__biz=B", true, "mp.weixin.qq.com", 443, "", true},
      {"https://mp.weixin.qq.com:443/s", true, "mp.weixin.qq.com", 443, "", true},
      {"https://mp%2eweixin.qq.com/s", true, "mp.weixin.qq.com", 443, "", true},
      // The host ends at '@', not at the backslash a hand-made scan stops at.
      {"https://mp.weixin.qq.com\\@127.0.0.1:8443/s/x?key=K", true, "127.0.0.1", 8443, "mp.weixin.qq.com\\", false},
      {"https://mp.weixin.qq.com%5C@127.0.0.1/s", true, "127.0.0.1", 443, "mp.weixin.qq.com%5C", false},
      {"https://127.0.0.1#@mp.weixin.qq.com/s", true, "127.0.0.1", 443, "", false},
      {"https://127.0.0.1?@mp.weixin.qq.com/s", true, "127.0.0.1", 443, "", false},
      {"https://u:p@mp.weixin.qq.com/s", true, "mp.weixin.qq.com", 443, "u:p", false},
      {"https://mp.weixin.qq.com:8443/s", true, "mp.weixin.qq.com", 8443, "", false},
      {"https://mp.weixin.qq.com.evil.example/s", true, "mp.weixin.qq.com.evil.example", 443, "", false},
      {"https://evil.example/mp.weixin.qq.com/s", true, "evil.example", 443, "", false},
      {"https://mp.weixin.qq.com:80/s", true, "mp.weixin.qq.com", 80, "", false},
      {"mp.weixin.qq.com/s?__biz=B", false, "", 0, "", false},
      {" https://mp.weixin.qq.com/s", false, "", 0, "", false},
      {"", false, "", 0, "", false},
  };
  for (const auto& c : cases) {
    Address address;
    ASSERT_EQ(ReadAddress(c.text, &address), c.reads) << c.text;
    EXPECT_EQ(IsPlatformAddress(c.text), c.platform) << c.text;
    if (!c.reads) continue;
    EXPECT_EQ(address.host, c.host) << c.text;
    EXPECT_EQ(address.port, c.port) << c.text;
    EXPECT_EQ(address.userinfo, c.userinfo) << c.text;
  }
}

TEST(AddressTest, ReadsQueryValues) {
  const struct {
    std::string_view url;
    std::string_view name;
    std::optional<std::string> value;
    std::optional<std::string> written;
  } cases[] = {
      {"https://h/s?__biz=B&mid=1&idx=2", "idx", "2", "2"},
      {"https://h/s?idx=2&mid=1&__biz=B", "__biz", "B", "B"},  // any order
      {"https://h/s?__biz=B&amp;mid=1&amp;idx=2#rd", "mid", "1", "1"},
      {"https://h/s?__biz=MzA5%3D%3D&mid=1", "__biz", "MzA5==", "MzA5%3D%3D"},
      {"https://h/s?mid=&idx=1", "mid", "", ""},
      {"https://h/s?mid&idx=1", "mid", "", ""},
      {"https://h/s?monkey=1&keys=2", "key", std::nullopt, std::nullopt},
      {"https://h/s?a=1#idx=2", "idx", std::nullopt, std::nullopt},  // the fragment is no query
      {"https://h/s?mid=1&mid=2", "mid", "1", "1"},
      {"not an address?mid=1", "mid", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QueryValue(c.url, c.name), c.value) << c.url << " " << c.name;
    EXPECT_EQ(WrittenQueryValue(c.url, c.name), c.written) << c.url << " " << c.name;
  }
}

// What an address keeps once it is stored, shown or sent elsewhere.
TEST(AddressTest, KeepsOnlyWhatIdentifies) {
  const struct {
    std::string_view url;
    std::string_view kept;
  } cases[] = {
      {"https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=2&sn=S&chksm=C&scene=126&sessionid=1767139200&key=K&ascene=1"
       "&uin=U&devicetype=Windows+10+x64&exportkey=E&acctmode=0&pass_ticket=P&wx_header=0#rd",
       "https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=2&sn=S&chksm=C"},
      {"https://mp.weixin.qq.com/s?key=K&idx=2&pass_ticket=P&__biz=B&mid=1", "https://mp.weixin.qq.com/s?idx=2&__biz=B&mid=1"},
      {"http://mp.weixin.qq.com/s?__biz=B&amp;mid=1&amp;uin=U&amp;idx=1", "http://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1"},
      {"https://mp.weixin.qq.com/s/AbC-12_x?key=K&pass_ticket=P#rd", "https://mp.weixin.qq.com/s/AbC-12_x"},
      {"https://mp.weixin.qq.com/mp/appmsgalbum?__biz=QUJD&action=getalbum&album_id=88&scene=173&count=3#wechat_redirect",
       "https://mp.weixin.qq.com/mp/appmsgalbum?__biz=QUJD&action=getalbum&album_id=88"},
      {"https://mp.weixin.qq.com/mp/homepage?__biz=B&hid=3&cid=7&appmsg_token=T&wxtoken=W",
       "https://mp.weixin.qq.com/mp/homepage?__biz=B&hid=3&cid=7"},
      {"https://mp.weixin.qq.com/mp/appmsg/show?__biz=MzA5%3D%3D&appmsgid=100&itemidx=1",
       "https://mp.weixin.qq.com/mp/appmsg/show?__biz=MzA5%3D%3D&appmsgid=100&itemidx=1"},
      {"https://mp.weixin.qq.com\\@127.0.0.1:8443/s/x?mid=1&key=K", "https://127.0.0.1:8443/s/x?mid=1"},
      {"https://user:secret@MP.weixin.qq.com/s?mid=1", "https://mp.weixin.qq.com/s?mid=1"},
      {"https://h/s?monkey=1&keys=2", "https://h/s"},
      {"https://h/s?key=K", "https://h/s"},
      {"https://h", "https://h/"},
      {"no address?key=K#x", "no address"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressWithoutSecrets(c.url), c.kept) << c.url;
}

TEST(AddressTest, OnlyWebAddressesBecomeLinks) {
  EXPECT_EQ(LinkAddress("https://h/s?__biz=B&key=K"), "https://h/s?__biz=B");
  EXPECT_EQ(LinkAddress("HTTP://h/s"), "http://h/s");
  EXPECT_EQ(LinkAddress("javascript:alert(1)//https://h/"), "");
  EXPECT_EQ(LinkAddress("data:text/html,<svg/onload=alert(1)>"), "");
  EXPECT_EQ(LinkAddress("/s?__biz=B"), "");
}

TEST(AddressTest, FindsTheSessionValues) {
  EXPECT_EQ(SecretValues("https://h/s?__biz=B&key=K1&uin=MTIz%3D%3D&scene=1&pass_ticket=a%2Bb&amp;exportkey=E#wxtoken=W"),
            (std::vector<std::string>{"K1", "MTIz%3D%3D", "MTIz==", "a%2Bb", "a+b", "E", "W"}));
  // A line libcurl refuses still gives its values.
  EXPECT_EQ(SecretValues("mp.weixin.qq.com/s?appmsg_token=T&sessionid=S"), (std::vector<std::string>{"T", "S"}));
  EXPECT_TRUE(SecretValues("https://h/s/AbC").empty());
  EXPECT_TRUE(SecretValues("https://h/s?key=&mid=1").empty());
}

TEST(AddressTest, SecretsAreNeverIdentifying) {
  for (const std::string_view name : {"key", "pass_ticket", "appmsg_token", "uin", "exportkey", "wxtoken"}) {
    EXPECT_TRUE(IsSecretParameter(name)) << name;
    EXPECT_FALSE(IsIdentifyingParameter(name)) << name;
  }
  for (const std::string_view name : {"__biz", "mid", "idx", "sn", "album_id"}) {
    EXPECT_TRUE(IsIdentifyingParameter(name)) << name;
    EXPECT_FALSE(IsSecretParameter(name)) << name;
  }
}

}  // namespace
}  // namespace work
