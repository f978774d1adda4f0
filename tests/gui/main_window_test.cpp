// The main window: its state right after start, paste, the start refusals,
// the save dialog, whole runs shown in the status box, the controls and Esc
// during a run, the report in the side panel, and closing mid-run.
#include "ui/main_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "gui_test_support.h"
#include "run/run_state.h"
#include "services/file_store.h"
#include "support/test_support.h"

namespace vantorel::test {

namespace {

// The tests click and type into the real widgets of a Session, then wait with QTRY macros, which
// keep the event loop running so that signals and the worker's text can arrive. Loopback servers
// answer the runs; Gate and SlowSite keep a run going while a test looks at the window. A test
// declares its server before its Session, so the window is destroyed while the server still
// exists. RunFinished marks the end of a run, and CopyCheckFinished the end of the offline check
// that may follow it.
constexpr int kRunTimeoutMs = 60000;

// The space after the last full stop belongs to the text and is compared too; the text for the
// other layout has none.
const char kByFileTypeText[] =
    "说明：下载下来的除网页文件（HTM、HTML）外，其它的JS、CSS、SWF等文件会被分别保存在与网页文件同个"
    "目录下的 CSS、JS、OTHER 三个文件夹内。 ";
const char kByWebPathText[] =
    "说明：下载下来的除网页文件（HTM、HTML）外，其它的JS、CSS、SWF等文件以及文件夹的名称与路径和原"
    "网页上的结构一样。";

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Holds requests until opened, so a run stays in progress as long as the
// test needs; opens itself on destruction so the server can stop.
class Gate {
 public:
  ~Gate() { Open(); }
  // The gate stays open for good, so later calls of Pass() return at once. The flag is set under
  // the lock, so a thread that has just tested it and is about to sleep cannot miss the wake-up.
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // The arrival is counted before the wait, so a test can see that a request is being held. The
  // wait gives up the mutex, which lets Open() and waiting() in meanwhile.
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.wait(lock, [this] { return open_; });
  }
  // Counts arrivals and never goes down, so after the gate has opened it still tells how many
  // requests came in all.
  int waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

// A small site: a page with a stylesheet and an image.
void ServeSite(LoopbackServer& site) {
  // The page refers to its files by relative names, so a run has to resolve them against the
  // page's address.
  site.server.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<html><head><link rel=\"stylesheet\" href=\"style.css\"></head>"
        "<body><img src=\"logo.gif\">页面</body></html>",
        "text/html; charset=utf-8");
  });
  site.server.Get("/style.css", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("body { color: red; }", "text/css");
  });
  site.server.Get("/logo.gif", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("GIF89a", "image/gif");
  });
}

// A page that trickles out a byte every 50 ms for five minutes, unless the
// client goes away or the site is destroyed.
class SlowSite {
 public:
  SlowSite() {
    site_.server.Get("/slow.html", [this](const httplib::Request&, httplib::Response& res) {
      // Set when the request arrives, before the first byte of the body, so a test can wait until
      // the transfer is under way.
      sending = true;
      // A chunked answer announces no length, so the client cannot tell how much is still to come.
      // The flag is tested on each pass, which ends the loop about 50 ms after it is set; a failed
      // write means that the client has gone and breaks off the answer.
      res.set_chunked_content_provider("text/html", [this](size_t, httplib::DataSink& sink) {
        for (int k = 0; k < 6000 && !finish_; ++k) {
          if (!sink.write("x", 1)) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        sink.done();
        return true;
      });
    });
    site_.Start();
  }
  // This runs before the members are destroyed. The server's threads then find the flag set and
  // leave the loop, so joining them does not take minutes.
  ~SlowSite() { finish_ = true; }
  std::string Url(const std::string& path) const { return site_.Url(path); }

  // Atomic because a server thread writes it while the test thread polls it.
  std::atomic<bool> sending{false};

 private:
  std::atomic<bool> finish_{false};
  LoopbackServer site_;  // stops, and joins its threads, before the flags go
};

// The text of the page in the side panel, once the browser has handed it over.
QString PanelText(QWebEngineView* panel) {
  // The browser answers through a callback, so qWaitFor runs the event loop until it has been
  // called. After 10 seconds without an answer there is a warning and the result is empty.
  QString text;
  bool done = false;
  panel->page()->toPlainText([&](const QString& result) {
    text = result;
    done = true;
  });
  if (!QTest::qWaitFor([&] { return done; }, 10000)) qWarning("side panel gave no text");
  return text;
}

// A site whose saved copy the check finds short: a script that fetches from
// the network (the site itself, which the check must not reach) and an image
// only that script names.
void ServeSiteWithScript(LoopbackServer& site) {
  site.server.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<html><head><link rel=\"stylesheet\" href=\"style.css\"><script src=\"app.js\"></script></head>"
        "<body>页面</body></html>",
        "text/html; charset=utf-8");
  });
  site.server.Get("/style.css", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("body { color: red; }", "text/css");
  });
  // The site's address is asked for when the request comes in, not when the handler is registered,
  // since the server is started only afterwards.
  site.server.Get("/app.js", [&site](const httplib::Request&, httplib::Response& res) {
    // The image name is put together from 'pic' and '.gif', so it stands nowhere whole in the
    // script and shows up only when the script runs. The fetch catches its own failure, so the
    // rest of the script goes on when the network is closed to it.
    res.set_content("fetch('" + site.Url("/api") +
                        "').catch(function () {});\n"
                        "window.onload = function () { var i = new Image(); i.src = 'pic' + '.gif';"
                        " document.body.appendChild(i); };\n",
                    "application/javascript");
  });
}

