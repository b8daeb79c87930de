#include "base/name_fold.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"

namespace work {
namespace {

std::string Utf8(char32_t c) {
  std::string out;
  AppendUtf8(c, out);
  return out;
}

// Names that are one file, or two, on the file systems our users save to.
TEST(FoldForCompareTest, NamesOneFileThereFoldAlikeHere) {
  const struct {
    std::string_view a;
    std::string_view b;
    bool same;
    const char* why;
  } cases[] = {
      {"Hello.html", "HELLO.HTML", true, "ASCII letters: every case-blind file system"},
      {"Ünïcödé", "ÜNÏCÖDÉ", true, "Latin-1 letters"},
      {"ÿ", "Ÿ", true, "U+00FF upcases to U+0178, outside Latin-1"},
      {"Łódź", "ŁÓDŹ", true, "Latin Extended-A"},
      {"ǎ", "Ǎ", true, "Latin Extended-B"},
      {"Việt Nam", "VIỆT NAM", true, "Latin Extended Additional"},
      {"αβγ ς", "ΑΒΓ Σ", true, "Greek, final sigma upcases to Σ"},
      {"σ", "ς", true, "both sigmas upcase to Σ"},
      {"ά έ ώ", "Ά Έ Ώ", true, "Greek with tonos"},
      {"Привет ёж", "ПРИВЕТ ЁЖ", true, "Cyrillic"},
      {"ｗｉｄｅ", "ＷＩＤＥ", true, "fullwidth Latin"},
      {"漫谈第Ⅰ期", "漫谈第ⅰ期", true, "Roman numerals: NTFS and exFAT upcase ⅰ to Ⅰ"},
      {"ⓐⓑⓒ", "ⒶⒷⒸ", true, "circled letters upcase"},
      {"Հայերեն", "ՀԱՅԵՐԵՆ", true, "Armenian"},
      {"ა", "Ა", true, "Georgian Mkhedruli upcases to Mtavruli (Unicode 11)"},
      {"ⴀ", "Ⴀ", true, "Georgian Nuskhuri upcases to Asomtavruli"},
      {"ꭰ", "Ꭰ", true, "Cherokee small letters upcase to the capitals"},
      {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", true,
       "Deseret 𐐨/𐐀: NTFS and exFAT keep them apart (no surrogate pairs in their tables), case folding "
       "(APFS, Linux casefold) joins them: we join them, the stricter"},
      {"ǅ", "Ǆ", true, "titlecase DŽ upcases to the capital"},
      {"ǆ", "ǅ", true, "small dž and titlecase Dž share the capital"},
      {"K", "\xE2\x84\xAA", true, "the Kelvin sign folds to k: case folding joins them, NTFS does not"},
      {"ı", "I", true, "dotless ı upcases to I"},
      {"İ", "i", true, "İ lowercases to i"},
      {"ſ", "S", true, "long s upcases to S"},
      {"µ", "Μ", true, "the micro sign upcases to Greek Μ"},
      {"ẞ", "ß", true, "capital sharp s lowercases to ß"},
      {"标题", "标题", true, "the same name"},
      {"\xFF" "a", "\xFF" "A", true, "stray bytes stay, the rest folds"},
      {"a", "b", false, "two letters"},
      {"ß", "SS", false, "one character at a time, as NTFS and exFAT fold"},
      {"标题1", "标题2", false, "digits do not fold"},
      {"Ⅰ", "I", false, "the Roman numeral is no letter I anywhere"},
      {"Ⓐ", "A", false, "a circled letter is no letter"},
      {"Ａ", "A", false, "fullwidth and ASCII are two names on NTFS and exFAT"},
      {"é", "e\xCC\x81", false, "names are not normalised (NTFS and exFAT do not)"},
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\x81", false, "two Deseret letters"},
      {"_.", "-,", false, "punctuation does not fold"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FoldForCompare(c.a) == FoldForCompare(c.b), c.same) << c.a << " / " << c.b << ": " << c.why;
  }
}

// Whole runs of upper and lower case the file systems fold.
TEST(FoldForCompareTest, WholeRunsOfPairsFoldAlike) {
  const struct {
    char32_t upper;
    char32_t lower;
    int count;
    const char* why;
  } runs[] = {
      {0x2160, 0x2170, 16, "Roman numerals Ⅰ–Ⅿ and ⅰ–ⅿ"},
      {0x2183, 0x2184, 1, "reversed Roman numeral Ↄ"},
      {0x24B6, 0x24D0, 26, "circled letters Ⓐ–Ⓩ and ⓐ–ⓩ"},
      {0x0531, 0x0561, 38, "Armenian"},
      {0x10A0, 0x2D00, 38, "Georgian Asomtavruli and Nuskhuri"},
      {0x1C90, 0x10D0, 43, "Georgian Mtavruli and Mkhedruli"},
      {0x1CBD, 0x10FD, 3, "Georgian Mtavruli and Mkhedruli, the last three"},
      {0x13A0, 0xAB70, 80, "Cherokee"},
      {0x10400, 0x10428, 40, "Deseret, beyond the Basic Multilingual Plane"},
      {0x104B0, 0x104D8, 36, "Osage"},
      {0x1E900, 0x1E922, 34, "Adlam"},
      {0x0041, 0x0061, 26, "ASCII"},
      {0xFF21, 0xFF41, 26, "fullwidth Latin"},
  };
  for (const auto& run : runs) {
    for (int i = 0; i < run.count; ++i) {
      const char32_t upper = run.upper + static_cast<char32_t>(i);
      const char32_t lower = run.lower + static_cast<char32_t>(i);
      EXPECT_EQ(FoldForCompare(Utf8(upper)), FoldForCompare(Utf8(lower))) << run.why << ", +" << i;
      EXPECT_NE(FoldCharacter(upper), FoldCharacter(upper + 1 == lower ? upper + 2 : upper + 1))
          << run.why << ": a neighbour of +" << i << " folds with it";
    }
  }
}

// What the save plan relies on: an ASCII letter folds to its capital, and
// no digit, dot, "_" or other ASCII character changes, so a folded name
// keeps its ".HTML", "_<ms>" and "_<n>" where they were.
TEST(FoldCharacterTest, AsciiFoldsToCapitalsAndNothingElseMoves) {
  for (char32_t c = 0; c < 0x80; ++c) {
    const char32_t expected = c >= 'a' && c <= 'z' ? c - 0x20 : c;
    EXPECT_EQ(FoldCharacter(c), expected) << static_cast<int>(c);
  }
  EXPECT_EQ(FoldForCompare("标题_1700000000000_2.html"), "标题_1700000000000_2.HTML");
}

// Every code point: the one it folds to is its class's lowest and folds to
// itself; what is no code point (a surrogate, past U+10FFFF) stays.
TEST(FoldCharacterTest, EveryCodePointFoldsToItsClassLowestOnce) {
  std::size_t moved = 0;
  for (char32_t c = 0; c < 0x110000; ++c) {
    const char32_t to = FoldCharacter(c);
    if (to == c) continue;
    ++moved;
    ASSERT_LT(to, c) << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_EQ(FoldCharacter(to), to) << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_FALSE(to >= 0xD800 && to <= 0xDFFF) << std::hex << static_cast<std::uint32_t>(c);
  }
  EXPECT_GT(moved, 1000u);  // a table that folds only ASCII fails here
  for (const char32_t c : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    EXPECT_EQ(FoldCharacter(c), c);
  }
}

// The table against the Unicode data this machine has (Debian's
// unicode-data), read here on its own: two code points fold alike exactly
// when the one-character case relations join them.
class UnicodeDataTest : public ::testing::Test {
 protected:
  static constexpr const char* kData = "/usr/share/unicode/";

