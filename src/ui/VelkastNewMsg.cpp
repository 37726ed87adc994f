#include "ui/VelkastNewMsg.h"

#include <QFont>
#include <sodium.h>
#include <utility>
#include <vector>

#include "platform/qt/Application.h"
#include "platform/qt/Art.h"
#include "platform/qt/Controls.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/WindowPlace.h"
#include "platform/seal/NonDumpable.h"
#include "platform/text/Cp1252.h"
#include "ui/SealedMessages.h"
#include "ui/VelkastPassphrase.h"

namespace velkast {

TNewMsg* NewMsg = nullptr;

namespace {

// A read-only number box that the Tab key skips.
QLineEdit* MakeNumberBox(QWidget* parent, const char* name, const QRect& place) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::ClickFocus);
  edit->setGeometry(place);
  return edit;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QFont& font, const QRect& place) {
  QLabel* label = velkast::MakeLabel(parent, name, text, place);
  label->setFont(font);
  return label;
}

}  // namespace

TNewMsg::TNewMsg(QWidget* parent) : TForm(parent) {
  SetUpWindow();
  CreatePanel();
  CreateLengthBoxes();
  CreateMemo();
  CreateButtons();
  CreateSealBox();
  ConnectHandlers();
}

void TNewMsg::SetUpWindow() {
  setObjectName(QStringLiteral("NewMsg"));
  setWindowTitle(QStringLiteral("Enter New Message"));
  SetBorder(this, TBorderStyle::bsSingle, biSystemMenu | biMinimize);
  SetFixedClientSize(402, 344);
  // The first showing stands here; later ones where the user left the window.
  PlaceFrameAt(this, QPoint(100, 197));
  setWindowIcon(ProgramIconImage());
  setFont(WindowFont());
}

// First, so that it lies behind the buttons.
void TNewMsg::CreatePanel() { Panel1 = MakePanel(this, "Panel1", QRect(0, 285, 402, 59)); }

void TNewMsg::CreateLengthBoxes() {
  const QFont labelFont = WindowFont(13);
  Label1 = MakeLabel(this, "Label1", QStringLiteral("Maximum Message Length in Characters:"), labelFont,
                     QRect(8, 12, 244, 16));
  Edit1 = MakeNumberBox(this, "Edit1", QRect(256, 8, 121, 21));
  Label2 = MakeLabel(this, "Label2", QStringLiteral("Current Message Length in Characters:"), labelFont,
                     QRect(8, 44, 229, 16));
  Edit2 = MakeNumberBox(this, "Edit2", QRect(256, 40, 121, 21));
  // A screen reader names each number after the label beside it.
  Label1->setBuddy(Edit1);
  Label2->setBuddy(Edit2);
}

void TNewMsg::CreateMemo() {
  Memo1 = new TMemo(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(8, 72, 385, 209);
  Memo1->setAccessibleName(QStringLiteral("New message"));
  Memo1->setAccessibleDescription(QStringLiteral("The text to hide in the picture"));
}

void TNewMsg::CreateButtons() {
  OKButton = MakeBitBtn(this, "OKButton", "ok", QStringLiteral("OK"), QRect(84, 302, 75, 25));
  OKButton->setDefault(true);
  CancelButton = MakeBitBtn(this, "CancelButton", "cancel", QStringLiteral("Cancel"), QRect(243, 302, 75, 25));
  setTabOrder(Memo1, OKButton);
  setTabOrder(OKButton, CancelButton);
}

// In the free space left of OK, where its caption takes two lines; after Cancel for Tab.
void TNewMsg::CreateSealBox() {
  CheckBox1 = new TCheckBox(this, "CheckBox1", QStringLiteral("&Seal with a passphrase"), QRect(3, 298, 78, 32));
  CheckBox1->setAccessibleName(QStringLiteral("Seal with a passphrase"));
  CheckBox1->setAccessibleDescription(QStringLiteral("Only a passphrase you choose will open the message"));
  setTabOrder(CancelButton, CheckBox1);
}

void TNewMsg::ConnectHandlers() {
  connect(Memo1, &TMemo::Changed, this, [this] { Memo1Change(); });
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { Guarded([this] { CheckBox1Click(); }); });
  connect(OKButton, &QPushButton::clicked, this, [this] { Guarded([this] { OKButtonClick(); }); });
  SetModalResult(CancelButton, mrCancel);
}