// One program start: a run state and its main window, shown.
struct Session {
  // The window is built on a reference to this state, so the state is declared first and destroyed
  // last.
  RunState state;
  MainWindow window{state};
  FakeDialogs dialogs;

  Session() {
    // With the fake in place before the window shows, a message or save dialog is recorded and
    // answered at once instead of waiting for a user.
    window.SetDialogs(&dialogs);
    window.show();
  }
  // These accessors look the control up on each call; a wrong name gives a warning and null.
  QLineEdit* address() { return Control<QLineEdit>(&window, "编辑框_网页地址"); }
  QLineEdit* save_path() { return Control<QLineEdit>(&window, "编辑框_保存地址"); }
  QPushButton* start() { return Control<QPushButton>(&window, "按钮_开始下载"); }
  QPlainTextEdit* status() { return Control<QPlainTextEdit>(&window, "编辑框_运行状态"); }
  QWebEngineView* panel() { return Control<QWebEngineView>(&window, "互联网浏览器1"); }
};

// Every control whose setting a run fixes when it starts.
const char* const kRunSettingControls[] = {"按钮_开始下载",   "编辑框_网页地址", "按钮_粘贴",
                                           "编辑框_保存地址", "按钮_保存",       "单选框_网页路径",
                                           "单选框_文件类型", "选择框_对应日志"};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Choosing a save file moves the working directory into the test's temporary folder. This puts
  // it back after every test function and data row, even a failed one, so that the next does not
  // start in a deleted folder.
  void cleanup() { QDir::setCurrent(QString::fromStdString(RunDirectory())); }

  void OpensWithTheDefaults() {
    Session s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.window));
    QCOMPARE(s.window.windowTitle(), Utf8("Vantorel - 2013-1-8更新"));
    QCOMPARE(s.window.size(), QSize(806, 504));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(s.window.minimumSize(), s.window.maximumSize());
    QVERIFY(!(s.window.windowFlags() & Qt::WindowMaximizeButtonHint));

    QCOMPARE(s.save_path()->text(), QString::fromStdString(RunDirectory()) + "/index.html");
    QCOMPARE(s.window.SaveFilePath(), RunDirectory() + "/index.html");
    QVERIFY(Control<QRadioButton>(&s.window, "单选框_文件类型")->isChecked());
    QVERIFY(!Control<QRadioButton>(&s.window, "单选框_网页路径")->isChecked());
    // The braces give the constant the type of the options field, so QCOMPARE compares like with
    // like.
    QCOMPARE(s.state.options.layout, int32_t{kByFileType});
    QCOMPARE(Control<QPlainTextEdit>(&s.window, "编辑框_保存方式")->toPlainText(), Utf8(kByFileTypeText));
    QVERIFY(!Control<QCheckBox>(&s.window, "选择框_对应日志")->isChecked());
    QVERIFY(!s.window.WriteMappingLog());

    QCOMPARE(s.address()->text(), QStringLiteral("http://"));
    QCOMPARE(s.window.focusWidget(), s.address());
    QCOMPARE(s.address()->cursorPosition(), 7);
    QCOMPARE(s.status()->toPlainText(), QString());
  }

  // Geometries are x, y, width, height. The start button ends at 320 + 257 = 577, flush with the
  // paste and browse buttons at 513 + 64 = 577.
  void ControlsCarryTheirTexts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("paste") << Utf8("按钮_粘贴") << Utf8("粘贴") << QRect(513, 5, 64, 22);
    QTest::newRow("browse") << Utf8("按钮_保存") << Utf8("… …") << QRect(513, 108, 64, 22);
    QTest::newRow("login") << Utf8("按钮1") << Utf8("网站登录") << QRect(243, 136, 72, 32);
    QTest::newRow("start") << Utf8("按钮_开始下载") << Utf8("Oo-----------> 开始下载 <-----------oO")
                           << QRect(320, 136, 257, 32);
  }
  void ControlsCarryTheirTexts() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    Session s;
    // The name comes as a QString from the data row, while Control() takes a narrow string, hence
    // the direct look-up.
    auto* button = s.window.findChild<QPushButton*>(name);
    QVERIFY(button);
    QCOMPARE(button->text(), text);
    QCOMPARE(button->geometry(), geometry);
  }

  void SidePanelShowsTheBundledPage() {
    RunState state;
    MainWindow window(state);
    auto* panel = Control<QWebEngineView>(&window, "互联网浏览器1");
    QVERIFY(panel);
    // No Session is used here, because it shows the window in its constructor; the spy has to be
    // connected before that.
    QSignalSpy loaded(panel, &QWebEngineView::loadFinished);
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
    QCOMPARE(loaded.first().first().toBool(), true);
    QCOMPARE(panel->url(), QUrl(QStringLiteral("qrc:/sidepanel/index.html")));
    QCOMPARE(panel->geometry(), QRect(581, -1, 217, 474));
    // The title can reach the view separately from the end of loading, so it is awaited.
    QTRY_COMPARE_WITH_TIMEOUT(panel->title(), Utf8("Vantorel 使用说明"), 10000);
  }

  // The other layout is clicked first because file type is already selected at the start; clicking
  // that one first would change nothing. Each click must update both the run option and the
  // description.
  void LayoutButtonsSwitchTheDescription() {
    Session s;
    QTest::mouseClick(Control<QRadioButton>(&s.window, "单选框_网页路径"), Qt::LeftButton);
    QCOMPARE(s.state.options.layout, int32_t{kByWebPath});
    QCOMPARE(Control<QPlainTextEdit>(&s.window, "编辑框_保存方式")->toPlainText(), Utf8(kByWebPathText));
    QTest::mouseClick(Control<QRadioButton>(&s.window, "单选框_文件类型"), Qt::LeftButton);
    QCOMPARE(s.state.options.layout, int32_t{kByFileType});
    QCOMPARE(Control<QPlainTextEdit>(&s.window, "编辑框_保存方式")->toPlainText(), Utf8(kByFileTypeText));
  }

  // Trimming takes half-width and full-width spaces from both ends and stops at the first other
  // character. So space, tab, address, tab, space keeps its tabs, which QString::trimmed() would
  // remove too.
  void PasteTrimsSpacesButKeepsTabs_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("address");
    QTest::newRow("half-width spaces") << Utf8("  http://a.test/x.html  ") << Utf8("http://a.test/x.html");
    QTest::newRow("full-width spaces") << Utf8("　http://a.test/　　") << Utf8("http://a.test/");
    QTest::newRow("mixed spaces") << Utf8(" 　 http://a.test/ 　") << Utf8("http://a.test/");
    QTest::newRow("tabs stay") << Utf8("\thttp://a.test/\t") << Utf8("\thttp://a.test/\t");
    QTest::newRow("spaces outside tabs") << Utf8(" \thttp://a.test/\t ") << Utf8("\thttp://a.test/\t");
    QTest::newRow("inner space stays") << Utf8(" http://a.test/a b ") << Utf8("http://a.test/a b");
    QTest::newRow("empty clipboard") << QString() << QString();
  }
  void PasteTrimsSpacesButKeepsTabs() {
    QFETCH(QString, clipboard);
    QFETCH(QString, address);
    Session s;
    if (clipboard.isEmpty()) {
      QGuiApplication::clipboard()->clear();
    } else {
      QGuiApplication::clipboard()->setText(clipboard);
    }
    QTest::mouseClick(Control<QPushButton>(&s.window, "按钮_粘贴"), Qt::LeftButton);
    QCOMPARE(s.address()->text(), address);
    QCOMPARE(s.window.PageUrl(), address.toStdString());
  }

  void EmptyAddressIsRefusedWithTheMessage_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("left_in_box");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("bare http:// with spaces") << Utf8("  http://  ") << Utf8("http://");
    QTest::newRow("bare http:// with full-width spaces") << Utf8("　http://　") << Utf8("http://");
    QTest::newRow("only spaces") << Utf8(" 　 ") << QString();
  }
  void EmptyAddressIsRefusedWithTheMessage() {
    QFETCH(QString, typed);
    QFETCH(QString, left_in_box);
    Session s;
    QSignalSpy finished(&s.window, &MainWindow::RunFinished);
    s.address()->setText(typed);
    QTest::mouseClick(s.start(), Qt::LeftButton);
    // FakeDialogs joins title and text with a bar. Comparing the whole list also proves that there
    // was exactly one message.
    QCOMPARE(s.dialogs.messages, QStringList{Utf8("提示|请输入欲下载的网页地址！")});
    QCOMPARE(s.address()->text(), left_in_box);
    QVERIFY(!s.window.IsRunning());
    QVERIFY(s.start()->isEnabled());
    // A thread that was started but not yet joined would be joinable even after finishing its
    // work, so this shows that the refusal came before any worker was left behind.
    QVERIFY(!s.state.control.worker.joinable());
    QCOMPARE(s.status()->toPlainText(), QString());
  }

  // Enter in either box starts a run like the button; while it runs every
  // way to start, browse or change the layout is closed.
  void EnterStartsARunAndControlsWaitForIt_data() {
    // Return and the keypad's Enter are different key codes in Qt, so each needs its own row. They
    // are stored as int to fit the column and turned back into Qt::Key for the click.
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");
    QTest::newRow("Return in the save path box") << Utf8("编辑框_保存地址") << int(Qt::Key_Return);
    QTest::newRow("Enter in the save path box") << Utf8("编辑框_保存地址") << int(Qt::Key_Enter);
    QTest::newRow("Return in the address box") << Utf8("编辑框_网页地址") << int(Qt::Key_Return);
  }
  void EnterStartsARunAndControlsWaitForIt() {
    QFETCH(QString, box);
    QFETCH(int, key);
    Gate gate;  // outlives the server, whose handler waits on it
    LoopbackServer site;
    site.server.Get("/held.html", [&gate](const httplib::Request&, httplib::Response& res) {
      gate.Pass();
      res.set_content("<html>held</html>", "text/html");
    });
    site.Start();
    TempDir folder;
    Session s;
    QSignalSpy finished(&s.window, &MainWindow::RunFinished);
    s.address()->setText(QString::fromStdString(site.Url("/held.html")));
    s.save_path()->setText(QString::fromStdString(folder / "held.html"));

    auto* line = s.window.findChild<QLineEdit*>(box);
    QVERIFY(line);
    QTest::keyClick(line, Qt::Key(key));
    // There is no waiting here: the run must count as started by the time the key press has been
    // handled, or a quick second press could start another.
    QVERIFY(s.window.IsRunning());
    // Once the server holds the request the run cannot end by itself, so the checks below have no
    // race with its finish.
    QTRY_COMPARE_WITH_TIMEOUT(gate.waiting(), 1, kRunTimeoutMs);

    for (const char* name : kRunSettingControls) {
      QVERIFY2(!Control<QWidget>(&s.window, name)->isEnabled(), name);
    }
    QVERIFY(Control<QPushButton>(&s.window, "按钮1")->isEnabled());  // logging in changes no setting
    // A second Enter while the run is going starts nothing; paste and the
    // layout called directly change nothing either.
    QGuiApplication::clipboard()->setText(QStringLiteral("http://other.test/"));
    // Calling the slot directly goes past the disabled button, so the window's own test for a
    // running download is what counts. The clipboard holds a different address so that a wrong
    // paste would show.
    s.window.PasteAddress();
    QCOMPARE(s.address()->text(), QString::fromStdString(site.Url("/held.html")));
    QTest::keyClick(s.address(), Qt::Key_Return);
    QTest::keyClick(s.save_path(), Qt::Key_Return);
    s.window.ChooseSaveFile();
    QVERIFY(s.dialogs.save_requests.isEmpty());

    gate.Open();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kRunTimeoutMs);
    QVERIFY(!s.window.IsRunning());
    for (const char* name : kRunSettingControls) {
      QVERIFY2(Control<QWidget>(&s.window, name)->isEnabled(), name);
    }
    // The count covers the whole test, so 1 proves that the extra presses of Return caused no
    // second request.
    QCOMPARE(gate.waiting(), 1);
    QVERIFY(s.dialogs.messages.isEmpty());
    QCOMPARE(ReadFile(folder / "held.html"), std::string("<html>held</html>"));
  }

  void SaveDialogPreparesTheFoldersAndRemembersThePath() {
    TempDir folder;
    // Only the chosen folder exists beforehand; the folders for the file types have to come from
    // the window.
    std::filesystem::create_directory(folder / "site");
    const QString chosen = QString::fromStdString(folder / "site/page.html");
    Session s;
    s.dialogs.answer = chosen;
    auto* browse = Control<QPushButton>(&s.window, "按钮_保存");
    QTest::mouseClick(browse, Qt::LeftButton);

    QCOMPARE(s.dialogs.save_requests.size(), 1);
    // This refers to an element of the list, so it is not used after the second click, which
    // appends to that list.
    const SaveFileRequest& first = s.dialogs.save_requests.first();
    // No file has been chosen yet, so the bare name is proposed, although the box already shows a
    // full path. After a choice the full chosen path is proposed.
    QCOMPARE(first.proposed_file, QStringLiteral("index"));
    QCOMPARE(first.name_filters,
             (QStringList{Utf8("文本文件（*.html） (*.html)"), Utf8("文本文件（*.htm） (*.htm)")}));
    QCOMPARE(first.default_suffix, QStringLiteral("html"));
    QCOMPARE(s.save_path()->text(), chosen);
    QCOMPARE(s.window.SaveFilePath(), chosen.toStdString());
    // The stored folder ends with a slash, unlike the current directory checked below.
    QCOMPARE(s.state.settings.save_dir, folder / "site/");
    QCOMPARE(ListFiles(folder / "site"), std::vector<std::string>{});
    for (const char* type : {"css", "images", "js", "swf", "other"}) {
      QVERIFY2(std::filesystem::is_directory(folder / "site/" + type), type);
    }
    QCOMPARE(QDir::currentPath(), QString::fromStdString(folder / "site"));

    // Cancelling the second opening changes nothing, but it was offered the
    // first path.
    s.dialogs.answer.clear();
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(s.dialogs.save_requests.size(), 2);
    QCOMPARE(s.dialogs.save_requests.last().proposed_file, chosen);
    QCOMPARE(s.save_path()->text(), chosen);
  }

  // The real dialog behind the seam: filters, proposal, a folder that does
  // not exist refused, the default suffix and the overwrite question.
  void QtSaveDialogChecksFolderAndOverwrite() {
    TempDir folder;
    std::filesystem::create_directory(folder / "site");
    WriteFile(folder / "site/exists.html", "old");
    SaveFileRequest request;
    request.proposed_file = QString::fromStdString(folder / "site/page.html");
    request.name_filters =
        QStringList{Utf8("文本文件（*.html） (*.html)"), Utf8("文本文件（*.htm） (*.htm)")};
    request.default_suffix = QStringLiteral("html");

    // Steps of the conversation: 0 the dialog has just opened, 1 a missing folder was entered, 2
    // its refusal was dismissed, 3 an existing file was entered, 4 the overwrite question was
    // answered.
    int step = 0;
    QStringList seen;
    QTimer driver;
    // ChooseSaveFile blocks in the dialog's own event loop, so a timer plays the user from inside
    // it. In steps 1 and 3 the file dialog is left alone until a message box lies on top; a tick
    // with no modal window does nothing.
    connect(&driver, &QTimer::timeout, this, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        if (step == 0) {
          seen << dialog->selectedNameFilter() << dialog->directory().absolutePath()
               << dialog->selectedFiles().value(0);
          // Typed by the user into the dialog's name box.
          dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
              ->setText(QString::fromStdString(folder / "missing/page.html"));
          // Queued, so that this slot returns before the dialog puts up its message box. A direct
          // call would stay inside the slot while the box waits, and the timer could not tick
          // again to answer it.
          QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
          step = 1;
        } else if (step == 2) {
          // No suffix typed: "html" is added, and that file exists.
          dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("exists"));
          QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
          step = 3;
        }
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seen << box->text();
        if (step == 1) {
          box->accept();
          step = 2;
        } else if (step == 3) {
          // The Yes button itself is clicked, because the answer to the question depends on which
          // button was pressed.
          box->button(QMessageBox::Yes)->click();
          step = 4;
        }
      }
    });
    driver.start(50);
    QWidget parent;
    const QString chosen = QtDialogs().ChooseSaveFile(&parent, request);
    driver.stop();

    QCOMPARE(step, 4);
    // "exists" was typed without folder or suffix: the folder comes from the proposal, the suffix
    // from default_suffix, and Yes let the existing file through.
    QCOMPARE(chosen, QString::fromStdString(folder / "site/exists.html"));
    // Three entries from the opened dialog (filter, folder, selected file) and one text from each
    // of the two message boxes.
    QCOMPARE(seen.size(), 5);
    // The pattern is hidden: the filter shows the text alone.
    QCOMPARE(seen[0], Utf8("文本文件（*.html）"));
    QCOMPARE(seen[1], QString::fromStdString(folder / "site"));
    QCOMPARE(seen[2], QString::fromStdString(folder / "site/page.html"));
    QVERIFY2(seen[3].contains(QString::fromStdString(folder / "missing")), qPrintable(seen[3]));
    QVERIFY2(seen[4].contains(QStringLiteral("exists.html")), qPrintable(seen[4]));
  }

  void SaveDialogByWebPathCreatesNoFolders() {
    TempDir folder;
    Session s;
    QTest::mouseClick(Control<QRadioButton>(&s.window, "单选框_网页路径"), Qt::LeftButton);
    s.dialogs.answer = QString::fromStdString(folder / "index.html");
    QTest::mouseClick(Control<QPushButton>(&s.window, "按钮_保存"), Qt::LeftButton);
    // The folder is remembered in this layout as well; only the creation of the type folders is
    // left out, with css standing for them.
    QCOMPARE(s.state.settings.save_dir, folder.path() + "/");
    QVERIFY(!std::filesystem::exists(folder / "css"));
  }

  void RunsAreShownOneBelowTheOther() {
    LoopbackServer site;
    ServeSite(site);
    site.Start();
    TempDir folder;
    Session s;
    QSignalSpy finished(&s.window, &MainWindow::RunFinished);
    s.address()->setText(QString::fromStdString(site.Url("/page.html")));
    s.save_path()->setText(QString::fromStdString(folder / "index.html"));

    QTest::mouseClick(s.start(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kRunTimeoutMs);
    const QString first = s.status()->toPlainText();
    QVERIFY2(first.startsWith(Utf8("程序开始运行...\n#开始下载网页： ")), qPrintable(first));
    // The blank lines at the end set one run apart from the next in the same box.
    QVERIFY2(first.endsWith(Utf8("\n#运行完成！\n\n\n")), qPrintable(first));
    QVERIFY(first.contains(Utf8("下载网页： ") + QString::fromStdString(site.Url("/page.html")) +
                           Utf8(" 完成！")));
    QVERIFY(ReadFile(folder / "index.html").find("页面") != std::string::npos);

    QTest::mouseClick(s.start(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kRunTimeoutMs);
    const QString both = s.status()->toPlainText();
    QVERIFY(both.startsWith(first));
    // Cutting off the first run's text must leave the very same text again, so the second run,
    // which saves to the same path, has to report the same lines in the same order.
    QCOMPARE(both.mid(first.size()), first);
  }

  // Esc breaks off the run from wherever the focus is; without a run it
  // does nothing.
  void EscStopsARun_data() {
    QTest::addColumn<QString>("focus");
    QTest::newRow("status box") << Utf8("编辑框_运行状态");
    QTest::newRow("login button") << Utf8("按钮1");
  }
  void EscStopsARun() {
    QFETCH(QString, focus);
    SlowSite site;
    TempDir folder;
    Session s;
    // Keyboard focus needs an active window, so the test waits until the window system has granted
    // it.
    s.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    QSignalSpy finished(&s.window, &MainWindow::RunFinished);
    QTest::keyClick(s.status(), Qt::Key_Escape);
    QVERIFY(!s.window.IsRunning());

    s.address()->setText(QString::fromStdString(site.Url("/slow.html")));
    s.save_path()->setText(QString::fromStdString(folder / "slow.html"));
    QTest::mouseClick(s.start(), Qt::LeftButton);
    // Esc is pressed only once the server is sending, so it breaks off a transfer in progress and
    // not a run that is still getting ready.
    QTRY_VERIFY_WITH_TIMEOUT(site.sending.load(), kRunTimeoutMs);
    auto* target = s.window.findChild<QWidget*>(focus);
    QVERIFY(target);
    target->setFocus();
    // The clock starts before the key press because the QTRY timeout counts only from its own
    // start. Time spent inside the handling of the key would otherwise go unnoticed.
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(target, Qt::Key_Escape);
    // The page would take five minutes.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!s.window.IsRunning());
    QVERIFY(s.start()->isEnabled());
    QVERIFY(!s.window.IsCheckingCopy());  // a stopped copy is not checked
  }

  // The transcript can be selected and copied but not edited, and Tab
  // leaves it.
  void StatusBoxIsReadOnly() {
    Session s;
    s.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    // The line end is passed as "\r\n" and reads back as a single "\n", with no empty line added.
    s.window.AppendText("#line one\r\n");
    QPlainTextEdit* status = s.status();
    QVERIFY(status->isReadOnly());
    status->setFocus();
    QTest::keyClicks(status, QStringLiteral("typed"));
    QTest::keyClick(status, Qt::Key_Backspace);
    QTest::keyClick(status, Qt::Key_Delete);
    QCOMPARE(status->toPlainText(), Utf8("#line one\n"));

    // Emptied first, so that the text found afterwards can only come from the Copy shortcut.
    QGuiApplication::clipboard()->clear();
    QTest::keySequence(status, QKeySequence::SelectAll);
    QTest::keySequence(status, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), Utf8("#line one\n"));

    status->setFocus();
    // An editable QPlainTextEdit would by default insert a tab character here and keep the focus.
    QTest::keyClick(status, Qt::Key_Tab);
    QVERIFY(!status->hasFocus());
    QCOMPARE(status->toPlainText(), Utf8("#line one\n"));
  }

  // The report of a record: its counts, lists and check line as the panel
  // shows them, and its links handed to the desktop with the right paths.
  void ReportShowsCountsCheckAndOpensTheCopy() {
    TempDir folder;
    Session s;
    RunRecord record;
    record.page_url = "http://a.test/index.html";
    record.save_path = folder / "site/index.html";
    // Fills in one record entry; a login wall goes with status 403, everything else with 200.
    const auto item = [](const char* address, ItemKind kind, ItemOutcome outcome, const char* reason,
                         bool login_wall) {
      RecordItem it;
      it.address = address;
      it.kind = kind;
      it.outcome = outcome;
      it.reason = reason;
      it.login_wall = login_wall;
      it.http_status = login_wall ? 403 : 200;
      return it;
    };
    // Three entries are saved, and the one behind a login wall counts among them, which gives the
    // 3, 1 and 1 expected below. The tags in the last address must appear as plain characters, so
    // the report has to escape them.
    record.items = {item("http://a.test/index.html", ItemKind::kPage, ItemOutcome::kSaved, "", false),
                    item("http://a.test/a.css", ItemKind::kStylesheet, ItemOutcome::kSaved, "", false),
                    item("http://a.test/gone.gif", ItemKind::kImage, ItemOutcome::kFailed, "HTTP 404", false),
                    item("http://a.test/<b>member</b>.gif", ItemKind::kImage, ItemOutcome::kSaved, "", true)};
    CopyCheckSummary check;
    check.page_loaded = true;
    check.missing_files = {folder / "site/images/late.png"};
    // Two addresses on one host: the report shows both, and the host once with its total of 2.
    check.blocked = {{"https://cdn.test/x.js", "cdn.test"}, {"https://cdn.test/y.js", "cdn.test"}};
    check.blocked_by_host = {{"cdn.test", 2}};

    QSignalSpy loaded(s.panel(), &QWebEngineView::loadFinished);
    s.window.ShowReport(record, &check);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
    // The first load seen by the spy may still be that of the guide, so the title is what tells
    // that the report is in the panel.
    QTRY_COMPARE_WITH_TIMEOUT(s.panel()->title(), Utf8("Vantorel 运行报告"), 10000);
    const QString text = PanelText(s.panel());
    for (const char* shown :
         {"已保存 3", "失败 1", "可能需要登录 1", "副本离线检查：缺少 1 个文件，仍访问网络 2 次",
          "images/late.png", "cdn.test 2 次", "https://cdn.test/y.js", "gone.gif", "HTTP 404",
          "<b>member</b>.gif", "“网站登录”"}) {
      QVERIFY2(text.contains(Utf8(shown)), qPrintable(Utf8(shown) + QStringLiteral(" not in:\n") + text));
    }

    const QString copy = QString::fromStdString(record.save_path);
    // The click runs inside the page, and the link ends up in FakeDialogs::OpenUrl, so no other
    // program is started.
    s.panel()->page()->runJavaScript(QStringLiteral("document.getElementById('open-copy').click();"));
    QTRY_COMPARE_WITH_TIMEOUT(s.dialogs.opened, QList<QUrl>{QUrl::fromLocalFile(copy)}, 10000);
    s.panel()->page()->runJavaScript(QStringLiteral("document.getElementById('open-folder').click();"));
    QTRY_COMPARE_WITH_TIMEOUT(s.dialogs.opened.size(), 2, 10000);
    // The folder is handed over without a trailing slash; QUrl would treat the two spellings as
    // different.
    QCOMPARE(s.dialogs.opened.last(), QUrl::fromLocalFile(QString::fromStdString(folder / "site")));
    // The links open nothing in the panel itself.
    QCOMPARE(s.panel()->title(), Utf8("Vantorel 运行报告"));
  }

  // A whole run: the report follows it, the copy is checked offline (the
  // site is not asked again), and the guide is back when the next run starts.
  void ReportFollowsARunAndTheGuideTheNextStart() {
    Gate gate;  // holds the second run
    LoopbackServer site;
    ServeSiteWithScript(site);
    site.server.Get("/held.html", [&gate](const httplib::Request&, httplib::Response& res) {
      gate.Pass();
      res.set_content("<html>held</html>", "text/html");
    });
    site.Start();
    TempDir folder;
    Session s;
    QSignalSpy finished(&s.window, &MainWindow::RunFinished);
    QSignalSpy checked(&s.window, &MainWindow::CopyCheckFinished);
    s.address()->setText(QString::fromStdString(site.Url("/page.html")));
    s.save_path()->setText(QString::fromStdString(folder / "index.html"));
    QTest::mouseClick(s.start(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kRunTimeoutMs);
    // Taken after the run and before the check is reported done. An unchanged number afterwards
    // shows that the check did not ask the site for anything.
    const size_t requests_of_the_run = site.Requests().size();
    QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, kRunTimeoutMs);
    QVERIFY(!s.window.IsCheckingCopy());
    QCOMPARE(site.Requests().size(), requests_of_the_run);

    // The panel may get its text after the check's signal, so the page is read repeatedly until
    // the check line is there.
    QTRY_VERIFY_WITH_TIMEOUT(PanelText(s.panel()).contains(Utf8("仍访问网络")), 10000);
    const QString text = PanelText(s.panel());
    // The missing file is the pic.gif that only the script asks for; the one network access is its
    // fetch of /api.
    QVERIFY2(text.contains(Utf8("副本离线检查：缺少 1 个文件，仍访问网络 1 次")), qPrintable(text));
    QVERIFY2(text.contains(Utf8("pic.gif")), qPrintable(text));
    QVERIFY2(text.contains(QString::fromStdString(site.Url("/api"))), qPrintable(text));
    QVERIFY2(text.contains(Utf8("已保存")), qPrintable(text));
    // The transcript is as it was.
    QVERIFY(s.status()->toPlainText().endsWith(Utf8("\n#运行完成！\n\n\n")));

    s.address()->setText(QString::fromStdString(site.Url("/held.html")));
    QTest::mouseClick(s.start(), Qt::LeftButton);
    // With the second run held at the gate, the guide must return while that run is going, not at
    // its end.
    QTRY_COMPARE_WITH_TIMEOUT(gate.waiting(), 1, kRunTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(s.panel()->url(), QUrl(QStringLiteral("qrc:/sidepanel/index.html")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(s.panel()->title(), Utf8("Vantorel 使用说明"), 10000);
    gate.Open();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kRunTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 2, kRunTimeoutMs);
    // The held page refers to no other file, so its copy lacks nothing and asks for nothing.
    QTRY_VERIFY_WITH_TIMEOUT(
        PanelText(s.panel()).contains(Utf8("副本离线检查：缺少 0 个文件，仍访问网络 0 次")), 10000);
  }

  void RunTextInGbkIsDecoded() {
    Session s;
    // "下载" in GBK, and in UTF-8, then a line end.
    s.window.AppendText(std::string("\xCF\xC2\xD4\xD8", 4));
    s.window.AppendText(" \xE4\xB8\x8B\xE8\xBD\xBD\r\n");
    QCOMPARE(s.status()->toPlainText(), Utf8("下载 下载\n"));
  }

  void ClosingDuringASlowDownloadEndsTheRun() {
    SlowSite site;
    TempDir folder;
    // Held by pointer so that the test decides when the window is destroyed: at the reset below,
    // while the site is still sending or shutting down.
    auto s = std::make_unique<Session>();
    s->address()->setText(QString::fromStdString(site.Url("/slow.html")));
    s->save_path()->setText(QString::fromStdString(folder / "slow.html"));
    QTest::mouseClick(s->start(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(site.sending.load(), kRunTimeoutMs);
    // Besides the server sending, the run's first line must have reached the box, so the close
    // does not fall into the start of the run.
    QTRY_VERIFY_WITH_TIMEOUT(s->status()->toPlainText().contains(Utf8("#开始下载网页")), kRunTimeoutMs);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(s->window.close());
    // The transfer would go on for minutes; the close broke it off.
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    // Checked without waiting: close() may return only after the worker has ended and been joined.
    // The state can still be read because closing does not destroy the Session.
    QVERIFY(!s->state.control.running.load());
    QVERIFY(!s->state.control.worker.joinable());
    s.reset();
  }

  // Closed while the window thread is showing the run's first line: the
  // worker is still waiting for that line while the window waits for it.
  void ClosingWhileALineIsShownEndsTheRun() {
    SlowSite site;
    TempDir folder;
    auto s = std::make_unique<Session>();
    s->address()->setText(QString::fromStdString(site.Url("/slow.html")));
    s->save_path()->setText(QString::fromStdString(folder / "slow.html"));
    bool closed = false;
    connect(s->status(), &QPlainTextEdit::textChanged, this, [&] {
      // More text may arrive during the close and bring this handler up again. The flag is set
      // before close() is called, so the window is closed only once.
      if (closed) return;
      closed = true;
      s->window.close();
    });
    s->window.StartDownload();
    // The handler runs on this same thread, so when the wait ends close() has already returned and
    // the worker can be checked at once.
    QTRY_VERIFY_WITH_TIMEOUT(closed, kRunTimeoutMs);
    QVERIFY(!s->state.control.worker.joinable());
    QVERIFY(!s->state.control.running.load());
    s.reset();
  }
};

}  // namespace vantorel::test

// The arguments go on to Qt Test, so a single test function can be named on the command line. The
// .moc include below is needed because the Q_OBJECT class is defined in this source file.
VANTOREL_GUI_TEST_MAIN(vantorel::test::MainWindowTest)
#include "main_window_test.moc"
