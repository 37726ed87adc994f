#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "platform/qt/Forms.h"

namespace velkast {

class TAboutBox : public TForm {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* owner = nullptr);

  QFrame* Panel1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Copyright;
  QLabel* Comments;
  QPushButton* BitBtn1;
};

extern TAboutBox* AboutBox;

}  // namespace velkast
