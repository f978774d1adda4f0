// Whole-file reads and writes, one-level folder creation and the program's
// own folder. None of these reports more than its result.
#pragma once

#include <string>

namespace vantorel {

// Every byte of the file; empty when the path is empty or cannot be opened.
std::string ReadWholeFile(const std::string& path);

// Creates or empties the file and writes `data`; false when the path is empty
// or the file cannot be opened. Missing folders are not created.
bool WriteWholeFile(const std::string& path, const std::string& data);

// Creates one folder level; false when it exists or its parent is missing.
bool CreateFolder(const std::string& path);

// The folder of the running executable, without a closing "/".
std::string RunDirectory();

}  // namespace vantorel
