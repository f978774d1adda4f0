/*
 * Checks how the host is read out of an address and how a link in a page or stylesheet turns into
 * the address to fetch. HostOf works on the address alone, while ResolveUrl also reads page_base
 * and base_href from a ScanContext. Both tests walk a table of named cases, and the expected
 * values are compared as plain text, so letter case, double dots and slashes count.
 */
#include "paths/url_resolve.h"

#include <gtest/gtest.h>

#include "state/scan_context.h"

namespace vantorel {
namespace {

TEST(HostOf, Cases) {
  struct Case {
    const char* name;
    const char* address;
    const char* host;
  };
  const Case cases[] = {
      {"plain http", "http://www.a.com/x/y.html", "www.a.com"},
      {"port and capitals dropped", "http://WWW.A.com:8080/x", "www.a.com"},
      {"no path", "http://a.com", "a.com"},
      {"https", "https://Cdn.B.org/lib.js", "cdn.b.org"},
      {"https without path, with port", "HTTPS://b.org:443", "b.org"},
      {"no scheme: text before first slash", "A.com/dir/x", "a.com"},
      {"no scheme, no slash", "a.com", "a.com"},
      {"no dot gives empty", "http://localhost/x", ""},
      {"host starting with colon is empty", "http://:80.x/", ""},
      {"empty", "", ""},
      {"credentials before the host", "http://user:pw@H.com:81/x", "h.com"},
      {"credentials and no path", "https://user:pw@h.com", "h.com"},
      {"password holding @ and :", "http://u:p@a:ss@h.com/", "h.com"},
  };
  for (const Case& c : cases) {
    // The rows share one EXPECT_EQ, so the trace is what tells which case failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HostOf(c.address), c.host);
  }
}

TEST(ResolveUrl, Cases) {
  struct Case {
    const char* name;
    const char* page_base;
    // Empty when the page has no base tag. A filled value replaces page_base for the folder as
    // well as for scheme, host and port.
    const char* base_href;
    const char* link;
    const char* base_dir;
    const char* result;
  };
  const char* kPage = "http://www.h.com/news/";
  const char* kCss = "http://www.h.com/css/";
  const Case cases[] = {
      {"relative to page", kPage, "", "img/a.gif", "", "http://www.h.com/news/img/a.gif"},
      {"dot segment stays", kPage, "", "../img/a.gif", "", "http://www.h.com/news/../img/a.gif"},
      {"root-relative", kPage, "", "/img/a.gif", "", "http://www.h.com/img/a.gif"},
      {"absolute unchanged", kPage, "", "http://o.org/a.gif", kCss, "http://o.org/a.gif"},
      {"relative to stylesheet", kPage, "", "bg.png", kCss, "http://www.h.com/css/bg.png"},
      {"root-relative from stylesheet uses the page", kPage, "", "/bg.png", "http://other.com/css/",
       "http://www.h.com/bg.png"},
      {"redirect link with address in query", kPage, "", "/go?to=http://x.com/", "", "/go?to=http://x.com/"},
      {"capital scheme counts as absolute", kPage, "", "HTTP://X.com/a.gif", "", "HTTP://X.com/a.gif"},
      // https links name their own server just as http links do; joining
      // them to the page folder would fetch nonsense.
      {"https is absolute", kPage, "", "https://s.com/a.js", "", "https://s.com/a.js"},
      {"https inside the link is absolute", kPage, "", "/r?u=HTTPS://s.com", kCss, "/r?u=HTTPS://s.com"},
      // Protocol-relative links name their own host and take the page's
      // scheme, so they fetch the real host and not a path on the page's.
      {"protocol-relative on http page", kPage, "", "//cdn.x/a.js", "", "http://cdn.x/a.js"},
      {"protocol-relative on https page", "https://www.h.com/news/", "", "//cdn.x/a.js", "",
       "https://cdn.x/a.js"},
      {"protocol-relative takes base tag's scheme", kPage, "https://b.com/", "//cdn.x/a.js", kCss,
       "https://cdn.x/a.js"},
      // A root-relative link stays on the server of its base: same scheme
      // and same port.
      {"root-relative keeps https", "https://www.h.com/news/", "", "/a.gif", "", "https://www.h.com/a.gif"},
      {"root-relative keeps port", "http://127.0.0.1:8080/news/", "", "/a.gif", "",
       "http://127.0.0.1:8080/a.gif"},
      {"root-relative takes base tag", kPage, "https://B.com:81/x/", "/a.gif", "", "https://b.com:81/a.gif"},
      // The credentials stay for the request; the host is the one after "@".
      {"root-relative keeps credentials", "http://user:pw@127.0.0.1:8080/", "", "/a.gif", "",
       "http://user:pw@127.0.0.1:8080/a.gif"},
      {"root-relative, credentials and no port", "https://u:p@h.com/d/", "", "/a.gif", "",
       "https://u:p@h.com/a.gif"},
      {"root-relative, base without dot", "http://localhost:8080/", "", "/a.gif", "", "http:///a.gif"},
      {"empty link gives page base", kPage, "", "", "", kPage},
      {"empty link gives base tag", kPage, "http://b.com/d/", "", "", "http://b.com/d/"},
      {"empty link gives stylesheet folder", kPage, "", "", kCss, kCss},
      {"base tag without slash joins directly", kPage, "http://b.com/d", "x.gif", "", "http://b.com/dx.gif"},
      {"stylesheet folder moved to base tag host", kPage, "http://B.org/", "bg.png",
       "http://WWW.H.com/css/www.h.com/", "http://b.org/css/www.h.com/bg.png"},
      {"stylesheet folder without host unchanged", kPage, "http://b.org/", "bg.png", "css/", "css/bg.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new context for each row keeps one case's base tag from reaching the next.
    ScanContext ctx;
    ctx.page_base = c.page_base;
    ctx.base_href = c.base_href;
    EXPECT_EQ(ResolveUrl(ctx, c.link, c.base_dir), c.result);
  }
}

}  // namespace
}  // namespace vantorel
