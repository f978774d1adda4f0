// The process-wide libcurl state shared by the fetch and the cookie store:
// one share handle holding the cookies, created on first use and kept.
#pragma once

#include <curl/curl.h>

namespace vantorel::detail {

// The share handle every easy handle of the process attaches to. Its cookie
// data is guarded by the share's own lock callbacks, so fetches and cookie
// edits may run on different threads.
CURLSH* SharedCookies();

// Holds the shared cookie data for this thread while it lives: fetches on
// other threads wait for it before they read or store a cookie, while this
// thread's own cookie calls go on. An edit made of several steps (drop all,
// add back) is seen whole or not at all.
class CookieJarLock {
 public:
  CookieJarLock();
  ~CookieJarLock();
  CookieJarLock(const CookieJarLock&) = delete;
  CookieJarLock& operator=(const CookieJarLock&) = delete;
};

}  // namespace vantorel::detail
