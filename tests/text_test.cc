/*
 * Pins down the text helpers: replacing, cutting and decoding UTF-8, reading decimals, decoding
 * entities and script escapes, and escaping for HTML and the console. Each helper is called by
 * itself on fixed input, with no state shared between tests. Much of the input is malformed on
 * purpose, because callers rely on a defined result there: a length of 0, a value of 0, a clamped
 * limit, or the text left readable.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace work {
namespace {

TEST(ReplaceAllTest, ReplacesEveryOccurrenceWithoutRescanning) {
  // The & put in for the first match stands right before "amp;" and would form a new match if the
  // output were searched again.
  EXPECT_EQ(ReplaceAll("&amp;amp; x &amp;", "&amp;", "&"), "&amp; x &");
  // Matches are taken from the left: the first two letters become "b" and the third is left over.
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
  // The replacement contains the searched text, so a search that went back over its own output
  // would never end.
  EXPECT_EQ(ReplaceAll("http https", "http", "https"), "https httpss");
  EXPECT_EQ(ReplaceAll("none here", "zz", "y"), "none here");
  EXPECT_EQ(ReplaceAll("", "a", "b"), "");
  EXPECT_EQ(ReplaceAll("abc", "abc", ""), "");
}

TEST(ReplaceFirstTest, ReplacesOnlyTheFirst) {
  std::string text = "x-x-x";
  ReplaceFirst(&text, "x", "yy");
  EXPECT_EQ(text, "yy-x-x");
  ReplaceFirst(&text, "absent", "z");
  EXPECT_EQ(text, "yy-x-x");
}

TEST(Utf8Test, PrefixNeverEndsInsideACharacter) {
  const std::string chinese = "文章标题";  // 3 bytes each
  EXPECT_EQ(Utf8Prefix(chinese, 12), chinese);
  // The limit counts bytes. Byte 7 lies inside the third character, which takes bytes 6 to 8, so
  // the cut moves back to 6.
  EXPECT_EQ(Utf8Prefix(chinese, 7), "文章");
  EXPECT_EQ(Utf8Prefix(chinese, 6), "文章");
  EXPECT_EQ(Utf8Prefix("ab文", 4), "ab");
  EXPECT_EQ(Utf8Length("ab文章"), 4u);
}

TEST(Utf8Test, DecodesOneCharacterOrNothing) {
  const struct {
    std::string_view text;
    // A byte offset, not a character count: in the second row 1 skips the "x" and lands on the
    // lead byte 0xC3.
    std::size_t at;
    // Bytes used by the character; 0 means none could be decoded.
    std::size_t length;
    char32_t code;
  } cases[] = {
      {"a", 0, 1, U'a'},
      {"x\xC3\xA9", 1, 2, 0xE9},
      {"\xE6\x96\x87", 0, 3, 0x6587},
      {"\xF0\x90\x90\x80", 0, 4, 0x10400},
      {"\xF4\x8F\xBF\xBF", 0, 4, 0x10FFFF},
      {"\x80", 0, 0, 0},              // a stray continuation byte
      {"\xE6\x96", 0, 0, 0},          // cut short
      {"\xE6" "a\x87", 0, 0, 0},      // broken by an ASCII byte
      {"\xC0\xAF", 0, 0, 0},          // an overlong "/"
      {"\xE0\x80\xAF", 0, 0, 0},      // another overlong "/"
      {"\xED\xA0\x80", 0, 0, 0},      // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", 0, 0, 0},  // past U+10FFFF
      {"\xFF", 0, 0, 0},
  };
  for (const auto& c : cases) {
    char32_t code = 0;
    EXPECT_EQ(DecodeUtf8(c.text, c.at, &code), c.length) << c.text;
    // The code is compared only after success, so its value after a failure is left open.
    if (c.length != 0) EXPECT_EQ(code, c.code) << c.text;
  }
}

struct DecimalCase {
  const char* text;
  // Width of the target type, which sets the limits for clamping; the result is 64 bits wide
  // either way.
  int bits;
  std::int64_t expected;
};

TEST(ReadSignedDecimalTest, SignDigitsAndClamping) {
  constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
  // Two kinds of bad input differ. Text that is not wholly a number gives 0, so "12a" is not read
  // as 12. A proper number out of range gives the nearest limit: "2147483648" at 32 bits becomes
  // 2147483647.
  const DecimalCase cases[] = {
      {"42", 64, 42},
      {"+5", 64, 5},
      {"-17", 64, -17},
      {"007", 64, 7},
      {"", 64, 0},
      {"+", 64, 0},
      {"-", 64, 0},
      {"abc", 64, 0},
      {"1 2", 64, 0},
      {" 12", 64, 0},
      {"1.5", 64, 0},
      {"1,000", 64, 0},
      {"12a", 64, 0},
      {"99999999999999999999", 64, kMax64},
      {"-99999999999999999999", 64, kMin64},
      {"9223372036854775807", 64, kMax64},
      {"-9223372036854775808", 64, kMin64},
      {"9223372036854775808", 64, kMax64},
      {"2147483647", 32, 2147483647},
      {"2147483648", 32, 2147483647},
      {"-2147483648", 32, -2147483648LL},
      {"-2147483649", 32, -2147483648LL},
      {"99999999999999999999", 32, 2147483647},
      {"-5", 32, -5},
  };
  for (const DecimalCase& c : cases) {
    EXPECT_EQ(ReadSignedDecimal(c.text, c.bits), c.expected) << c.text << " at " << c.bits << " bits";
  }
}

struct DecodeCase {
  const char* text;
  const char* expected;
};

TEST(DecodeEntitiesTest, NamedAndNumericReferences) {
  // References that are unknown, empty, zero or without valid digits stay as written, while a
  // surrogate number becomes U+FFFD, as it has no valid UTF-8 form.
  const DecodeCase cases[] = {
      {"Tom &amp; Jerry &quot;精选&quot;", "Tom & Jerry \"精选\""},
      {"&lt;b&gt; &#39;a&#39; &#x27;b&#X27; &apos;", "<b> 'a' 'b' '"},
      {"a&nbsp;b", "a\u00a0b"},
      {"&amp;amp;", "&amp;"},  // one pass
      {"AT&T & co; &unknown; &#; &#0; &#xZZ;", "AT&T & co; &unknown; &#; &#0; &#xZZ;"},
      {"&#128512;", "\U0001F600"},
      {"&#xD800;", "\uFFFD"},
      {"trailing &", "trailing &"},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(DecodeEntities(c.text), c.expected) << c.text;
}

TEST(DecodeJsEscapesTest, TheEscapesOfAStringLiteral) {
  // The pair d83d, de00 joins into one character: 0x10000 + (0x3d << 10) + 0x200 = 0x1F600. A
  // malformed escape loses only its backslash, and a backslash at the very end is kept. Entities
  // are not touched here.
  const DecodeCase cases[] = {
      {"a\\x0ab", "a\nb"},
      {"\\x3cp\\x3e \\x26amp; \\x22", "<p> &amp; \""},
      {"\\u5c71\\n\\t\\'\\\\", "山\n\t'\\"},
      {"\\ud83d\\ude00", "\U0001F600"},
      {"\\xZZ \\u12", "xZZ u12"},
      {"end\\", "end\\"},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(DecodeJsEscapes(c.text), c.expected) << c.text;
}

TEST(EscapeTest, TextAndAttribute) {
  EXPECT_EQ(EscapeHtmlText("a<b>&\"c\""), "a&lt;b&gt;&amp;\"c\"");
  // A quote left as it is would close the attribute and let the rest of the value become a new
  // one; in element text, above, quotes can stay.
  EXPECT_EQ(EscapeAttribute("x\" onload=\"y"), "x&quot; onload=&quot;y");
  EXPECT_EQ(EscapeAttribute("a\"><script>"), "a&quot;&gt;&lt;script&gt;");
}

TEST(ConsoleTextTest, ControlsAndDirectionMarksBecomeVisibleEscapes) {
  const struct {
    const char* why;
    // A std::string and not a pointer, so the row with a NUL can give its length of 10 and keep
    // what follows the NUL.
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain text and CJK stay", "文章 link https://a.example/?x=1&y=\\2", "文章 link https://a.example/?x=1&y=\\2"},
      {"a title sequence: ESC ] ... BEL", "\x1b]0;t\x07", "\\x1b]0;t\\x07"},
      {"clear screen and colours", "\x1b[2J\x1b[1;31m密码\x1b[0m", "\\x1b[2J\\x1b[1;31m密码\\x1b[0m"},
      {"NUL, tab, line ends and DEL", std::string("a\0b\tc\rd\ne\x7f", 10), "a\\x00b\\x09c\\x0dd\\x0ae\\x7f"},
      {"C1 as UTF-8: CSI U+009B and NEL U+0085", "x\xC2\x9B" "2J\xC2\x85", "x\\u009b2J\\u0085"},
      {"U+00A0 is no control", "a\xC2\xA0" "b", "a\xC2\xA0" "b"},
      {"bidi override and isolates", "abc\xE2\x80\xAE" "fdp.exe\xE2\x81\xA6x\xE2\x81\xA9",
       "abc\\u202efdp.exe\\u2066x\\u2069"},
      {"LRM, RLM, ALM, line separator", "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C\xE2\x80\xA8",
       "\\u200e\\u200f\\u061c\\u2028"},
      {"a raw C1 byte (no UTF-8) as a terminal in 8-bit mode reads it", "a\x9b" "2J", "a\\x9b2J"},
      {"cut and overlong sequences", "\xE6\x96" "x\xC0\xAF", "\\xe6\\x96x\\xc0\\xaf"},
      {"an encoded surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
      {"a four-byte character stays", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConsoleText(c.text), c.shown) << c.why;
}

}  // namespace
}  // namespace work
