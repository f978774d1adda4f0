// The main window: settings of a run, the status box, the side panel (the
// guide, or the report of the last run), and the run host the worker thread
// reads its settings from and writes to.
#pragma once

#include <QWidget>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "check/copy_check.h"
#include "report/copy_check_summary.h"
#include "state/run_host.h"
#include "state/run_record.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWebEngineView;

namespace vantorel {

struct RunState;
class Dialogs;
class LoginProfile;

class MainWindow : public QWidget, public RunHost {
  Q_OBJECT
 public:
  // `state` must outlive the window; the window ends any run before it goes.
  explicit MainWindow(RunState& state, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The run host. The readers may be called from any thread and never wait
  // for the window thread.
  std::string PageUrl() override;
  void SetPageUrl(const std::string& text) override;
  std::string SaveFilePath() override;
  bool WriteMappingLog() override;
  void AppendText(const std::string& text) override;
  void ShowMessage(const std::string& text, const std::string& title) override;
  void RunEnded() override;

  // Replaces the message box and the save dialog (not owned); nullptr goes
  // back to the real ones.
  void SetDialogs(Dialogs* dialogs);

  // Shows the report of `record` in the side panel; `check` null while the
  // copy has not been checked (yet). Its links open the saved page and its
  // folder through the dialogs.
  void ShowReport(const RunRecord& record, const CopyCheckSummary* check);
  // Puts the bundled guide back into the side panel.
  void ShowGuide();
  // How long the copy check waits for the saved page to settle.
  void SetCopyCheckOptions(const CopyCheckOptions& options) { check_options_ = options; }

  // True from a successful start until the worker has ended.
  bool IsRunning() const { return running_; }
  // True while the copy of the last run is being checked.
  bool IsCheckingCopy() const { return copy_check_ != nullptr; }
  LoginProfile* login_profile() const { return login_profile_; }

 public slots:
  void StartDownload();
  void PasteAddress();
  void ChooseSaveFile();
  void OpenLoginWindow();
  // The report page's two links.
  void OpenCopy();
  void OpenCopyFolder();
  // Esc: breaks off the run in progress, if any.
  void StopRun();

 signals:
  // The worker of a run has ended and the controls are usable again.
  void RunFinished();
  // The copy check after a run has ended and its result is in the report.
  void CopyCheckFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void OpenMainWindow();
  void SelectLayout(int32_t layout);
  void SetRunning(bool running);
  void ShowInStatusBox(const QString& text);
  // The record of the run that has just ended, completed from its settings.
  RunRecord EndedRecord() const;
  void StartCopyCheck(const RunRecord& record);
  void EndCopyCheck();
  // Breaks off a run in progress and waits for its worker.
  void EndRun();

  RunState& state_;
  std::unique_ptr<Dialogs> own_dialogs_;
  Dialogs* dialogs_;
  LoginProfile* login_profile_ = nullptr;
  bool running_ = false;
  QString last_save_path_;
  CopyCheckOptions check_options_;
  CopyCheck* copy_check_ = nullptr;
  std::string report_page_path_;  // the saved page the report's links open

  QLineEdit* address_box_ = nullptr;
  QPushButton* paste_button_ = nullptr;
  QRadioButton* by_web_path_ = nullptr;
  QRadioButton* by_file_type_ = nullptr;
  QPlainTextEdit* layout_description_ = nullptr;
  QLineEdit* save_path_box_ = nullptr;
  QPushButton* browse_button_ = nullptr;
  QCheckBox* mapping_log_box_ = nullptr;
  QPushButton* login_button_ = nullptr;
  QPushButton* start_button_ = nullptr;
  QPlainTextEdit* status_box_ = nullptr;
  QWebEngineView* side_panel_ = nullptr;

  // Copies of the boxes the worker reads, kept current on every change, and
  // the hand-over of status texts to the window thread.
  std::mutex mutex_;
  std::condition_variable shown_;
  std::string page_url_;
  std::string save_file_path_;
  bool write_mapping_log_ = false;
  uint64_t texts_posted_ = 0;
  uint64_t texts_shown_ = 0;
  bool closing_ = false;  // from here on AppendText drops its text
};

}  // namespace vantorel
