/*
 * Reads and writes files below a root folder, and holds a few helpers for plain paths. A relative
 * path is split into levels, and each folder is opened from the descriptor of the one before it,
 * so a symlink below the root is refused rather than followed. SafeFileWriter builds on this walk:
 * Open creates a temporary file beside the target, Write fills it and Commit renames it into
 * place, while Abort clears up whatever is left. Failures come back as FileError values, mostly
 * translated from errno. ReadWholeFile, WriteWholeFile and RunDirectory stand apart: they use
 * ordinary paths and follow symlinks.
 */
#include "services/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
#include <vector>

namespace vantorel {

std::string FileErrorReason(FileError error) {
  switch (error) {
    case FileError::kNone:
      return "";
    case FileError::kDiskFull:
      return "磁盘已满";
    case FileError::kNoPermission:
      return "没有写入权限";
    case FileError::kNameTooLong:
      return "文件名过长";
    case FileError::kPathIsFolder:
      return "路径被文件夹占用";
    case FileError::kPathIsFile:
      return "路径被文件占用";
    case FileError::kFolderMissing:
      return "文件夹不存在";
    case FileError::kUnsafePath:
      return "不安全的路径";
    case FileError::kReadFailed:
      return "无法读取文件";
    case FileError::kOther:
      break;
  }
  return "无法写入文件";
}

// ENOENT and ENOTDIR both become kFolderMissing, so callers for whom another answer fits better
// look at the entry themselves before they fall back on this table.
FileError FileErrorFromErrno(int error_number) {
  switch (error_number) {
    case 0:
      return FileError::kNone;
    case ENOSPC:
    case EDQUOT:
      return FileError::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileError::kNoPermission;
    case ENAMETOOLONG:
      return FileError::kNameTooLong;
    case EISDIR:
    case ENOTEMPTY:  // a rename over a folder that holds files
      return FileError::kPathIsFolder;
    case ENOENT:
    case ENOTDIR:
      return FileError::kFolderMissing;
    // Opening a symlink with O_NOFOLLOW fails with ELOOP.
    case ELOOP:
      return FileError::kUnsafePath;
    default:
      return FileError::kOther;
  }
}

namespace {

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  int get() const { return fd_; }
  // Gives the descriptor up without closing it; from here on the caller has to close it.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Splits `relative` into its levels. A file path needs a last level (no
// closing "/"); a folder path may be empty or end in "/".
FileError SplitRelative(const std::string& relative, bool is_folder, std::vector<std::string>* levels) {
  levels->clear();
  // The system calls stop at a NUL, so they would act on a shorter path than the one checked here.
  if (relative.find('\0') != std::string::npos) return FileError::kUnsafePath;
  if (!relative.empty() && relative[0] == '/') return FileError::kUnsafePath;
  if (relative.empty()) return is_folder ? FileError::kNone : FileError::kUnsafePath;
  size_t start = 0;
  // With "<=" a path ending in "/" gets one more round, whose empty level is skipped.
  while (start <= relative.size()) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    std::string level = relative.substr(start, slash - start);
    if (level == "." || level == "..") return FileError::kUnsafePath;
    if (!level.empty()) levels->push_back(level);
    start = slash + 1;
  }
  if (!is_folder && relative.back() == '/') return FileError::kPathIsFolder;
  return FileError::kNone;
}

FileError OpenRoot(const std::string& root, Fd* out) {
  if (root.empty() || root.find('\0') != std::string::npos) return FileError::kFolderMissing;
  // The root is the user's choice: symlinks on the way to it are followed.
  int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // Saved because the stat below may overwrite errno.
    int error_number = errno;
    struct stat st;
    // A file in the root's place fails with ENOTDIR, which the table would report as a missing
    // folder.
    if (::stat(root.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return FileError::kPathIsFile;
    return FileErrorFromErrno(error_number);
  }
  *out = Fd(fd);
  return FileError::kNone;
}

// What stands at `name` in the folder `parent`, when opening it as a folder
// failed with `error_number`.
FileError ClassifyFolderFailure(int parent, const std::string& name, int error_number) {
  struct stat st;
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return FileError::kUnsafePath;
    if (!S_ISDIR(st.st_mode)) return FileError::kPathIsFile;
  }
  return FileErrorFromErrno(error_number);
}

// Opens the folder `name` of `parent` without following a symlink.
FileError OpenLevel(const Fd& parent, const std::string& name, Fd* out) {
  // O_PATH only locates the folder, which is enough for the *at calls and needs no read permission
  // on it.
  int fd = ::openat(parent.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return ClassifyFolderFailure(parent.get(), name, errno);
  Fd level(fd);
  struct stat st;
  if (::fstat(level.get(), &st) != 0) return FileErrorFromErrno(errno);
  // O_PATH together with O_NOFOLLOW can yield a descriptor for a symlink itself, so the type is
  // checked on what was really opened.
  if (S_ISLNK(st.st_mode)) return FileError::kUnsafePath;
  if (!S_ISDIR(st.st_mode)) return FileError::kPathIsFile;
  *out = std::move(level);
  return FileError::kNone;
}

// Opens root and then every level of `levels` but the last `keep` ones.
FileError OpenFolders(const std::string& root, const std::vector<std::string>& levels, size_t keep, Fd* out) {
  Fd folder;
  FileError error = OpenRoot(root, &folder);
  if (error != FileError::kNone) return error;
  // Written as a sum because levels.size() - keep would wrap around for a list shorter than
  // `keep`.
  for (size_t i = 0; i + keep < levels.size(); ++i) {
    Fd next;
    error = OpenLevel(folder, levels[i], &next);
    if (error != FileError::kNone) return error;
    // The move closes the parent, so the walk does not pile up descriptors on a deep path.
    folder = std::move(next);
  }
  *out = std::move(folder);
  return FileError::kNone;
}

// What stands at the target `name`: a file may be replaced, a folder or a
// symlink may not.
FileError CheckTarget(int folder, const std::string& name) {
  struct stat st;
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? FileError::kNone : FileErrorFromErrno(errno);
  }
  if (S_ISLNK(st.st_mode)) return FileError::kUnsafePath;
  if (S_ISDIR(st.st_mode)) return FileError::kPathIsFolder;
  return FileError::kNone;
}

bool EntryExists(int folder, const std::string& name) {
  struct stat st;
  return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// ".name.vantorel-XXXXXX", short enough for any name the target may have.
std::string TempNameFor(const std::string& name) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random(std::random_device{}() ^ (static_cast<uint64_t>(::getpid()) << 32));
  // At most 1 + 200 + 10 + 6 = 217 bytes, below the usual limit of 255.
  std::string temp = "." + name.substr(0, 200) + ".vantorel-";
  for (int i = 0; i < 6; ++i) temp += kLetters[random() % (sizeof kLetters - 1)];
  return temp;
}

// write may take only part of the data, so the loop goes on from `done`. A signal before any byte
// was taken is retried, and a result of 0 ends the loop, which could otherwise spin forever.
FileError WriteAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileErrorFromErrno(errno);
    if (n == 0) return FileError::kOther;
    done += static_cast<size_t>(n);
  }
  return FileError::kNone;
}

}  // namespace

