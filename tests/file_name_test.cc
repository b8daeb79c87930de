/*
 * Checks how a page title becomes file names, down to the temporary name a save writes under.
 * FileStem turns a title into a stem, PlainName or StampedName turns the stem into a page name,
 * and TempName wraps that with a run id in a form IsOurTempName recognises later. Tables pin the
 * exact spelling at each step, and one test chains the steps to hold the longest results to 255
 * bytes and 255 UTF-16 units.
 */
#include "folder/file_name.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace work {
namespace {

std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out.append(piece);
  return out;
}

// UTF-16 units of valid UTF-8: one per character, two above U+FFFF.
std::size_t Utf16Units(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Continuation bytes (10xxxxxx) add nothing, so a character counts once, at its lead byte. The
    // emoji F0 9F 98 80 counts 2, a surrogate pair; the three bytes of 长 count 1.
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Steps from lead byte to lead byte. A stray continuation byte, or a lead of C0, C1 or above F4,
// gets length 0 and fails; empty text passes.
bool ValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    // Must come before the loop below: it keeps text[i + k] inside the text when the last
    // character is cut short.
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

TEST(FileStemTest, MakesEveryTitleANameEveryFileSystemTakes) {
  const std::string long_chinese = Repeat("长", 100);  // 300 bytes
  const std::string long_ascii = Repeat("a", 300);
  const std::string long_emoji = Repeat("\xF0\x9F\x98\x80", 60);  // 240 bytes, 120 UTF-16 units
  // The rules combine: "CON." first gains "_" after the reserved word, before the first dot, then
  // another because a name may not end in a dot, giving "CON_._".
  const struct {
    // A std::string, not a C string, so that the title with a NUL inside keeps all 7 bytes.
    std::string title;
    std::string stem;
  } cases[] = {
      {"普通标题", "普通标题"},
      {"A/B:C*D?E|F\\G", "A_B_C_D_E_F_G"},
      {"\"引号\" <尖括号>", "引号 尖括号"},
      {"a\tb\nc\x1b[31md\x7f", "a_b_c_[31md_"},
      {std::string("前\0后", 7), "前_后"},
      {"CON", "CON_"},
      {"con.txt", "con_.txt"},
      {"nul", "nul_"},
      {"Com1", "Com1_"},
      {"COM0.x.y", "COM0_.x.y"},
      {"aux .说明", "aux_ .说明"},
      {"PRN", "PRN_"},
      {"LPT9", "LPT9_"},
      {"lpt\xC2\xB9", "lpt\xC2\xB9_"},
      {"CONIN$", "CONIN$_"},
      {"CONSOLE", "CONSOLE"},
      {"COM10", "COM10"},
      {"XCON", "XCON"},
      {"", "无标题"},
      {"...", "无标题"},
      {". .", "无标题"},
      {"\"<>\"", "无标题"},
      {"等等...", "等等..._"},
      {"结尾空格 ", "结尾空格 _"},
      {"CON.", "CON_._"},
      {Repeat("a", 194) + "...", Repeat("a", 194) + "_"},  // the cut leaves no room to add
      {"\xFF\xFE" "ab", "\xEF\xBF\xBD\xEF\xBF\xBD" "ab"},
      {"\xE4\xB8", "\xEF\xBF\xBD\xEF\xBF\xBD"},              // a character cut short
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a UTF-16 surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},              // an overlong "/"
      {long_chinese, Repeat("长", 65)},
      {long_ascii, Repeat("a", 195)},
      {"a" + Repeat("长", 100), "a" + Repeat("长", 64)},      // never half a character
      {long_emoji, Repeat("\xF0\x9F\x98\x80", 48)},           // 192 bytes; a 49th makes 196
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileStem(c.title), c.stem) << c.title;
  }
}

