/*
 * Checks how names taken from elsewhere are made fit for a file system and for display.
 * FitFileName replaces control bytes and shortens names over 255 bytes, putting a hash in front of
 * a kept extension, while EscapeControlBytes leaves the length free and writes such bytes as %XX.
 * The long-name test leans on IsValidUtf8 to see that a cut never splits a character.
 */
#include "services/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace vantorel {
namespace {

// Checks structure only: the lead byte gives the length and the bytes after it must look like
// 10xxxxxx. For 0xE6, c >> 4 is 0xE, so two more bytes must follow.
bool IsValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // Length 0 means a stray following byte or a lead above 0xF7. The size test must come before
    // the inner loop, which reads up to s[i + length - 1].
    if (length == 0 || i + length > s.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

TEST(FitFileName, ShortNamesStayAndControlBytesBecomeUnderscores) {
  // The limit counts bytes, so 251 + 4 = 255 still fits unchanged. The explicit length 12 keeps
  // the zero byte, where a plain literal would end.
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "logo.gif", "logo.gif"},
      {"utf-8", "新闻.html", "新闻.html"},
      {"escape", "a\x1b[31mb.gif", "a_[31mb.gif"},
      {"zero, tab, newline, delete", std::string("a\0b\tc\nd\x7f.css", 12), "a_b_c_d_.css"},
      {"exactly 255 bytes", std::string(251, 'n') + ".gif", std::string(251, 'n') + ".gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FitFileName(c.in), c.out);
  }
}

TEST(FitFileName, LongNamesAreCutWithAStableHashBeforeTheExtension) {
  struct Case {
    const char* name;
    std::string in;
    std::string extension;  // what the result must end with
  } cases[] = {
      {"ascii with extension", std::string(300, 'a') + ".gif", ".gif"},
      {"one byte over", std::string(252, 'a') + ".gif", ".gif"},
      {"long extension is not kept", "a." + std::string(300, 'x'), ""},
      {"no extension", std::string(400, 'z'), ""},
      {"three-byte characters",
       [] {
         std::string s;
         for (int i = 0; i < 120; ++i) s += "新";
         return s + ".html";
       }(),
       ".html"},
      {"four-byte characters",
       [] {
         // The single "x" shifts the four-byte characters to offsets 1, 5, 9 and so on, so a cut
         // at a multiple of four would land inside one.
         std::string s = "x";
         for (int i = 0; i < 80; ++i) s += "\xF0\x9F\x98\x80";
         return s + ".png";
       }(),
       ".png"},
      {"control bytes", std::string(300, '\x1b') + ".js", ".js"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fitted = FitFileName(c.in);
    EXPECT_LE(fitted.size(), 255u);
    EXPECT_GE(fitted.size(), 240u);  // cut only as far as needed
    EXPECT_EQ(fitted, FitFileName(c.in));
    EXPECT_EQ(fitted.substr(fitted.size() - c.extension.size()), c.extension);
    EXPECT_EQ(fitted.find_first_of(std::string("\0\x1b", 2)), std::string::npos);
    if (IsValidUtf8(c.in)) {
      EXPECT_TRUE(IsValidUtf8(fitted)) << fitted;
    }
  }
  // Names alike up to the cut stay apart.
  std::string stem(300, 'a');
  // The stems differ only at byte 301, beyond any cut, so the hash alone can tell them apart.
  EXPECT_NE(FitFileName(stem + "1.gif"), FitFileName(stem + "2.gif"));
  // Both names turn into the same underscores, so the hash has to cover the bytes as they were
  // before the replacement.
  EXPECT_NE(FitFileName(std::string(300, '\x01')), FitFileName(std::string(300, '\x02')));
}

TEST(EscapeControlBytes, ShowsEveryControlByteAsPercentHex) {
  EXPECT_EQ(EscapeControlBytes("http://h/a\x1b[2Jb.gif"), "http://h/a%1B[2Jb.gif");
  EXPECT_EQ(EscapeControlBytes(std::string("\0\r\n\t\x7f", 5)), "%00%0D%0A%09%7F");
  // Spaces, UTF-8 bytes and an existing "%20" pass through as they are, so the result is for
  // showing and cannot be decoded back reliably.
  EXPECT_EQ(EscapeControlBytes("http://h/新 闻%20.gif"), "http://h/新 闻%20.gif");
}

}  // namespace
}  // namespace vantorel
