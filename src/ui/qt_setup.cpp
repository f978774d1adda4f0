#include "ui/qt_setup.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWebEngineUrlScheme>
#include <QtGlobal>

// Resources of a static library are registered by hand; the macro must be
// used outside any namespace.
static void InitSidePanelResource() { Q_INIT_RESOURCE(sidepanel); }

namespace vantorel {

void PrepareWebEngineEnvironment() {
  // Chromium refuses to start its sandbox as root; only then is it turned
  // off, and never over flags the user has set.
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The scheme of the report page and its links ("vantorel:open-copy"): a
  // known scheme reaches the side panel's navigation check, where an unknown
  // one would be dropped or handed to the desktop.
  QWebEngineUrlScheme scheme("vantorel");
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void SetUpApplication(QCoreApplication& app) {
  app.setApplicationName(QStringLiteral("vantorel"));
  InitSidePanelResource();
  // The file dialog and its overwrite question come from Qt; show them in
  // the same language as the rest of the program.
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    app.installTranslator(translator);
  } else {
    delete translator;
  }
}

}  // namespace vantorel
