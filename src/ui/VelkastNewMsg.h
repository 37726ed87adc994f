#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>
#include <string>

#include "platform/qt/Forms.h"
#include "platform/qt/TCheckBox.h"
#include "platform/qt/TMemo.h"

namespace velkast {

// The new-message window: the user types the text the hide command writes.
class TNewMsg : public TForm {
  Q_OBJECT
 public:
  explicit TNewMsg(QWidget* parent = nullptr);

  // What the hide command fills and reads.
  QLineEdit* Edit1;
  TMemo* Memo1;
  QLineEdit* Edit2;

  // One showing for a text of at most `limit` bytes: the text box starts empty with that
  // limit, Edit1 shows it and Edit2 "0", and CheckBox1 unticked. Ticked, the text is UTF-8
  // of at most `sealedLimit` bytes, which Edit1 shows, and OK asks for a passphrase and
  // seals the text before the window closes; without a sealed limit (too small a picture)
  // the box cannot be ticked. Gives the text typed, or the block that seals it, when OK
  // closed the window, nothing otherwise; either way the text box is empty again when this
  // returns, so the message does not stay behind in the window.
  std::optional<std::string> AskForMessage(int limit, std::optional<int> sealedLimit = std::nullopt);

  void Memo1Change();
  void CheckBox1Click();
  void OKButtonClick();

 protected:
  void FormActivate() override;

 private:
  void SetUpWindow();
  void CreatePanel();
  void CreateLengthBoxes();
  void CreateMemo();
  void CreateButtons();
  void CreateSealBox();
  void ConnectHandlers();

  QLabel* Label1;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QLabel* Label2;
  QFrame* Panel1;
  TCheckBox* CheckBox1;

  int limit_ = 0;
  std::optional<int> sealedLimit_;
  std::optional<std::string> sealed_;  // the block OK made
};

extern TNewMsg* NewMsg;

}  // namespace velkast
