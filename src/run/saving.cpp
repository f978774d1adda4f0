#include "run/saving.h"

#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include "localise/link_rewrite.h"
#include "localise/page_localise.h"
#include "localise/script_localise.h"
#include "paths/local_path.h"
#include "run/local_names.h"
#include "run/run_state.h"
#include "services/text.h"
#include "state/login_wall.h"
#include "state/status.h"

namespace vantorel {

namespace {

using List = std::vector<std::string>;

constexpr char kStartLocalising[] = "开始本地化文件： ";
constexpr char kScriptPhase[] = "开始下载JS文件...";
// Enough of a body to tell an HTML page from an image.
constexpr size_t kPrefixBytes = 512;

void Status(const RunState& state, const std::string& message) { AppendStatus(state.control.host, message); }

// The cap of a text that is held in memory to be scanned: the text cap, or
// the run's own cap when that is smaller.
uint64_t TextCap(const RunSettings& settings) {
  return settings.max_bytes != 0 && settings.max_bytes < kDefaultMemoryCap ? settings.max_bytes
                                                                           : kDefaultMemoryCap;
}

FetchOptions OptionsOf(const RunState& state, uint64_t max_bytes) {
  FetchOptions options;
  options.stop = &state.control.stop_requested;
  options.max_bytes = max_bytes;
  return options;
}

// `path` relative to SaveDir (every saved path starts with it).
std::string RelativeOf(const RunState& state, const std::string& path) {
  const std::string& dir = state.settings.save_dir;
  return path.compare(0, dir.size(), dir) == 0 ? path.substr(dir.size()) : path;
}

// A fetch that worked and whose bytes could not be saved becomes a failure
// of its own class; a failed fetch keeps its own reason.
void MarkSaveFailure(FetchResult& result, FileError error) {
  result.save_error = error;
  if (!result.ok) return;
  result.ok = false;
  result.reason = FileErrorReason(error);
  result.failure = FailureClass::kSave;
}

FetchResult NotSaved(FileError error) {
  FetchResult result;
  result.reason = FileErrorReason(error);
  result.failure = FailureClass::kSave;
  result.save_error = error;
  return result;
}

// The first bytes of a file just saved, read without following a symlink.
std::string FirstBytesOf(const std::string& path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return out;
  out.resize(kPrefixBytes);
  ssize_t n = ::read(fd, &out[0], out.size());
  ::close(fd);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

void AddRecordItem(RunState& state, const std::string& address, const std::string& path,
                   const FetchResult& result, ItemKind kind, const std::string& phase,
                   std::string_view body_prefix) {
  RecordItem item;
  item.address = ShownAddress(address);
  item.kind = kind;
  item.phase = phase;
  item.local_path = path;
  item.http_status = result.status;
  item.content_type = result.content_type;
  item.bytes = result.bytes;
  item.reason = result.reason;
  item.failure = result.failure;
  if (result.ok) {
    item.outcome = ItemOutcome::kSaved;
  } else if (StopRequested(state) && result.failure != FailureClass::kSave) {
    // Broken off or never started because the user stopped the run.
    item.outcome = ItemOutcome::kSkipped;
    item.failure = FailureClass::kNone;
  } else {
    item.outcome = ItemOutcome::kFailed;
  }
  if (result.status != 0) {
    item.login_wall = LooksLikeLoginWall(kind, result.status, result.content_type, body_prefix, address,
                                         result.effective_url);
  }
  state.record.items.push_back(std::move(item));
}

// A download the user's stop broke off before any byte came: it leaves no
// (empty) file behind.
bool StoppedEmpty(const RunState& state, const FetchResult& result) {
  return !result.ok && result.bytes == 0 && StopRequested(state);
}

// What one save left on disk.
struct Saved {
  FetchResult result;
  std::string path;       // full local path
  bool written = false;   // this run's bytes are in place
  bool in_place = false;  // a file is there (this run's or an earlier one)
};

// Notes a save in the run's lists: the mapping entry for a file in place,
// and whether a file is an earlier run's copy kept over a failed download.
void NoteSaved(RunState& state, const std::string& address, const Saved& saved) {
  SaveProgress& progress = state.saving;
  if (saved.written) {
    progress.kept_paths.erase(saved.path);
    progress.written_paths.insert(saved.path);
  } else if (saved.in_place && progress.written_paths.count(saved.path) == 0) {
    progress.kept_paths.insert(saved.path);
  }
  if (saved.in_place) AddMappingEntry(state, address, saved.path);
}

// A text to be scanned: fetched into memory under the text cap, then written
// whole. `text` gets the saved text up to its first zero byte.
Saved SaveText(RunState& state, const std::string& address, ItemKind kind, const std::string& phase,
               std::string* text) {
  Saved saved;
  const std::string local = LocalPathFor(state, address);
  saved.path = state.settings.save_dir + local;
  const std::string root = SaveRoot(state);
  saved.result = Fetch(address, OptionsOf(state, TextCap(state.settings)));
  FetchResult& result = saved.result;
  FileError error = EnsureSaveFolder(state, local);
  if (error == FileError::kNone && !StoppedEmpty(state, result)) {
    if (!result.ok && FileExistsBelow(root, local)) {
      saved.in_place = true;
    } else {
      error = WriteFileBelow(root, local, result.body);
      saved.written = saved.in_place = error == FileError::kNone;
    }
  }
  if (error != FileError::kNone) MarkSaveFailure(result, error);
  NoteSaved(state, address, saved);
  AddRecordItem(state, address, saved.in_place ? saved.path : std::string(), result, kind, phase,
                std::string_view(result.body).substr(0, kPrefixBytes));
  if (text) *text = saved.written ? TextFromBytes(result.body) : std::string();
  return saved;
}

// Any other file: streamed to disk under the run's size cap.
Saved SaveStreamed(RunState& state, const std::string& address, ItemKind kind, const std::string& phase) {
  Saved saved;
  const std::string local = LocalPathFor(state, address);
  saved.path = state.settings.save_dir + local;
  const std::string root = SaveRoot(state);
  SafeFileWriter writer;
  FileError error = EnsureSaveFolder(state, local);
  if (error == FileError::kNone) error = writer.Open(root, local);
  if (error != FileError::kNone) {
    // Nowhere to put the bytes: nothing is fetched.
    saved.result = NotSaved(error);
    AddRecordItem(state, address, std::string(), saved.result, kind, phase, {});
    return saved;
  }
  saved.result = FetchToFile(address, OptionsOf(state, state.settings.max_bytes), writer);
  FetchResult& result = saved.result;
  if (result.failure == FailureClass::kSave || StoppedEmpty(state, result)) {
    writer.Abort();
  } else {
    const bool existed = FileExistsBelow(root, local);
    error = writer.Commit(result.ok);
    if (error != FileError::kNone) {
      MarkSaveFailure(result, error);
    } else {
      saved.in_place = true;
      saved.written = result.ok || !existed;
    }
  }
  NoteSaved(state, address, saved);
  AddRecordItem(state, address, saved.in_place ? saved.path : std::string(), result, kind, phase,
                saved.written ? FirstBytesOf(saved.path) : std::string());
  return saved;
}

// Rewrites one saved file in place: its text up to the first zero byte goes
// through `localise`, every byte from the zero byte on is kept as it was.
bool LocaliseFile(const RunState& state, const std::string& root, const std::string& relative,
                  const std::string& shown_path,
                  const std::function<std::string(const std::string&)>& localise, bool announce) {
  if (announce) Status(state, kStartLocalising + shown_path);
  std::string bytes;
  FileError error = ReadFileBelow(root, relative, &bytes);
  if (error == FileError::kNone) {
    const size_t zero = bytes.find('\0');
    const std::string tail = zero == std::string::npos ? std::string() : bytes.substr(zero);
    error = WriteFileBelow(root, relative, BytesFromText(localise(TextFromBytes(bytes))) + tail);
  }
  if (error == FileError::kNone) return true;
  Status(state, shown_path + " 本地化失败：" + FileErrorReason(error));
  return false;
}

}  // namespace

void NotePhaseLine(RunState& state, const std::string& line) {
  struct Phase {
    const char* line;
    ItemKind kind;
  };
  static const Phase kPhases[] = {
      {kScriptPhase, ItemKind::kScript},
      {"---->开始下载JS文件内的CSS文件...", ItemKind::kStylesheet},
      {"---->开始下载JS文件内的图片...", ItemKind::kImage},
      {"开始下载CSS文件...", ItemKind::kStylesheet},
      {"开始下载CSS文件内载入的CSS文件...", ItemKind::kStylesheet},
      {"开始下载IMG图片...", ItemKind::kImage},
      {"开始下载网页背景图片...", ItemKind::kBackground},
      {"开始下载SWF文件...", ItemKind::kFlash},
      {"开始下载CSS文件内背景图片...", ItemKind::kStylesheetImage},
  };
  for (const Phase& phase : kPhases) {
    if (line == phase.line) {
      state.saving.kind = phase.kind;
      state.saving.phase = line;
      return;
    }
  }
  // A download phase of its own ("开始下载..."): its items are of no kind
  // the record names, but they keep the phase's text.
  static const std::string kDownloadLine = "开始下载";
  if (line.compare(0, kDownloadLine.size(), kDownloadLine) == 0 && line != "开始下载其它网页文件：") {
    state.saving.kind = ItemKind::kOther;
    state.saving.phase = line;
  }
}

PathBelow SplitSavePath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string SaveRoot(const RunState& state) {
  return state.settings.save_dir.empty() ? std::string(".") : state.settings.save_dir;
}

std::string ItemLine(const std::string& address, const FetchResult& result) {
  const std::string shown = ShownAddress(address);
  if (result.ok) return shown + " 下载完成！";
  if (result.failure == FailureClass::kSave) return shown + " 保存失败：" + result.reason;
  return shown + " 下载失败：" + result.reason;
}

std::string NestedItemLine(const std::string& address, const FetchResult& result) {
  const std::string shown = "---->" + ShownAddress(address);
  if (result.ok) return shown + "下载完成！";
  if (result.failure == FailureClass::kSave) return shown + "保存失败：" + result.reason;
  return shown + "下载失败：" + result.reason;
}

std::string LocalPathFor(RunState& state, const std::string& address) {
  return AssignLocalPath(state, address);
}

FileError EnsureSaveFolder(RunState& state, const std::string& local_path) {
  if (state.settings.layout != kByWebPath) return FileError::kNone;
  const std::string folder = FolderOfLocalPath(local_path);
  if (folder.empty() || state.found.created_folders.count(folder) != 0) return FileError::kNone;
  const FileError error = EnsureFolderBelow(SaveRoot(state), folder);
  // A folder that could not be made is tried again by the next file in it.
  if (error == FileError::kNone) state.found.created_folders.insert(folder);
  return error;
}

void RecordItemOf(RunState& state, const std::string& address, const std::string& path,
                  const FetchResult& result) {
  AddRecordItem(state, address, path, result, state.saving.kind, state.saving.phase,
                std::string_view(result.body).substr(0, kPrefixBytes));
}

void AddMappingEntry(RunState& state, const std::string& source, const std::string& save_path) {
  state.found.mapping_log += MappingEntry(source, save_path);
}

FetchResult FetchAndSave(RunState& state, const std::string& address) {
  const ItemKind kind = state.saving.kind;
  const std::string phase = state.saving.phase;
  if (kind == ItemKind::kStylesheet || kind == ItemKind::kScript)
    return SaveText(state, address, kind, phase, nullptr).result;
  return SaveStreamed(state, address, kind, phase).result;
}

SavedScript SaveScript(RunState& state, const std::string& address) {
  SavedScript script;
  Saved saved = SaveText(state, address, ItemKind::kScript, kScriptPhase, &script.text);
  script.path = saved.path;
  if (saved.written) state.found.downloaded_scripts.push_back(saved.path);
  Status(state, ItemLine(address, saved.result));
  return script;
}

bool RewriteSavedFile(RunState& state, const std::string& path, const std::string& text) {
  return LocaliseFile(
      state, SaveRoot(state), RelativeOf(state, path), ShownAddress(path),
      [&text](const std::string&) { return text; }, false);
}

std::string ReadBackText(RunState& state, const std::string& address) {
  std::string bytes;
  if (ReadFileBelow(SaveRoot(state), LocalPathFor(state, address), &bytes) != FileError::kNone) return {};
  return TextFromBytes(bytes);
}

void LocaliseSavedFiles(RunState& state, const List& stylesheet_urls) {
  const ScanContext ctx = ScanContextOf(state);
  const RunSettings& settings = state.settings;
  const RunFindings& found = state.found;
  const std::string root = SaveRoot(state);
  auto kept = [&state](const std::string& path) { return state.saving.kept_paths.count(path) != 0; };

  if (StopRequested(state)) return;
  const std::string& page_path = settings.save_path;
  const PathBelow page_file = SplitSavePath(page_path);
  // The registry's real names, so every link points at the file saved for it.
  const LocalNameOf local_names = LocalNamesOf(state);
  const std::vector<LinkReplacement> page_forms = PageLinkReplacements(ctx, local_names, found.page_links);
  LocaliseFile(
      state, page_file.root, page_file.name, ShownAddress(page_path),
      [&](const std::string& page) {
        return LocalisePageText(page, DetectCodePage(page), page_forms, !found.base_href.empty(),
                                !settings.classic);
      },
      true);

  if (!stylesheet_urls.empty()) {
    const StylesheetForms forms =
        StylesheetLinkForms(local_names, found.css_image_links, found.css_image_urls, found.css_import_links,
                            found.css_import_urls);
    for (const std::string& url : stylesheet_urls) {
      if (StopRequested(state)) return;
      const std::string local = LocalPathFor(state, url);
      const std::string path = settings.save_dir + local;
      if (kept(path)) continue;
      LocaliseFile(
          state, root, local, ShownAddress(path),
          [&](const std::string& sheet) {
            return LocaliseStylesheetText(sheet, DetectCodePage(sheet), local, forms);
          },
          true);
    }
  }

  if (found.downloaded_scripts.empty()) return;
  // Scripts write their links into the page, so they get the page's forms.
  const std::vector<LinkReplacement> forms = PageLinkReplacements(ctx, local_names, found.script_image_links);
  for (const std::string& path : found.downloaded_scripts) {
    if (StopRequested(state)) return;
    if (kept(path)) continue;
    LocaliseFile(
        state, root, RelativeOf(state, path), ShownAddress(path),
        [&](const std::string& script) { return LocaliseScriptText(script, DetectCodePage(script), forms); },
        true);
  }
}

}  // namespace vantorel
