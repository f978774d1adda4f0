// Process set-up that must happen around QApplication's creation for the
// windows and their embedded browsers; shared by main() and the GUI tests.
#pragma once

class QCoreApplication;

namespace vantorel {

// Before QApplication: Chromium flags the browser needs on this machine and
// the shared OpenGL contexts Qt WebEngine asks for.
void PrepareWebEngineEnvironment();

// After QApplication: application name (for the data folder), the bundled
// side panel page and Qt's own Chinese texts for the standard dialogs.
void SetUpApplication(QCoreApplication& app);

}  // namespace vantorel