SafeFileWriter::~SafeFileWriter() { Abort(); }

// Drops any unfinished file first, so one writer can serve several files in turn. The folders must
// exist already; none are created here. Until the temporary file exists no member holds a
// descriptor, so a Write after a failed Open returns an error.
FileError SafeFileWriter::Open(const std::string& root, const std::string& relative) {
  Abort();
  error_ = FileError::kNone;
  bytes_written_ = 0;
  std::vector<std::string> levels;
  FileError error = SplitRelative(relative, false, &levels);
  if (error != FileError::kNone) return error;
  Fd folder;
  error = OpenFolders(root, levels, 1, &folder);
  if (error != FileError::kNone) return error;
  const std::string& name = levels.back();
  // The temporary name is shortened, so creating it would succeed even where the target's own name
  // is too long.
  if (name.size() > NAME_MAX) return FileError::kNameTooLong;
  // Finds a blocked target before any data is written.
  error = CheckTarget(folder.get(), name);
  if (error != FileError::kNone) return error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = TempNameFor(name);
    // O_EXCL refuses a name that is already taken, even by a symlink, so no other file is ever
    // opened here; the loop then tries a new random name.
    int fd = ::openat(folder.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      // Release hands the folder to the member; otherwise the local Fd would close it on return.
      folder_fd_ = folder.Release();
      file_fd_ = fd;
      name_ = name;
      temp_name_ = temp;
      return FileError::kNone;
    }
    if (errno != EEXIST) return FileErrorFromErrno(errno);
  }
  return FileError::kOther;
}

