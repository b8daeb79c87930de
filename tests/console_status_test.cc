#include "ui/console_status.h"

#include <gtest/gtest.h>

namespace work {
namespace {

TEST(ProgressLineTest, PadsToThirtyCodePoints) {
  EXPECT_EQ(ProgressLine(1, 3, "abc"), "正在下载(1/3): " + std::string(22, ' ') + "abc.html\r");
  // Chinese characters count once each, not by their bytes.
  EXPECT_EQ(ProgressLine(2, 3, "文章"), "正在下载(2/3): " + std::string(23, ' ') + "文章.html\r");
  const std::string long_ascii(35, 'x');
  EXPECT_EQ(ProgressLine(3, 3, long_ascii), "正在下载(3/3): " + long_ascii + ".html\r");
}

TEST(ProgressLineTest, CutsLongTitlesAtACharacterBoundary) {
  const std::string ascii(50, 'a');
  EXPECT_EQ(ProgressLine(1, 1, ascii), "正在下载(1/1): " + std::string(40, 'a') + ".html\r");
  // 14 characters of 3 bytes: 42 bytes, so the cut keeps 13 whole ones.
  std::string chinese;
  for (int i = 0; i < 14; ++i) chinese += "字";
  std::string thirteen;
  for (int i = 0; i < 13; ++i) thirteen += "字";
  EXPECT_EQ(ProgressLine(1, 1, chinese), "正在下载(1/1): " + std::string(12, ' ') + thirteen + ".html\r");
}

}  // namespace
}  // namespace work