TEST(FileNamesTest, PlainStampedAndTemporaryNames) {
  EXPECT_EQ(PlainName("标题"), "标题.html");
  EXPECT_EQ(StampedName("标题", 1700000000, 0), "标题_1700000000000.html");
  // The last argument counts from 0 and the name from 1, with no suffix for the first: 0 adds
  // nothing, 1 adds "_2".
  EXPECT_EQ(StampedName("标题", 1700000000, 1), "标题_1700000000000_2.html");
  EXPECT_EQ(StampedName("标题", 1700000000, 9), "标题_1700000000000_10.html");
  EXPECT_EQ(StampedName("t", 0, 0), "t_0.html");
  // The old names wrapped in 64 bits; a rerun must still find those files.
  EXPECT_EQ(StampedName("t", std::numeric_limits<std::int64_t>::max(), 0), "t_-1000.html");
  // One second before 1970 gives -1000 without wrapping, the same name as the wrapped maximum
  // above.
  EXPECT_EQ(StampedName("t", -1, 0), "t_-1000.html");
  EXPECT_EQ(TempName("标题.html", "k3x9"), ".标题.html.k3x9.part");
  // The dot goes before the last path component, so the temporary file stays in the folder of the
  // finished one.
  EXPECT_EQ(TempName("dir/标题.html", "k3x9"), "dir/.标题.html.k3x9.part");
}

TEST(FileNamesTest, EveryNameOfTheLongestStemFitsBothLimits) {
  const std::string run_id = Repeat("z", 16);
  const std::string titles[] = {Repeat("长", 200), Repeat("a", 400), Repeat("\xF0\x9F\x98\x80", 200),
                                "a" + Repeat("\xF0\x9F\x98\x80", 200), Repeat("\xC3\xA9", 200)};
  // The last date is the first whose milliseconds overflow: 9223372036854776000 wraps to
  // -9223372036854775616, 20 characters with its sign.
  const std::int64_t dates[] = {0, 1700000000, std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max() / 1000 + 1};
  const std::uint32_t ns[] = {0, 1, 99, std::numeric_limits<std::uint32_t>::max()};
  for (const std::string& title : titles) {
    const std::string stem = FileStem(title);
    EXPECT_TRUE(ValidUtf8(stem));
    EXPECT_LE(stem.size(), kMaxStemSize);
    for (const std::int64_t date : dates) {
      for (const std::uint32_t n : ns) {
        const std::string temp = TempName(StampedName(stem, date, n), run_id);
        // The worst case fits exactly: dot 1, stem 195, "_" and date 21, "_" and number 11,
        // ".html" 5, dot and run id 17, ".part" 5, together 255.
        EXPECT_LE(temp.size(), 255u) << temp;
        EXPECT_LE(Utf16Units(temp), 255u) << temp;
      }
    }
  }
}

TEST(FileNamesTest, RunIdsAreShortAndTheirTemporaryNamesRecognised) {
  const std::string first = NewRunId();
  const std::string second = NewRunId();
  EXPECT_NE(first, second);
  EXPECT_EQ(first.size(), 12u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  EXPECT_TRUE(IsOurTempName(TempName("标题_1_2.html", first)));
}

TEST(FileNamesTest, IsOurTempNameKnowsOnlyLeftoversOfSaves) {
  // A run id may have 1 to 16 digits or lower-case letters, and a stem must stand before ".html".
  const struct {
    std::string_view name;
    bool ours;
  } cases[] = {
      {".标题.html.0a9z.part", true},
      {".标题.html.part", true},  // earlier versions' temporary name
      {".a.b.html.run1.part", true},
      {".标题.html.0123456789abcdef.part", true},
      {".标题.html.0123456789abcdefg.part", false},  // run id too long
      {".标题.html.RUN.part", false},
      {".标题.html..part", false},
      {"标题.html.run1.part", false},
      {".html.run1.part", false},
      {".标题.txt.run1.part", false},
      {"标题.html", false},
      {".tolvane-record.sqlite", false},
      {".tolvane-lock", false},
      {".part", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsOurTempName(c.name), c.ours) << c.name;
}

}  // namespace
}  // namespace work