// The first failure sticks: later calls return it without writing, and Commit sees it and does not
// rename. bytes_written_ grows only by blocks that were written in full.
FileError SafeFileWriter::Write(std::string_view data) {
  if (file_fd_ < 0) return error_ != FileError::kNone ? error_ : FileError::kOther;
  if (error_ != FileError::kNone) return error_;
  error_ = WriteAll(file_fd_, data);
  if (error_ == FileError::kNone) bytes_written_ += data.size();
  return error_;
}

// Each path past the first check ends in Abort, which deletes the temporary file unless temp_name_
// was cleared after a successful rename. With `replace_existing` false, a target that already
// exists counts as success: the new data is dropped and kNone returned.
FileError SafeFileWriter::Commit(bool replace_existing) {
  if (file_fd_ < 0) return error_ != FileError::kNone ? error_ : FileError::kOther;
  FileError error = error_;
  // A full disk may show itself only when the file is closed.
  if (::close(file_fd_) != 0 && error == FileError::kNone) error = FileErrorFromErrno(errno);
  // Cleared even when close failed, so that Abort does not close a number that may belong to
  // another file by then.
  file_fd_ = -1;
  if (error == FileError::kNone) {
    if (!replace_existing) {
      if (::renameat2(folder_fd_, temp_name_.c_str(), folder_fd_, name_.c_str(), RENAME_NOREPLACE) == 0) {
        temp_name_.clear();
      } else if (errno == EEXIST) {
        // The earlier copy stays; what arrived now is dropped.
      } else if (errno == EINVAL || errno == ENOSYS) {
        // A file system without no-replace renames: look first.
        if (!EntryExists(folder_fd_, name_)) {
          if (::renameat(folder_fd_, temp_name_.c_str(), folder_fd_, name_.c_str()) == 0)
            temp_name_.clear();
          else
            error = FileErrorFromErrno(errno);
        }
      } else {
        error = FileErrorFromErrno(errno);
      }
    } else {
      // Checked again because the target may have changed since Open.
      error = CheckTarget(folder_fd_, name_);
      if (error == FileError::kNone) {
        if (::renameat(folder_fd_, temp_name_.c_str(), folder_fd_, name_.c_str()) == 0)
          temp_name_.clear();
        else
          error = FileErrorFromErrno(errno);
      }
    }
  }
  // Kept so that calls made after the descriptors are gone still report this failure.
  error_ = error;
  Abort();
  return error;
}

// Harmless to repeat, as every member it uses is reset. error_ and bytes_written_ stay as they
// are.
void SafeFileWriter::Abort() {
  if (file_fd_ >= 0) ::close(file_fd_);
  file_fd_ = -1;
  if (folder_fd_ >= 0) {
    // The name is relative to the folder's descriptor, so this must come before that is closed.
    if (!temp_name_.empty()) ::unlinkat(folder_fd_, temp_name_.c_str(), 0);
    ::close(folder_fd_);
  }
  folder_fd_ = -1;
  temp_name_.clear();
  name_.clear();
}

