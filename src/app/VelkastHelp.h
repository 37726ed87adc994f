#pragma once

#include <QFrame>
#include <QPushButton>

#include "platform/qt/Forms.h"
#include "platform/qt/TMemo.h"

namespace velkast {

class THelpForm : public TForm {
  Q_OBJECT
 public:
  explicit THelpForm(QWidget* parent = nullptr);

  QFrame* HelpPanel;
  QPushButton* OKButton2;
  QPlainTextEdit* HelpMemo1;
};

extern THelpForm* HelpForm;

}  // namespace velkast
