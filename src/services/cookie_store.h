// The process-wide cookie store that every fetch reads and fills. Front ends
// add cookies to it from any thread: the window from its browser profile, the
// command line from a cookies.txt file.
#pragma once

#include <string>
#include <vector>

namespace vantorel {

struct Cookie {
  std::string domain;  // a leading "." or include_subdomains makes it a domain cookie
  bool include_subdomains = false;
  std::string path = "/";
  bool secure = false;
  long long expires = 0;  // Unix time; 0 for a session cookie
  std::string name;
  std::string value;
  bool http_only = false;
};

// Adds or replaces a cookie.
void AddCookie(const Cookie& cookie);

// Removes the cookie with this domain, path and name, if present.
void RemoveCookie(const std::string& domain, const std::string& path, const std::string& name);

// Every cookie in the store.
std::vector<Cookie> AllCookies();

// Drops every cookie.
void ClearCookies();

// One line of a Netscape cookies.txt (without its line end), the form
// ParseCookieFile reads back.
std::string NetscapeCookieLine(const Cookie& cookie);

// Parses a Netscape cookies.txt text. False with `error` set when a line is
// malformed; nothing is added then.
bool ParseCookieFile(const std::string& text, std::vector<Cookie>* cookies, std::string* error);

// Reads and parses `path`, then adds every cookie. False with `error` set when
// the file cannot be read or parsed.
bool LoadCookieFile(const std::string& path, std::string* error);

}  // namespace vantorel
