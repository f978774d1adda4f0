#include "ui/main_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QThread>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>

#include "report/report.h"
#include "run/run_control.h"
#include "run/run_state.h"
#include "services/file_store.h"
#include "services/text.h"
#include "ui/dialogs.h"
#include "ui/login_profile.h"
#include "ui/login_window.h"
#include "ui/run_text.h"

#ifndef VANTOREL_SIDE_PANEL_ADDRESS
#define VANTOREL_SIDE_PANEL_ADDRESS "qrc:/sidepanel/index.html"
#endif

namespace vantorel {

namespace {

constexpr int kWidth = 806;
constexpr int kHeight = 504;

const char kWindowTitle[] = "Vantorel - 2013-1-8更新";
const char kByWebPathText[] =
    "说明：下载下来的除网页文件（HTM、HTML）外，其它的JS、CSS、SWF等文件以及文件夹的名称与路径和原"
    "网页上的结构一样。";
const char kByFileTypeText[] =
    "说明：下载下来的除网页文件（HTM、HTML）外，其它的JS、CSS、SWF等文件会被分别保存在与网页文件同个"
    "目录下的 CSS、JS、OTHER 三个文件夹内。 ";

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// The side panel's page: the report's own links ("vantorel:...") are
// handled by the window, never navigated to.
class SidePanelPage : public QWebEnginePage {
 public:
  SidePanelPage(std::function<void(const QString&)> on_link, QObject* parent)
      : QWebEnginePage(parent), on_link_(std::move(on_link)) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override {
    if (url.scheme() == QLatin1String(kReportLinkScheme)) {
      if (type == NavigationTypeLinkClicked) on_link_(url.toString());
      return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, is_main_frame);
  }

