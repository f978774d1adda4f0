#include "paths/url_resolve.h"

#include "services/text.h"

namespace vantorel {

namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";

// The authority of `address` as HostOf cuts it (scheme dropped, up to the
// first "/"), letter case and port kept.
std::string AuthorityOf(std::string_view address) {
  const CodePage cp = DetectCodePage(address);
  size_t start = 0;
  if (StartsWithNoCase(address, kHttps)) {
    start = kHttps.size();
  } else if (StartsWithNoCase(address, kHttp)) {
    start = kHttp.size();
  }
  long slash = Find(address, "/", false, cp, static_cast<long>(start) + 1);
  if (slash == kNotFound) return std::string(address.substr(start));
  return std::string(address.substr(start, static_cast<size_t>(slash - 1) - start));
}

// "user:pw@" of `address` when its authority starts with credentials, else
// empty. They stay in the addresses that are fetched (the server asks for
// them); only what is shown or named drops them.
std::string UserInfoOf(std::string_view address) {
  std::string authority = AuthorityOf(address);
  size_t at = authority.rfind('@');
  return at == std::string::npos ? std::string() : authority.substr(0, at + 1);
}

// ":port" of `address` when its authority ends in one, else empty. Only
// digits count, so a password in "user:pw@host" is never taken for a port.
std::string PortOf(std::string_view address) {
  std::string authority = AuthorityOf(address);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  size_t colon = authority.rfind(':');
  if (colon == std::string::npos || colon + 1 == authority.size()) return {};
  for (size_t i = colon + 1; i < authority.size(); ++i) {
    if (authority[i] < '0' || authority[i] > '9') return {};
  }
  return authority.substr(colon);
}

// "https://" when `base` is an https address, else "http://": links resolved
// against a base keep the base's scheme so they reach the same server.
std::string_view SchemeOf(std::string_view base) { return StartsWithNoCase(base, kHttps) ? kHttps : kHttp; }

}  // namespace

std::string HostOf(std::string_view address) {
  const CodePage cp = DetectCodePage(address);
  if (!Contains(address, ".", false, cp)) return {};
  std::string host;
  if (StartsWithNoCase(address, kHttps)) {
    long slash = Find(address, "/", false, cp, 9);
    host = slash == kNotFound ? std::string(address.substr(8)) : TextMid(address, 9, slash - 9);
  } else if (StartsWithNoCase(address, kHttp)) {
    long slash = Find(address, "/", false, cp, 8);
    host = slash == kNotFound ? std::string(address.substr(7)) : TextMid(address, 8, slash - 8);
  } else {
    long slash = Find(address, "/", false, cp);
    host = slash == kNotFound ? std::string(address) : TextLeft(address, slash - 1);
  }
  // "user:pw@host": the host follows the last "@" (a password may hold ":").
  const size_t at = host.rfind('@');
  if (at != std::string::npos) host.erase(0, at + 1);
  long colon = Find(host, ":", false, cp);
  if (colon != kNotFound) host = TextLeft(host, colon - 1);
  return ToLower(host, cp);
}

std::string ResolveUrl(const ScanContext& ctx, std::string_view link, std::string_view base_dir) {
  const CodePage cp = DetectCodePage(link);
  // Absolute: both schemes count, anywhere in the link (a redirect link
  // carrying an address in its query is fetched as written).
  if (Contains(link, kHttp, true, cp) || Contains(link, kHttps, true, cp)) return std::string(link);

  const std::string& root_base = ctx.base_href.empty() ? ctx.page_base : ctx.base_href;
  if (!link.empty() && link[0] == '/') {
    std::string_view scheme = SchemeOf(root_base);
    if (link.size() >= 2 && link[1] == '/') {
      // Protocol-relative: names its own host; only the scheme comes from
      // the base ("https:" + "//cdn.x/a.js").
      std::string out(scheme.substr(0, scheme.size() - 2));
      out.append(link);
      return out;
    }
    std::string host = HostOf(root_base);
    std::string out(scheme);
    // A site on a port of its own keeps that port, one behind a password its
    // credentials; without a host there is nothing to attach them to.
    if (!host.empty()) out.append(UserInfoOf(root_base));
    out.append(host);
    if (!host.empty()) out.append(PortOf(root_base));
    out.append("/");
    out.append(link.substr(1));
    return out;
  }

  if (!base_dir.empty()) {
    std::string dir(base_dir);
    if (!ctx.base_href.empty()) {
      std::string dir_host = HostOf(base_dir);
      if (!dir_host.empty()) {
        dir = ReplaceAll(base_dir, dir_host, HostOf(ctx.base_href), false, DetectCodePage(base_dir), 1, 1);
      }
    }
    return dir + std::string(link);
  }
  return (ctx.base_href.empty() ? ctx.page_base : ctx.base_href) + std::string(link);
}

}  // namespace vantorel
