/*
 * Checks the tab-separated cookie text format and the stored cookie list behind it. The first two
 * tests parse into local vectors, one going from text to cookies and the other from a cookie to
 * its line and back. The last test drives the list that the loading, removing and clearing calls
 * share without a handle, so it empties that list before it starts and again at the end.
 */
#include "services/cookie_store.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vantorel {
namespace {

TEST(ParseCookieFile, ReadsNetscapeLinesAndRejectsMalformedOnes) {
  // Five lines give three cookies: the comment and the blank line are skipped, yet "#HttpOnly_"
  // opens a real cookie although it starts with "#". The second cookie ends in "\r\n", and its
  // value must come back without the "\r". The last has nothing after its final tab, which counts
  // as an empty value and not as a missing field.
  const std::string good =
      "# Netscape HTTP Cookie File\n"
      "\n"
      ".example.org\tTRUE\t/\tFALSE\t0\tsid\tabc\n"
      "#HttpOnly_shop.test\tFALSE\t/cart\tTRUE\t1999999999\ttoken\tx=y\r\n"
      "blank.test\tFALSE\t/\tFALSE\t0\tempty\n";
  std::vector<Cookie> cookies;
  std::string error;
  ASSERT_TRUE(ParseCookieFile(good, &cookies, &error)) << error;
  ASSERT_EQ(cookies.size(), 3u);
  EXPECT_EQ(cookies[0].domain, ".example.org");
  EXPECT_TRUE(cookies[0].include_subdomains);
  EXPECT_EQ(cookies[0].name, "sid");
  EXPECT_EQ(cookies[0].value, "abc");
  EXPECT_TRUE(cookies[1].http_only);
  EXPECT_TRUE(cookies[1].secure);
  EXPECT_EQ(cookies[1].path, "/cart");
  EXPECT_EQ(cookies[1].expires, 1999999999);
  EXPECT_EQ(cookies[1].value, "x=y");
  EXPECT_EQ(cookies[2].value, "");

  struct Case {
    const char* name;
    std::string text;
  } bad[] = {
      {"too few fields", "host\tTRUE\t/\n"},
      {"flag not TRUE/FALSE", "host\tyes\t/\tFALSE\t0\tn\tv\n"},
      {"expiry not a number", "host\tFALSE\t/\tFALSE\tsoon\tn\tv\n"},
      {"no name", "host\tFALSE\t/\tFALSE\t0\t\tv\n"},
      {"space separated", "host FALSE / FALSE 0 n v\n"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    std::vector<Cookie> out;
    EXPECT_FALSE(ParseCookieFile(c.text, &out, &error));
    EXPECT_NE(error.find("1"), std::string::npos);  // the line number is named
  }
}

TEST(NetscapeCookieLine, ReadsBackAsTheSameCookie) {
  Cookie c;
  c.domain = "shop.test";
  c.include_subdomains = true;
  c.path = "/cart";
  c.secure = true;
  c.expires = 1999999999;
  c.name = "token";
  c.value = "a=b";
  c.http_only = true;
  std::vector<Cookie> back;
  std::string error;
  // The line comes without its line end, so the test adds one as a file would have it.
  ASSERT_TRUE(ParseCookieFile(NetscapeCookieLine(c) + "\n", &back, &error)) << error;
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].domain, ".shop.test");  // a domain cookie is written with its dot
  EXPECT_TRUE(back[0].include_subdomains);
  EXPECT_EQ(back[0].path, c.path);
  EXPECT_TRUE(back[0].secure);
  EXPECT_EQ(back[0].expires, c.expires);
  EXPECT_EQ(back[0].name, c.name);
  EXPECT_EQ(back[0].value, c.value);
  EXPECT_TRUE(back[0].http_only);
}

TEST(CookieStore, AddListRemoveAndLoad) {
  ClearCookies();
  test::TempDir dir;
  test::WriteFile(dir / "cookies.txt",
                  "a.test\tFALSE\t/\tFALSE\t0\tone\t1\nb.test\tFALSE\t/\tFALSE\t0\ttwo\t2\n");
  std::string error;
  ASSERT_TRUE(LoadCookieFile(dir / "cookies.txt", &error)) << error;
  EXPECT_EQ(AllCookies().size(), 2u);

  // Domain, path and name together pick the cookie to remove.
  RemoveCookie("a.test", "/", "one");
  std::vector<Cookie> left = AllCookies();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].name, "two");

  EXPECT_FALSE(LoadCookieFile(dir / "missing.txt", &error));
  test::WriteFile(dir / "bad.txt", "not a cookie line\n");
  EXPECT_FALSE(LoadCookieFile(dir / "bad.txt", &error));
  // The count is still the one left by the removal, so a failed load neither adds to the list nor
  // empties it.
  EXPECT_EQ(AllCookies().size(), 1u);  // nothing of a bad file is added
  ClearCookies();
  EXPECT_TRUE(AllCookies().empty());
}

}  // namespace
}  // namespace vantorel