 private:
  std::function<void(const QString&)> on_link_;
};

template <typename W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(Text(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

}  // namespace

MainWindow::MainWindow(RunState& state, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      state_(state),
      own_dialogs_(std::make_unique<QtDialogs>()),
      dialogs_(own_dialogs_.get()) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(Text(kWindowTitle));
  setFixedSize(kWidth, kHeight);
  // The control sizes were laid out for a 12-pixel system font.
  QFont window_font = font();
  window_font.setPixelSize(12);
  setFont(window_font);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  // Cookies a site set in an earlier login are in the fetch store from the
  // first run on, not only after the login window has been opened.
  login_profile_ = new LoginProfile(this);
  BuildControls();
  OpenMainWindow();
}

MainWindow::~MainWindow() {
  EndRun();
  // Browser pages must go before the profile they use.
  qDeleteAll(findChildren<LoginWindow*>(Qt::FindDirectChildrenOnly));
  delete login_profile_;
}

void MainWindow::BuildControls() {
  Place(new QLabel(Text("网页地址："), this), "标签1", 7, 6, 64, 24);
  address_box_ = Place(new QLineEdit(QStringLiteral("http://"), this), "编辑框_网页地址", 68, 6, 444, 20);
  paste_button_ = Place(new QPushButton(Text("粘贴"), this), "按钮_粘贴", 513, 5, 64, 22);

  auto* layout_group = Place(new QGroupBox(Text("文件保存方式"), this), "分组框1", 7, 36, 569, 66);
  by_web_path_ =
      Place(new QRadioButton(Text("按原网页路径保存"), layout_group), "单选框_网页路径", 17, 15, 120, 24);
  by_file_type_ =
      Place(new QRadioButton(Text("按原文件类型保存"), layout_group), "单选框_文件类型", 17, 35, 120, 24);
  layout_description_ = Place(new QPlainTextEdit(layout_group), "编辑框_保存方式", 195, 19, 350, 40);
  layout_description_->setReadOnly(true);
  layout_description_->setFrameShape(QFrame::NoFrame);
  layout_description_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout_description_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout_description_->viewport()->setAutoFillBackground(false);
  layout_description_->document()->setDocumentMargin(0);
  // Three lines of description in a 40-pixel box.
  QFont description_font = layout_description_->font();
  description_font.setPixelSize(11);
  layout_description_->setFont(description_font);
  layout_description_->setPlainText(Text(kByWebPathText));

  Place(new QLabel(Text("网页保存地址："), this), "标签2", 7, 109, 80, 24);
  save_path_box_ = Place(new QLineEdit(this), "编辑框_保存地址", 93, 109, 419, 20);
  browse_button_ = Place(new QPushButton(Text("… …"), this), "按钮_保存", 513, 108, 64, 22);

  mapping_log_box_ = Place(new QCheckBox(Text("写出文件下载地址与保存地址对应日志"), this), "选择框_对应日志",
                           6, 141, 226, 24);
  login_button_ = Place(new QPushButton(Text("网站登录"), this), "按钮1", 243, 136, 72, 32);
  const QString arrow(11, QLatin1Char('-'));
  start_button_ =
      Place(new QPushButton(
                QStringLiteral("Oo") + arrow + Text("> 开始下载 <") + arrow + QStringLiteral("oO"), this),
            "按钮_开始下载", 320, 136, 257, 32);

  auto* status_group = Place(new QGroupBox(Text(" 运行状态 "), this), "分组框2", 6, 176, 570, 297);
  status_box_ = Place(new QPlainTextEdit(status_group), "编辑框_运行状态", 2, 15, 566, 281);
  status_box_->setFrameShape(QFrame::NoFrame);
  status_box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  status_box_->setMaximumBlockCount(0);
  // The transcript is the run's: it can be selected and copied, not edited,
  // and Tab leaves it.
  status_box_->setReadOnly(true);
  status_box_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  status_box_->setTabChangesFocus(true);

  side_panel_ = Place(new QWebEngineView(this), "互联网浏览器1", 581, -1, 217, 474);
  side_panel_->setPage(new SidePanelPage(
      [this](const QString& link) {
        // Queued: the desktop hand-over must not run inside the browser's
        // navigation call.
        QMetaObject::invokeMethod(
            this,
            [this, link] {
              if (link == QLatin1String(kOpenCopyLink)) OpenCopy();
              if (link == QLatin1String(kOpenFolderLink)) OpenCopyFolder();
            },
            Qt::QueuedConnection);
      },
      side_panel_));

  auto* stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  stop->setContext(Qt::WindowShortcut);
  connect(stop, &QShortcut::activated, this, &MainWindow::StopRun);

  // The worker reads these copies; the boxes themselves belong to this thread.
  connect(address_box_, &QLineEdit::textChanged, this, [this](const QString& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    page_url_ = ToRunText(text);
  });
  connect(save_path_box_, &QLineEdit::textChanged, this, [this](const QString& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    save_file_path_ = ToRunText(text);
  });
  connect(mapping_log_box_, &QCheckBox::toggled, this, [this](bool checked) {
    std::lock_guard<std::mutex> lock(mutex_);
    write_mapping_log_ = checked;
  });
  page_url_ = ToRunText(address_box_->text());

  connect(paste_button_, &QPushButton::clicked, this, &MainWindow::PasteAddress);
  connect(by_web_path_, &QRadioButton::clicked, this, [this] { SelectLayout(kByWebPath); });
  connect(by_file_type_, &QRadioButton::clicked, this, [this] { SelectLayout(kByFileType); });
  connect(browse_button_, &QPushButton::clicked, this, &MainWindow::ChooseSaveFile);
  connect(login_button_, &QPushButton::clicked, this, &MainWindow::OpenLoginWindow);
  connect(start_button_, &QPushButton::clicked, this, &MainWindow::StartDownload);
  // returnPressed covers both Return and the keypad's Enter.
  connect(address_box_, &QLineEdit::returnPressed, this, &MainWindow::StartDownload);
  connect(save_path_box_, &QLineEdit::returnPressed, this, &MainWindow::StartDownload);
}

void MainWindow::OpenMainWindow() {
  ShowGuide();
  address_box_->setFocus();
  address_box_->end(false);
  save_path_box_->setText(FromRunText(RunDirectory() + "/index.html"));
  by_file_type_->setChecked(true);
  SelectLayout(kByFileType);
}

void MainWindow::SetDialogs(Dialogs* dialogs) { dialogs_ = dialogs ? dialogs : own_dialogs_.get(); }

void MainWindow::SelectLayout(int32_t layout) {
  if (running_) return;  // a run keeps the layout it started with
  layout_description_->setPlainText(Text(layout == kByWebPath ? kByWebPathText : kByFileTypeText));
  state_.options.layout = layout;
}

void MainWindow::PasteAddress() {
  if (running_) return;
  const std::string pasted = ToRunText(QGuiApplication::clipboard()->text());
  address_box_->setText(FromRunText(Trim(pasted, DetectCodePage(pasted))));
}

void MainWindow::ChooseSaveFile() {
  if (running_) return;
  SaveFileRequest request;
  request.proposed_file = last_save_path_.isEmpty() ? QStringLiteral("index") : last_save_path_;
  request.name_filters = {Text("文本文件（*.html） (*.html)"), Text("文本文件（*.htm） (*.htm)")};
  request.default_suffix = QStringLiteral("html");
  const QString chosen = dialogs_->ChooseSaveFile(this, request);
  if (chosen.isEmpty()) return;
  last_save_path_ = chosen;
  save_path_box_->setText(chosen);
  // The folder last browsed to stays the current folder, against which a
  // save path typed without a folder resolves.
  QDir::setCurrent(QFileInfo(chosen).absolutePath());
  state_.settings.layout = state_.options.layout;
  state_.settings.save_path = ToRunText(chosen);
  PrepareSaveFolders(state_);
}

void MainWindow::OpenLoginWindow() {
  // A fresh window each time: "http://" in its box and an empty browser.
  auto* login = new LoginWindow(login_profile_->profile(), this);
  login->setAttribute(Qt::WA_DeleteOnClose);
  login->setWindowModality(Qt::WindowModal);
  login->show();
}

void MainWindow::StartDownload() {
  if (running_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) return;
  }
  // The check of the last copy must not overlap a new run, which may be
  // rewriting the very files it reads.
  EndCopyCheck();
  if (StartRun(state_, *this) == StartResult::kStarted) {
    SetRunning(true);
    ShowGuide();
  }
}

void MainWindow::StopRun() {
  if (running_) RequestStop(state_);
}

void MainWindow::SetRunning(bool running) {
  running_ = running;
  // A run keeps the settings it started with: every control that would
  // change them waits for it to end.
  for (QWidget* control :
       std::initializer_list<QWidget*>{start_button_, address_box_, paste_button_, save_path_box_,
                                       browse_button_, by_web_path_, by_file_type_, mapping_log_box_}) {
    control->setEnabled(!running);
  }
}

void MainWindow::ShowGuide() {
  report_page_path_.clear();
  side_panel_->load(QUrl(QStringLiteral(VANTOREL_SIDE_PANEL_ADDRESS)));
}

void MainWindow::ShowReport(const RunRecord& record, const CopyCheckSummary* check) {
  report_page_path_ = record.save_path;
  const std::string html = RenderReportHtml(record, check, check == nullptr && copy_check_ != nullptr);
  // The page lives under the links' own scheme: a link from a data: page
  // to it would be refused before the navigation check sees it.
  side_panel_->setHtml(QString::fromStdString(html), QUrl(QStringLiteral("vantorel:report")));
}

RunRecord MainWindow::EndedRecord() const {
  RunRecord record = state_.record;
  if (record.page_url.empty()) record.page_url = state_.settings.page_url;
  if (record.save_path.empty()) record.save_path = state_.settings.save_path;
  record.stopped = record.stopped || StopRequested(state_);
  return record;
}

void MainWindow::StartCopyCheck(const RunRecord& record) {
  EndCopyCheck();
  if (record.save_path.empty()) return;
  const std::string folder = record.save_path.substr(0, record.save_path.rfind('/') + 1);
  copy_check_ = new CopyCheck(record.save_path, folder, check_options_, this);
  connect(copy_check_, &CopyCheck::Finished, this, [this, check = copy_check_, record] {
    if (check != copy_check_) return;
    const CopyCheckSummary summary = check->result();
    copy_check_ = nullptr;
    check->deleteLater();
    ShowReport(record, &summary);
    emit CopyCheckFinished();
  });
  copy_check_->Start();
}

void MainWindow::EndCopyCheck() {
  if (!copy_check_) return;
  CopyCheck* check = copy_check_;
  copy_check_ = nullptr;
  check->disconnect(this);
  check->deleteLater();
}

void MainWindow::OpenCopy() {
  if (report_page_path_.empty()) return;
  dialogs_->OpenUrl(QUrl::fromLocalFile(FromRunText(report_page_path_)));
}

void MainWindow::OpenCopyFolder() {
  if (report_page_path_.empty()) return;
  dialogs_->OpenUrl(QUrl::fromLocalFile(QFileInfo(FromRunText(report_page_path_)).absolutePath()));
}

std::string MainWindow::PageUrl() {
  std::lock_guard<std::mutex> lock(mutex_);
  return page_url_;
}

void MainWindow::SetPageUrl(const std::string& text) {
  if (QThread::currentThread() == thread()) {
    address_box_->setText(FromRunText(text));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    page_url_ = text;
  }
  QMetaObject::invokeMethod(
      this, [this, text] { address_box_->setText(FromRunText(text)); }, Qt::QueuedConnection);
}

std::string MainWindow::SaveFilePath() {
  std::lock_guard<std::mutex> lock(mutex_);
  return save_file_path_;
}

bool MainWindow::WriteMappingLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  return write_mapping_log_;
}

void MainWindow::ShowInStatusBox(const QString& text) {
  status_box_->moveCursor(QTextCursor::End);
  status_box_->insertPlainText(text);
  status_box_->ensureCursorVisible();
}

void MainWindow::AppendText(const std::string& text) {
  const QString shown = DecodeRunText(text);
  if (QThread::currentThread() == thread()) {
    ShowInStatusBox(shown);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (closing_) return;
  const uint64_t ticket = ++texts_posted_;
  lock.unlock();
  // Queued calls run in the order they were posted, so the tickets are
  // shown in order too.
  QMetaObject::invokeMethod(
      this,
      [this, shown, ticket] {
        ShowInStatusBox(shown);
        std::lock_guard<std::mutex> guard(mutex_);
        texts_shown_ = ticket;
        shown_.notify_all();
      },
      Qt::QueuedConnection);
  lock.lock();
  // While the window closes it waits for the worker: do not wait for it.
  shown_.wait(lock, [&] { return closing_ || texts_shown_ >= ticket; });
}

void MainWindow::ShowMessage(const std::string& text, const std::string& title) {
  const QString shown_title = FromRunText(title);
  const QString shown_text = FromRunText(text);
  if (QThread::currentThread() == thread()) {
    dialogs_->ShowMessage(this, shown_title, shown_text);
    return;
  }
  QMetaObject::invokeMethod(
      this, [this, shown_title, shown_text] { dialogs_->ShowMessage(this, shown_title, shown_text); },
      Qt::QueuedConnection);
}

void MainWindow::RunEnded() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The worker's last act was this call; the join is immediate.
        WaitForRun(state_);
        SetRunning(false);
        // The worker has gone: the record is the window thread's to read.
        // A stopped run is left unchecked; its copy is known to be short.
        const RunRecord record = EndedRecord();
        if (!record.stopped) StartCopyCheck(record);
        ShowReport(record, nullptr);
        emit RunFinished();
      },
      Qt::QueuedConnection);
}

void MainWindow::EndRun() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  shown_.notify_all();
  RequestStop(state_);
  WaitForRun(state_);
  EndCopyCheck();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  EndRun();
  event->accept();
}

}  // namespace vantorel
