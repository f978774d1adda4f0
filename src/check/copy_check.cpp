/*
 * Opens a saved page in a hidden Qt WebEngine page and records the files it lacks or takes from
 * outside the save folder, the requests it would send and its script errors. CheckCopy waits in an
 * event loop while a CopyCheck runs; Start builds interceptor, profile and page, which report
 * through SawFile, SawBlocked and SawScriptError. These fill result_ under mutex_ and restart the
 * quiet timer on the owner's thread. The quiet timer or the time limit calls Finish, which fixes
 * the result in final_ and emits Finished.
 */
#include "check/copy_check.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QtGlobal>
#include <filesystem>
#include <mutex>
#include <set>

namespace vantorel {

namespace fs = std::filesystem;

namespace {

// Schemes that never reach the network and need no file: the page may use
// them freely.
bool IsInPageScheme(const QString& scheme) {
  return scheme == QLatin1String("data") || scheme == QLatin1String("blob") ||
         scheme == QLatin1String("about") || scheme == QLatin1String("javascript");
}

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

fs::path FromUtf8(const std::string& path) { return fs::u8path(path); }

// True when `path` is `folder` or lies below it; both already canonical.
bool IsInside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // the trailing "/" of a folder path
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// Peer connections talk to STUN servers past any request interceptor; the
// check's pages get none.
const char kNoPeerConnections[] =
    "(function(){for (const n of ['RTCPeerConnection','webkitRTCPeerConnection']) {"
    "try { Object.defineProperty(window, n, {value: undefined}); } catch (e) {} }})();";

}  // namespace

class CopyCheck::Private {
 public:
  // Lets file requests through and only records them, even those outside the save folder; in-page
  // schemes pass unrecorded and everything else is blocked.
  class Interceptor : public QWebEngineUrlRequestInterceptor {
   public:
    explicit Interceptor(Private* check) : check_(check) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
      const QUrl url = info.requestUrl();
      const QString scheme = url.scheme().toLower();
      if (scheme == QLatin1String("file")) {
        check_->SawFile(url);
      } else if (!IsInPageScheme(scheme)) {
        info.block(true);
        check_->SawBlocked(url);
      }
    }

   private:
    Private* check_;
  };

  class Page : public QWebEnginePage {
   public:
    Page(QWebEngineProfile* profile, Private* check) : QWebEnginePage(profile), check_(check) {}

   protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
      if (level != ErrorMessageLevel) return;
      QString shown = message;
      if (!source.isEmpty()) {
        const QUrl url(source);
        shown += QStringLiteral(" (%1:%2)").arg(url.isLocalFile() ? url.toLocalFile() : source).arg(line);
      }
      check_->SawScriptError(Utf8(shown));
    }
    // The copy may try to leave the page; the check stays where it is.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) override {
      return !is_main_frame || url.isLocalFile();
    }

   private:
    Private* check_;
  };

  Private(CopyCheck* owner, const std::string& page_path, const std::string& save_folder,
          const CopyCheckOptions& options)
      : owner_(owner), page_path_(page_path), options_(options) {
    std::error_code error;
    // SawFile compares canonical paths, so the folder needs its symlinks resolved too, or the
    // files under a symlinked save folder would count as outside.
    folder_ = fs::weakly_canonical(FromUtf8(save_folder), error);
    if (error) folder_ = FromUtf8(save_folder).lexically_normal();
  }

  ~Private() {
    // The page goes before the profile it uses.
    delete page_;
    delete profile_;
    // Last, because the profile holds a plain pointer to it and does not own it.
    delete interceptor_;
  }

  void Start() {
    if (started_) return;
    started_ = true;
    std::error_code error;
    if (!fs::is_regular_file(FromUtf8(page_path_), error)) {
      result_.missing_files.push_back(page_path_);
      // Finished comes from the event loop even here, after Start has returned, so a caller sees
      // the same order as with a page that loads.
      QTimer::singleShot(0, owner_, [this] { Finish(false); });
      return;
    }
    interceptor_ = new Interceptor(this);
    profile_ = new QWebEngineProfile();  // no storage name: off the record
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile_->setSpellCheckEnabled(false);
    profile_->setUrlRequestInterceptor(interceptor_);
    QWebEngineSettings* settings = profile_->settings();
    // Remote requests must reach the interceptor to be counted; a browser
    // opening the saved file would send them.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    // DNS look-ups made ahead of use are not URL requests, so the interceptor could neither block
    // nor count them.
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    QWebEngineScript no_peers;
    no_peers.setName(QStringLiteral("no-peer-connections"));
    no_peers.setSourceCode(QString::fromLatin1(kNoPeerConnections));
    // Runs before the page's own scripts, in the world they share. Subframes need it as well,
    // since each has a window object of its own.
    no_peers.setInjectionPoint(QWebEngineScript::DocumentCreation);
    no_peers.setWorldId(QWebEngineScript::MainWorld);
    no_peers.setRunsOnSubFrames(true);
    profile_->scripts()->insert(no_peers);

    page_ = new Page(profile_, this);
    quiet_.setSingleShot(true);
    quiet_.setInterval(options_.quiet_ms);
    QObject::connect(&quiet_, &QTimer::timeout, owner_, [this] { Finish(false); });
    limit_.setSingleShot(true);
    QObject::connect(&limit_, &QTimer::timeout, owner_, [this] { Finish(true); });
    QObject::connect(page_, &QWebEnginePage::loadFinished, owner_, [this](bool ok) {
      if (loaded_) return;
      loaded_ = true;
      result_.page_loaded = ok;
      // Started for a failed load as well, so that it need not wait for the time limit. With the
      // default 500 ms, a load ending at 2000 ms and a last request at 2300 ms give an end at 2800
      // ms.
      quiet_.start();
    });
    limit_.start(options_.time_limit_ms);
    page_->load(QUrl::fromLocalFile(QString::fromStdString(page_path_)));
    // A hidden page has its timers slowed to once a second; the copy must
    // run as it would in a browser tab the user looks at. (Set once the
    // page has started loading, or the setting is lost.)
    page_->setVisible(true);
  }

  void SawFile(const QUrl& url) {
    const std::string local = Utf8(url.toLocalFile());
    const fs::path path = FromUtf8(local).lexically_normal();
    std::error_code error;
    const bool exists = fs::exists(path, error);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!exists) {
        if (seen_missing_.insert(path.u8string()).second) result_.missing_files.push_back(path.u8string());
      } else {
        // Symlinks are resolved before the folder test, so a link inside the folder that leads out
        // is listed by its target. The insert stands last in the condition: only outside files
        // enter the set, each listed once.
        const fs::path real = fs::canonical(path, error);
        if (!error && !IsInside(real, folder_) && seen_outside_.insert(real.u8string()).second) {
          result_.outside_files.push_back(real.u8string());
        }
      }
    }
    Activity();
  }

  void SawBlocked(const QUrl& url) {
    QUrl shown = url;
    if (!shown.password().isEmpty()) shown.setPassword(QStringLiteral("***"));
    if (!shown.userName().isEmpty()) shown.setUserName(QStringLiteral("***"));
    BlockedRequest blocked{Utf8(shown.toString()), Utf8(url.host())};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The host is read before the move below takes it away. Unlike files, repeats are kept: one
      // address asked for three times gives three entries and a count of three.
      ++result_.blocked_by_host[blocked.host];
      result_.blocked.push_back(std::move(blocked));
    }
    Activity();
  }

  void SawScriptError(const std::string& text) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      result_.script_errors.push_back(text);
    }
    Activity();
  }

  // Every request puts the end of the quiet time off again. The interceptor
  // may be called off the window thread; the timer lives on it.
  void Activity() {
    QPointer<CopyCheck> owner(owner_);
    QMetaObject::invokeMethod(
        owner_,
        [this, owner] {
          // Before the load ends the quiet time has not begun, and after Finish a late request
          // must not start it again. Starting a running timer begins its full interval anew.
          if (owner && loaded_ && !done_) quiet_.start();
        },
        Qt::QueuedConnection);
  }

  void Finish(bool timed_out) {
    // The first timer to fire decides timed_out; a second call finds done_ set.
    if (done_) return;
    done_ = true;
    quiet_.stop();
    limit_.stop();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      result_.timed_out = timed_out;
      // Late requests may still be written to result_, but result() hands out a reference without
      // a lock, so it needs a copy that no longer changes.
      final_ = result_;
    }
    if (page_) {
      // Stops loading and freezes scripts and timers; the page itself goes
      // with the check.
      page_->triggerAction(QWebEnginePage::Stop);
      // The engine does not freeze a visible page, so it is hidden first.
      page_->setVisible(false);
      page_->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
    }
    emit owner_->Finished();
  }

  CopyCheck* owner_;
  std::string page_path_;
  fs::path folder_;
  CopyCheckOptions options_;
  Interceptor* interceptor_ = nullptr;
  QWebEngineProfile* profile_ = nullptr;
  Page* page_ = nullptr;
  QTimer quiet_;
  QTimer limit_;
  bool started_ = false;
  bool loaded_ = false;
  bool done_ = false;
  std::mutex mutex_;
  CopyCheckResult result_;  // filled while loading, under mutex_
  CopyCheckResult final_;   // what Finished reports; fixed from then on
  std::set<std::string> seen_missing_;
  std::set<std::string> seen_outside_;
};

CopyCheck::CopyCheck(const std::string& page_path, const std::string& save_folder,
                     const CopyCheckOptions& options, QObject* parent)
    : QObject(parent), d_(std::make_unique<Private>(this, page_path, save_folder, options)) {}

// Defined here because unique_ptr needs the complete Private to delete it, and the header only
// declares that class.
CopyCheck::~CopyCheck() = default;

void CopyCheck::Start() { d_->Start(); }

bool CopyCheck::IsDone() const { return d_->done_; }

const CopyCheckResult& CopyCheck::result() const { return d_->final_; }

void PrepareCopyCheckEnvironment() {
  // Each variable is set only when empty, so the user's own value stands. Chromium flags set by
  // the user replace all of those below, --no-sandbox for root included.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
    QByteArray flags = "--disable-background-networking --disable-component-update";
    if (::geteuid() == 0) flags += " --no-sandbox";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

namespace {

CopyCheckResult RunBlocking(const std::string& page_path, const std::string& save_folder,
                            const CopyCheckOptions& options) {
  CopyCheck check(page_path, save_folder, options);
  QEventLoop loop;
  QObject::connect(&check, &CopyCheck::Finished, &loop, &QEventLoop::quit);
  check.Start();
  // Had Finished already been emitted, its quit would have come before exec and the loop would
  // never end.
  if (!check.IsDone()) loop.exec();
  return check.result();
}

}  // namespace

CopyCheckResult CheckCopy(const std::string& page_path, const std::string& save_folder,
                          const CopyCheckOptions& options) {
  if (QCoreApplication::instance()) return RunBlocking(page_path, save_folder, options);
  PrepareCopyCheckEnvironment();
  // QGuiApplication keeps references to argc and argv, so both must outlive it; argc is declared
  // first and so destroyed after it.
  static char name[] = "vantorel-check";
  static char* argv[] = {name, nullptr};
  int argc = 1;
  QGuiApplication app(argc, argv);
  return RunBlocking(page_path, save_folder, options);
}

}  // namespace vantorel
