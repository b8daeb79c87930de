/*
 * Checks name folding from three sides: pairs of names written out by hand, runs of code points,
 * and tables taken from outside the program. The hand-written cases compare two folded names with
 * each other, while the code point tests also check which character a class folds to.
 * UnicodeDataTest builds its own classes from the data files before its test body runs, then
 * compares them with FoldCharacter. FileSystemTableTest makes a small disk image, reads the upcase
 * table out of it and hands that to a shared check. Tests that need data or tools from the machine
 * skip themselves when these are absent.
 */
#include "base/name_fold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"

namespace work {
namespace {

// Turns a code point into text, so that runs given as numbers can go through FoldForCompare as
// whole names do.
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
    // Only the equality of the two folded forms is tested, so a case holds whichever member of a
    // class the fold picks. EXPECT lets the remaining cases run after a failure, and `why` says
    // which rule broke.
    EXPECT_EQ(FoldForCompare(c.a) == FoldForCompare(c.b), c.same) << c.a << " / " << c.b << ": " << c.why;
  }
}

// Whole runs of upper and lower case the file systems fold.
TEST(FoldForCompareTest, WholeRunsOfPairsFoldAlike) {
  // Member i of a run pairs upper + i with lower + i. In the first run, i = 15 pairs U+216F with
  // U+217F.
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
      // Without this a fold that sent the whole run to one character would pass. The neighbour is
      // normally upper + 1, but for U+2183 that is its own lower case U+2184, so U+2185 is taken
      // instead.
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
    // 'a' (0x61) becomes 0x41 and 'z' (0x7A) becomes 0x5A, while '{' (0x7B) just past the range
    // stays.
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
    // A character that folds to itself is already the end of its class, so only those that move
    // are checked further.
    if (to == c) continue;
    ++moved;
    // ASSERT stops at the first bad code point; a broken table could otherwise print a failure for
    // each of a great many.
    ASSERT_LT(to, c) << std::hex << static_cast<std::uint32_t>(c);
    // Folding twice must equal folding once, or a name already folded would differ from itself
    // when folded again.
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
  // Ends in a slash because the file names are appended to it directly.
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
      // Fields 12 to 14 hold the simple upper, lower and title case mappings. The size check
      // matters because getline yields no field after a final ';': the line for U+0041 ends in
      // "0061;", gives 14 fields, and joins 0x41 with 0x61 from field 13.
      for (std::size_t i = 12; i < fields.size() && i <= 14; ++i) {
        if (!fields[i].empty()) Join(Hex(fields[0]), Hex(fields[i]));
      }
    }
    while (std::getline(case_folding, line)) {
      // Must come before the next line, which drops lines starting with '#', this one included.
      // The prefix is 14 characters long, so the version is what stands between it and ".txt".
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

  // stoul skips leading blanks, so " 0061" from a field after "; " reads as 0x61. Text without a
  // hex digit throws.
  static char32_t Hex(const std::string& text) { return static_cast<char32_t>(std::stoul(text, nullptr, 16)); }

  // Follows parents up to the one that is its own parent. A code point not seen before is entered
  // as its own root, so a call can grow the map.
  char32_t Root(char32_t c) {
    auto found = parent_.try_emplace(c, c).first;
    while (found->second != c) {
      c = found->second;
      found = parent_.find(c);
    }
    return c;
  }

  // Hangs the higher root under the lower, so a class's root is its lowest code point in whatever
  // order the pairs come. With 0x6B already under 0x4B, joining the Kelvin sign 0x212A to 0x6B
  // finds root 0x4B and puts 0x212A under it. Equal roots change nothing.
  void Join(char32_t a, char32_t b) {
    const char32_t ra = Root(a);
    const char32_t rb = Root(b);
    if (ra < rb) parent_[rb] = ra;
    if (rb < ra) parent_[ra] = rb;
  }

  // Each parent is itself a key, which lets Root use find without checking for the end. A root
  // maps to itself.
  std::map<char32_t, char32_t> parent_;
  std::string version_;
};

TEST_F(UnicodeDataTest, TheTableIsTheDatasClasses) {
  // Checked first, since data of another version would show differences that say nothing about a
  // mistake in the table.
  ASSERT_EQ(version_, NameFoldUnicodeVersion())
      << "the table is of another Unicode version than this machine's data: run scripts/make_name_fold.py";
  // Had the files parsed to nearly nothing, almost every code point would be expected to stay, and
  // the cause would be hard to see.
  ASSERT_GT(parent_.size(), 2000u);
  for (char32_t c = 0; c < 0x110000; ++c) {
    // Looks before calling Root, which would otherwise add an entry for each code point that has
    // no case relation.
    const char32_t expected = parent_.count(c) != 0 ? Root(c) : c;
    ASSERT_EQ(FoldCharacter(c), expected) << std::hex << "U+" << static_cast<std::uint32_t>(c);
  }
}

