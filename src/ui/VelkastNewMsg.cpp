#include "ui/VelkastNewMsg.h"

#include <QFont>

#include "app/Art.h"

namespace velkast {

TNewMsg* NewMsg = nullptr;

TNewMsg::TNewMsg(QWidget* parent) : TForm(parent) {
  setObjectName(QStringLiteral("NewMsg"));
  setWindowTitle(QStringLiteral("Enter New Message"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  SetFixedClientSize(402, 344);
  // The first showing stands here; later ones where the user left the window.
  PlaceFrameAt(this, QPoint(100, 197));
  setWindowIcon(ProgramIconImage());
  setFont(WindowFont());
  const QFont labelFont = WindowFont(13);

  // The panel comes first so that it lies behind the buttons.
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setGeometry(0, 285, 402, 59);

  Label1 = new QLabel(QStringLiteral("Maximum Message Length in Characters:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(labelFont);
  Label1->setGeometry(8, 12, 244, 16);

  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setReadOnly(true);
  Edit1->setFocusPolicy(Qt::ClickFocus);
  Edit1->setGeometry(256, 8, 121, 21);

  Label2 = new QLabel(QStringLiteral("Current Message Length in Characters:"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setFont(labelFont);
  Label2->setGeometry(8, 44, 229, 16);

  Edit2 = new QLineEdit(this);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setReadOnly(true);
  Edit2->setFocusPolicy(Qt::ClickFocus);
  Edit2->setGeometry(256, 40, 121, 21);

  Memo1 = new TMemo(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(8, 72, 385, 209);
  Memo1->setAccessibleName(QStringLiteral("New message"));
  Memo1->setAccessibleDescription(QStringLiteral("The text to hide in the picture"));

  // A screen reader names each number after the label beside it.
  Label1->setBuddy(Edit1);
  Label2->setBuddy(Edit2);

  OKButton = new QPushButton(ButtonGlyph(QStringLiteral("ok")), QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(84, 302, 75, 25);
  OKButton->setDefault(true);

  CancelButton = new QPushButton(ButtonGlyph(QStringLiteral("cancel")), QStringLiteral("Cancel"), this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  CancelButton->setGeometry(243, 302, 75, 25);

  OKButton->raise();
  CancelButton->raise();
  setTabOrder(Memo1, OKButton);
  setTabOrder(OKButton, CancelButton);

  connect(Memo1, &TMemo::Changed, this, [this] { Memo1Change(); });
  connect(OKButton, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TNewMsg::Memo1Change() { Edit2->setText(QString::number(Memo1->ByteLength())); }

void TNewMsg::FormActivate() { Memo1->setFocus(Qt::ActiveWindowFocusReason); }

}  // namespace velkast
