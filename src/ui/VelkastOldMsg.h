#pragma once

#include <QFileDialog>
#include <QFrame>
#include <QPushButton>

#include "platform/qt/Forms.h"
#include "platform/qt/TMemo.h"

namespace velkast {

// The hidden-message window: shows an extracted message and saves it as a text file.
class TOldMsg : public TForm {
  Q_OBJECT
 public:
  explicit TOldMsg(QWidget* parent = nullptr);

  TMemo* Memo1;
  QPushButton* SaveButton;
  QPushButton* CloseButton;
  QFrame* Panel1;
  QFileDialog* SaveDialog1;

  void SaveButtonClick();

 protected:
  void FormActivate() override;

 private:
  // The file chosen at the last completed Save of this run; the dialog starts with it.
  QString lastFileName_;
};

extern TOldMsg* OldMsg;

}  // namespace velkast
