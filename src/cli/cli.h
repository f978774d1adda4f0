// The command-line front end: argument parsing, the exit status and summary
// drawn from a run's record, and a terminal run host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "state/run_record.h"

// Set to 1 by the build when the copy check (Qt WebEngine) is linked in.
#ifndef VANTOREL_HAVE_CHECK
#define VANTOREL_HAVE_CHECK 0
#endif

namespace vantorel {

struct CliOptions {
  bool help = false;
  bool by_web_path = false;  // --layout=web; the default is by file type
  bool write_log = false;
  bool classic = false;     // --classic: only the classic collectors
  uint64_t max_bytes = 0;   // --max-size; 0 keeps the engine's default caps
  std::string report_file;  // --report=FILE
  bool check = false;       // --check
  std::string cookie_file;
  std::string page_url;
  std::string save_path;
};

// Exit statuses besides the failure classes of a run's record.
enum CliExit : int {
  kExitDone = 0,
  kExitRefused = 1,  // empty address, unreadable cookies file
  kExitUsage = 2,
  kExitInterrupted = 130,  // SIGINT
  kExitTerminated = 143,   // SIGTERM
};

extern const char kCliUsage[];

// Parses the arguments after the program name. False with `error` set on a
// usage error.
bool ParseCliArguments(const std::vector<std::string>& args, CliOptions* options, std::string* error);

// Reads a byte count with an optional K, M or G suffix (powers of 1024).
// False for anything else, for zero and for counts that do not fit.
bool ParseByteSize(const std::string& text, uint64_t* bytes);

// The exit status a finished run earns: 0 when no item failed, else the
// smallest failure class met (a lost save outranks a network, TLS or server
// failure); 1 when items failed without any class.
int ExitStatusOf(const RunRecord& record);

// "saved N files, M failed", counted over the record's items.
std::string RunSummary(const RunRecord& record);

// Runs the whole program: parse, load cookies, run, report. Returns the exit
// status (see CliExit and ExitStatusOf). The transcript goes to `out`,
// messages and the closing summary to `err`.
int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace vantorel
