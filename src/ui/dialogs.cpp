#include "ui/dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace vantorel {

namespace {

// Qt's save dialog takes a name in a folder that does not exist; this one
// refuses it, like a dialog limited to existing folders.
class SaveFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
      const QFileInfo info(files.first());
      if (!info.isDir() && !info.absoluteDir().exists()) {
        QMessageBox::warning(
            this, windowTitle(),
            QStringLiteral("文件夹“%1”不存在。").arg(QDir::toNativeSeparators(info.absolutePath())));
        return;
      }
    }
    QFileDialog::accept();
  }
};

}  // namespace

void QtDialogs::ShowMessage(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

QString QtDialogs::ChooseSaveFile(QWidget* parent, const SaveFileRequest& request) {
  SaveFileDialog dialog(parent);
  // The widget dialog rather than a desktop portal: the folder check above
  // and the filter texts must hold everywhere.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(request.name_filters);
  if (!request.name_filters.isEmpty()) dialog.selectNameFilter(request.name_filters.first());
  dialog.setDefaultSuffix(request.default_suffix);
  const QFileInfo proposed(request.proposed_file);
  if (proposed.isAbsolute()) dialog.setDirectory(proposed.absolutePath());
  dialog.selectFile(request.proposed_file);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

bool QtDialogs::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace vantorel