#ifndef _WIN32
// The upcase tables the file systems' own tools write: every two names one of
// them takes for one file fold alike here. Made in a scratch folder by
// mkfs.exfat (exfatprogs; exFAT's default table) and mkntfs (ntfs-3g, whose
// table follows Windows'), and read back from the image.
class FileSystemTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps test runs going on at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("tolvane-name-fold-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code form does not throw, so a folder that cannot be removed does not fail the
    // test.
    std::filesystem::remove_all(folder_, ignored);
  }

  // Runs `command` with its output to `output` ("" for none); false when it
  // (or its tool) fails.
  static bool Run(const std::string& command, const std::string& output = "") {
    const std::string to = output.empty() ? std::string("/dev/null") : "'" + output + "'";
    // A missing tool makes the shell return a nonzero status, so it looks the same as a tool that
    // failed.
    return std::system((command + " >" + to + " 2>/dev/null").c_str()) == 0;
  }

  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Reads `size` bytes, lowest first, starting from the top one: 34 12 gives 0x1234. The cast
  // stops bytes from 0x80 up being sign-extended, and at() throws when an offset lies past the end
  // of the image.
  static std::uint64_t Little(const std::string& bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
  }

  // What names one file: each UTF-16 unit but the surrogates against the
  // one the table upcases it to.
  static void ExpectFoldedAlike(const std::vector<char16_t>& upcase, const char* table) {
    // Must hold before the loop, which indexes the table with units up to 0xFFFF.
    ASSERT_EQ(upcase.size(), 0x10000u) << table;
    std::size_t mapped = 0;
    for (char32_t unit = 0; unit < 0x10000; ++unit) {
      if (unit >= 0xD800 && unit <= 0xDFFF) continue;
      const char32_t upper = upcase[unit];
      if (upper == unit) continue;
      ++mapped;
      // Checked one way only: what the table joins must fold alike here, but the fold may join
      // more, as it does for the Kelvin sign.
      EXPECT_EQ(FoldCharacter(unit), FoldCharacter(upper))
          << table << " takes U+" << std::hex << static_cast<std::uint32_t>(unit) << " for U+"
          << static_cast<std::uint32_t>(upper);
    }
    EXPECT_GT(mapped, 800u) << table << " read wrong: it upcases next to nothing";
  }

  std::filesystem::path folder_;
};

TEST_F(FileSystemTableTest, ExfatsDefaultUpcaseTable) {
  const std::filesystem::path image = folder_ / "exfat.img";
  // resize_file needs an existing file, so the left side of the comma creates an empty one first.
  std::filesystem::resize_file((std::ofstream(image), image), 8 * 1024 * 1024);
  if (!Run("mkfs.exfat '" + image.string() + "'")) GTEST_SKIP() << "no mkfs.exfat here (apt-get install exfatprogs)";
  const std::string bytes = Read(image);
  // The boot sector's geometry, then the root folder's up-case table entry (type 0x82).
  const std::uint64_t sector = std::uint64_t{1} << Little(bytes, 108, 1);
  const std::uint64_t cluster = sector << Little(bytes, 109, 1);
  const std::uint64_t heap = Little(bytes, 88, 4) * sector;
  // Clusters are numbered from 2, so cluster 2 starts the heap and cluster 5 lies three clusters
  // after it.
  const auto cluster_at = [&](std::uint64_t number) { return heap + (number - 2) * cluster; };
  const std::uint64_t root = cluster_at(Little(bytes, 96, 4));
  std::uint64_t table = 0, length = 0;
  // Directory entries are 32 bytes each; the search covers the first cluster of the root folder.
  for (std::uint64_t entry = root; entry < root + cluster; entry += 32) {
    if (static_cast<unsigned char>(bytes.at(entry)) != 0x82) continue;
    table = cluster_at(Little(bytes, entry + 20, 4));
    length = Little(bytes, entry + 24, 8);
    break;
  }
  ASSERT_GT(length, 0u) << "no up-case table in the image";
  // Compressed: 0xFFFF n stands for n units that upcase to themselves.
  std::vector<char16_t> upcase;
  for (std::uint64_t at = table; at + 1 < table + length && upcase.size() < 0x10000; at += 2) {
    const auto value = static_cast<char16_t>(Little(bytes, at, 2));
    // A marker needs a count after it, so 0xFFFF as the last unit is taken as a plain value.
    if (value == 0xFFFF && at + 3 < table + length) {
      at += 2;
      // The current size is the next unit to fill, so pushing it maps that unit to itself. FFFF
      // 0061 fills units 0 to 0x60, and the value after it belongs to 'a'.
      for (std::uint64_t n = Little(bytes, at, 2); n > 0; --n) upcase.push_back(static_cast<char16_t>(upcase.size()));
    } else {
      upcase.push_back(value);
    }
  }
  while (upcase.size() < 0x10000) upcase.push_back(static_cast<char16_t>(upcase.size()));
  ExpectFoldedAlike(upcase, "exFAT's default table");
}

TEST_F(FileSystemTableTest, NtfsUpcaseTable) {
  const std::filesystem::path image = folder_ / "ntfs.img";
  const std::filesystem::path table = folder_ / "upcase";
  std::filesystem::resize_file((std::ofstream(image), image), 16 * 1024 * 1024);
  if (!Run("mkntfs -F -f -q '" + image.string() + "'")) GTEST_SKIP() << "no mkntfs here (apt-get install ntfs-3g)";
  // The single quotes keep the shell from expanding $UpCase as a variable. A failure here fails
  // the test instead of skipping it, since the image has been made by now.
  ASSERT_TRUE(Run("ntfscat '" + image.string() + "' '$UpCase'", table.string()));
  const std::string bytes = Read(table);
  std::vector<char16_t> upcase;
  // This table is stored whole, two bytes a unit, so the entry for 0x61 stands at byte 194.
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) upcase.push_back(static_cast<char16_t>(Little(bytes, at, 2)));
  ExpectFoldedAlike(upcase, "NTFS's $UpCase");
}
#endif

}  // namespace
}  // namespace work
