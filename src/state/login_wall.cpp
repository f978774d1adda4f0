#include "state/login_wall.h"

#include <array>
#include <cstddef>
#include <vector>

namespace vantorel {

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i] == '+' ? ' ' : text[i];
  }
  return out;
}

// Splits at every byte that is not an ASCII letter or digit; bytes of 0x80
// and above stay inside words so that UTF-8 words survive whole.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (IsAsciiAlnum(c) || static_cast<unsigned char>(c) >= 0x80) {
      word += AsciiLower(c);
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Words distinctive enough to count anywhere inside a word ("userlogin",
// "dologon"), and short ones that only count whole ("auth" but not "author").
constexpr std::array<std::string_view, 9> kInnerMarks = {"login",
                                                         "signin",
                                                         "logon",
                                                         "signon",
                                                         "passport",
                                                         "authenticat",
                                                         "authoriz",
                                                         "\xE7\x99\xBB\xE5\xBD\x95",
                                                         "\xE7\x99\xBB\xE9\x99\x86"};  // 登录, 登陆
constexpr std::array<std::string_view, 5> kWholeMarks = {"auth", "oauth", "oauth2", "sso", "cas"};

bool WordMarksLogin(const std::string& word) {
  for (std::string_view mark : kInnerMarks) {
    if (word.find(mark) != std::string::npos) return true;
  }
  for (std::string_view mark : kWholeMarks) {
    if (word == mark) return true;
  }
  return false;
}

bool WordsMarkLogin(const std::vector<std::string>& words) {
  for (size_t i = 0; i < words.size(); ++i) {
    if (WordMarksLogin(words[i])) return true;
    // "sign-in", "sign_in", "log-in", "log in"
    if (i + 1 < words.size() && words[i + 1] == "in" && (words[i] == "sign" || words[i] == "log")) {
      return true;
    }
  }
  return false;
}

std::string MediaType(const std::string& content_type) {
  std::string_view type(content_type);
  type = type.substr(0, type.find(';'));
  while (!type.empty() && IsSpace(type.front())) type.remove_prefix(1);
  while (!type.empty() && IsSpace(type.back())) type.remove_suffix(1);
  return Lower(type);
}

}  // namespace

bool CanHitLoginWall(ItemKind expected) {
  switch (expected) {
    case ItemKind::kStylesheet:
    case ItemKind::kScript:
    case ItemKind::kImage:
    case ItemKind::kBackground:
    case ItemKind::kFlash:
    case ItemKind::kStylesheetImage:  // images and fonts named by stylesheets
      return true;
    case ItemKind::kPage:
    case ItemKind::kOther:
      return false;
  }
  return false;
}

bool StartsLikeHtml(std::string_view body) {
  std::string ascii;
  if (body.size() >= 2 &&
      ((body[0] == '\xFF' && body[1] == '\xFE') || (body[0] == '\xFE' && body[1] == '\xFF'))) {
    // UTF-16: the markup is ASCII, one byte of each pair carries it.
    const size_t first = body[0] == '\xFF' ? 2 : 3;
    for (size_t i = first; i < body.size(); i += 2) ascii += body[i];
  } else {
    if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    ascii.assign(body.substr(0, 256));
  }
  size_t start = 0;
  while (start < ascii.size() && IsSpace(ascii[start])) ++start;
  const std::string head = Lower(std::string_view(ascii).substr(start, 32));
  for (std::string_view tag : {"<!doctype html", "<html", "<head", "<body"}) {
    if (head.compare(0, tag.size(), tag) != 0) continue;
    // "<header" or "<bodyguard" is not the tag.
    if (head.size() == tag.size()) return true;
    const char next = head[tag.size()];
    if (IsSpace(next) || next == '>' || next == '/') return true;
  }
  return false;
}

bool LooksLikeLoginAddress(std::string_view url) {
  const size_t scheme_end = url.find("://");
  std::string_view rest = scheme_end == std::string_view::npos ? url : url.substr(scheme_end + 3);
  const size_t fragment = rest.find('#');
  if (fragment != std::string_view::npos) rest = rest.substr(0, fragment);
  const size_t host_end = rest.find_first_of("/?");
  std::string_view host = rest.substr(0, host_end);
  const size_t at = host.rfind('@');
  if (at != std::string_view::npos) host.remove_prefix(at + 1);
  // Whole host labels only: "login.example.com", "passport.example.cn".
  for (const std::string& label : Words(host)) {
    for (std::string_view mark :
         {"login", "signin", "passport", "sso", "auth", "cas", "account", "accounts"}) {
      if (label == mark) return true;
    }
  }
  if (host_end == std::string_view::npos) return false;
  return WordsMarkLogin(Words(PercentDecode(rest.substr(host_end))));
}

bool LooksLikeLoginWall(ItemKind expected, long http_status, const std::string& content_type,
                        std::string_view body_prefix, const std::string& requested_url,
                        const std::string& effective_url) {
  if (!CanHitLoginWall(expected)) return false;
  if (http_status == 401 || http_status == 403) return true;
  // Any other error answer is a failure of its own (a 404 page is HTML too).
  if (http_status >= 400) return false;
  const std::string media_type = MediaType(content_type);
  if (media_type == "text/html" || media_type == "application/xhtml+xml") return true;
  if (StartsLikeHtml(body_prefix)) return true;
  return !effective_url.empty() && effective_url != requested_url && LooksLikeLoginAddress(effective_url);
}

}  // namespace vantorel
