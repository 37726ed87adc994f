#include "app/TextWindow.h"

#include "platform/qt/Art.h"
#include "platform/qt/Controls.h"
#include "platform/qt/WindowPlace.h"

namespace velkast {

TTextWindow::TTextWindow(QWidget* parent, const Names& names, const QString& text)
    : TForm(parent),
      panel_(MakePanel(this, names.panel, QRect(0, 400, 313, 53))),
      memo_(new QPlainTextEdit(this)),
      ok_(MakeBitBtn(panel_, names.ok, "ok", QStringLiteral("OK"), QRect(120, 16, 75, 25))) {
  setObjectName(QString::fromLatin1(names.window));
  setWindowTitle(QString::fromLatin1(names.caption));
  SetBorder(this, TBorderStyle::bsDialog, biNone);
  // No close box is asked for; where the window manager draws one anyway, it and Escape
  // do what the one button does.
  SetCloseResult(mrOk);
  SetEscapeResult(mrOk);
  SetFixedClientSize(313, 453);
  setFont(WindowFont());
  // For the window managers that show an icon in the title bar or the task list.
  setWindowIcon(ProgramIconImage());

  memo_->setObjectName(QString::fromLatin1(names.memo));
  memo_->setAccessibleName(QString::fromLatin1(names.text));
  memo_->setGeometry(0, 0, 313, 393);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  memo_->setTabChangesFocus(true);
  memo_->setFocusPolicy(Qt::StrongFocus);
  memo_->setPlainText(text);

  ok_->setDefault(true);
  SetModalResult(ok_, mrOk);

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
