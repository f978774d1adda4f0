/*
 * Checks which links can name a file to fetch, with one table run through both KindOfLink and its
 * yes-or-no form NamesAFile.
 */
#include "paths/link_kind.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// A scheme needs its colon, so "data/x.png" and "telephone.png" are files although they begin with
// "data" and "tel". Letter case, leading white space and a leading quote do not hide a scheme.
TEST(KindOfLink, SchemesThatNameNoFile) {
  struct Case {
    const char* name;
    const char* link;
    LinkKind kind;
  };
  // A fragment alone points into the page itself, while "sprite.svg#icon" still names a file in
  // front of it. "?page=2" counts as a file because it asks the server for another document.
  const Case cases[] = {
      {"inline image", "data:image/png;base64,iVBORw0KGgo=", LinkKind::kNotAFile},
      {"inline svg with an address inside", "data:image/svg+xml,%3csvg xmlns='http://www.w3.org/2000/svg'",
       LinkKind::kNotAFile},
      {"upper case scheme", "DATA:font/woff2;base64,AAA", LinkKind::kNotAFile},
      {"quoted, with white space", " \"data:x\"", LinkKind::kNotAFile},
      {"script", "javascript:void(0)", LinkKind::kNotAFile},
      {"mail", "mailto:name@example.com", LinkKind::kNotAFile},
      {"phone", "tel:+123", LinkKind::kNotAFile},
      {"blank page", "about:blank", LinkKind::kNotAFile},
      {"object handle", "blob:http://h.com/1234", LinkKind::kNotAFile},
      {"empty", "", LinkKind::kNotAFile},
      {"white space only", "  ", LinkKind::kNotAFile},
      {"fragment only", "#top", LinkKind::kNotAFile},
      {"bare hash", "#", LinkKind::kNotAFile},
      {"relative file", "img/a.png", LinkKind::kFile},
      {"file with a fragment", "sprite.svg#icon", LinkKind::kFile},
      {"root-relative", "/favicon.ico", LinkKind::kFile},
      {"absolute", "https://h.com/a.css", LinkKind::kFile},
      {"a folder named data", "data/x.png", LinkKind::kFile},
      {"a name that starts like a scheme", "telephone.png", LinkKind::kFile},
      {"query only", "?page=2", LinkKind::kFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KindOfLink(c.link), c.kind);
    EXPECT_EQ(NamesAFile(c.link), c.kind == LinkKind::kFile);
  }
}

}  // namespace
}  // namespace vantorel
