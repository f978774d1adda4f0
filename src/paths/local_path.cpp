#include "paths/local_path.h"

#include "state/run_settings.h"
#include "services/text.h"

namespace vantorel {

namespace {

// Every "/" or "\\" of a name part becomes "_", so it cannot act as a folder
// separator. A "\\" that is the second byte of a GBK character belongs to it
// and stays; a "/" byte always goes, since the file system splits there
// whatever character it seems to belong to.
std::string NoSeparators(std::string_view part, CodePage cp) {
  std::string out;
  out.reserve(part.size());
  for (size_t i = 0; i < part.size();) {
    size_t len = CharLength(part, i, cp);
    if (len == 1 && part[i] == '\\') {
      out.push_back('_');
    } else {
      for (size_t k = i; k < i + len; ++k) out.push_back(part[k] == '/' ? '_' : part[k]);
    }
    i += len;
  }
  return out;
}

bool OnlyDots(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c != '.') return false;
  }
  return true;
}

// The final file name: never empty and never "." or "..", so the result
// always names a file inside its folder.
std::string SafeFileName(std::string name) {
  if (name.empty() || OnlyDots(name)) return "_" + name;
  return name;
}

std::string KindFolder(const std::string& kind) {
  if (kind == "IMG") return "images/";
  if (kind == "JS") return "js/";
  if (kind == "CSS") return "css/";
  if (kind == "SWF") return "swf/";
  return "other/";
}

// The address with scheme and host cut off (from the "/" that ends the host
// on), or the address itself when it names no host to cut.
std::string_view WebPathOf(std::string_view a, CodePage cp) {
  long from = 0;
  if (StartsWithNoCase(a, "https://")) {
    from = 9;
  } else if (Contains(a, "http://", true, cp)) {
    from = 8;
  }
  if (from == 0) return a;
  long slash = Find(a, "/", false, cp, from);
  if (slash == kNotFound) return a;
  return a.substr(static_cast<size_t>(slash - 1));
}

}  // namespace

std::string TypeFolderOf(std::string_view extension) {
  struct Rule {
    const char* contains;
    const char* kind;
  };
  static const Rule kRules[] = {{"gif", "IMG"}, {"jpg", "IMG"}, {"bmp", "IMG"}, {"js", "JS"},
                                {"css", "CSS"}, {"png", "IMG"}, {"swf", "SWF"}};
  const CodePage cp = DetectCodePage(extension);
  for (const Rule& rule : kRules) {
    if (Contains(extension, rule.contains, true, cp)) return rule.kind;
  }
  return "OTHER";
}

std::string LocalPathOf(std::string_view address, int32_t layout) {
  const std::string_view a = address;
  const CodePage cp = DetectCodePage(a);

  // Extension: from the last "." of the address, query cut off.
  const long dot = FindReverse(a, ".", false, cp);
  std::string extension = dot == kNotFound ? std::string(a) : std::string(a.substr(static_cast<size_t>(dot - 1)));
  const long query = Find(extension, "?", false, cp);
  if (query != kNotFound) extension = TextLeft(extension, query - 1);

  // Stem: the last path segment cut before its last ".".
  const long slash = FindReverse(a, "/", false, cp);
  const std::string_view name = slash == kNotFound ? a : a.substr(static_cast<size_t>(slash));
  const long name_dot = FindReverse(name, ".", false, cp);
  const std::string stem = name_dot == kNotFound ? std::string() : TextLeft(name, name_dot - 1);

  if (layout == kByFileType) {
    const std::string kind = TypeFolderOf(extension);
    if (kind != "OTHER") return KindFolder(kind) + SafeFileName(NoSeparators(stem, cp) + NoSeparators(extension, cp));
    // Kinds without a folder of their own keep the query in the name, so
    // x.php?id=1 and x.php?id=2 stay apart.
    const std::string_view rest = dot == kNotFound ? a : a.substr(static_cast<size_t>(dot - 1));
    return KindFolder(kind) + SafeFileName(NoSeparators(stem, cp) + NoSeparators(rest, cp));
  }

  const std::string file_name = SafeFileName(NoSeparators(stem, cp) + NoSeparators(extension, cp));
  const std::string_view path = WebPathOf(a, cp);
  const long last_slash = FindReverse(path, "/", false, cp);
  const std::string_view dir = last_slash == kNotFound ? std::string_view() : path.substr(0, static_cast<size_t>(last_slash - 1));
  const long dir_slash = FindReverse(dir, "/", false, cp);
  std::string folder = NoSeparators(dir_slash == kNotFound ? dir : dir.substr(static_cast<size_t>(dir_slash)), cp);
  // "." and ".." would name SaveDir itself or its parent.
  if (folder.empty() || OnlyDots(folder)) return file_name;
  return folder + "/" + file_name;
}

std::string FolderOfLocalPath(std::string_view local_path) {
  // Every "/" byte of a name part became "_", so the only one left is the
  // separator.
  const size_t slash = local_path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(local_path.substr(0, slash));
}

std::string ToWebSlashes(std::string_view path) {
  const CodePage cp = DetectCodePage(path);
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size();) {
    size_t len = CharLength(path, i, cp);
    if (len == 1 && path[i] == '\\') {
      out.push_back('/');
    } else {
      out.append(path.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace vantorel
