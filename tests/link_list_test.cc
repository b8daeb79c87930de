#include "listing/link_list.h"

#include <gtest/gtest.h>

namespace work {
namespace {

TEST(ReadLinkListTest, LinksCommentsBlanksAndOtherLines) {
  const LinkList list = ReadLinkList(
      "\xEF\xBB\xBF# 我的收藏\r\n"
      "https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1&sn=S\r\n"
      "\r\n"
      "   http://mp.weixin.qq.com/s/AbCd  \n"
      "  # indented comment\n"
      "https://mp.weixin.qq.com/mp/profile_ext?action=home&__biz=B\n"
      "不是链接\n"
      "ftp://mp.weixin.qq.com/s/AbCd\n"
      "https://mp.weixin.qq.com/s/EfGh");
  EXPECT_EQ(list.links, (std::vector<std::string>{"https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1&sn=S",
                                                  "https://mp.weixin.qq.com/s/AbCd",
                                                  "https://mp.weixin.qq.com/s/EfGh"}));
  ASSERT_EQ(list.rejected.size(), 3u);
  EXPECT_EQ(list.rejected[0].first, 6u);  // an account link is no article link
  EXPECT_EQ(list.rejected[1].second, "不是链接");
  EXPECT_EQ(list.rejected[2].first, 8u);
}

TEST(FailureListTest, RoundTripsWithoutSecrets) {
  const std::vector<std::string> failed = {
      "https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1&sn=S&key=SECRET&pass_ticket=TICKET&uin=MYUIN&exportkey=EXPORT&scene=1",
      "https://mp.weixin.qq.com/s/AbCd"};
  const std::string text = FailureListText(failed);
  EXPECT_EQ(text.find("SECRET"), std::string::npos);
  EXPECT_EQ(text.find("TICKET"), std::string::npos);
  EXPECT_EQ(text.find("MYUIN"), std::string::npos);
  EXPECT_EQ(text.find("EXPORT"), std::string::npos);
  EXPECT_EQ(ReadLinkList(text).links,
            (std::vector<std::string>{"https://mp.weixin.qq.com/s?__biz=B&mid=1&idx=1&sn=S",
                                      "https://mp.weixin.qq.com/s/AbCd"}));
  EXPECT_TRUE(ReadLinkList(text).rejected.empty());
}

}  // namespace
}  // namespace work
