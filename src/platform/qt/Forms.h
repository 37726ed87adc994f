#pragma once

#include <QDialog>
#include <QFont>

class QCloseEvent;
class QEvent;
class QKeyEvent;
class QPushButton;

namespace velkast {

// The face every window uses, at a height in pixels: Liberation Sans, metric-compatible
// with the sans-serif face the layouts were drawn for; 11 pixels is 8 points at 96 dpi.
QFont WindowFont(int pixelSize = 11);

// The frame of a window of fixed size: a single-line border or a dialog frame, and the
// buttons its title bar holds besides the caption: the system menu with the close box
// (biSystemMenu) and a minimise button (biMinimize). No window can be maximised.
enum class TBorderStyle { bsSingle, bsDialog };
enum TBorderIcons : unsigned { biNone = 0, biSystemMenu = 1, biMinimize = 2 };
void SetBorder(QWidget* window, TBorderStyle style, unsigned icons);

// Modal results as the windows return them.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

// A secondary window shown modally: ShowModal returns mrOk or mrCancel; the close box,
// Escape and a stock Close button give mrCancel. FormActivate runs each time the window
// becomes the active window. When it closes, the window beneath it is active again.
class TForm : public QDialog {
  Q_OBJECT
 public:
  explicit TForm(QWidget* parent = nullptr);
  int ShowModal();
  // Fixed client area of the given size; the user cannot resize the window.
  void SetFixedClientSize(int width, int height);
  // The result Escape closes the window with: mrCancel, as a Cancel button does, by
  // default; mrOk in a window whose only button is OK; mrNone leaves the window open.
  void SetEscapeResult(int result) { escapeResult_ = result; }
  // The result a request to close from outside (the close box, the system menu, Alt+F4,
  // a close button that the window manager draws although the window asks for none)
  // closes the window with: mrCancel by default; mrNone leaves the window open.
  void SetCloseResult(int result) { closeResult_ = result; }
  // Pressing the button closes the window with `result`.
  void SetModalResult(QPushButton* button, int result);

 protected:
  virtual void FormActivate() {}
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 public slots:
  void reject() override;

 private:
  int escapeResult_ = mrCancel;
  int closeResult_ = mrCancel;
};

}  // namespace velkast