std::optional<std::string> TNewMsg::AskForMessage(int limit, std::optional<int> sealedLimit) {
  limit_ = limit;
  sealedLimit_ = sealedLimit;
  sealed_.reset();
  CheckBox1->setChecked(false);
  CheckBox1->setEnabled(sealedLimit.has_value());
  CheckBox1->setToolTip(sealedLimit ? QString() : QStringLiteral("This picture is too small for a sealed message."));
  Memo1->SetEncoding(TMemo::TEncoding::Cp1252);
  Memo1->SetSecret(false);
  Memo1->Clear();
  Memo1->SetMaxLength(limit);
  Edit1->setText(QString::number(limit));
  Edit2->setText(QStringLiteral("0"));
  std::optional<std::string> message;
  if (ShowModal() == mrOk) message = sealed_ ? std::move(sealed_) : Memo1->Text();
  sealed_.reset();
  Memo1->Clear();
  Memo1->SetEncoding(TMemo::TEncoding::Cp1252);
  Memo1->SetSecret(false);
  return message;
}

void TNewMsg::Memo1Change() { Edit2->setText(QString::number(Memo1->ByteLength())); }

void TNewMsg::CheckBox1Click() {
  // 1. The text box takes the other encoding and limit, if the text typed fits them.
  const bool sealing = CheckBox1->isChecked();
  const TMemo::TEncoding before = Memo1->Encoding();
  const int limit = sealing ? sealedLimit_.value_or(0) : limit_;
  Memo1->SetEncoding(sealing ? TMemo::TEncoding::Utf8 : TMemo::TEncoding::Cp1252);
  const std::vector<char32_t> unstorable = Memo1->Unstorable(Memo1->toPlainText());
  const int bytes = Memo1->ByteLength();
  // 2. A text that does not fit stays as it was, and so does the box.
  if (!unstorable.empty() || bytes > limit) {
    Memo1->SetEncoding(before);
    CheckBox1->setChecked(!sealing);
    QString why;
    if (!unstorable.empty())
      why = QStringLiteral("Only a sealed message can store %1. Remove it to hide the message unsealed.")
                .arg(QString::fromStdString(DescribeCharacter(unstorable.front())));
    else if (sealing)
      why = QStringLiteral("The message is %1 bytes long; sealed, this picture holds at most %2.").arg(bytes).arg(limit);
    else
      why = QStringLiteral("The message is %1 bytes long; unsealed, this picture holds at most %2.").arg(bytes).arg(limit);
    MessageDlg(why, TMsgDlgType::mtInformation);
    return;
  }
  // 3. Ticked, the text is a message to seal, which no core dump or other program may get.
  if (sealing) MakeNonDumpable();
  Memo1->SetSecret(sealing);
  // 4. Edit1 shows the new limit, Edit2 the length in the new encoding.
  Memo1->SetMaxLength(limit);
  Edit1->setText(QString::number(limit));
  Memo1Change();
}

void TNewMsg::OKButtonClick() {
  // Unticked, OK closes the window at once, as it always has.
  if (!CheckBox1->isChecked()) {
    done(mrOk);
    return;
  }
  // Ticked, a passphrase comes first; its Cancel comes back here with the text kept.
  const std::optional<Secret> passphrase = AskPassphraseToSeal(this);
  if (!passphrase) return;
  // Sealed here, so that a failure (too little memory for the key) leaves the text typed.
  {
    const TBusyCursor busy;
    std::string text = Memo1->Text();
    const Secret plaintext = Secret::Holding(text);
    sodium_memzero(text.data(), text.size());  // its one copy outside secret memory
    sealed_ = SealNewMessage(plaintext, *passphrase);
  }
  done(mrOk);
}

void TNewMsg::FormActivate() { Memo1->setFocus(Qt::ActiveWindowFocusReason); }

}  // namespace velkast
