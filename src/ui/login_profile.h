// The login browser's profile, created once per program; its cookies are
// mirrored into the fetch layer's store so that runs send the login cookies.
#pragma once

#include <QObject>
#include <QString>
#include <vector>

#include "services/cookie_store.h"

class QNetworkCookie;
class QWebEngineProfile;

namespace vantorel {

// The fetch layer's form of a browser cookie.
Cookie ToFetchCookie(const QNetworkCookie& cookie);

class LoginProfile : public QObject {
  Q_OBJECT
 public:
  // Persistent cookies mirrored in an earlier program start are in the
  // fetch store as soon as this returns.
  explicit LoginProfile(QObject* parent = nullptr);
  ~LoginProfile() override;

  QWebEngineProfile* profile() const { return profile_; }
  // The file that carries persistent cookies over to the next start.
  const QString& kept_cookies_file() const { return kept_file_; }

 private:
  void OnCookieAdded(const QNetworkCookie& cookie);
  void OnCookieRemoved(const QNetworkCookie& cookie);
  bool Forget(const Cookie& cookie);
  void SaveKept() const;

  QWebEngineProfile* profile_;
  QString kept_file_;
  std::vector<Cookie> kept_;  // the persistent cookies mirrored so far
};

}  // namespace vantorel
