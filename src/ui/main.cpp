// Vantorel's window program: one run state, one main window.
#include <curl/curl.h>

#include <QApplication>
#include <QDir>

#include "run/run_state.h"
#include "services/file_store.h"
#include "ui/main_window.h"
#include "ui/qt_setup.h"

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);  // before any thread starts: it is not thread-safe
  vantorel::PrepareWebEngineEnvironment();
  QApplication app(argc, argv);
  vantorel::SetUpApplication(app);
  QDir::setCurrent(QString::fromStdString(vantorel::RunDirectory()));

  vantorel::RunState state;
  vantorel::MainWindow window(state);
  window.show();
  const int status = app.exec();
  curl_global_cleanup();
  return status;
}
