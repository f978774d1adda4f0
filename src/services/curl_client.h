// The process-wide libcurl state shared by the fetch and the cookie store:
// one share handle holding the cookies, created on first use and kept.
#pragma once

#include <curl/curl.h>

namespace vantorel::detail {

// The share handle every easy handle of the process attaches to. Its cookie
// data is guarded by the share's own lock callbacks, so fetches and cookie
// edits may run on different threads.
CURLSH* SharedCookies();

}  // namespace vantorel::detail
