// Status lines, mapping entries and the mapping-log file of a run.
#pragma once

#include <string>

namespace vantorel {

struct RunState;

// "#" + message + CR LF into the status box, with any password in an address
// shown as "***".
void AppendStatus(RunState& state, const std::string& message);

// Appends one mapping entry (source line, save-path line, 70 hyphens).
void AddMappingEntry(RunState& state, const std::string& source, const std::string& save_path);

// The text of one mapping entry.
std::string MappingEntry(const std::string& source, const std::string& save_path);

// "scheme://user:password@host" becomes "scheme://***@host" wherever an
// address in `text` carries credentials.
std::string MaskCredentials(const std::string& text);

// The mapping-log file's name and its full path in the program's folder.
extern const char kMappingLogName[];
std::string MappingLogPath();

// Writes the run's mapping log to MappingLogPath(), replacing the file.
// False with `reason` set when it cannot be written.
bool WriteMappingLogFile(const RunState& state, std::string* reason);

}  // namespace vantorel
