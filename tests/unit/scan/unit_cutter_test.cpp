// The walks on texts where a removal reaches past the unit it removes: most
// texts take the short way, these must not.
#include "scan/unit_cutter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel {
namespace {

using Units = std::vector<std::string>;

Units Cut(const std::string& text, const char* open, char close) {
  Units units;
  CutUnits(text, DetectCodePage(text), open, close, [&](const std::string& unit) { units.push_back(unit); });
  return units;
}

Units FlashTags(const std::string& text) {
  Units tags;
  CutFlashTags(text, DetectCodePage(text), [&](const std::string& tag) { tags.push_back(tag); });
  return tags;
}

TEST(UnitCutterTest, RemovalsThatChangeOtherUnits) {
  struct Case {
    const char* name;
    std::string text;
    Units units;
  };
  const Case cases[] = {
      {"well formed: each distinct unit once, in order",
       "<img a><IMG a><img b><img a>",
       {"<img a>", "<img b>"}},
      {"a marker forms across a removed unit", "<im<img a>g b>", {"<img a>", "<img b>"}},
      {"a marker forms across two removed units", "<im<img a><img a>g b>", {"<img a>", "<img b>"}},
      {"a unit holding a marker takes it with it", "<img <img a>b>", {"<img <img a>"}},
      // Taking "<img a>" also takes the end of the unit around the second.
      {"a removal can leave a unit without its end", "<img a><img b<img a>", {"<img a>"}},
      {"a unit that runs over another marker", "<img a><img b<img c>", {"<img a>", "<img b<img c>"}},
      {"a unit that never closes ends the walk", "<img a><img b", {"<img a>"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Cut(c.text, "<img ", '>'), c.units) << c.name;

  // Taking "{c}" also takes the end of the block's unit, which then reads
  // "{a}" and must take the later "{a}" with it.
  EXPECT_EQ(Cut("b{c}@m{a{c}}x{a}", "{", '}'), (Units{"{c}", "{a}"}));
}

TEST(UnitCutterTest, FlashTagsThatEndOtherTags) {
  struct Case {
    const char* name;
    std::string text;
    Units tags;
  };
  const Case cases[] = {
      {"whole tags, each distinct one once",
       "<embed src=\"a.swf\"><EMBED src=\"a.swf\"><embed src=\"b.swf\">",
       {"embed src=\"a.swf\">", "embed src=\"b.swf\">"}},
      // The first tag also ends the second, which loses that end with it.
      {"a tag that ends a longer one",
       "<embed src=\"a.swf\"><xembed src=\"a.swf\">",
       {"embed src=\"a.swf\">"}},
      {"a longer tag first",
       "<xembed src=\"a.swf\"><embed src=\"a.swf\">",
       {"xembed src=\"a.swf\">", "embed src=\"a.swf\">"}},
      // The ".swf" outside any tag: the text after the "<" in front of it up
      // to the next ">" goes first, then what is left around the ".swf".
      {"a .swf after a closed tag", "<a>x.swf>", {"a>", "x.swf>"}},
      {"a .swf without a < in front", "x.swf><embed a.swf>", {"x.swf>", "embed a.swf>"}},
      {"a tag with a < after its .swf", "<embed a.swf<b>", {"embed a.swf<b>"}},
      {"a tag that never closes ends the walk", "<embed a.swf><embed b.swf", {"embed a.swf>"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FlashTags(c.text), c.tags) << c.name;
}

}  // namespace
}  // namespace vantorel
