/*
 * Checks that files and folders are written and read only through real folders below a given root,
 * and that a failed write leaves the earlier file alone. Most tests build a fresh Folders pair,
 * plant links, files or folders in it, make one call and then look at both the returned FileError
 * and what is on disk. WriteFileBelow is tested as the one-call form, SafeFileWriter as the
 * stepwise one: Open, any number of Write calls, then Commit or Abort, with the data in a
 * temporary file until Commit. Some tests change process-wide state such as the umask, a size
 * limit or a signal handler and must put it back.
 */
#include "services/file_store.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vantorel {
namespace {

using test::ListFiles;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A save folder and a folder beside it that no write may reach.
struct Folders {
  // Must stay the first member: root and outside are built from it, and members are initialized in
  // the order they are declared.
  TempDir tmp;
  std::string root = tmp / "save";
  std::string outside = tmp / "outside";
  Folders() {
    ::mkdir(root.c_str(), 0755);
    ::mkdir(outside.c_str(), 0755);
  }
  std::string In(const std::string& relative) const { return root + "/" + relative; }
};

// Uses lstat, because stat would follow the link and report on its target, or fail on a dangling
// one.
bool IsSymlink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Here lstat keeps a symlink to a folder from counting as a folder.
bool IsFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Names of temporary files a write left behind.
std::vector<std::string> Leftovers(const std::string& root) {
  std::vector<std::string> left;
  for (const std::string& file : ListFiles(root)) {
    if (file.find(".vantorel-") != std::string::npos) left.push_back(file);
  }
  return left;
}

// A small tmpfs mounted over `path` for the test's lifetime, where the
// machine allows it (root in a system that lets us mount).
class Tmpfs {
 public:
  Tmpfs(const std::string& path, unsigned long flags, const char* options) : path_(path) {
    ::mkdir(path.c_str(), 0755);
    // A refused mount is no failure here; the tests ask mounted() and decide for themselves
    // whether to skip.
    mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", flags, options) == 0;
  }
  ~Tmpfs() {
    // MNT_DETACH takes the mount out of the tree at once, even if something still has it open. The
    // tests declare the Tmpfs after their Folders, so it is destroyed first and the mount is gone
    // before the temporary folder around it.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST(WriteFileBelow, WritesOnlyThroughRealFoldersBelowTheRoot) {
  struct Case {
    const char* name;
    // May be null, for cases that start from two empty folders.
    std::function<void(const Folders&)> setup;
    std::string relative;
    // Several cases pin which reason wins. In "a/../../outside/x.gif" the folder "a" is missing as
    // well, yet the path is unsafe, and a 300-byte folder name is too long rather than missing.
    // "images/" is refused as a folder although nothing of that name exists.
    FileError expected;
    // Empty when the write must fail. It can differ from the path asked for: "css//a.css" lands in
    // "css/a.css", as the empty level is dropped.
    std::string written;  // the file that must then hold the data, below root
  } cases[] = {
      {"plain write", nullptr, "page.html", FileError::kNone, "page.html"},
      {"into an existing folder", [](const Folders& f) { ::mkdir(f.In("css").c_str(), 0755); }, "css//a.css",
       FileError::kNone, "css/a.css"},
      {"over an old file", [](const Folders& f) { WriteFile(f.In("page.html"), "old"); }, "page.html",
       FileError::kNone, "page.html"},
      {"symlinked folder below root",
       [](const Folders& f) { ASSERT_EQ(::symlink(f.outside.c_str(), f.In("css").c_str()), 0); }, "css/a.css",
       FileError::kUnsafePath, ""},
      {"symlinked folder deeper down",
       [](const Folders& f) {
         ::mkdir(f.In("a").c_str(), 0755);
         ASSERT_EQ(::symlink(f.outside.c_str(), f.In("a/b").c_str()), 0);
       },
       "a/b/c.gif", FileError::kUnsafePath, ""},
      {"symlinked target file",
       [](const Folders& f) {
         WriteFile(f.outside + "/target.html", "outside");
         ASSERT_EQ(::symlink((f.outside + "/target.html").c_str(), f.In("page.html").c_str()), 0);
       },
       "page.html", FileError::kUnsafePath, ""},
      {"dangling symlinked target",
       [](const Folders& f) {
         // The link's target does not exist, so a write that followed it would create new.html
         // outside; the comparison of the outside listing would show that.
         ASSERT_EQ(::symlink((f.outside + "/new.html").c_str(), f.In("page.html").c_str()), 0);
       },
       "page.html", FileError::kUnsafePath, ""},
      {"target is a folder", [](const Folders& f) { ::mkdir(f.In("a.b").c_str(), 0755); }, "a.b",
       FileError::kPathIsFolder, ""},
      {"folder level is a file", [](const Folders& f) { WriteFile(f.In("a.b"), "file"); }, "a.b/c.gif",
       FileError::kPathIsFile, ""},
      {"missing folder", nullptr, "images/x.gif", FileError::kFolderMissing, ""},
      {"dot-dot level", nullptr, "../outside/x.gif", FileError::kUnsafePath, ""},
      {"dot-dot inside", nullptr, "a/../../outside/x.gif", FileError::kUnsafePath, ""},
      {"dot level", nullptr, "./x.gif", FileError::kUnsafePath, ""},
      {"absolute", nullptr, "/tmp/x.gif", FileError::kUnsafePath, ""},
      {"empty", nullptr, "", FileError::kUnsafePath, ""},
      {"zero byte", nullptr, std::string("a\0b.gif", 7), FileError::kUnsafePath, ""},
      {"closing slash", nullptr, "images/", FileError::kPathIsFolder, ""},
      {"name over 255 bytes", nullptr, std::string(256, 'n') + ".gif", FileError::kNameTooLong, ""},
      {"folder name over 255 bytes", nullptr, std::string(300, 'd') + "/x.gif", FileError::kNameTooLong, ""},
  };
  // Fixes the permission bits the test expects: 0666 without 022 is 0644. The mask belongs to the
  // whole process, so the old one is put back after the loop.
  mode_t old_mask = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folders f;
    if (c.setup) c.setup(f);
    // Taken after the setup, which may itself put a file into the outside folder.
    std::vector<std::string> outside_before = ListFiles(f.outside);
    std::string outside_target = f.outside + "/target.html";
    std::string outside_text = ::access(outside_target.c_str(), F_OK) == 0 ? ReadFile(outside_target) : "";

    EXPECT_EQ(WriteFileBelow(f.root, c.relative, "new data"), c.expected);

    if (!c.written.empty()) {
      EXPECT_EQ(ReadFile(f.In(c.written)), "new data");
      struct stat st;
      ASSERT_EQ(::stat(f.In(c.written).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
    EXPECT_EQ(ListFiles(f.outside), outside_before);
    // Only the case that links to an existing target.html has text here. The listing alone would
    // miss a write that changed the content and kept the name.
    if (!outside_text.empty()) {
      EXPECT_EQ(ReadFile(outside_target), outside_text);
    }
    EXPECT_EQ(Leftovers(f.root), std::vector<std::string>{});
  }
  ::umask(old_mask);
}

// Links are refused below the root, not at the root, which is the caller's own choice of folder. A
// root that does not exist is reported and not created.
TEST(WriteFileBelow, TheRootItselfMayBeASymlink) {
  Folders f;
  std::string link = f.tmp / "link";
  ASSERT_EQ(::symlink(f.root.c_str(), link.c_str()), 0);
  EXPECT_EQ(WriteFileBelow(link, "page.html", "x"), FileError::kNone);
  EXPECT_EQ(ReadFile(f.In("page.html")), "x");
  EXPECT_EQ(WriteFileBelow(f.tmp / "missing", "page.html", "x"), FileError::kFolderMissing);
}

TEST(WriteFileBelow, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  Folders f;
  WriteFile(f.In("page.html"), "the good copy");
  // A file size limit makes every write past 100 bytes fail (EFBIG), on any
  // file system and without privileges.
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with EFBIG instead.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Lowers the soft limit only, since an unprivileged process could not raise a lowered hard limit
  // again.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The results are only collected here and checked once the limit is back, because it applies to
  // every regular file the process writes, which includes test output sent to a file.
  FileError error = WriteFileBelow(f.root, "page.html", std::string(1000, 'x'));
  SafeFileWriter writer;
  // Open succeeds under the limit, as no data has been written yet; the 1000 bytes fail in Write.
  FileError open_error = writer.Open(f.root, "page.html");
  FileError write_error = writer.Write(std::string(1000, 'y'));
  FileError commit_error = writer.Commit(true);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  // EFBIG has no reason of its own and ends up as the general one.
  EXPECT_EQ(error, FileError::kOther);
  EXPECT_EQ(FileErrorReason(error), "无法写入文件");
  EXPECT_EQ(open_error, FileError::kNone);
  EXPECT_EQ(write_error, FileError::kOther);
  EXPECT_EQ(commit_error, FileError::kOther);  // a failed writer never commits
  EXPECT_EQ(ReadFile(f.In("page.html")), "the good copy");
  EXPECT_EQ(ListFiles(f.root), std::vector<std::string>{"page.html"});
}

TEST(WriteFileBelow, AFullDiskIsReportedAndKeepsTheOldFile) {
  Folders f;
  std::string disk = f.tmp / "disk";
  // The 64 KiB hold the first short file but not the 400000 bytes that follow, so the disk fills
  // up partway through the write.
  Tmpfs tmpfs(disk, 0, "size=64k");
  if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and mount rights)";
  ASSERT_EQ(WriteFileBelow(disk, "page.html", "the good copy"), FileError::kNone);

  FileError error = WriteFileBelow(disk, "page.html", std::string(400000, 'x'));
  EXPECT_EQ(error, FileError::kDiskFull);
  EXPECT_EQ(FileErrorReason(error), "磁盘已满");
  EXPECT_EQ(ReadFile(disk + "/page.html"), "the good copy");
  // The partial temporary file must be gone too, or it would go on using up the full disk.
  EXPECT_EQ(ListFiles(disk), std::vector<std::string>{"page.html"});
}

TEST(WriteFileBelow, AReadOnlyFolderIsNoPermission) {
  Folders f;
  ::chmod(f.root.c_str(), 0555);
  // For an ordinary user the mode 0555 takes write access away and this half runs. For root
  // access() still succeeds, and only the read-only mount below can test the refusal.
  if (::access(f.root.c_str(), W_OK) != 0) {
    EXPECT_EQ(WriteFileBelow(f.root, "page.html", "x"), FileError::kNoPermission);
    EXPECT_EQ(EnsureFolderBelow(f.root, "css"), FileError::kNoPermission);
  }
  ::chmod(f.root.c_str(), 0755);

  // Root ignores folder modes; a read-only file system stops it too.
  std::string disk = f.tmp / "ro";
  Tmpfs tmpfs(disk, MS_RDONLY, "size=64k");
  // Without the mount, an ordinary user has already had the folder check above, so the test may
  // simply end. Root has checked nothing so far and must report a skip rather than a pass.
  if (!tmpfs.mounted()) {
    if (::access(f.root.c_str(), W_OK) == 0 && ::geteuid() == 0) {
      GTEST_SKIP()
          << "running as root, which may write into read-only folders, and cannot mount a read-only tmpfs";
    }
    return;
  }
  FileError error = WriteFileBelow(disk, "page.html", "x");
  EXPECT_EQ(error, FileError::kNoPermission);
  EXPECT_EQ(FileErrorReason(error), "没有写入权限");
}

TEST(SafeFileWriter, AFailedDownloadNeverReplacesAnEarlierCopy) {
  Folders f;
  WriteFile(f.In("old.gif"), "earlier copy");
  {
    // Each block limits the writer's life, so its destructor has run before the files are looked
    // at.
    SafeFileWriter writer;
    ASSERT_EQ(writer.Open(f.root, "old.gif"), FileError::kNone);
    EXPECT_EQ(writer.Write("half of an"), FileError::kNone);
    // Passing false says the download is incomplete. Keeping the earlier copy is then the intended
    // outcome, so the result is kNone and callers can't tell from it whether the file was
    // replaced.
    EXPECT_EQ(writer.Commit(false), FileError::kNone);
  }
  EXPECT_EQ(ReadFile(f.In("old.gif")), "earlier copy");

  // With nothing there before, what arrived is kept.
  {
    SafeFileWriter writer;
    ASSERT_EQ(writer.Open(f.root, "new.gif"), FileError::kNone);
    EXPECT_EQ(writer.Write("half of an"), FileError::kNone);
    EXPECT_FALSE(FileExistsBelow(f.root, "new.gif"));  // nothing in place before Commit
    EXPECT_EQ(writer.Commit(false), FileError::kNone);
  }
  EXPECT_EQ(ReadFile(f.In("new.gif")), "half of an");

  // A good download replaces; an aborted or forgotten one leaves no trace.
  {
    SafeFileWriter writer;
    ASSERT_EQ(writer.Open(f.root, "old.gif"), FileError::kNone);
    EXPECT_EQ(writer.Write("whole "), FileError::kNone);
    EXPECT_EQ(writer.Write("image"), FileError::kNone);
    // The count runs across Write calls: 6 bytes of "whole " and 5 of "image" make 11.
    EXPECT_EQ(writer.bytes_written(), 11u);
    EXPECT_EQ(writer.Commit(true), FileError::kNone);
    // The same writer may be opened again after a Commit, and below after an Abort.
    ASSERT_EQ(writer.Open(f.root, "gone.gif"), FileError::kNone);
    writer.Write("x");
    writer.Abort();
    ASSERT_EQ(writer.Open(f.root, "gone.gif"), FileError::kNone);
    // Neither Commit nor Abort follows, so the destructor at the end of the block has to discard
    // the temporary file.
    writer.Write("x");
  }
  EXPECT_EQ(ReadFile(f.In("old.gif")), "whole image");
  EXPECT_EQ(ListFiles(f.root), (std::vector<std::string>{"new.gif", "old.gif"}));
}

TEST(SafeFileWriter, ATargetTurnedSymlinkBeforeCommitIsNotFollowed) {
  Folders f;
  WriteFile(f.outside + "/target.gif", "outside");
  SafeFileWriter writer;
  ASSERT_EQ(writer.Open(f.root, "a.gif"), FileError::kNone);
  writer.Write("data");
  // The link appears after Open has accepted the path, so the check made there is out of date and
  // Commit has to look at the target again. It must refuse, leave both the link and its target
  // alone, and still remove its temporary file.
  ASSERT_EQ(::symlink((f.outside + "/target.gif").c_str(), f.In("a.gif").c_str()), 0);
  EXPECT_EQ(writer.Commit(true), FileError::kUnsafePath);
  EXPECT_EQ(ReadFile(f.outside + "/target.gif"), "outside");
  EXPECT_TRUE(IsSymlink(f.In("a.gif")));
  EXPECT_EQ(Leftovers(f.root), std::vector<std::string>{});
}

TEST(EnsureFolderBelow, CreatesMissingLevelsButNeverThroughASymlinkOrAFile) {
  struct Case {
    const char* name;
    std::function<void(const Folders&)> setup;
    // An empty path names the root and a closing slash is allowed, unlike for WriteFileBelow,
    // which needs a file name at the end.
    std::string relative;
    FileError expected;
  } cases[] = {
      {"new levels", nullptr, "a/b/c", FileError::kNone},
      {"existing levels", [](const Folders& f) { ::mkdir(f.In("a").c_str(), 0755); }, "a/b/",
       FileError::kNone},
      {"the root itself", nullptr, "", FileError::kNone},
      {"symlink level",
       [](const Folders& f) { ASSERT_EQ(::symlink(f.outside.c_str(), f.In("css").c_str()), 0); }, "css/sub",
       FileError::kUnsafePath},
      {"dangling symlink level",
       [](const Folders& f) { ASSERT_EQ(::symlink((f.outside + "/x").c_str(), f.In("css").c_str()), 0); },
       "css", FileError::kUnsafePath},
      {"level taken by a file", [](const Folders& f) { WriteFile(f.In("a.b"), "file"); }, "a.b/c",
       FileError::kPathIsFile},
      {"dot-dot level", nullptr, "../outside/sub", FileError::kUnsafePath},
      {"absolute", nullptr, "/tmp/sub", FileError::kUnsafePath},
      {"name over 255 bytes", nullptr, std::string(256, 'd'), FileError::kNameTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folders f;
    if (c.setup) c.setup(f);
    EXPECT_EQ(EnsureFolderBelow(f.root, c.relative), c.expected);
    if (c.expected == FileError::kNone) {
      EXPECT_TRUE(IsFolder(f.In(c.relative)));
    }
    EXPECT_EQ(ListFiles(f.outside), std::vector<std::string>{});
    // Folders made through a link are looked for by name: "css/sub" would become outside/sub, and
    // following the dangling link would create outside/x.
    EXPECT_FALSE(IsFolder(f.outside + "/sub"));
    EXPECT_FALSE(IsFolder(f.outside + "/x"));
  }
  // ENOTDIR on its own maps to the missing-folder reason in FileErrorFromErrno, so a level taken
  // by a file has to be told apart before that mapping.
  EXPECT_EQ(FileErrorReason(FileError::kPathIsFile), "路径被文件占用");
}

TEST(ReadFileBelow, ReadsEveryByteOfRealFilesOnly) {
  Folders f;
  // The length 12 is 6 + 1 + 5; without it the text would end at the zero byte and the test would
  // prove nothing about reading past it.
  const std::string text("before\0after", 12);
  ASSERT_EQ(WriteFileBelow(f.root, "page.html", text), FileError::kNone);
  WriteFile(f.outside + "/secret.txt", "secret");
  ASSERT_EQ(::symlink((f.outside + "/secret.txt").c_str(), f.In("link.txt").c_str()), 0);
  ASSERT_EQ(::symlink(f.outside.c_str(), f.In("css").c_str()), 0);
  ::mkdir(f.In("folder").c_str(), 0755);
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
  ASSERT_EQ(::mkfifo(f.In("pipe").c_str(), 0644), 0);

  struct Case {
    const char* name;
    std::string relative;
    FileError expected;
    // True for a real file only: a folder, a pipe or a link whose target exists does not count as
    // an existing file.
    bool exists;
  } cases[] = {
      {"file with a zero byte", "page.html", FileError::kNone, true},
      {"symlinked file", "link.txt", FileError::kUnsafePath, false},
      {"through a symlinked folder", "css/secret.txt", FileError::kUnsafePath, false},
      {"missing file", "none.html", FileError::kReadFailed, false},
      {"folder", "folder", FileError::kPathIsFolder, false},
      {"pipe", "pipe", FileError::kReadFailed, false},  // must not hang
      {"dot-dot", "../outside/secret.txt", FileError::kUnsafePath, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts non-empty to show that a failed read clears the output instead of leaving old content
    // for the caller to take as the file's.
    std::string out = "stale";
    EXPECT_EQ(ReadFileBelow(f.root, c.relative, &out), c.expected);
    EXPECT_EQ(out, c.expected == FileError::kNone ? text : "");
    EXPECT_EQ(FileExistsBelow(f.root, c.relative), c.exists);
  }
}

TEST(FileErrorFromErrno, GivesThePlainReason) {
  // Several numbers share one reason, so the texts are compared and not the enum values. ELOOP,
  // which open gives for a symlink under O_NOFOLLOW, comes out as an unsafe path.
  struct Case {
    int error_number;
    const char* reason;
  } cases[] = {
      {ENOSPC, "磁盘已满"},         {EDQUOT, "磁盘已满"},     {EACCES, "没有写入权限"},
      {EPERM, "没有写入权限"},      {EROFS, "没有写入权限"},  {ENAMETOOLONG, "文件名过长"},
      {EISDIR, "路径被文件夹占用"}, {ENOENT, "文件夹不存在"}, {ENOTDIR, "文件夹不存在"},
      {ELOOP, "不安全的路径"},      {EIO, "无法写入文件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error_number);
    EXPECT_EQ(FileErrorReason(FileErrorFromErrno(c.error_number)), c.reason);
  }
  EXPECT_EQ(FileErrorReason(FileError::kNone), "");
  // No number in the table leads to this reason. ENOENT there means a missing folder, whereas
  // ReadFileBelow reports a missing file as kReadFailed.
  EXPECT_EQ(FileErrorReason(FileError::kReadFailed), "无法读取文件");
}

}  // namespace
}  // namespace vantorel
