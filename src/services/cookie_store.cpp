/*
 * Edits and lists the cookies kept in libcurl's shared store, using one easy handle that never
 * fetches. Cookies travel in both directions as Netscape lines: NetscapeCookieLine writes them for
 * libcurl to take in, and ParseLine reads them from libcurl's list or from a cookies.txt text. The
 * helpers ending in Locked take no lock themselves, so the editor's mutex must be held before they
 * are called. That mutex is not recursive, so code holding it must not call the public functions
 * that take it again.
 */
#include "services/cookie_store.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <sstream>

#include "services/curl_client.h"
#include "services/file_store.h"

namespace vantorel {

namespace {

const char kHttpOnlyPrefix[] = "#HttpOnly_";

// A handle that never transfers: it only reads and edits the shared cookies.
// It has its own lock so that the window thread never waits for a download.
class CookieEditor {
 public:
  static CookieEditor& Instance() {
    static CookieEditor editor;
    return editor;
  }
  std::mutex mutex;
  CURL* handle = nullptr;

 private:
  CookieEditor() {
    handle = curl_easy_init();
    // Attaching to the share makes an edit on this handle reach the fetches, and their cookies
    // show up here.
    curl_easy_setopt(handle, CURLOPT_SHARE, detail::SharedCookies());
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
  }
  ~CookieEditor() { curl_easy_cleanup(handle); }
};

}  // namespace

// The domain's dot and the second field are kept in agreement: "example.com" with
// include_subdomains set becomes ".example.com" and TRUE, while without it the domain stays bare
// with FALSE.
std::string NetscapeCookieLine(const Cookie& c) {
  std::string domain = c.domain;
  bool tail = c.include_subdomains || (!domain.empty() && domain[0] == '.');
  if (tail && (domain.empty() || domain[0] != '.')) domain = "." + domain;
  std::string line = c.http_only ? kHttpOnlyPrefix : "";
  line += domain + "\t" + (tail ? "TRUE" : "FALSE") + "\t" + (c.path.empty() ? "/" : c.path) + "\t" +
          (c.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(c.expires) + "\t" + c.name + "\t" + c.value;
  return line;
}

namespace {

// Fills `cookie` only after every check has passed, so a rejected line leaves it untouched.
bool ParseLine(const std::string& raw, Cookie* cookie) {
  std::string line = raw;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  bool http_only = false;
  if (line.rfind(kHttpOnlyPrefix, 0) == 0) {
    http_only = true;
    // sizeof counts the closing NUL, so 11 - 1 = 10 characters are dropped.
    line = line.substr(sizeof kHttpOnlyPrefix - 1);
  }
  std::vector<std::string> fields;
  size_t start = 0;
  // Splitting by hand keeps empty fields, so "a\t\tb" gives three and the positions below stay
  // right.
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  if (fields.size() == 6) fields.push_back("");  // a cookie with an empty value
  if (fields.size() != 7 || fields[0].empty() || fields[5].empty()) return false;
  if (fields[1] != "TRUE" && fields[1] != "FALSE") return false;
  if (fields[3] != "TRUE" && fields[3] != "FALSE") return false;
  char* end = nullptr;
  long long expires = std::strtoll(fields[4].c_str(), &end, 10);
  // The whole field must be a number: "12x" stops at the "x" and is rejected.
  if (fields[4].empty() || *end != '\0') return false;
  cookie->domain = fields[0];
  cookie->include_subdomains = fields[1] == "TRUE";
  cookie->path = fields[2];
  cookie->secure = fields[3] == "TRUE";
  cookie->expires = expires;
  cookie->name = fields[5];
  cookie->value = fields[6];
  cookie->http_only = http_only;
  return true;
}

// Besides a cookie line, libcurl takes the word "ALL" here, which erases every cookie.
void AddLineLocked(CookieEditor& editor, const std::string& line) {
  curl_easy_setopt(editor.handle, CURLOPT_COOKIELIST, line.c_str());
}

// The list from libcurl belongs to the caller and must be freed. Entries ParseLine rejects are
// left out.
std::vector<Cookie> AllCookiesLocked(CookieEditor& editor) {
  std::vector<Cookie> cookies;
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(editor.handle, CURLINFO_COOKIELIST, &list) != CURLE_OK) return cookies;
  for (curl_slist* item = list; item; item = item->next) {
    Cookie cookie;
    if (ParseLine(item->data, &cookie)) cookies.push_back(cookie);
  }
  curl_slist_free_all(list);
  return cookies;
}

// Lets ".example.com" and "example.com" compare as the same domain.
std::string NoLeadingDot(const std::string& domain) {
  return !domain.empty() && domain[0] == '.' ? domain.substr(1) : domain;
}

}  // namespace

void AddCookie(const Cookie& cookie) {
  CookieEditor& editor = CookieEditor::Instance();
  std::lock_guard<std::mutex> lock(editor.mutex);
  AddLineLocked(editor, NetscapeCookieLine(cookie));
}

void RemoveCookie(const std::string& domain, const std::string& path, const std::string& name) {
  CookieEditor& editor = CookieEditor::Instance();
  std::lock_guard<std::mutex> lock(editor.mutex);
  // libcurl cannot drop a single cookie, so the store is rebuilt without it,
  // holding the jar throughout: no fetch goes out with the jar half rebuilt.
  detail::CookieJarLock jar;
  // The copy must be taken before "ALL" empties the store, as the cookies to keep are added back
  // from it.
  std::vector<Cookie> cookies = AllCookiesLocked(editor);
  AddLineLocked(editor, "ALL");
  for (const Cookie& c : cookies) {
    bool same = NoLeadingDot(c.domain) == NoLeadingDot(domain) && c.path == path && c.name == name;
    if (!same) AddLineLocked(editor, NetscapeCookieLine(c));
  }
}

std::vector<Cookie> AllCookies() {
  CookieEditor& editor = CookieEditor::Instance();
  std::lock_guard<std::mutex> lock(editor.mutex);
  return AllCookiesLocked(editor);
}

void ClearCookies() {
  CookieEditor& editor = CookieEditor::Instance();
  std::lock_guard<std::mutex> lock(editor.mutex);
  AddLineLocked(editor, "ALL");
}

bool ParseCookieFile(const std::string& text, std::vector<Cookie>* cookies, std::string* error) {
  std::vector<Cookie> parsed;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number in the message matches the line in the
    // file.
    ++number;
    std::string trimmed = line;
    if (!trimmed.empty() && trimmed.back() == '\r') trimmed.pop_back();
    if (trimmed.find_first_not_of(" \t") == std::string::npos) continue;
    // An HttpOnly cookie also begins with "#", so only other "#" lines are comments.
    if (trimmed[0] == '#' && trimmed.rfind(kHttpOnlyPrefix, 0) != 0) continue;
    Cookie cookie;
    if (!ParseLine(trimmed, &cookie)) {
      if (error) *error = "第 " + std::to_string(number) + " 行不是有效的 cookies.txt 格式";
      return false;
    }
    parsed.push_back(cookie);
  }
  *cookies = std::move(parsed);
  return true;
}

bool LoadCookieFile(const std::string& path, std::string* error) {
  // ReadWholeFile gives an empty string when it cannot open a file, which would parse as a file
  // without cookies, so readability is tested first.
  if (::access(path.c_str(), R_OK) != 0) {
    if (error) *error = "无法读取文件";
    return false;
  }
  std::vector<Cookie> cookies;
  if (!ParseCookieFile(ReadWholeFile(path), &cookies, error)) return false;
  for (const Cookie& c : cookies) AddCookie(c);
  return true;
}

}  // namespace vantorel
