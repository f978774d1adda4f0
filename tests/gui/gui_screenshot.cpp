// Writes a picture of the main window to the file named on the command line:
//   gui_screenshot FILE.png            the window as it opens, guide loaded
//   gui_screenshot --report FILE.png   after a run of a small loopback site,
//                                      with the report and the copy check
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <cstdio>
#include <cstring>

#include "run/run_state.h"
#include "support/test_support.h"
#include "ui/main_window.h"
#include "ui/qt_setup.h"

namespace {

// A page with a stylesheet, an image the site refuses (403), one it lacks
// (404), and a script that fetches from the network and adds an image of its
// own: what a report has to say about.
void ServeSite(vantorel::test::LoopbackServer& site) {
  site.server.Get("/shop/index.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<html><head><title>Shop</title><link rel=\"stylesheet\" href=\"style.css\">"
        "<script src=\"app.js\"></script></head><body><h1>商品</h1>"
        "<img src=\"logo.gif\"><img src=\"members/badge.gif\"><img src=\"banner.gif\"></body></html>",
        "text/html; charset=utf-8");
  });
  site.server.Get("/shop/style.css", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("h1 { color: #336; }", "text/css");
  });
  site.server.Get("/shop/logo.gif", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("GIF89a", "image/gif");
  });
  site.server.Get("/shop/members/badge.gif", [](const httplib::Request&, httplib::Response& res) {
    res.status = 403;
    res.set_content("<html><body>请先登录</body></html>", "text/html; charset=utf-8");
  });
  site.server.Get("/shop/app.js", [&site](const httplib::Request&, httplib::Response& res) {
    res.set_content("fetch('" + site.Url("/api/stats") +
                        "').catch(function () {});\n"
                        "window.onload = function () { var i = new Image(); i.src = 'slide' + '1.jpg';"
                        " document.body.appendChild(i); };\n",
                    "application/javascript");
  });
}

}  // namespace

int main(int argc, char** argv) {
  const bool report = argc == 3 && std::strcmp(argv[1], "--report") == 0;
  if (argc != 2 && !report) {
    std::fprintf(stderr, "usage: gui_screenshot [--report] FILE.png\n");
    return 2;
  }
  const QString file = QString::fromLocal8Bit(argv[argc - 1]);
  QTemporaryDir data_home;
  qputenv("XDG_DATA_HOME", (data_home.path() + QStringLiteral("/data")).toUtf8());
  qputenv("XDG_CACHE_HOME", (data_home.path() + QStringLiteral("/cache")).toUtf8());
  vantorel::PrepareWebEngineEnvironment();
  QApplication app(argc, argv);
  vantorel::SetUpApplication(app);

  vantorel::test::LoopbackServer site;
  vantorel::test::TempDir folder;
  vantorel::RunState state;
  vantorel::MainWindow window(state);
  auto* panel = window.findChild<QWebEngineView*>(QStringLiteral("互联网浏览器1"));
  int result = 1;
  const auto grab = [&] {
    // Give the browser's compositor a moment to paint the loaded page.
    QTimer::singleShot(1500, &app, [&] {
      result = window.grab().save(file) ? 0 : 1;
      app.exit(result);
    });
  };
  if (report) {
    ServeSite(site);
    site.Start();
    QObject::connect(&window, &vantorel::MainWindow::CopyCheckFinished, &app,
                     [&] { QObject::connect(panel, &QWebEngineView::loadFinished, &app, grab); });
    QTimer::singleShot(0, &app, [&] {
      window.findChild<QLineEdit*>(QStringLiteral("编辑框_网页地址"))
          ->setText(QString::fromStdString(site.Url("/shop/index.html")));
      window.findChild<QLineEdit*>(QStringLiteral("编辑框_保存地址"))
          ->setText(QString::fromStdString(folder / "index.html"));
      window.StartDownload();
    });
  } else {
    QObject::connect(panel, &QWebEngineView::loadFinished, &app, [&](bool ok) {
      if (!ok) {
        std::fprintf(stderr, "side panel did not load\n");
        app.exit(1);
        return;
      }
      grab();
    });
  }
  QTimer::singleShot(120000, &app, [&] { app.exit(1); });
  window.show();
  app.exec();
  return result;
}
