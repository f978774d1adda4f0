// The login-wall rule: which answers to a resource request look like a
// login page or a refusal standing in for the resource.
#include "state/login_wall.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// A row starts from the plain image and changes one signal or a few: the status, the content type,
// the first bytes of the body or the address reached. A 401 or 403 is enough by itself, while a
// 404 stays an ordinary failure even when its body is HTML.
TEST(LoginWallTest, Answers) {
  struct Case {
    const char* name;
    ItemKind kind;
    long status;
    const char* content_type;
    // Held as std::string because the UTF-16 row has zero bytes inside: two bytes of byte order
    // mark and six characters of two bytes make the 14 given there. A plain C string would end at
    // the first zero.
    std::string body;
    const char* requested;
    // The address the answer finally came from. It equals the requested one when nothing was
    // redirected, and then a login word in the path does not count, as /login/logo.gif shows.
    const char* effective;
    bool wall;
  };
  const char* img = "http://a.test/img/logo.gif";
  const Case cases[] = {
      {"plain image", ItemKind::kImage, 200, "image/gif", "GIF89a", img, img, false},
      {"403 image", ItemKind::kImage, 403, "image/gif", "", img, img, true},
      {"401 stylesheet", ItemKind::kStylesheet, 401, "text/plain", "no", img, img, true},
      {"404 page is a failure, not a wall", ItemKind::kImage, 404, "text/html", "<html>", img, img, false},
      {"html type with charset", ItemKind::kScript, 200, "Text/HTML; charset=utf-8", "x", img, img, true},
      {"xhtml type", ItemKind::kFlash, 200, "application/xhtml+xml", "", img, img, true},
      {"html body, wrong type", ItemKind::kImage, 200, "image/png", "  \r\n<!DOCTYPE html><p>", img, img,
       true},
      {"html body after BOM", ItemKind::kBackground, 200, "", "\xEF\xBB\xBF<html lang=zh>", img, img, true},
      {"UTF-16 html body", ItemKind::kStylesheetImage, 200, "", std::string("\xFF\xFE<\0h\0t\0m\0l\0>\0", 14),
       img, img, true},
      {"head tag body", ItemKind::kStylesheet, 200, "text/css", "<HEAD>", img, img, true},
      {"header is not head", ItemKind::kScript, 200, "text/javascript", "<header>", img, img, false},
      {"svg image", ItemKind::kImage, 200, "image/svg+xml", "<?xml version=\"1.0\"?><svg>", img, img, false},
      {"redirect to login", ItemKind::kImage, 200, "image/gif", "GIF89a", img,
       "https://a.test/user/login?next=/img/logo.gif", true},
      {"redirect to a plain image", ItemKind::kImage, 200, "image/gif", "GIF89a", img,
       "http://cdn.a.test/img/logo.gif", false},
      {"no redirect, login in own path", ItemKind::kImage, 200, "image/gif", "GIF89a",
       "http://a.test/login/logo.gif", "http://a.test/login/logo.gif", false},
      {"the page itself may be html", ItemKind::kPage, 403, "text/html", "<html>", img, img, false},
      {"other items are not judged", ItemKind::kOther, 200, "text/html", "<html>", img, img, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LooksLikeLoginWall(c.kind, c.status, c.content_type, c.body, c.requested, c.effective), c.wall);
  }
}

// The host, path and query are searched, ignoring case and after percent-decoding; the fragment
// and the user name before "@" are not. Short words such as "auth" and "cas" must stand alone, so
// "authors" and "castle" do not match, while "login" is also found inside "userLogin".
TEST(LoginWallTest, LoginAddresses) {
  struct Case {
    const char* url;
    bool login;
  };
  const Case cases[] = {
      {"https://a.test/login", true},
      {"https://a.test/account/signin?return=x", true},
      {"https://a.test/sign-in", true},
      {"https://a.test/Sign_In.aspx", true},
      {"https://a.test/member/userLogin.php", true},
      {"https://a.test/cgi/logon.cgi", true},
      {"https://a.test/auth/?next=/a.gif", true},
      {"https://a.test/sso", true},
      {"https://a.test/cas/login", true},
      {"https://a.test/x?page=passport", true},
      {"https://a.test/%E7%99%BB%E5%BD%95", true},
      {"https://a.test/用户/登录.html", true},
      {"https://passport.a.test/?u=1", true},
      {"https://login.a.test/", true},
      {"https://a.test/authors/list.html", false},
      {"https://a.test/castle.gif", false},
      {"https://a.test/blog/catalog.html", false},
      {"https://a.test/img/logo.gif#login", false},
      {"https://login:pw@a.test/img.gif", false},
      {"https://a.test", false},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since the rows share one expectation.
    SCOPED_TRACE(c.url);
    EXPECT_EQ(LooksLikeLoginAddress(c.url), c.login);
  }
}

}  // namespace
}  // namespace vantorel
