/*
 * Checks how one title, as a listing carries it, becomes readable text, a file name stem and the
 * older stems a file may bear instead. Title does all of this from the listed string; CleanTitle
 * is the plain character replacement, tested apart.
 */
#include "model/title.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace work {
namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(TitleTest, OneValueGivesTheReadableTitleTheStemAndTheOlderStems) {
  using Stems = std::vector<std::string>;
  const struct {
    std::string listed;
    std::string readable;
    std::string stem;
    Stems older;
  } cases[] = {
      {"普通标题", "普通标题", "普通标题", {}},
      {"山里的秋天 &amp; 冬天", "山里的秋天 & 冬天", "山里的秋天 & 冬天", {"山里的秋天 &amp; 冬天"}},
      {"年度回顾：2025/2026 &quot;精选&quot;", "年度回顾：2025/2026 \"精选\"", "年度回顾：2025_2026 精选",
       {"年度回顾：2025_2026 &quot;精选&quot;"}},
      {"&lt;b&gt;粗体", "<b>粗体", "b粗体", {"&lt;b&gt;粗体"}},
      // A text share's line break, as the list carries it, reads as a space.
      {"第一行\\n第二行", "第一行 第二行", "第一行 第二行", {"第一行_n第二行"}},
      {"a\tb", "a\tb", "a_b", {"a\tb"}},
      {"CON", "CON", "CON_", {"CON"}},
      {"nul.txt", "nul.txt", "nul_.txt", {"nul.txt"}},
      {"等等...", "等等...", "等等..._", {"等等..."}},
      // Both older stems differ from the stem and from each other.
      {"&amp; 结尾.", "& 结尾.", "& 结尾._", {"&amp; 结尾.", "& 结尾."}},
      {Repeat("长", 100), Repeat("长", 100), Repeat("长", 65), {Repeat("长", 100)}},
      {"", "", "无标题", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listed);
    const Title title(c.listed);
    EXPECT_EQ(title.listed(), c.listed);
    EXPECT_EQ(title.readable(), c.readable);
    EXPECT_EQ(title.stem(), c.stem);
    EXPECT_EQ(title.older_stems(), c.older);
    // Follows the listed text, not the stem, which has a fallback name for an empty title.
    EXPECT_EQ(title.empty(), c.listed.empty());
  }
}

TEST(CleanTitleTest, ReplacesAndRemovesWhatFileNamesCannotHold) {
  EXPECT_EQ(CleanTitle("A/B:C"), "A_B_C");
  EXPECT_EQ(CleanTitle("a\\b*c?d|e"), "a_b_c_d_e");
  // Replaced one for one; runs are not merged.
  EXPECT_EQ(CleanTitle("//"), "__");
  // Quotes and angle brackets vanish, but the trailing space stays.
  EXPECT_EQ(CleanTitle("\"精选\" <1> "), "精选 1 ");
  EXPECT_EQ(CleanTitle("年度回顾：2025/2026 \"精选\""), "年度回顾：2025_2026 精选");
  EXPECT_EQ(CleanTitle("很长的标题 带空格. 和点... &amp;"), "很长的标题 带空格. 和点... &amp;");
  EXPECT_EQ(CleanTitle(""), "");
}

}  // namespace
}  // namespace work
