#include "app/VelkastAbout.h"

#include "platform/qt/Art.h"
#include "platform/qt/Controls.h"
#include "platform/qt/WindowPlace.h"

namespace velkast {

TAboutBox* AboutBox = nullptr;

namespace {

QLabel* MakeLabel(QWidget* panel, const char* name, const QString& text, int x, int y) {
  auto* label = new QLabel(text, panel);
  label->setObjectName(QLatin1String(name));
  label->move(x, y);
  label->adjustSize();
  return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* owner) : TForm(owner) {
  SetUpWindow();
  CreatePanel();
  CreateLabels();
  CreateButton();
}

void TAboutBox::SetUpWindow() {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("About Velkast"));
  SetBorder(this, TBorderStyle::bsDialog, biSystemMenu);
  // Escape closes it as its one button does; the close box gives mrCancel.
  SetEscapeResult(mrOk);
  SetFixedClientSize(298, 213);
  setFont(WindowFont());
  setWindowIcon(ProgramIconImage());
}

// Lowered outer and raised inner bevel: an etched box, holding the icon and the labels.
void TAboutBox::CreatePanel() {
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Panel1->setLineWidth(1);
  Panel1->setMidLineWidth(0);
  Panel1->setGeometry(8, 8, 281, 161);

  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setGeometry(16, 16, 32, 32);
  ProgramIcon->setAlignment(Qt::AlignCenter);
  ProgramIcon->setScaledContents(true);
  ProgramIcon->setPixmap(ProgramIconImage().pixmap(QSize(32, 32), ProgramIcon->devicePixelRatioF()));
  ProgramIcon->setAccessibleName(QStringLiteral("Velkast icon"));
}

void TAboutBox::CreateLabels() {
  ProductName = MakeLabel(Panel1, "ProductName", QStringLiteral("Program Name:  Velkast"), 88, 16);
  Version = MakeLabel(Panel1, "Version", QStringLiteral("Version:  1.0"), 88, 40);
  Copyright = MakeLabel(Panel1, "Copyright", QStringLiteral("Copyright \u00A9 2026 The Velkast developers"), 8, 80);

  Comments = new QLabel(QStringLiteral("Hides a text message in the pixels of a 24-bit bitmap, "
                                       "where nobody who looks at the picture can see it."),
                        Panel1);
  Comments->setObjectName(QStringLiteral("Comments"));
  Comments->setGeometry(8, 104, 259, 39);
  Comments->setWordWrap(true);
  Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TAboutBox::CreateButton() {
  BitBtn1 = MakeBitBtn(this, "BitBtn1", "ok", QStringLiteral("OK"), QRect(111, 180, 75, 25));
  BitBtn1->setDefault(true);
  SetModalResult(BitBtn1, mrOk);
  BitBtn1->setFocus();
}

void TAboutBox::setVisible(bool visible) {
  if (visible && !isVisible()) {
    CentreOnScreen(this);
    BitBtn1->setFocus();
  }
  TForm::setVisible(visible);
}

}  // namespace velkast
