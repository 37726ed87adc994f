#pragma once

#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

#include "platform/qt/Forms.h"

namespace velkast {

// The user instructions: a read-only text, closed with OK. Centred on the screen at its
// first showing; later showings keep the place where the user left it.
class THelpForm : public TForm {
  Q_OBJECT
 public:
  explicit THelpForm(QWidget* parent = nullptr);
  void setVisible(bool visible) override;

  QFrame* HelpPanel;
  QPushButton* OKButton2;
  QPlainTextEdit* HelpMemo1;

 private:
  bool placed_ = false;
};

extern THelpForm* HelpForm;

// The text the Help window shows.
QString HelpText();

}  // namespace velkast
