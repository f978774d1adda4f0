/*
 * Checks how the address of a page's base tag is read, from the tag's marker to the cleaned value.
 * An empty result stands for a page without a usable tag. The table lets DetectCodePage choose the
 * code page from the bytes, while the last test sets GBK itself to show that the marker is matched
 * by character and not by byte.
 */
#include "scan/base_href.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

struct Case {
  const char* name;
  const char* page;
  const char* base_href;
};

TEST(FindBaseHrefTest, ReadsTheFirstBaseTag) {
  // The marker includes the space after the tag name, so a tab or line break there hides the tag
  // and the search goes on to a later one. The literals with a full-width space are split before
  // the b because a hex escape would otherwise take that letter as a further digit.
  const Case cases[] = {
      {"no base tag", "<html><head></head></html>", ""},
      {"no href", "<base target=_blank>", ""},
      {"double quotes", "<base href=\"http://h.test/d/\">", "http://h.test/d/"},
      {"upper case, single quotes", "<BASE HREF='/d/'>", "/d/"},
      {"unquoted", "<base href=/d/>", "/d/"},
      {"unquoted before another attribute", "<base href=/d/ target=_top>", "/d/"},
      {"spaces around = and inside the value", "<base href = '/a b/' />", "/ab/"},
      {"unquoted value with =", "<base href=/d/?a=b>", "/d/?a="},
      {"query and fragment kept", "<base href=\"/D/?q=1#f\">", "/D/?q=1#f"},
      {"only the first base tag", "<base href='/one/'><base href='/two/'>", "/one/"},
      {"tab after the tag name", "<base\thref='/d/'>", ""},
      {"line break after the tag name", "<base\nhref='/d/'>", ""},
      {"tag name followed by a space only later", "<base\thref='/x/'><base href='/y/'>", "/y/"},
      {"no closing bracket", "<base href='/d/'", ""},
      {"href without =", "<base href>", ""},
      {"quoted value without closing quote", "<base href=\"/d/", ""},
      {"full-width space inside the value (UTF-8)",
       "<base href='/a\xE3\x80\x80"
       "b/'>",
       "/ab/"},
      {"after UTF-8 text", "新闻<base href=/n/>", "/n/"},
      {"GBK value", "<base href='/\xC4\xE3/'>", "/\xC4\xE3/"},
      {"GBK full-width space",
       "\xC4\xE3<base href = '/a\xA1\xA1"
       "b/'>",
       "/ab/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindBaseHref(c.page, DetectCodePage(c.page)), c.base_href);
  }
}

// A lone lead byte in front of the marker swallows its "<" under GBK.
TEST(FindBaseHrefTest, MarkerNotFoundInsideAGbkCharacter) {
  EXPECT_EQ(FindBaseHref("\xE3<base href='/x/'>", CodePage::kGbk), "");
  // Here the lead byte pairs with the space, so the "<" begins a character of its own and the
  // marker is found.
  EXPECT_EQ(FindBaseHref("\xE3 <base href='/x/'>", CodePage::kGbk), "/x/");
}

}  // namespace
}  // namespace vantorel
