#include "state/seen_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/text.h"

namespace vantorel {
namespace {

// A fixed generator, so every run sees the same texts.
class Rng {
 public:
  explicit Rng(uint32_t seed) : state_(seed) {}
  uint32_t Below(uint32_t n) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33) % n;
  }

 private:
  uint64_t state_;
};

// Chunks built from a few pieces, so that the same bytes come back often
// (many equal 6-byte pieces, ties between them) and wide characters, case
// twins and GBK second bytes that look like ASCII stand at every offset.
std::string Chunk(Rng& rng) {
  static const char* const kPieces[] = {"src=\"",       "\"",   "images/", "Images/", ".gif",     "a", "b1",
                                        "\xE4\xB8\xAD", "\xB0", "\xC3",    "url(",    "\x81\x5C", "/", "x"};
  std::string chunk;
  const uint32_t count = rng.Below(12);
  for (uint32_t k = 0; k < count; ++k) chunk += kPieces[rng.Below(sizeof kPieces / sizeof *kPieces)];
  return chunk;
}

// What a query must answer: a plain search of the whole text.
void ExpectAnswers(const SeenLinks& seen, const std::string& text, const std::string& query, CodePage cp) {
  ASSERT_EQ(seen.Contains(query, cp), Contains(text, query, true, cp))
      << "query [" << query << "] text [" << text << "] " << (cp == CodePage::kUtf8 ? "utf8" : "gbk");
}

// SeenLinks against a search of the text it holds, on a base and on a layer
// over it, for queries that occur (pieces of the text, in either letter
// case), that nearly occur (one byte changed) and random ones, short and long.
TEST(SeenLinks, AnswersAsASearchOfTheWholeText) {
  Rng rng(20261220);
  for (int round = 0; round < 1500; ++round) {
    SeenLinks base;
    std::string text;
    const uint32_t chunks = rng.Below(round < 300 ? 6 : 60);
    for (uint32_t i = 0; i < chunks; ++i) {
      const std::string chunk = Chunk(rng);
      base.Append(chunk);
      text += chunk;
    }
    SeenLinks layer(&base);
    std::string whole = text;
    const uint32_t more = rng.Below(20);
    for (uint32_t i = 0; i < more; ++i) {
      const std::string chunk = Chunk(rng);
      layer.Append(chunk);
      whole += chunk;
    }
    ASSERT_EQ(layer.Text(), whole);
    for (int q = 0; q < 25; ++q) {
      std::string query;
      const uint32_t kind = rng.Below(4);
      if (kind < 3 && !whole.empty()) {
        const uint32_t from = rng.Below(static_cast<uint32_t>(whole.size()));
        query = whole.substr(from, 1 + rng.Below(40));
        if (kind == 1) query[rng.Below(static_cast<uint32_t>(query.size()))] ^= 0x01;
        if (kind == 2) {
          for (char& c : query) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        }
      } else {
        query = Chunk(rng);
      }
      for (CodePage cp : {CodePage::kUtf8, CodePage::kGbk}) {
        ExpectAnswers(base, text, query, cp);
        ExpectAnswers(layer, whole, query, cp);
      }
    }
  }
}

// A chunk that ends inside a character: the next chunk's first byte is that
// character's tail, in the code pages where the last byte leads a longer
// character, even when the next chunk is all ASCII.
TEST(SeenLinks, AChunkAfterACutCharacterStartsInsideIt) {
  struct Case {
    const char* first;
    bool utf8;  // whether "abc\"" is found in UTF-8
    bool gbk;   // and in GBK
  } cases[] = {
      {"src=\"\xB0", true, false},      // a stray byte in UTF-8, a first byte in GBK
      {"src=\"\xC3", false, false},     // a first byte in both
      {"src=\"\xE4\xB8", false, true},  // the last byte needs one more in UTF-8 only
      {"src=\"", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    for (const bool layered : {false, true}) {
      SeenLinks base;
      SeenLinks layer(&base);
      SeenLinks& seen = layered ? layer : base;
      seen.Append(c.first);
      seen.Append("abc\"");
      EXPECT_EQ(seen.Contains("abc\"", CodePage::kUtf8), c.utf8);
      EXPECT_EQ(seen.Contains("abc\"", CodePage::kGbk), c.gbk);
      seen.Append("abc\"");  // the same bytes at a character start
      EXPECT_TRUE(seen.Contains("abc\"", CodePage::kUtf8));
      EXPECT_TRUE(seen.Contains("abc\"", CodePage::kGbk));
    }
  }
}

}  // namespace
}  // namespace vantorel
