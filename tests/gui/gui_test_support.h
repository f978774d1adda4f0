// Helpers of the window tests: a process set-up that keeps browser data out
// of the user's folders, widget look-up by name, dialogs answered by a test.
#pragma once

#include <QApplication>
#include <QList>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include "ui/dialogs.h"

namespace vantorel::test {

// Points the data and cache folders at a temporary folder, then does what
// main() does around QApplication. Runs the Qt Test object `test`.
int RunGuiTest(int argc, char** argv, QObject& test);

// The child of `root` whose objectName is `name`; fails the test when none.
template <typename W>
W* Control(const QObject* root, const char* name) {
  W* widget = root->findChild<W*>(QString::fromUtf8(name));
  if (!widget) qWarning("no control named %s", name);
  return widget;
}

// Records every message box and every file or folder handed to the desktop,
// and answers every save dialog with `answer`.
class FakeDialogs : public Dialogs {
 public:
  QStringList messages;  // "title|text"
  QList<SaveFileRequest> save_requests;
  QString answer;  // empty: the user cancels
  QList<QUrl> opened;

  void ShowMessage(QWidget*, const QString& title, const QString& text) override {
    messages << title + QLatin1Char('|') + text;
  }
  QString ChooseSaveFile(QWidget*, const SaveFileRequest& request) override {
    save_requests << request;
    return answer;
  }
  bool OpenUrl(const QUrl& url) override {
    opened << url;
    return true;
  }
};

}  // namespace vantorel::test

#define VANTOREL_GUI_TEST_MAIN(TestClass)                \
  int main(int argc, char** argv) {                      \
    TestClass test;                                      \
    return vantorel::test::RunGuiTest(argc, argv, test); \
  }
