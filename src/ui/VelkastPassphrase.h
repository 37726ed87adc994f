#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <optional>

#include "platform/qt/Forms.h"
#include "platform/qt/TPasswordEdit.h"
#include "platform/seal/Secret.h"

namespace velkast {

// The passphrase window, made for one showing: either the passphrase that seals a new
// message, typed twice with an estimate of its strength, or the one that opens a sealed
// message. Its fields keep the characters in secret memory and are cleared when it closes;
// the process stops being dumpable before the first is shown.
class TPassphrase : public TForm {
  Q_OBJECT
 public:
  enum class TPurpose { Seal, Open };
  TPassphrase(QWidget* parent, TPurpose purpose);

  QLabel* PadlockImage;
  QLabel* Label1;  // what the passphrase is for
  QLabel* Label2;  // "Passphrase:"
  TPasswordEdit* Edit1;
  QLabel* Label3;  // "Again:", sealing only
  TPasswordEdit* Edit2;  // sealing only
  QLabel* Label4;  // the strength, or why the passphrase did not open the message
  QLabel* Label5;  // whether the two agree, sealing only
  QFrame* Panel1;
  QPushButton* OKButton;
  QPushButton* CancelButton;

  // Opening: called with each passphrase accepted; says whether it opened the message.
  std::function<bool(const Secret&)> TryOpen;

  void EditChange();
  void OKButtonClick();

  // Hands the passphrase over once the window closed with OK.
  Secret TakePassphrase() { return Edit1->TakePassphrase(); }

 protected:
  void FormActivate() override;
  void done(int result) override;

 private:
  TPurpose purpose_;
};

// Asks for the passphrase that seals a new message, in a window over `owner`. Nothing when
// the user cancels.
std::optional<Secret> AskPassphraseToSeal(QWidget* owner);

// Asks for the passphrase that opens a sealed message, in a window over `owner`:
// `tryOpen` gets each passphrase accepted and says whether it opened the message; one that
// does not keeps the window open and says so beneath the field. Returns whether the
// message was opened; false when the user cancelled.
bool AskPassphraseToOpen(QWidget* owner, const std::function<bool(const Secret&)>& tryOpen);

// The line beneath a wrong passphrase.
inline constexpr const char* kWrongPassphrase = "This passphrase does not open the message.";

}  // namespace velkast
