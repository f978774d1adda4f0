// Writes a picture of the main window, side panel loaded, to the file named
// on the command line: gui_screenshot FILE.png
#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <cstdio>

#include "run/run_state.h"
#include "ui/main_window.h"
#include "ui/qt_setup.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gui_screenshot FILE.png\n");
    return 2;
  }
  const QString file = QString::fromLocal8Bit(argv[1]);
  QTemporaryDir data_home;
  qputenv("XDG_DATA_HOME", (data_home.path() + QStringLiteral("/data")).toUtf8());
  qputenv("XDG_CACHE_HOME", (data_home.path() + QStringLiteral("/cache")).toUtf8());
  vantorel::PrepareWebEngineEnvironment();
  QApplication app(argc, argv);
  vantorel::SetUpApplication(app);

  vantorel::RunState state;
  vantorel::MainWindow window(state);
  auto* panel = window.findChild<QWebEngineView*>(QStringLiteral("互联网浏览器1"));
  int result = 1;
  QObject::connect(panel, &QWebEngineView::loadFinished, &app, [&](bool ok) {
    if (!ok) {
      std::fprintf(stderr, "side panel did not load\n");
      app.exit(1);
      return;
    }
    // Give the browser's compositor a moment to paint the loaded page.
    QTimer::singleShot(1500, &app, [&] {
      result = window.grab().save(file) ? 0 : 1;
      app.exit(result);
    });
  });
  QTimer::singleShot(60000, &app, [&] { app.exit(1); });
  window.show();
  app.exec();
  return result;
}
