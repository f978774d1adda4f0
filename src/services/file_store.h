// File reads and writes: safe writes below a chosen folder that report what
// failed, plus the older whole-file helpers and the program's own folder.
#pragma once

#include <string>
#include <string_view>

namespace vantorel {

// What a file operation ran into.
enum class FileError {
  kNone,
  kDiskFull,       // 磁盘已满
  kNoPermission,   // 没有写入权限 (also a read-only file system)
  kNameTooLong,    // 文件名过长
  kPathIsFolder,   // 路径被文件夹占用: the file's name is taken by a folder
  kPathIsFile,     // 路径被文件占用: a folder's name is taken by a file
  kFolderMissing,  // 文件夹不存在
  kUnsafePath,     // 不安全的路径: a symlink below the root, "..", an absolute path
  kReadFailed,     // 无法读取文件
  kOther,          // 无法写入文件
};

// The reason as the status lines show it; empty for kNone.
std::string FileErrorReason(FileError error);

// The class of an errno value met while writing.
FileError FileErrorFromErrno(int error_number);

// Below-root operations. `root` is a folder the user chose and may itself be
// reached through symlinks. `relative` names an entry below it with "/"
// between the levels; it must not be empty or absolute, nor hold "." or ".."
// levels or a zero byte (kUnsafePath). Repeated "/" count as one. Every level
// below `root` is opened without following symlinks, so a symlink anywhere
// below the root, the target itself included, is kUnsafePath and nothing is
// written through it.

// Writes `data` to the file `relative` below `root`: into a temporary file in
// the same folder, renamed over the target when every byte is written, so a
// failed write leaves the old file (or no file) as it was. Missing folders
// are not created (kFolderMissing). A target that is a folder is
// kPathIsFolder. The new file gets mode 0644 less the umask.
FileError WriteFileBelow(const std::string& root, const std::string& relative, std::string_view data);

// Reads every byte (zero bytes included) of the regular file `relative`
// below `root`. A missing or unreadable file is kReadFailed.
FileError ReadFileBelow(const std::string& root, const std::string& relative, std::string* out);

// True when `relative` below `root` is a regular file reached through real
// folders only.
bool FileExistsBelow(const std::string& root, const std::string& relative);

// Creates the missing levels of `relative_folder` below `root` (mode 0755
// less the umask). An existing symlink level is kUnsafePath, a level taken by
// a file kPathIsFile. An empty `relative_folder` names `root` itself.
FileError EnsureFolderBelow(const std::string& root, const std::string& relative_folder);

// A file written piece by piece, as a download arrives: Open, Write any
// number of times, then Commit or Abort. Until Commit the data sits in a
// temporary file beside the target; the destructor aborts an open writer.
class SafeFileWriter {
 public:
  SafeFileWriter() = default;
  ~SafeFileWriter();
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  // Checks the path as WriteFileBelow does and creates the temporary file.
  // A writer that is already open is aborted first.
  FileError Open(const std::string& root, const std::string& relative);

  // Appends `data`. After a failure the writer stays failed: later writes
  // return the same error and Commit discards the temporary file.
  FileError Write(std::string_view data);

  // Puts the file in place. With `replace_existing` false and a target that
  // already exists, the temporary file is dropped and the old file kept
  // (kNone): a failed download never replaces an earlier copy.
  FileError Commit(bool replace_existing);

  // Drops the temporary file; the target is left as it was.
  void Abort();

  bool is_open() const { return file_fd_ >= 0; }
  // Bytes written since Open.
  unsigned long long bytes_written() const { return bytes_written_; }

 private:
  int folder_fd_ = -1;
  int file_fd_ = -1;
  std::string name_;
  std::string temp_name_;
  FileError error_ = FileError::kNone;
  unsigned long long bytes_written_ = 0;
};

// Every byte of the file; empty when the path is empty or cannot be opened.
std::string ReadWholeFile(const std::string& path);

// Creates or empties the file and writes `data`; false when the path is empty
// or the file cannot be opened. Missing folders are not created.
bool WriteWholeFile(const std::string& path, const std::string& data);

// The folder of the running executable, without a closing "/".
std::string RunDirectory();

}  // namespace vantorel
