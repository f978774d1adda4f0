// Status lines, mapping entries and the mapping-log file of a run.
#pragma once

#include <string>

namespace vantorel {

class RunHost;

// "#" + message + CR LF into the status box, with any password in an address
// shown as "***". Without a host nothing is shown.
void AppendStatus(RunHost* host, const std::string& message);

// The text of one mapping entry; both paths as ShownAddress shows them.
std::string MappingEntry(const std::string& source, const std::string& save_path);

// "scheme://user:password@host" becomes "scheme://***@host" wherever an
// address in `text` carries credentials.
std::string MaskCredentials(const std::string& text);

// An address or path as status lines and the mapping log show it:
// credentials masked, control bytes written as %XX (ESC as %1B) so they never
// reach a terminal raw.
std::string ShownAddress(const std::string& address);

// The mapping-log file's name and its full path in the program's folder.
extern const char kMappingLogName[];
std::string MappingLogPath();

// Writes `log` to MappingLogPath(), replacing the file. False with `reason`
// set when it cannot be written.
bool WriteMappingLogFile(const std::string& log, std::string* reason);

}  // namespace vantorel
