#include "ui/login_profile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QSaveFile>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <algorithm>

#include "services/file_store.h"

namespace vantorel {

namespace {

const char kKeptFileName[] = "login-cookies.txt";

bool SameCookie(const Cookie& a, const Cookie& b) {
  return a.domain == b.domain && a.path == b.path && a.name == b.name;
}

}  // namespace

Cookie ToFetchCookie(const QNetworkCookie& cookie) {
  Cookie out;
  out.domain = cookie.domain().toStdString();
  // Chromium names domain cookies with a leading dot and host-only cookies
  // by the bare host.
  out.include_subdomains = cookie.domain().startsWith(QLatin1Char('.'));
  out.path = cookie.path().isEmpty() ? std::string("/") : cookie.path().toStdString();
  out.secure = cookie.isSecure();
  out.expires = cookie.isSessionCookie() ? 0 : cookie.expirationDate().toSecsSinceEpoch();
  out.name = cookie.name().toStdString();
  out.value = cookie.value().toStdString();
  out.http_only = cookie.isHttpOnly();
  return out;
}

LoginProfile::LoginProfile(QObject* parent)
    : QObject(parent), profile_(new QWebEngineProfile(QStringLiteral("login"), this)) {
  // A named profile keeps its data in the user's data folder:
  // AppDataLocation/QtWebEngine/login.
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  const QString path = profile_->persistentStoragePath();
  QDir().mkpath(path);
  kept_file_ = path + QLatin1Char('/') + QLatin1String(kKeptFileName);

  // The browser reports only cookies that change while it runs, never those
  // it reads back from its own storage, so the persistent ones it reported
  // before are carried over in a file of our own.
  std::vector<Cookie> kept;
  std::string ignored;
  if (ParseCookieFile(ReadWholeFile(kept_file_.toStdString()), &kept, &ignored)) {
    const long long now = QDateTime::currentSecsSinceEpoch();
    for (const Cookie& cookie : kept) {
      if (cookie.expires <= now) continue;
      AddCookie(cookie);
      kept_.push_back(cookie);
    }
  }

  QWebEngineCookieStore* store = profile_->cookieStore();
  // Chromium reports an overwritten cookie as removed, then added anew, so
  // the mirror ends up with the newer value.
  connect(store, &QWebEngineCookieStore::cookieAdded, this, &LoginProfile::OnCookieAdded);
  connect(store, &QWebEngineCookieStore::cookieRemoved, this, &LoginProfile::OnCookieRemoved);
  store->loadAllCookies();
}

LoginProfile::~LoginProfile() = default;

void LoginProfile::OnCookieAdded(const QNetworkCookie& browser_cookie) {
  const Cookie cookie = ToFetchCookie(browser_cookie);
  AddCookie(cookie);
  bool changed = Forget(cookie);
  if (cookie.expires != 0) {
    kept_.push_back(cookie);
    changed = true;
  }
  if (changed) SaveKept();
}

void LoginProfile::OnCookieRemoved(const QNetworkCookie& browser_cookie) {
  const Cookie cookie = ToFetchCookie(browser_cookie);
  RemoveCookie(cookie.domain, cookie.path, cookie.name);
  if (Forget(cookie)) SaveKept();
}

bool LoginProfile::Forget(const Cookie& cookie) {
  const auto before = kept_.size();
  kept_.erase(
      std::remove_if(kept_.begin(), kept_.end(), [&](const Cookie& k) { return SameCookie(k, cookie); }),
      kept_.end());
  return kept_.size() != before;
}

void LoginProfile::SaveKept() const {
  std::string text = "# Netscape HTTP Cookie File\n";
  for (const Cookie& cookie : kept_) text += NetscapeCookieLine(cookie) + "\n";
  QSaveFile file(kept_file_);
  // Login cookies are secrets: readable by the user alone, like the
  // browser's own cookie database beside this file.
  if (!file.open(QIODevice::WriteOnly)) return;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(text.data(), static_cast<qint64>(text.size()));
  file.commit();
}

}  // namespace vantorel
