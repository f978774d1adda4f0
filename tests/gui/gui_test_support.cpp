#include "gui_test_support.h"

#include <QTemporaryDir>

#include "ui/qt_setup.h"

namespace vantorel::test {

int RunGuiTest(int argc, char** argv, QObject& test) {
  // The login browser keeps cookies on disk; a test run must neither see
  // the user's nor leave its own behind.
  QTemporaryDir data_home;
  qputenv("XDG_DATA_HOME", (data_home.path() + QStringLiteral("/data")).toUtf8());
  qputenv("XDG_CACHE_HOME", (data_home.path() + QStringLiteral("/cache")).toUtf8());
  PrepareWebEngineEnvironment();
  QApplication app(argc, argv);
  SetUpApplication(app);
  return QTest::qExec(&test, argc, argv);
}

}  // namespace vantorel::test
