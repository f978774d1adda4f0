#include "paths/local_path.h"

#include <algorithm>
#include <vector>

#include "services/file_names.h"
#include "services/text.h"
#include "state/run_settings.h"

namespace vantorel {

namespace {

// Every "/" or "\\" of a name part becomes "_", so it cannot act as a folder
// separator. A "\\" that is the second byte of a GBK character belongs to it
// and stays; a "/" byte always goes, since the file system splits there
// whatever character it seems to belong to.
std::string NoSeparators(std::string_view part, CodePage cp) {
  if (part.find_first_of("/\\") == std::string_view::npos) return std::string(part);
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
  // An ASCII extension (nearly all) has a character at every byte: a plain
  // search of its lower-case form finds what Contains would.
  const bool ascii = IsAscii(extension);
  std::string lower(extension);
  for (char& c : lower) c = AsciiLower(c);
  const CodePage cp = ascii ? CodePage::kUtf8 : DetectCodePage(extension);
  for (const Rule& rule : kRules) {
    if (ascii ? lower.find(rule.contains) != std::string::npos
              : Contains(extension, rule.contains, true, cp)) {
      return rule.kind;
    }
  }
  return "OTHER";
}

std::string NormalisedAddress(std::string_view address) {
  const size_t rest_at = std::min(address.find_first_of("?#"), address.size());
  size_t path_at = 0;
  for (std::string_view scheme : {"https://", "http://"}) {
    if (StartsWithNoCase(address, scheme)) {
      path_at = std::min(address.find('/', scheme.size()), rest_at);
      break;
    }
  }
  if (path_at >= rest_at || address[path_at] != '/') return std::string(address);
  // Segments after the leading "/"; ".." never climbs above the root.
  std::vector<std::string_view> segments;
  const std::string_view path = address.substr(path_at + 1, rest_at - path_at - 1);
  size_t from = 0;
  bool ends_in_folder = false;
  while (from <= path.size()) {
    const size_t slash = std::min(path.find('/', from), path.size());
    const std::string_view segment = path.substr(from, slash - from);
    const bool last = slash == path.size();
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      ends_in_folder = last;
    } else if (segment == ".") {
      ends_in_folder = last;
    } else {
      segments.push_back(segment);
      ends_in_folder = false;
    }
    from = slash + 1;
  }
  std::string out(address.substr(0, path_at));
  for (std::string_view segment : segments) {
    out += "/";
    out.append(segment);
  }
  if (ends_in_folder || segments.empty()) out += "/";
  out.append(address.substr(rest_at));
  return out;
}

std::string NameOfAddress(std::string_view address) {
  // A browser reading from disk never looks for the query or the fragment,
  // so neither may be part of a saved name.
  size_t cut = 0;
  while (cut < address.size() && address[cut] != '?' && address[cut] != '#') ++cut;
  std::string a(address.substr(0, cut));
  // "user:password@" is sent with the request but never written to disk.
  size_t host_from = 0;
  if (StartsWithNoCase(a, "https://")) {
    host_from = 8;
  } else if (StartsWithNoCase(a, "http://")) {
    host_from = 7;
  }
  if (host_from > 0) {
    const size_t host_end = std::min(a.find('/', host_from), a.size());
    const size_t at = a.rfind('@', host_end == 0 ? 0 : host_end - 1);
    if (at != std::string::npos && at >= host_from) a.erase(host_from, at + 1 - host_from);
  }
  return a;
}

std::string LocalPathOf(std::string_view address, int32_t layout) {
  const std::string whole = NameOfAddress(address);
  const std::string_view a = whole;
  const CodePage cp = DetectCodePage(a);

  // Extension: from the last "." of the address.
  const long dot = FindReverse(a, ".", false, cp);
  const std::string extension =
      dot == kNotFound ? std::string(a) : std::string(a.substr(static_cast<size_t>(dot - 1)));

  // Stem: the last path segment cut before its last ".".
  const long slash = FindReverse(a, "/", false, cp);
  const std::string_view name = slash == kNotFound ? a : a.substr(static_cast<size_t>(slash));
  const long name_dot = FindReverse(name, ".", false, cp);
  const std::string stem = name_dot == kNotFound ? std::string() : TextLeft(name, name_dot - 1);
  const std::string file_name =
      FitFileName(SafeFileName(NoSeparators(stem, cp) + NoSeparators(extension, cp)));

  if (layout == kByFileType) return KindFolder(TypeFolderOf(extension)) + file_name;

  const std::string_view path = WebPathOf(a, cp);
  const long last_slash = FindReverse(path, "/", false, cp);
  const std::string_view dir =
      last_slash == kNotFound ? std::string_view() : path.substr(0, static_cast<size_t>(last_slash - 1));
  const long dir_slash = FindReverse(dir, "/", false, cp);
  const std::string folder = FitFileName(
      NoSeparators(dir_slash == kNotFound ? dir : dir.substr(static_cast<size_t>(dir_slash)), cp));
  // "." and ".." would name SaveDir itself or its parent.
  if (folder.empty() || OnlyDots(folder)) return file_name;
  return folder + "/" + file_name;
}

std::string VariantOfLocalPath(std::string_view local_path, int n) {
  const size_t slash = local_path.rfind('/');
  const std::string_view folder =
      slash == std::string_view::npos ? std::string_view() : local_path.substr(0, slash + 1);
  const std::string_view name = local_path.substr(folder.size());
  size_t dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  std::string variant(name.substr(0, dot));
  variant += "~" + std::to_string(n);
  variant += name.substr(dot);
  return std::string(folder) + FitFileName(variant);
}

std::string DistinctLocalPath(const std::string& local_path,
                              const std::function<bool(const std::string&)>& taken) {
  if (!taken(local_path)) return local_path;
  for (int n = 2;; ++n) {
    std::string variant = VariantOfLocalPath(local_path, n);
    if (!taken(variant)) return variant;
  }
}

std::string FolderOfLocalPath(std::string_view local_path) {
  // Every "/" byte of a name part became "_", so the only one left is the
  // separator.
  const size_t slash = local_path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(local_path.substr(0, slash));
}

std::string ToWebSlashes(std::string_view path) {
  if (path.find('\\') == std::string_view::npos) return std::string(path);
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
