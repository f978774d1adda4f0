#include "localise/link_rewrite.h"

#include <cstdint>
#include <unordered_map>

#include "paths/local_path.h"
#include "paths/url_resolve.h"

namespace vantorel {

namespace {

// Characters that may stand right before a whole link: the text's start, a
// quote, "(", "=", ",", or white space.
bool OpensLink(char c) {
  switch (c) {
    case '"': case '\'': case '(': case '=': case ',': case ' ': case '\t': case '\r': case '\n':
      return true;
    default:
      return false;
  }
}

// Characters that may stand right after a whole link: the text's end, a
// quote, ")", ">", "?", "#", ",", ";", "\", or white space.
bool ClosesLink(char c) {
  switch (c) {
    case '"': case '\'': case ')': case '>': case '?': case '#': case ',': case ';': case '\\':
    case ' ': case '\t': case '\r': case '\n':
      return true;
    default:
      return false;
  }
}

// The raw links, lower-cased, in a trie: one walk from a position finds every
// recorded link that starts there, so the cost does not grow with the number
// of links.
class LinkTrie {
 public:
  explicit LinkTrie(const std::vector<LinkReplacement>& links) {
    terminal_.push_back(-1);
    for (size_t k = 0; k < links.size(); ++k) {
      const std::string& raw = links[k].raw;
      if (raw.empty()) continue;
      int32_t node = 0;
      for (char c : raw) node = ChildOrNew(node, static_cast<unsigned char>(AsciiLower(c)));
      // Links that differ only in letter case: the first in list order wins.
      if (terminal_[static_cast<size_t>(node)] < 0) terminal_[static_cast<size_t>(node)] = static_cast<int32_t>(k);
    }
  }

  bool empty() const { return terminal_.size() == 1; }

  // The longest link occurring at `start` that ends where a link may end;
  // -1 when none. `length` receives its length.
  int32_t LongestWholeAt(std::string_view text, size_t start, size_t* length) const {
    int32_t best = -1;
    int32_t node = 0;
    for (size_t i = start; i < text.size(); ++i) {
      node = Child(node, static_cast<unsigned char>(AsciiLower(text[i])));
      if (node < 0) break;
      int32_t link = terminal_[static_cast<size_t>(node)];
      if (link >= 0 && (i + 1 == text.size() || ClosesLink(text[i + 1]))) {
        best = link;
        *length = i + 1 - start;
      }
    }
    return best;
  }

 private:
  static uint64_t Key(int32_t node, unsigned char c) { return (static_cast<uint64_t>(node) << 8) | c; }

  int32_t Child(int32_t node, unsigned char c) const {
    auto it = edges_.find(Key(node, c));
    return it == edges_.end() ? -1 : it->second;
  }

  int32_t ChildOrNew(int32_t node, unsigned char c) {
    auto [it, added] = edges_.emplace(Key(node, c), static_cast<int32_t>(terminal_.size()));
    if (added) terminal_.push_back(-1);
    return it->second;
  }

  std::unordered_map<uint64_t, int32_t> edges_;
  std::vector<int32_t> terminal_;  // per node: index of the link ending there, or -1
};

// Replaces every `from` by `to`, exact bytes, non-overlapping, left to right.
std::string ReplaceExact(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string ReplaceLinksOnePass(std::string_view text, const std::vector<LinkReplacement>& links, CodePage cp) {
  const LinkTrie trie(links);
  if (trie.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  // Start of the character before `i`, in the original text; npos at the
  // start. Only a one-byte character can open a link.
  size_t before = std::string_view::npos;
  while (i < text.size()) {
    if (before == std::string_view::npos || (i - before == 1 && OpensLink(text[before]))) {
      size_t length = 0;
      int32_t link = trie.LongestWholeAt(text, i, &length);
      if (link >= 0) {
        out.append(links[static_cast<size_t>(link)].local);
        const size_t end = i + length;
        for (size_t k = i; k < end; k += CharLength(text, k, cp)) before = k;
        i = end;
        continue;
      }
    }
    size_t len = CharLength(text, i, cp);
    out.append(text.substr(i, len));
    before = i;
    i += len;
  }
  return out;
}

std::vector<LinkReplacement> PageLinkReplacements(const ScanContext& ctx, int32_t layout,
                                                  const std::vector<std::string>& raw_links) {
  std::vector<LinkReplacement> out;
  out.reserve(raw_links.size());
  for (const std::string& raw : raw_links) {
    // An empty link replaces nothing.
    if (raw.empty()) {
      out.push_back({raw, std::string()});
      continue;
    }
    out.push_back({raw, ToWebSlashes(LocalPathOf(ResolveUrl(ctx, raw, ""), layout))});
  }
  return out;
}

std::string NormaliseLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}

std::string RemoveEmptyLines(std::string_view text) {
  static constexpr std::string_view kEmptyLine = "\r\n\r\n";
  std::string out(text);
  while (out.find(kEmptyLine) != std::string::npos) out = ReplaceExact(out, kEmptyLine, "\r\n");
  return out;
}

}  // namespace vantorel
