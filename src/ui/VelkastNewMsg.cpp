#include "ui/VelkastNewMsg.h"

#include <QFont>

#include "platform/qt/Art.h"
#include "platform/qt/Controls.h"
#include "platform/qt/WindowPlace.h"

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
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(font);
  label->setGeometry(place);
  return label;
}

}  // namespace

TNewMsg::TNewMsg(QWidget* parent) : TForm(parent) {
  SetUpWindow();
  CreatePanel();
  CreateLengthBoxes();
  CreateMemo();
  CreateButtons();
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
  SetModalResult(OKButton, mrOk);
  SetModalResult(CancelButton, mrCancel);
}

void TNewMsg::ConnectHandlers() { connect(Memo1, &TMemo::Changed, this, [this] { Memo1Change(); }); }

std::optional<std::string> TNewMsg::AskForMessage(int limit) {
  Memo1->Clear();
  Memo1->SetMaxLength(limit);
  Edit1->setText(QString::number(limit));
  Edit2->setText(QStringLiteral("0"));
  std::optional<std::string> text;
  if (ShowModal() == mrOk) text = Memo1->Text();
  Memo1->Clear();
  return text;
}

void TNewMsg::Memo1Change() { Edit2->setText(QString::number(Memo1->ByteLength())); }

void TNewMsg::FormActivate() { Memo1->setFocus(Qt::ActiveWindowFocusReason); }

}  // namespace velkast
