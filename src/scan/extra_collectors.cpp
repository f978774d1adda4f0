/*
 * Finds further links in page text and stylesheet text by walking the bytes forward, without
 * building a document tree. A page scan reads one tag at a time into an attribute list, picks the
 * attributes that name files for that tag, and hands srcset values and style text to scanners of
 * their own. Every link found ends in one shared gatherer, which filters, resolves and classifies
 * it; the list keeps the order of finding and may hold the same address twice. A stylesheet scan
 * uses the same CSS scanner and gatherer, with the sheet's folder as base. A separate helper
 * returns page text with the contents of code sample elements cut out.
 */
#include "scan/extra_collectors.h"

#include <algorithm>
#include <utility>

#include "paths/link_kind.h"
#include "paths/local_path.h"
#include "paths/url_resolve.h"
#include "services/text.h"

namespace vantorel {

namespace {

constexpr size_t kNone = std::string_view::npos;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameChar(char c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The query and fragment are cut off first, and the dot must stand in the last path segment.
// "x/pic.PNG?v=2" gives ".png" and is an image; "/a.b/c" has its last dot before a "/" and is not.
bool HasImageExtension(std::string_view address) {
  const std::string_view path = address.substr(0, address.find_first_of("?#"));
  const size_t dot = path.rfind('.');
  if (dot == kNone || path.find('/', dot) != kNone) return false;
  static constexpr std::string_view kImages[] = {".png",  ".jpg", ".jpeg", ".gif",  ".svg",
                                                 ".webp", ".ico", ".bmp",  ".avif", ".apng"};
  const std::string extension = LowerAscii(path.substr(dot));
  for (std::string_view image : kImages) {
    if (extension == image) return true;
  }
  return false;
}

// Collects links found in one text, each resolved against `base_dir` (empty
// for the page).
class Gatherer {
 public:
  // The context is held by reference, so it must outlive the gatherer; the base folder is a copy
  // of its own.
  Gatherer(const ScanContext& ctx, std::string base_dir, bool in_page)
      : ctx_(ctx), base_dir_(std::move(base_dir)), in_page_(in_page) {}

  void Add(std::string_view written, ExtraKind kind) {
    const std::string_view raw = TrimBlanks(written);
    if (!NamesAFile(raw)) return;
    // The address is fetched without its fragment; "&amp;" in an attribute
    // of the page stands for "&".
    std::string link(raw.substr(0, raw.find('#')));
    if (link.empty()) return;
    if (in_page_) {
      // Erasing the four bytes after the "&" and searching on from behind it decodes each entity
      // once: "&amp;amp;" becomes "&amp;", not "&". Only the copy to be resolved changes; the raw
      // text keeps the spelling of the page.
      for (size_t at = link.find("&amp;"); at != kNone; at = link.find("&amp;", at + 1))
        link.erase(at + 1, 4);
    }
    ExtraLink found;
    // A fragment stays in the text: it picks a part of the file ("#icon").
    found.raw = std::string(raw.substr(0, raw.find('#')));
    found.address = NormalisedAddress(ResolveUrl(ctx_, link, base_dir_));
    // Only the open kind kOther is refined by extension. A kind the caller was sure of stays, so a
    // stylesheet import is never turned into an image by its name.
    found.kind = kind == ExtraKind::kOther && HasImageExtension(found.address) ? ExtraKind::kImage : kind;
    links_.push_back(std::move(found));
  }

  // Moves the list out, so this is the last call made on a gatherer.
  ExtraLinks Take() { return std::move(links_); }

 private:
  const ScanContext& ctx_;
  std::string base_dir_;
  bool in_page_;
  ExtraLinks links_;
};

// Reads a url( value starting right after "url(" at `at`; returns the
// position after its ")" (or the end of the text) and sets `value`.
size_t ReadUrlValue(std::string_view css, size_t at, std::string_view* value) {
  size_t i = at;
  while (i < css.size() && IsBlank(css[i])) ++i;
  // In a quoted value a ")" does not end the link: for url("a)b.png") the value is a)b.png, and
  // the closing parenthesis is looked for only after the end quote. Without an end quote the value
  // runs to the end of the text.
  if (i < css.size() && (css[i] == '"' || css[i] == '\'')) {
    const size_t close = css.find(css[i], i + 1);
    const size_t end = close == kNone ? css.size() : close;
    *value = css.substr(i + 1, end - i - 1);
    const size_t paren = end == css.size() ? kNone : css.find(')', end);
    return paren == kNone ? css.size() : paren + 1;
  }
  // A bare value may still carry blanks before its ")"; Add trims them.
  const size_t paren = css.find(')', i);
  const size_t end = paren == kNone ? css.size() : paren;
  *value = css.substr(i, end - i);
  return paren == kNone ? css.size() : paren + 1;
}

// One forward pass over stylesheet text: url() values as `resource_kind`,
// @import targets as kStylesheet. Comments and strings are skipped.
void ScanCss(std::string_view css, Gatherer& out, ExtraKind resource_kind) {
  size_t i = 0;
  while (i < css.size()) {
    const char c = css[i];
    if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      const size_t end = css.find("*/", i + 2);
      i = end == kNone ? css.size() : end + 2;
    } else if (c == '"' || c == '\'') {
      const size_t end = css.find(c, i + 1);
      i = end == kNone ? css.size() : end + 1;
    } else if (c == '@' && HasWordAt(css, i, "@import")) {
      size_t j = i + 7;
      while (j < css.size() && IsBlank(css[j])) ++j;
      std::string_view value;
      if (j < css.size() && (css[j] == '"' || css[j] == '\'')) {
        const size_t end = css.find(css[j], j + 1);
        value = css.substr(j + 1, (end == kNone ? css.size() : end) - j - 1);
        out.Add(value, ExtraKind::kStylesheet);
        i = end == kNone ? css.size() : end + 1;
      } else if (HasWordAt(css, j, "url(")) {
        i = ReadUrlValue(css, j + 4, &value);
        out.Add(value, ExtraKind::kStylesheet);
      } else {
        // With neither a string nor url( after "@import", the scan goes on from here. The position
        // has moved at least seven bytes, so the loop cannot stall.
        i = j;
      }
    } else if ((c == 'u' || c == 'U') && HasWordAt(css, i, "url(") && (i == 0 || !IsNameChar(css[i - 1]))) {
      // The byte before has to be no name character, so the tail of a longer name such as "myurl("
      // is not taken for a url().
      std::string_view value;
      i = ReadUrlValue(css, i + 4, &value);
      out.Add(value, resource_kind);
    } else {
      ++i;
    }
  }
}

// The candidates of a srcset value: each URL up to white space, its
// descriptors up to the next ",".
void ScanSrcset(std::string_view srcset, Gatherer& out) {
  size_t i = 0;
  while (i < srcset.size()) {
    while (i < srcset.size() && (IsBlank(srcset[i]) || srcset[i] == ',')) ++i;
    if (i >= srcset.size()) break;
    const size_t start = i;
    while (i < srcset.size() && !IsBlank(srcset[i])) ++i;
    std::string_view url = srcset.substr(start, i - start);
    // A comma glued to the end of the URL closes the candidate without descriptors, as in "a.png,
    // b.png 2x". A comma inside the URL stays part of it, since only a blank ends the URL.
    if (!url.empty() && url.back() == ',') {
      while (!url.empty() && url.back() == ',') url.remove_suffix(1);
    } else {
      // A comma within parentheses belongs to the descriptor and does not start the next
      // candidate. The depth never goes below zero, so a stray ")" is harmless to the count.
      int depth = 0;
      while (i < srcset.size() && (depth > 0 || srcset[i] != ',')) {
        if (srcset[i] == '(') ++depth;
        if (srcset[i] == ')' && depth > 0) --depth;
        ++i;
      }
    }
    out.Add(url, ExtraKind::kImage);
  }
}

// The value is a view into the scanned text and must not outlive it. It is empty both for an
// attribute without "=" and for one with an empty value.
struct Attribute {
  std::string name;  // lower case
  std::string_view value;
};

// Parses the attributes of the tag whose name ends at `at`; returns the
// position after its ">" (or the end of the text).
size_t ReadAttributes(std::string_view text, size_t at, std::vector<Attribute>& attrs) {
  size_t i = at;
  while (i < text.size()) {
    while (i < text.size() && (IsBlank(text[i]) || text[i] == '/')) ++i;
    if (i >= text.size()) break;
    // This test runs only between attributes, so a ">" inside a quoted value, as in alt="a>b",
    // does not end the tag.
    if (text[i] == '>') return i + 1;
    const size_t name_from = i;
    while (i < text.size() && !IsBlank(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/') ++i;
    Attribute attr{LowerAscii(text.substr(name_from, i - name_from)), {}};
    size_t j = i;
    while (j < text.size() && IsBlank(text[j])) ++j;
    if (j < text.size() && text[j] == '=') {
      ++j;
      while (j < text.size() && IsBlank(text[j])) ++j;
      if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
        const size_t close = text.find(text[j], j + 1);
        const size_t end = close == kNone ? text.size() : close;
        attr.value = text.substr(j + 1, end - j - 1);
        j = close == kNone ? text.size() : close + 1;
      } else {
        // An unquoted value ends at a blank or ">", not at "/", so href=/css/a.css is read whole.
        const size_t from = j;
        while (j < text.size() && !IsBlank(text[j]) && text[j] != '>') ++j;
        attr.value = text.substr(from, j - from);
      }
      i = j;
    }
    // A stray "=" gives an empty name. Its value has been consumed above, which keeps the loop
    // moving, and the attribute is dropped.
    if (!attr.name.empty()) attrs.push_back(std::move(attr));
  }
  return text.size();
}

// The first of several attributes with the same name wins. The pointer is good only until the list
// is changed or cleared.
const Attribute* Find(const std::vector<Attribute>& attrs, std::string_view name) {
  for (const Attribute& a : attrs) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

// The kind of a <link> whose rel names a file the page loads, or false.
bool LinkRelKind(std::string_view rel, ExtraKind* kind) {
  bool wanted = false;
  *kind = ExtraKind::kOther;
  size_t i = 0;
  while (i < rel.size()) {
    while (i < rel.size() && IsBlank(rel[i])) ++i;
    const size_t from = i;
    while (i < rel.size() && !IsBlank(rel[i])) ++i;
    // Unknown words are passed over, so "shortcut icon" counts as an icon. The image kind, once
    // set, stays: "icon preload" and "preload icon" both give kImage.
    const std::string token = LowerAscii(rel.substr(from, i - from));
    if (token == "icon" || token == "apple-touch-icon" || token == "apple-touch-icon-precomposed" ||
        token == "mask-icon") {
      wanted = true;
      *kind = ExtraKind::kImage;
    } else if (token == "manifest" || token == "preload" || token == "modulepreload") {
      wanted = true;
    }
  }
  return wanted;
}

void TakeTag(std::string_view name, const std::vector<Attribute>& attrs, Gatherer& out) {
  auto add = [&](std::string_view attr, ExtraKind kind) {
    if (const Attribute* a = Find(attrs, attr)) out.Add(a->value, kind);
  };
  if (name == "link") {
    // Left unset here because LinkRelKind writes it before add can read it.
    ExtraKind kind;
    const Attribute* rel = Find(attrs, "rel");
    if (rel && LinkRelKind(rel->value, &kind)) add("href", kind);
  } else if (name == "img" || name == "source") {
    // For an img only the srcset is taken here; its plain src is not added.
    if (const Attribute* a = Find(attrs, "srcset")) ScanSrcset(a->value, out);
    if (name == "source") add("src", ExtraKind::kOther);
  } else if (name == "video") {
    add("poster", ExtraKind::kImage);
    add("src", ExtraKind::kOther);
  } else if (name == "audio" || name == "track") {
    add("src", ExtraKind::kOther);
  } else if (name == "input") {
    const Attribute* type = Find(attrs, "type");
    if (type && LowerAscii(TrimBlanks(type->value)) == "image") add("src", ExtraKind::kImage);
  } else if (name == "object") {
    add("data", ExtraKind::kOther);
  } else if (name == "image" || name == "use") {
    // A <use> of "#id" names a part of the page itself: Add leaves it out.
    const ExtraKind kind = name == "image" ? ExtraKind::kImage : ExtraKind::kOther;
    // Both spellings are tried, so an element carrying both adds two links.
    add("href", kind);
    add("xlink:href", kind);
  }
  if (const Attribute* style = Find(attrs, "style")) ScanCss(style->value, out, ExtraKind::kImage);
}

}  // namespace

ExtraLinks CollectPageExtras(std::string_view page_text, CodePage /*cp*/, const ScanContext& ctx) {
  Gatherer out(ctx, std::string(), true);
  std::vector<Attribute> attrs;
  size_t i = 0;
  const size_t n = page_text.size();
  while (i < n) {
    // A stop ends the scan between tags, and the links gathered so far are still returned.
    if (ctx.stop && ctx.stop->load()) break;
    if (page_text[i] != '<') {
      i = std::min(page_text.find('<', i), n);
      continue;
    }
    if (page_text.compare(i, 4, "<!--") == 0) {
      const size_t end = page_text.find("-->", i + 4);
      i = end == kNone ? n : end + 3;
      continue;
    }
    // End tags, declarations and a bare "<" in text are stepped over by one byte; the next round
    // searches for the following "<".
    if (i + 1 >= n || !IsLetter(page_text[i + 1])) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < n && !IsBlank(page_text[j]) && page_text[j] != '>' && page_text[j] != '/') ++j;
    const std::string lower_name = LowerAscii(page_text.substr(i + 1, j - i - 1));
    const std::string_view name = lower_name;
    attrs.clear();
    i = ReadAttributes(page_text, j, attrs);
    TakeTag(name, attrs, out);
    // Bodies whose text is no markup.
    const char* closer = name == "script"     ? "</script"
                         : name == "style"    ? "</style"
                         : name == "textarea" ? "</textarea"
                                              : nullptr;
    if (!closer) continue;
    const size_t end = FindNoCase(page_text, closer, i);
    const size_t body_end = end == kNone ? n : end;
    if (name == "style") ScanCss(page_text.substr(i, body_end - i), out, ExtraKind::kImage);
    // The scan resumes at the end tag itself, which the letter test above then skips. Without an
    // end tag the rest of the page counts as body.
    i = body_end;
  }
  return out.Take();
}

ExtraLinks CollectStylesheetLinksAll(std::string_view css_text, CodePage /*cp*/, std::string_view css_address,
                                     const ScanContext& ctx) {
  // Cutting the query first keeps a "/" inside it from being taken for the folder's end:
  // "/css/a.css?u=/x/y" gives the folder "/css/".
  const std::string_view path = css_address.substr(0, css_address.find_first_of("?#"));
  const size_t slash = path.rfind('/');
  Gatherer out(ctx, slash == kNone ? std::string() : std::string(path.substr(0, slash + 1)), false);
  ScanCss(css_text, out, ExtraKind::kOther);
  return out.Take();
}

// The sample elements keep their tags and lose what stands between them: "a<pre>x</pre>b" becomes
// "a<pre></pre>b".
std::string TextWithoutCodeSamples(std::string_view page_text) {
  struct Element {
    std::string_view open;
    std::string_view close;
  };
  static constexpr Element kElements[] = {
      {"<pre", "</pre"}, {"<code", "</code"}, {"<textarea", "</textarea"}};
  std::string out;
  out.reserve(page_text.size());
  size_t copied = 0;
  size_t i = 0;
  while (i < page_text.size()) {
    const size_t lt = page_text.find('<', i);
    if (lt == kNone) break;
    const Element* hit = nullptr;
    for (const Element& e : kElements) {
      if (OpensElementAt(page_text, lt, e.open)) hit = &e;
    }
    if (!hit) {
      i = lt + 1;
      continue;
    }
    const size_t gt = page_text.find('>', lt);
    // An opening tag that never ends is no element to empty, so the remaining text is kept as it
    // stands.
    if (gt == kNone) break;
    out.append(page_text.substr(copied, gt + 1 - copied));
    const size_t close = FindNoCase(page_text, hit->close, gt + 1);
    // Everything before this position has been either written out or dropped. A sample without an
    // end tag drops all text after its opening tag.
    copied = close == kNone ? page_text.size() : close;
    i = copied;
  }
  out.append(page_text.substr(std::min(copied, page_text.size())));
  return out;
}

}  // namespace vantorel
