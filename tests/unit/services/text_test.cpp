#include "services/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vantorel {
namespace {

constexpr CodePage kBoth[] = {CodePage::kUtf8, CodePage::kGbk};
const char* Name(CodePage cp) { return cp == CodePage::kUtf8 ? "utf8" : "gbk"; }

TEST(DetectCodePage, ValidUtf8IsUtf8AndAnythingElseGbk) {
  struct Case {
    const char* name;
    std::string bytes;
    CodePage expected;
  } cases[] = {
      {"ascii", "<img src=a.gif>", CodePage::kUtf8},
      {"empty", "", CodePage::kUtf8},
      {"chinese utf8", "新闻<img", CodePage::kUtf8},
      {"gbk bytes", "\xC4\xE3\xBA\xC3<img", CodePage::kGbk},
      {"truncated utf8 at end", "ab\xE6\x96", CodePage::kGbk},
      {"overlong", "\xC0\xAF", CodePage::kGbk},
      {"surrogate", "\xED\xA0\x80", CodePage::kGbk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectCodePage(c.bytes), c.expected);
  }
}

TEST(Find, SearchesByCharacterSteps) {
  struct Case {
    const char* name;
    std::string text, pattern;
    bool ignore_case;
    CodePage cp;
    long from, expected;
  } cases[] = {
      {"plain", "abcabc", "c", false, CodePage::kUtf8, 1, 3},
      {"from position", "abcabc", "c", false, CodePage::kUtf8, 4, 6},
      {"p below 1 counts as 1", "abc", "a", false, CodePage::kUtf8, -3, 1},
      {"p past end", "abc", "a", false, CodePage::kUtf8, 4, -1},
      {"ignore case", "<LINK rel=x>", "<link ", true, CodePage::kUtf8, 1, 1},
      {"case sensitive miss", "<LINK ", "<link ", false, CodePage::kUtf8, 1, -1},
      {"empty pattern", "abc", "", false, CodePage::kUtf8, 1, 1},
      {"empty pattern, empty text", "", "", false, CodePage::kUtf8, 1, -1},
      // Three-byte UTF-8 characters must not swallow the byte after them.
      {"utf8 after chinese", "新闻<img", "<img", true, CodePage::kUtf8, 1, 7},
      {"utf8 after one chinese", "新<img", "<img", true, CodePage::kUtf8, 1, 4},
      // Under GBK a byte of 0x80 or more starts a two-byte character, so a
      // match is never reported at its second byte.
      {"gbk second byte never matched", "\xC4<a", "<a", false, CodePage::kGbk, 1, -1},
      {"gbk after whole char", "\xC4\xE3<a", "<a", false, CodePage::kGbk, 1, 3},
      {"gbk trailing lone lead byte", "ab\xC4", "\xC4", false, CodePage::kGbk, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Find(c.text, c.pattern, c.ignore_case, c.cp, c.from), c.expected);
  }
}

TEST(FindReverse, LastOccurrenceBeforePosition) {
  for (CodePage cp : kBoth) {
    SCOPED_TRACE(Name(cp));
    EXPECT_EQ(FindReverse("a<b<c", "<", false, cp, 4), 2);
    EXPECT_EQ(FindReverse("a<b<c", "<", false, cp), 4);
    EXPECT_EQ(FindReverse("a<b<c", "<", false, cp, 1), -1);
    EXPECT_EQ(FindReverse("a<b<c", "x", false, cp), -1);
    EXPECT_EQ(FindReverse("abab", "AB", true, cp), 3);
    EXPECT_EQ(FindReverse("abc", "", false, cp), 1);
    EXPECT_EQ(FindReverse("", "", false, cp), -1);
  }
  // "<" lying wholly before position 5 but only as a whole occurrence.
  EXPECT_EQ(FindReverse("ab<c", "<c", false, CodePage::kUtf8, 4), -1);
}

TEST(ReplaceAll, ReplacesNonOverlappingOccurrences) {
  struct Case {
    const char* name;
    std::string text, s, r;
    bool case_sensitive;
    long from, count;
    std::string expected;
  } cases[] = {
      {"ignore case", "aAa", "a", "b", false, 1, -1, "bbb"},
      {"case sensitive", "aAa", "a", "b", true, 1, -1, "bAb"},
      {"count one", "aAa", "a", "b", false, 1, 1, "bAa"},
      {"count zero", "aaa", "a", "b", false, 1, 0, "aaa"},
      {"from position", "aaa", "a", "b", false, 2, -1, "abb"},
      {"past end", "aaa", "a", "b", false, 4, -1, "aaa"},
      {"empty pattern", "aaa", "", "b", false, 1, -1, "aaa"},
      {"no overlap", "aaaa", "aa", "x", true, 1, -1, "xx"},
      {"replacement not searched again", "ab", "a", "aa", true, 1, -1, "aab"},
      {"removal", "x<link a>y<LINK a>z", "<link a>", "", false, 1, -1, "xyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplaceAll(c.text, c.s, c.r, c.case_sensitive, CodePage::kUtf8, c.from, c.count), c.expected);
  }
  // A GBK character whose second byte equals the pattern is left whole.
  EXPECT_EQ(ReplaceAll("\xC4\x61"
                       "a",
                       "a", "b", true, CodePage::kGbk),
            "\xC4\x61"
            "b");
}

TEST(Slicing, LeftRightMidAndReplaceAt) {
  EXPECT_EQ(TextLeft("abc", 2), "ab");
  EXPECT_EQ(TextLeft("abc", 9), "abc");
  EXPECT_EQ(TextLeft("abc", 0), "");
  EXPECT_EQ(TextRight("abc", 2), "bc");
  EXPECT_EQ(TextRight("abc", -1), "");
  EXPECT_EQ(TextMid("abcdef", 2, 3), "bcd");
  EXPECT_EQ(TextMid("abcdef", 5, 9), "ef");
  EXPECT_EQ(TextMid("abc", 0, 2), "");
  EXPECT_EQ(TextMid("abc", 4, 2), "");
  EXPECT_EQ(TextMid("abc", 1, 0), "");
  EXPECT_EQ(ReplaceAt("abcdef", 2, 2, "XY"), "aXYdef");
  EXPECT_EQ(ReplaceAt("abc", 0, 1), "bc");
  EXPECT_EQ(ReplaceAt("abc", 9, 2, "!"), "abc!");
  EXPECT_EQ(TextLength("新"), 3);
}

TEST(Spaces, RemoveAndTrimUnderEachCodePage) {
  struct Case {
    const char* name;
    CodePage cp;
    std::string text, removed, trimmed;
  } cases[] = {
      {"half-width", CodePage::kUtf8, "  a b  ", "ab", "a b"},
      {"tabs stay", CodePage::kUtf8, "\ta b\t", "\tab\t", "\ta b\t"},
      {"utf8 full-width", CodePage::kUtf8,
       "\xE3\x80\x80"
       "a\xE3\x80\x80"
       "b ",
       "ab",
       "a\xE3\x80\x80"
       "b"},
      {"gbk full-width", CodePage::kGbk,
       "\xA1\xA1"
       "a\xA1\xA1"
       "b ",
       "ab",
       "a\xA1\xA1"
       "b"},
      {"gbk lone lead byte at end goes", CodePage::kGbk, "ab\xC4", "ab\xC4", "ab"},
      {"utf8 full-width is not a gbk space", CodePage::kGbk, "\xE3\x80\x80", "\xE3\x80\x80", "\xE3\x80"},
      {"only spaces", CodePage::kUtf8, "   ", "", ""},
      {"line breaks stay", CodePage::kUtf8, "\r\n a \r\n", "\r\na\r\n", "\r\n a \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RemoveSpaces(c.text, c.cp), c.removed);
    EXPECT_EQ(Trim(c.text, c.cp), c.trimmed);
  }
}

TEST(CaseAndCompare, AsciiOnlyFolding) {
  EXPECT_EQ(ToLower("ABC<IMG>", CodePage::kUtf8), "abc<img>");
  // The second byte of a GBK character is never folded, even when it is a letter.
  EXPECT_EQ(ToLower("\xC4"
                    "A"
                    "B",
                    CodePage::kGbk),
            "\xC4"
            "Ab");
  EXPECT_EQ(ToLower("\xC4\xB0I", CodePage::kUtf8), "\xC4\xB0i");  // no Turkish dotless i
  EXPECT_EQ(Compare("abc", "ABC", false, CodePage::kUtf8), 0);
  EXPECT_LT(Compare("abc", "ABD", false, CodePage::kUtf8), 0);
  EXPECT_GT(Compare("abc", "ABC", true, CodePage::kUtf8), 0);
  EXPECT_TRUE(EqualsNoCase("Http://", "hTTP://"));
  EXPECT_TRUE(StartsWithNoCase("HTTPS://x", "https://"));
  EXPECT_FALSE(StartsWithNoCase("http", "https://"));
}

// Random texts for the checks against plain walks over the characters: long
// runs of high bytes with rare ASCII bytes, some of them below 0x40, so that
// runs of either parity cross the blocks and words the fast paths read.
class HighRunTexts {
 public:
  std::string Next() {
    const size_t n = Draw() % 300;
    const unsigned ascii_in_100 = 1 + Draw() % 30;
    std::string t;
    for (size_t k = 0; k < n; ++k) {
      const unsigned pick = Draw() % 100;
      unsigned b = 0x80 + Draw() % 128;
      if (pick < ascii_in_100) b = Draw() % 4 == 0 ? Draw() % 0x40 : 0x40 + Draw() % 0x40;
      t += static_cast<char>(b);
    }
    return t;
  }
  unsigned Draw() {
    state_ = state_ * 1103515245u + 12345u;
    return state_ >> 8;
  }

 private:
  uint32_t state_ = 12345;
};

// The shortcut the scanners take once they know which bytes always stand as
// characters of their own, against a plain walk over the characters.
TEST(OwnCharBytesBelow, AgreesWithAWalkOverTheCharacters) {
  const auto walked = [](std::string_view t, CodePage cp) {
    unsigned lowest = 0x80;
    for (size_t i = 0; i < t.size();) {
      const size_t length = CharLength(t, i, cp);
      for (size_t k = 1; k < length; ++k)
        lowest = std::min<unsigned>(lowest, static_cast<unsigned char>(t[i + k]));
      i += length;
    }
    return lowest >= 0x80 ? 0x80u : lowest >= 0x40 ? 0x40u : 0u;
  };
  HighRunTexts texts;
  unsigned seen[3] = {0, 0, 0};
  for (int round = 0; round < 20000; ++round) {
    const std::string t = texts.Next();
    for (CodePage cp : kBoth) {
      const unsigned want = walked(t, cp);
      ASSERT_EQ(OwnCharBytesBelow(t, cp), want) << Name(cp) << " round " << round;
      if (cp == CodePage::kGbk) ++seen[want == 0 ? 0 : want == 0x40 ? 1 : 2];
    }
  }
  for (unsigned count : seen) EXPECT_GT(count, 100u);
  // A UTF-8 character cut short by an ASCII byte, its lead in the last bytes
  // of the first 64 (so at the end of any block a fast path reads) and the
  // ASCII byte after them.
  for (size_t lead_at = 60; lead_at < 64; ++lead_at) {
    for (const std::string lead : {"\xC3", "\xE4", "\xF0"}) {
      const size_t tails = lead == "\xC3" ? 0 : lead == "\xE4" ? 1 : 2;
      const std::string t =
          std::string(lead_at, 'a') + lead + std::string(tails, '\x80') + "a" + std::string(70, 'a');
      EXPECT_EQ(OwnCharBytesBelow(t, CodePage::kUtf8), 0x40u)
          << "lead at " << lead_at << " needs " << tails + 1;
    }
  }
  // Valid UTF-8 is all characters of their own below 0x80.
  EXPECT_EQ(OwnCharBytesBelow(std::string(70, 'a') + "\xE6\x96\xB0" + std::string(70, 'b'), CodePage::kUtf8),
            0x80u);
}

// From a character start to the first character start at or after a target,
// against stepping one character at a time; targets past the end included.
TEST(NextCharStart, AgreesWithSteppingCharacterByCharacter) {
  HighRunTexts texts;
  for (int round = 0; round < 3000; ++round) {
    const std::string t = texts.Next();
    for (CodePage cp : kBoth) {
      std::vector<size_t> starts;
      for (size_t i = 0; i < t.size(); i += CharLength(t, i, cp)) starts.push_back(i);
      starts.push_back(t.size());
      for (int probe = 0; probe < 8; ++probe) {
        const size_t from = starts[texts.Draw() % starts.size()];
        const size_t target = from + texts.Draw() % (t.size() + 3 - from);
        const size_t want = *std::lower_bound(starts.begin(), starts.end(), std::min(target, t.size()));
        ASSERT_EQ(NextCharStart(t, from, target, cp), want)
            << Name(cp) << " round " << round << " from " << from << " to " << target;
      }
    }
  }
}

TEST(Bytes, TextEndsAtFirstZeroByte) {
  EXPECT_EQ(TextFromBytes(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(TextFromBytes("abc"), "abc");
  EXPECT_EQ(BytesFromText("abc"), "abc");
  EXPECT_EQ(CharFromCode(10), "\n");
}

}  // namespace
}  // namespace vantorel