  void SetUp() override {
    std::ifstream unicode_data(std::string(kData) + "UnicodeData.txt");
    std::ifstream case_folding(std::string(kData) + "CaseFolding.txt");
    if (!unicode_data || !case_folding) GTEST_SKIP() << "no Unicode data in " << kData << " (apt-get install unicode-data)";
    std::string line;
    while (std::getline(unicode_data, line)) {
      std::vector<std::string> fields;
      std::stringstream split(line);
      for (std::string field; std::getline(split, field, ';');) fields.push_back(field);
      for (std::size_t i = 12; i < fields.size() && i <= 14; ++i) {
        if (!fields[i].empty()) Join(Hex(fields[0]), Hex(fields[i]));
      }
    }
    while (std::getline(case_folding, line)) {
      if (line.starts_with("# CaseFolding-")) version_ = line.substr(14, line.find(".txt") - 14);
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> fields;
      std::stringstream split(line);
      for (std::string field; std::getline(split, field, ';');) fields.push_back(field);
      if (fields.size() < 3) continue;
      const std::string status = fields[1].substr(fields[1].find_first_not_of(' '));
      if (status == "C" || status == "S" || status == "T") Join(Hex(fields[0]), Hex(fields[2]));
    }
  }

  static char32_t Hex(const std::string& text) { return static_cast<char32_t>(std::stoul(text, nullptr, 16)); }

  char32_t Root(char32_t c) {
    auto found = parent_.try_emplace(c, c).first;
    while (found->second != c) {
      c = found->second;
      found = parent_.find(c);
    }
    return c;
  }

  void Join(char32_t a, char32_t b) {
    const char32_t ra = Root(a);
    const char32_t rb = Root(b);
    if (ra < rb) parent_[rb] = ra;
    if (rb < ra) parent_[ra] = rb;
  }

  std::map<char32_t, char32_t> parent_;
  std::string version_;
};

TEST_F(UnicodeDataTest, TheTableIsTheDatasClasses) {
  ASSERT_EQ(version_, NameFoldUnicodeVersion())
      << "the table is of another Unicode version than this machine's data: run scripts/make_name_fold.py";
  ASSERT_GT(parent_.size(), 2000u);
  for (char32_t c = 0; c < 0x110000; ++c) {
    const char32_t expected = parent_.count(c) != 0 ? Root(c) : c;
    ASSERT_EQ(FoldCharacter(c), expected) << std::hex << "U+" << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace work
