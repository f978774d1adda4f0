// The login window: a small browser on the shared login profile in which
// the user logs into a site before copying one of its pages.
#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;
class QWebEngineProfile;
class QWebEngineView;

namespace vantorel {

class LoginWindow : public QWidget {
  Q_OBJECT
 public:
  LoginWindow(QWebEngineProfile* profile, QWidget* parent = nullptr);
  ~LoginWindow() override;

  QWebEngineView* browser() const { return browser_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OpenTypedAddress();

  QLineEdit* address_box_;
  QPushButton* go_button_;
  QPushButton* refresh_button_;
  QPushButton* back_button_;
  QPushButton* forward_button_;
  QWebEngineView* browser_;
};

}  // namespace vantorel
