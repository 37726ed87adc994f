#pragma once

#include <QFrame>
#include <QPushButton>
#include <string_view>

#include "platform/qt/Forms.h"
#include "platform/qt/TMemo.h"
#include "platform/qt/TSaveDialog.h"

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
  TSaveDialog* SaveDialog1;

  // Shows `message` until the user closes the window and gives the modal result; the wait
  // cursor lasts until the message has painted. The text box is empty again when this
  // returns, so the message does not stay behind in the window.
  int ShowMessage(std::string_view message);

  void SaveButtonClick();

 protected:
  void FormActivate() override;
};

extern TOldMsg* OldMsg;

}  // namespace velkast
