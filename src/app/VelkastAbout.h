#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "platform/qt/Forms.h"

namespace velkast {

// The program's name and version. A new one is made for each showing and is centred on
// the screen every time it is shown.
class TAboutBox : public TForm {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* owner = nullptr);
  void setVisible(bool visible) override;

 private:
  void SetUpWindow();
  void CreatePanel();
  void CreateLabels();
  void CreateButton();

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
