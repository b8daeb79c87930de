#include "base/find_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace work {
namespace {

constexpr std::size_t npos = std::string_view::npos;

std::size_t NaivePair(std::string_view text, std::size_t from, char first, char second, std::size_t distance) {
  for (std::size_t i = from; i < text.size() && i + distance < text.size(); ++i) {
    if (text[i] == first && text[i + distance] == second) return i;
  }
  return npos;
}

// Texts of a three-letter alphabet, so that matches are everywhere: at the
// start, inside and across the 16-byte steps, and in the last bytes.
std::string RandomText(std::mt19937& random, std::size_t size) {
  std::string text(size, 'a');
  for (char& c : text) c = "abc"[random() % 3];
  return text;
}

TEST(FindTextTest, AgreesWithStringFindEverywhere) {
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    const std::string text = RandomText(random, random() % 80);
    const std::string needle = RandomText(random, random() % 7);
    for (std::size_t from = 0; from <= text.size() + 1; ++from) {
      ASSERT_EQ(FindText(text, needle, from), std::string_view(text).find(needle, from))
          << "text " << text << " needle " << needle << " from " << from;
    }
  }
}

TEST(FindTextTest, FindsLongNeedlesInLongTexts) {
  std::mt19937 random(11);
  const std::string needle = "class=\"pay__notice-btn-wrp\"";
  for (std::size_t at : {std::size_t{0}, std::size_t{15}, std::size_t{16}, std::size_t{4093}, std::size_t{4096 - needle.size()}}) {
    std::string text = RandomText(random, 4096);
    // A near miss first: the first and last bytes in place, the middle not.
    text.replace(at / 2, needle.size(), "c" + std::string(needle.size() - 2, 'x') + "\"");
    text.replace(at, needle.size(), needle);
    EXPECT_EQ(FindText(text, needle), at);
    EXPECT_EQ(FindText(text, needle, at + 1), npos);
  }
  EXPECT_EQ(FindText(std::string(100000, 'c'), needle), npos);
}

TEST(FindBytePairTest, AgreesWithANaiveScan) {
  std::mt19937 random(3);
  for (int round = 0; round < 300; ++round) {
    const std::string text = RandomText(random, random() % 70);
    const std::size_t distance = random() % 20;
    const char first = "abc"[random() % 3];
    const char second = "abc"[random() % 3];
    for (std::size_t from = 0; from <= text.size() + 1; ++from) {
      ASSERT_EQ(FindBytePair(text, from, first, second, distance), NaivePair(text, from, first, second, distance))
          << "text " << text << " pair " << first << second << " distance " << distance << " from " << from;
    }
  }
}

// Every match of a text that grows in pieces, found in order, is a match of
// the whole text, and none is missed.
// Dense texts, so that the steps' room for hits fills and is handed over
// many times in one call; ends anywhere up to the last position whose pair
// lies in the text.
TEST(FindBytePairsTest, EveryPositionOfBothPairsInOrder) {
  std::mt19937 random(19);
  for (int round = 0; round < 1500; ++round) {
    const std::string text = RandomText(random, random() % (round % 10 == 0 ? 3000 : 90));
    BytePair pairs[2];
    for (BytePair& pair : pairs) {
      pair.first = "abc"[random() % 3];
      pair.second = "abc"[random() % 3];
      pair.distance = 1 + random() % 6;
      pair.end = text.size() > pair.distance ? random() % (text.size() - pair.distance + 1) : 0;
    }
    const std::size_t from = random() % (text.size() + 2);
    std::vector<std::size_t> expected;
    for (std::size_t i = from; i < text.size(); ++i) {
      for (std::size_t k = 0; k < 2; ++k) {
        const BytePair& pair = pairs[k];
        if (i < pair.end && text[i] == pair.first && text[i + pair.distance] == pair.second) expected.push_back(2 * i + k);
      }
    }
    std::vector<std::size_t> found = {7};  // what the caller had stays
    FindBytePairs(text, from, pairs, found);
    ASSERT_EQ(found.front(), 7u);
    found.erase(found.begin());
    ASSERT_EQ(found, expected) << "text " << text << " from " << from;
  }
}

TEST(FindInGrowingTextTest, FindsWhatTheWholeTextHolds) {
  std::mt19937 random(13);
  for (int round = 0; round < 2000; ++round) {
    const std::string text = RandomText(random, random() % 120);
    const std::string needle = RandomText(random, 1 + random() % 4);
    std::vector<std::size_t> found;
    GrowingSearch search{needle};
    for (std::size_t arrived = 0; arrived < text.size();) {
      arrived = std::min(text.size(), arrived + 1 + random() % 9);
      for (std::size_t at; (at = FindInGrowingText(search, std::string_view(text).substr(0, arrived))) != npos;) {
        found.push_back(at);
        search.from = at + 1;
      }
    }
    std::vector<std::size_t> expected;
    for (std::size_t at = text.find(needle); at != npos; at = text.find(needle, at + 1)) expected.push_back(at);
    ASSERT_EQ(found, expected) << "text " << text << " needle " << needle;
  }
}

// Several needles in one pass give, each, what a search of its own gives:
// long texts cross the 16- and 32-byte steps, needles share the pass's
// buckets past eight, and more than sixteen at once are looked for too. A search that has its match already keeps it.
TEST(FindEachTest, EachNeedleGetsItsOwnFirstMatch) {
  std::mt19937 random(17);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomText(random, random() % 300);
    const std::size_t starts_end = random() % (text.size() + 8);
    std::vector<std::string> needles(1 + random() % 19);
    for (std::string& needle : needles) needle = RandomText(random, 2 + random() % 7);
    std::vector<Search> searches;
    for (const std::string& needle : needles) {
      Search search{needle, random() % (text.size() + 2)};
      if (random() % 8 == 0) search.at = 5;  // found before
      searches.push_back(search);
    }
    const std::vector<Search> before = searches;
    FindEach(text, starts_end, searches);
    for (std::size_t k = 0; k < searches.size(); ++k) {
      std::size_t expected = before[k].at;
      if (expected == npos) {
        for (std::size_t at = text.find(needles[k], before[k].from); at != npos && at < starts_end;
             at = text.find(needles[k], at + 1)) {
          expected = at;
          break;
        }
      }
      ASSERT_EQ(searches[k].at, expected) << "text " << text << " needle " << needles[k] << " from "
                                          << before[k].from << " starts before " << starts_end;
    }
  }
}

}  // namespace
}  // namespace work
