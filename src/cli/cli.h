// The command-line front end: argument parsing and a terminal run host.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vantorel {

struct CliOptions {
  bool help = false;
  bool by_web_path = false;  // --layout=web; the default is by file type
  bool write_log = false;
  std::string cookie_file;
  std::string page_url;
  std::string save_path;
};

extern const char kCliUsage[];

// Parses the arguments after the program name. False with `error` set on a
// usage error.
bool ParseCliArguments(const std::vector<std::string>& args, CliOptions* options, std::string* error);

// Runs the whole program: parse, load cookies, run, report. Returns the exit
// status (0 done, 1 refused address or unreadable cookies, 2 usage, 130
// interrupted). The transcript goes to `out`, messages to `err`.
int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace vantorel
