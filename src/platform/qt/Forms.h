#pragma once

#include <QDialog>
#include <QEvent>
#include <QSize>

namespace velkast {

// Modal results as the windows return them.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

// A secondary window shown modally: ShowModal returns mrOk or mrCancel; the close box,
// Escape and a stock Close button give mrCancel. FormActivate runs each time the window
// becomes the active window.
class TForm : public QDialog {
  Q_OBJECT
 public:
  explicit TForm(QWidget* parent = nullptr);
  int ShowModal();
  // Fixed client area of the given size; the user cannot resize the window.
  void SetFixedClientSize(int width, int height);

 protected:
  virtual void FormActivate() {}
  bool event(QEvent* e) override;

 public slots:
  void reject() override;
};

}  // namespace velkast