// On an early return the writer's destructor removes the temporary file, so a failed write leaves
// an earlier target as it was.
FileError WriteFileBelow(const std::string& root, const std::string& relative, std::string_view data) {
  SafeFileWriter writer;
  FileError error = writer.Open(root, relative);
  if (error == FileError::kNone) error = writer.Write(data);
  if (error != FileError::kNone) return error;
  return writer.Commit(true);
}

// `out` is emptied first and filled only after the last read, so a failure never leaves part of a
// file in it. A missing file is reported as kReadFailed, a missing folder on the way as
// kFolderMissing.
FileError ReadFileBelow(const std::string& root, const std::string& relative, std::string* out) {
  out->clear();
  std::vector<std::string> levels;
  FileError error = SplitRelative(relative, false, &levels);
  if (error != FileError::kNone) return error;
  Fd folder;
  error = OpenFolders(root, levels, 1, &folder);
  if (error != FileError::kNone) return error;
  const std::string& name = levels.back();
  // No blocking on a pipe that sits where the file should be.
  int raw = ::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (raw < 0) {
    // CheckTarget makes its own system call, so errno is saved first.
    int error_number = errno;
    if (CheckTarget(folder.get(), name) == FileError::kUnsafePath || error_number == ELOOP) {
      return FileError::kUnsafePath;
    }
    return FileError::kReadFailed;
  }
  Fd file(raw);
  struct stat st;
  // Asks the open descriptor, not the name, so the answer holds for the very file that is read.
  if (::fstat(file.get(), &st) != 0) return FileError::kReadFailed;
  if (S_ISDIR(st.st_mode)) return FileError::kPathIsFolder;
  if (!S_ISREG(st.st_mode)) return FileError::kReadFailed;
  std::string data;
  // The size only saves reallocations; the loop reads to the end even if the file has grown.
  data.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileError::kReadFailed;
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  *out = std::move(data);
  return FileError::kNone;
}

// True only for a regular file; a symlink, a folder or an error on the way gives false.
bool FileExistsBelow(const std::string& root, const std::string& relative) {
  std::vector<std::string> levels;
  if (SplitRelative(relative, false, &levels) != FileError::kNone) return false;
  Fd folder;
  if (OpenFolders(root, levels, 1, &folder) != FileError::kNone) return false;
  struct stat st;
  return ::fstatat(folder.get(), levels.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// For "a/b" it makes or finds "a", opens it, then does the same with "b" inside it. The root
// itself is never created, and an empty path only checks that it can be opened.
FileError EnsureFolderBelow(const std::string& root, const std::string& relative_folder) {
  std::vector<std::string> levels;
  FileError error = SplitRelative(relative_folder, true, &levels);
  if (error != FileError::kNone) return error;
  Fd folder;
  error = OpenRoot(root, &folder);
  if (error != FileError::kNone) return error;
  for (const std::string& level : levels) {
    // EEXIST is accepted for whatever stands there; OpenLevel then refuses it if it is not a real
    // folder.
    if (::mkdirat(folder.get(), level.c_str(), 0755) != 0 && errno != EEXIST) {
      return ClassifyFolderFailure(folder.get(), level, errno);
    }
    Fd next;
    error = OpenLevel(folder, level, &next);
    if (error != FileError::kNone) return error;
    folder = std::move(next);
  }
  return FileError::kNone;
}

// Has no error result: a file that cannot be opened gives an empty string, and a failed read ends
// the data at that point.
std::string ReadWholeFile(const std::string& path) {
  if (path.empty()) return {};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

// Writes in place: O_TRUNC empties an existing file before the first byte goes in, unlike
// SafeFileWriter, which keeps the old one until the rename.
bool WriteWholeFile(const std::string& path, const std::string& data) {
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // A delayed write error may appear only at close, so it counts towards the result.
  if (::close(fd) != 0) ok = false;
  return ok;
}

std::string RunDirectory() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  // readlink adds no closing NUL, so the length has to come from `n`.
  std::string exe(buffer, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/app" the part before the slash would be empty, so the root is returned; "/opt/app" gives
  // "/opt".
  if (slash == 0) return "/";
  return exe.substr(0, slash);
}

}  // namespace vantorel
