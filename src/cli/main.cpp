#include <curl/curl.h>
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv) {
  // A run holds several page-sized buffers at a time and frees them between
  // steps. The C library would hand such blocks back to the system at once
  // and take them again, each time faulting in every page afresh; a process
  // that lives for one copy keeps them instead.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  // libcurl's global set-up is not thread-safe: do it here, before the worker
  // thread can make the first transfer.
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    std::fputs("无法初始化网络库 (libcurl)\n", stderr);
    return 1;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = vantorel::RunCli(args, stdout, stderr);
  curl_global_cleanup();
  return status;
}
