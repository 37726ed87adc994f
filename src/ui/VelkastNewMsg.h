#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/qt/Forms.h"
#include "platform/qt/TMemo.h"

namespace velkast {

// The new-message window: the user types the text the hide command writes.
class TNewMsg : public TForm {
  Q_OBJECT
 public:
  explicit TNewMsg(QWidget* parent = nullptr);

  QLabel* Label1;
  QLineEdit* Edit1;
  TMemo* Memo1;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QLineEdit* Edit2;
  QLabel* Label2;
  QFrame* Panel1;

  void Memo1Change();

 protected:
  void FormActivate() override;
};

extern TNewMsg* NewMsg;

}  // namespace velkast
