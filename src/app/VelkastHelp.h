#pragma once

#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

#include "app/TextWindow.h"

namespace velkast {

// The user instructions: a read-only text, closed with OK. Centred on the screen at its
// first showing; later showings keep the place where the user left it.
class THelpForm : public TTextWindow {
  Q_OBJECT
 public:
  explicit THelpForm(QWidget* parent = nullptr);

  QFrame* HelpPanel;
  QPushButton* OKButton2;
  QPlainTextEdit* HelpMemo1;
};

extern THelpForm* HelpForm;

// The text the Help window shows.
QString HelpText();

}  // namespace velkast
