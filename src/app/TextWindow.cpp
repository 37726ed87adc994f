#include "app/TextWindow.h"

#include "app/Art.h"
#include "app/WindowPlace.h"

namespace velkast {

TTextWindow::TTextWindow(QWidget* parent, const QString& caption, const QString& text, const QString& panelName,
                         const QString& memoName, const QString& okName)
    : TForm(parent), panel_(new QFrame(this)), memo_(new QPlainTextEdit(this)), ok_(new QPushButton(panel_)) {
  setWindowTitle(caption);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // No close box and no Cancel button: only OK closes the window.
  SetCloseBox(false);
  SetCancelOnEscape(false);
  SetFixedClientSize(313, 453);
  setFont(WindowFont());
  // Carried, never shown: the title bar has no system menu.
  setWindowIcon(QIcon(Picture(QStringLiteral("padlock"))));

  memo_->setObjectName(memoName);
  memo_->setGeometry(0, 0, 313, 393);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  memo_->setTabChangesFocus(true);
  memo_->setFocusPolicy(Qt::StrongFocus);
  memo_->setPlainText(text);

  panel_->setObjectName(panelName);
  panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel_->setGeometry(0, 400, 313, 53);

  ok_->setIcon(ButtonGlyph(QStringLiteral("ok")));
  ok_->setText(QStringLiteral("OK"));
  ok_->setObjectName(okName);
  ok_->setGeometry(120, 16, 75, 25);
  ok_->setDefault(true);
  ok_->setAutoDefault(true);
  connect(ok_, &QPushButton::clicked, this, [this] { done(mrOk); });

  setTabOrder(ok_, memo_);
  setTabOrder(memo_, ok_);
  ok_->setFocus();
}

void TTextWindow::setVisible(bool visible) {
  if (visible && !isVisible()) {
    if (!placed_) CentreOnScreen(this);
    placed_ = true;
    ok_->setFocus();
  }
  TForm::setVisible(visible);
}

}  // namespace velkast
