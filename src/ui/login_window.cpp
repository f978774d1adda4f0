/*
 * Builds a small browser window in code: a row with an address box and four buttons, and a web
 * view below it on the profile the caller passes in. The first button and Return both go through
 * OpenTypedAddress, while reload, back and forward are wired straight to the view. Only the view
 * follows the window's size; the row stays where the constructor put it.
 */
#include "ui/login_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace vantorel {

namespace {

constexpr int kWidth = 935;
constexpr int kHeight = 553;
// The browser fills the window less these margins, below the address row.
constexpr int kBrowserTop = 27;
constexpr int kWidthMargin = 30;
constexpr int kHeightMargin = 74;

// The parent owns the button. Callers step `left` by 43, which leaves 4 pixels between buttons:
// 391 + 39 = 430, the next starts at 434.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int left) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setGeometry(left, 4, 39, 20);
  return button;
}

}  // namespace

// `profile` is borrowed and must outlive the window, whose page uses it.
LoginWindow::LoginWindow(QWebEngineProfile* profile, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("LoginWindow"));
  setWindowTitle(QStringLiteral("网站登录"));

  auto* label = new QLabel(QStringLiteral("地址："), this);
  label->setObjectName(QStringLiteral("标签1"));
  label->setGeometry(0, 2, 30, 24);

  address_box_ = new QLineEdit(QStringLiteral("http://"), this);
  address_box_->setObjectName(QStringLiteral("编辑框1"));
  address_box_->setGeometry(35, 4, 355, 20);

  go_button_ = MakeButton(this, "按钮_浏览", QStringLiteral("浏览"), 391);
  refresh_button_ = MakeButton(this, "按钮_刷新", QStringLiteral("刷新"), 434);
  back_button_ = MakeButton(this, "按钮_后退", QStringLiteral("后退"), 477);
  forward_button_ = MakeButton(this, "按钮_前进", QStringLiteral("前进"), 520);

  browser_ = new QWebEngineView(this);
  browser_->setObjectName(QStringLiteral("互联网浏览器1"));
  // The page belongs to the view, so it goes before the profile it uses.
  browser_->setPage(new QWebEnginePage(profile, browser_));
  // Holds only until the first resize event, when resizeEvent fits the view to the window.
  browser_->setGeometry(0, kBrowserTop, 557, 290);

  connect(go_button_, &QPushButton::clicked, this, &LoginWindow::OpenTypedAddress);
  connect(address_box_, &QLineEdit::returnPressed, this, &LoginWindow::OpenTypedAddress);
  connect(refresh_button_, &QPushButton::clicked, browser_, &QWebEngineView::reload);
  connect(back_button_, &QPushButton::clicked, browser_, &QWebEngineView::back);
  connect(forward_button_, &QPushButton::clicked, browser_, &QWebEngineView::forward);

  resize(kWidth, kHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // Needs the final size, so it follows resize().
    move(screen->availableGeometry().center() - rect().center());
  }
}

LoginWindow::~LoginWindow() = default;

void LoginWindow::OpenTypedAddress() {
  const QString typed = address_box_->text();
  // The text goes to the browser unchanged; only a name without any scheme
  // is read the way a browser's address bar reads it.
  QUrl url(typed, QUrl::TolerantMode);
  if (url.scheme().isEmpty() && !typed.isEmpty()) url = QUrl::fromUserInput(typed);
  browser_->load(url);
}

// Uses browser_ unchecked, so the view must exist before events are delivered. At 935 x 553 it
// gets 905 x 479; qMax stops tiny windows from giving negative sizes.
void LoginWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize outer = event->size();
  browser_->setGeometry(0, kBrowserTop, qMax(0, outer.width() - kWidthMargin),
                        qMax(0, outer.height() - kHeightMargin));
}

}  // namespace vantorel
