// The login window: its controls and size rule, the mirroring of its
// browser's cookies into the fetch store, and a login that a later run uses.
#include "ui/login_window.h"

#include <QFile>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>

#include "gui_test_support.h"
#include "run/run_state.h"
#include "services/cookie_store.h"
#include "support/test_support.h"
#include "ui/login_profile.h"
#include "ui/main_window.h"

namespace vantorel::test {

namespace {

// Each test builds a RunState and a MainWindow, works the login window's widgets by object name,
// and compares what they, the browser profile or AllCookies() report. The cookie store behind
// AllCookies() is reached through free functions and shared by the tests, so init() empties it
// before each one. A cookie set in the browser profile arrives there some time later through the
// event loop, which is why the tests wait for it before checking details. The last test follows
// one cookie all the way from a submitted login form to a page saved by a run.
constexpr int kLoadTimeoutMs = 60000;

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// An empty `value` matches a cookie of that name with any value; domain and path are not looked
// at. The list is fetched on every call, so this can be the condition of a QTRY macro.
bool HasCookie(const std::string& name, const std::string& value = {}) {
  const std::vector<Cookie> all = AllCookies();
  return std::any_of(all.begin(), all.end(),
                     [&](const Cookie& c) { return c.name == name && (value.empty() || c.value == value); });
}

// A page on the login profile: the browser reports cookie changes only
// while one of its pages uses the profile.
struct BrowserInUse {
  // A page must be destroyed before its profile. The tests declare BrowserInUse after the
  // MainWindow, so it goes first.
  QWebEnginePage page;
  explicit BrowserInUse(MainWindow& window) : page(window.login_profile()->profile()) {
    page.load(QUrl(QStringLiteral("about:blank")));
  }
};

// Opens the login window from the main window's button.
LoginWindow* OpenLogin(MainWindow& window) {
  // The click returns while the login window is still open, so a test can go on working it. The
  // result is null when no window came up. An earlier login window must be gone first, or
  // findChild could return that one.
  QTest::mouseClick(Control<QPushButton>(&window, "按钮1"), Qt::LeftButton);
  return window.findChild<LoginWindow*>();
}

// A site whose page /secret shows its content only with the login cookie.
void ServeLoginSite(LoopbackServer& site) {
  site.server.Get("/login", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<html><body><form method=\"post\" action=\"/login\">"
        "<input name=\"user\"><input name=\"password\" type=\"password\">"
        "<input type=\"submit\"></form></body></html>",
        "text/html; charset=utf-8");
  });
  // Only ann with pw gets the cookie and is sent on to /welcome; anything else ends in a bare 403
  // without a cookie.
  site.server.Post("/login", [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("user") == "ann" && req.get_param_value("password") == "pw") {
      // Without an expiry this is a session cookie, and HttpOnly hides it from page scripts, so it
      // can reach the fetch store only through the browser's cookie store.
      res.set_header("Set-Cookie", "session=granted; Path=/; HttpOnly");
      res.set_redirect("/welcome");
    } else {
      res.status = 403;
    }
  });
  site.server.Get("/welcome", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body>welcome</body></html>", "text/html");
  });
  site.server.Get("/secret.html", [](const httplib::Request& req, httplib::Response& res) {
    // A request without a Cookie header gives an empty string here and gets the login notice. Both
    // answers have status 200, so a test has to read the text to tell them apart.
    const std::string cookies = req.get_header_value("Cookie");
    if (cookies.find("session=granted") != std::string::npos) {
      res.set_content("<html><body>members only: logged in</body></html>", "text/html");
    } else {
      res.set_content("<html><body>please log in</body></html>", "text/html");
    }
  });
}

}  // namespace

class LoginWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before every test function and data row. Cookies kept on disk are not
  // affected: a new main window brings them back.
  void init() { ClearCookies(); }

  void OpensModalWithAnEmptyBrowser() {
    RunState state;
    MainWindow window(state);
    window.show();
    LoginWindow* login = OpenLogin(window);
    QVERIFY(login);
    QVERIFY(QTest::qWaitForWindowExposed(login));
    QCOMPARE(login->windowTitle(), Utf8("网站登录"));
    QVERIFY(login->isWindow());
    QVERIFY(login->windowModality() != Qt::NonModal);
    QVERIFY(login->windowFlags() & Qt::WindowMaximizeButtonHint);
    QCOMPARE(Control<QLineEdit>(login, "编辑框1")->text(), QStringLiteral("http://"));
    QCOMPARE(Control<QLineEdit>(login, "编辑框1")->geometry(), QRect(35, 4, 355, 20));
    // The buttons are 39 wide and stand 43 apart, which leaves gaps of 4: 391, 434, 477, 520. The
    // address box covers 35 to 389, one pixel short of the first button.
    const struct {
      const char* name;
      const char* text;
      int left;
    } buttons[] = {{"按钮_浏览", "浏览", 391},
                   {"按钮_刷新", "刷新", 434},
                   {"按钮_后退", "后退", 477},
                   {"按钮_前进", "前进", 520}};
    for (const auto& b : buttons) {
      auto* button = Control<QPushButton>(login, b.name);
      QVERIFY2(button, b.name);
      QCOMPARE(button->text(), Utf8(b.text));
      QCOMPARE(button->geometry(), QRect(b.left, 4, 39, 20));
    }
    auto* browser = Control<QWebEngineView>(login, "互联网浏览器1");
    QVERIFY(browser);
    QVERIFY(browser->url().isEmpty());
    QCOMPARE(browser->page()->profile(), window.login_profile()->profile());

    // Typing then closing leaves nothing for the next opening.
    Control<QLineEdit>(login, "编辑框1")->setText(QStringLiteral("http://typed.test/"));
    // Closing must destroy the window, not just hide it, or the typed text would return. The
    // QPointer turns null on destruction, and QTRY_VERIFY runs the event loop so that a deferred
    // deletion can happen.
    QPointer<LoginWindow> first(login);
    login->close();
    QTRY_VERIFY(first.isNull());
    LoginWindow* again = OpenLogin(window);
    QVERIFY(again);
    QCOMPARE(Control<QLineEdit>(again, "编辑框1")->text(), QStringLiteral("http://"));
    QVERIFY(Control<QWebEngineView>(again, "互联网浏览器1")->url().isEmpty());
    again->close();
  }

  // The browser starts at (0, 27) and is 30 narrower and 74 lower than the window: 1000 x 600
  // gives 1000 - 30 = 970 by 600 - 74 = 526.
  void BrowserFollowsTheWindowSize_data() {
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QRect>("browser");
    QTest::newRow("1000 x 600") << QSize(1000, 600) << QRect(0, 27, 970, 526);
    QTest::newRow("as opened") << QSize(935, 553) << QRect(0, 27, 905, 479);
    QTest::newRow("small") << QSize(400, 200) << QRect(0, 27, 370, 126);
  }
  void BrowserFollowsTheWindowSize() {
    QFETCH(QSize, outer);
    QFETCH(QRect, browser);
    RunState state;
    MainWindow window(state);
    window.show();
    LoginWindow* login = OpenLogin(window);
    QVERIFY(login);
    QVERIFY(QTest::qWaitForWindowExposed(login));
    login->resize(outer);
    // The window system may apply a resize later, so the size is awaited before the browser's
    // geometry is judged.
    QTRY_COMPARE(login->size(), outer);
    QTRY_COMPARE(Control<QWebEngineView>(login, "互联网浏览器1")->geometry(), browser);
    QCOMPARE(Control<QLineEdit>(login, "编辑框1")->geometry(), QRect(35, 4, 355, 20));
    login->close();
  }

  void BrowserCookiesReachTheFetchStore() {
    RunState state;
    MainWindow window(state);
    QWebEngineCookieStore* store = window.login_profile()->profile()->cookieStore();
    BrowserInUse browser(window);

    // Without a domain attribute the cookie belongs to its host alone.
    QNetworkCookie host_only("probe", "one");
    host_only.setPath(QStringLiteral("/cart"));
    // The URL supplies the host, since the cookie names no domain. It should arrive as "shop.test"
    // without a leading dot and without subdomains.
    store->setCookie(host_only, QUrl(QStringLiteral("http://shop.test/cart")));
    QNetworkCookie domain("wide", "two");
    domain.setDomain(QStringLiteral(".shop.test"));
    domain.setPath(QStringLiteral("/"));
    domain.setSecure(true);
    // This number is above 2147483647, so it also shows that the expiry passes through without
    // being cut to a signed 32-bit value.
    domain.setExpirationDate(QDateTime::fromSecsSinceEpoch(4102444800));  // 2100-01-01
    store->setCookie(domain, QUrl(QStringLiteral("https://shop.test/")));

    // Both cookies must be present before the loop below, which would otherwise check nothing and
    // still pass. The loop skips other names.
    QTRY_VERIFY_WITH_TIMEOUT(HasCookie("probe") && HasCookie("wide"), 10000);
    for (const Cookie& c : AllCookies()) {
      if (c.name == "probe") {
        QCOMPARE(c.domain, std::string("shop.test"));
        QVERIFY(!c.include_subdomains);
        QCOMPARE(c.path, std::string("/cart"));
        QCOMPARE(c.value, std::string("one"));
        // A cookie without an expiration date is stored with 0, meaning a session cookie.
        QCOMPARE(c.expires, 0LL);
      } else if (c.name == "wide") {
        QCOMPARE(c.domain, std::string(".shop.test"));
        QVERIFY(c.include_subdomains);
        QVERIFY(c.secure);
        QCOMPARE(c.expires, 4102444800LL);
      }
    }

    // A new value replaces the old one; a deleted cookie leaves the store.
    host_only.setValue("three");
    // Name, host and path are unchanged, so this replaces the cookie instead of adding a second
    // one beside it.
    store->setCookie(host_only, QUrl(QStringLiteral("http://shop.test/cart")));
    QTRY_VERIFY_WITH_TIMEOUT(HasCookie("probe", "three"), 10000);
    QVERIFY(!HasCookie("probe", "one"));
    store->deleteCookie(domain, QUrl(QStringLiteral("https://shop.test/")));
    QTRY_VERIFY_WITH_TIMEOUT(!HasCookie("wide"), 10000);
    QVERIFY(HasCookie("probe", "three"));
  }

  // The browser does not report cookies it reads back from its storage; the
  // persistent ones still reach the fetch store at the next start, and
  // session cookies do not outlive the program.
  void PersistentCookiesReachTheStoreAtTheNextStart() {
    // The inner block stands for a first program run: its end destroys the window and its page.
    // The path is declared outside so that the file can be examined afterwards.
    QString kept_file;
    {
      RunState state;
      MainWindow window(state);
      QWebEngineCookieStore* store = window.login_profile()->profile()->cookieStore();
      BrowserInUse browser(window);
      QNetworkCookie kept("kept", "yes");
      kept.setPath(QStringLiteral("/"));
      kept.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
      store->setCookie(kept, QUrl(QStringLiteral("http://kept.test/")));
      QNetworkCookie gone("gone", "no");
      // It gets an expiry like "kept", so its absence after the restart can only come from the
      // deletion.
      gone.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
      store->setCookie(gone, QUrl(QStringLiteral("http://kept.test/")));
      store->setCookie(QNetworkCookie("session", "no"), QUrl(QStringLiteral("http://kept.test/")));
      QTRY_VERIFY_WITH_TIMEOUT(HasCookie("kept") && HasCookie("gone") && HasCookie("session"), 10000);
      store->deleteCookie(gone, QUrl(QStringLiteral("http://kept.test/")));
      QTRY_VERIFY_WITH_TIMEOUT(!HasCookie("gone"), 10000);
      kept_file = window.login_profile()->kept_cookies_file();
    }
    // The mask keeps the user, group and other digits of Qt's flags and drops the separate owner
    // digit. What remains must be 0x0400 | 0x0200 = 0x0600: no access for group or others.
    QCOMPARE(QFile::permissions(kept_file) & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);

    // With the store emptied, whatever is found below was brought in by the new window. There is
    // no waiting, so the kept cookies must be there once its constructor returns.
    ClearCookies();
    RunState state;
    MainWindow window(state);
    QVERIFY(HasCookie("kept", "yes"));
    QVERIFY(!HasCookie("gone"));
    QVERIFY(!HasCookie("session"));
  }

  void LoginCookieGoesWithTheNextRun() {
    LoopbackServer site;
    ServeLoginSite(site);
    site.Start();
    TempDir folder;
    RunState state;
    MainWindow window(state);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    LoginWindow* login = OpenLogin(window);
    QVERIFY(login);
    auto* browser = Control<QWebEngineView>(login, "互联网浏览器1");
    // The spy is connected before Return is pressed, so the first load cannot be missed.
    QSignalSpy loaded(browser, &QWebEngineView::loadFinished);
    auto* address = Control<QLineEdit>(login, "编辑框1");
    address->setText(QString::fromStdString(site.Url("/login")));
    QTest::keyClick(address, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, kLoadTimeoutMs);
    QVERIFY(loaded.first().first().toBool());

    browser->page()->runJavaScript(
        QStringLiteral("document.querySelector('input[name=user]').value = 'ann';"
                       "document.querySelector('input[name=password]').value = 'pw';"
                       "document.forms[0].submit();"));
    // The address can change before the page has finished loading, so both are awaited. The login
    // page was load 1; "at least 2" leaves room for further load signals on the way to /welcome.
    QTRY_VERIFY_WITH_TIMEOUT(browser->url().path() == QStringLiteral("/welcome") && loaded.count() >= 2,
                             kLoadTimeoutMs);
    // The cookie takes its own way to the store and may arrive after the page, so it is awaited
    // before the window closes.
    QTRY_VERIFY_WITH_TIMEOUT(HasCookie("session", "granted"), 10000);

    QPointer<LoginWindow> closed(login);
    login->close();
    QTRY_VERIFY(closed.isNull());

    QSignalSpy finished(&window, &MainWindow::RunFinished);
    Control<QLineEdit>(&window, "编辑框_网页地址")->setText(QString::fromStdString(site.Url("/secret.html")));
    Control<QLineEdit>(&window, "编辑框_保存地址")->setText(QString::fromStdString(folder / "secret.html"));
    QTest::mouseClick(Control<QPushButton>(&window, "按钮_开始下载"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLoadTimeoutMs);
    const std::string saved = ReadFile(folder / "secret.html");
    // On failure the saved page is printed; "please log in" there means that the run sent no login
    // cookie.
    QVERIFY2(saved.find("members only: logged in") != std::string::npos, saved.c_str());
  }
};

}  // namespace vantorel::test

// The generated main() creates the test object before QApplication exists, so the class must not
// build widgets in its constructor or members.
VANTOREL_GUI_TEST_MAIN(vantorel::test::LoginWindowTest)
#include "login_window_test.moc"
