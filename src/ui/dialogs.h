// The modal dialogs the main window asks (message box, save-file dialog) and
// the hand-over of a file or folder to the desktop, behind an interface so
// that tests can answer them without a nested loop or a real browser.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace vantorel {

// What the save-file dialog is opened with.
struct SaveFileRequest {
  QString proposed_file;     // file name (or full path) shown when it opens
  QStringList name_filters;  // Qt filter strings; the first is selected
  QString default_suffix;    // added when the user types a name without one
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message box with a single OK button.
  virtual void ShowMessage(QWidget* parent, const QString& title, const QString& text) = 0;
  // The full path the user confirmed, or an empty string when cancelled.
  virtual QString ChooseSaveFile(QWidget* parent, const SaveFileRequest& request) = 0;
  // Opens `url` (a file:// address) with the desktop's default program:
  // the browser for a page, the file manager for a folder.
  virtual bool OpenUrl(const QUrl& url) = 0;
};

// The real dialogs: QMessageBox and Qt's own QFileDialog, which asks before
// overwriting and accepts only a folder that exists.
class QtDialogs : public Dialogs {
 public:
  void ShowMessage(QWidget* parent, const QString& title, const QString& text) override;
  QString ChooseSaveFile(QWidget* parent, const SaveFileRequest& request) override;
  bool OpenUrl(const QUrl& url) override;
};

}  // namespace vantorel
