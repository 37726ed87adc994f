#pragma once

#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

#include "platform/qt/Forms.h"

namespace velkast {

// The window the Help and License windows share: a title bar with only the caption, a
// 313 x 393 text box over a raised 313 x 53 strip holding the default OK button. Escape,
// and a close button where the window manager draws one, close it as OK does. Centred on
// the screen at its first showing; later showings keep the place where the user left it,
// with the focus on OK.
class TTextWindow : public TForm {
  Q_OBJECT
 public:
  void setVisible(bool visible) override;

 protected:
  // In this order: the names of the window, its caption, the names of its strip, text box
  // and button, and what a screen reader calls the text.
  struct Names {
    const char* window;
    const char* caption;
    const char* panel;
    const char* memo;
    const char* ok;
    const char* text;
  };
  TTextWindow(QWidget* parent, const Names& names, const QString& text);

  QFrame* const panel_;
  QPlainTextEdit* const memo_;
  QPushButton* const ok_;

 private:
  bool placed_ = false;
};

}  // namespace velkast
