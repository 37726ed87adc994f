#include "platform/qt/Forms.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

#include "platform/qt/Application.h"

namespace velkast {

QFont WindowFont(int pixelSize) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(pixelSize);
  return font;
}

void SetBorder(QWidget* window, TBorderStyle style, unsigned icons) {
  Qt::WindowFlags flags = window->windowType() | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (icons & biSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (icons & biMinimize) flags |= Qt::WindowMinimizeButtonHint;
  if (style == TBorderStyle::bsSingle) flags |= Qt::MSWindowsFixedSizeDialogHint;
  window->setWindowFlags(flags);
}

TForm::TForm(QWidget* parent) : QDialog(parent) { setModal(true); }

int TForm::ShowModal() {
  setResult(mrNone);
  const QPointer<QWidget> owner = parentWidget();
  const int result = exec();
  Reactivate(owner);
  return result;
}

void TForm::SetModalResult(QPushButton* button, int result) {
  connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
}

void TForm::SetFixedClientSize(int width, int height) { setFixedSize(width, height); }

bool TForm::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) Guarded([this] { FormActivate(); });
  return QDialog::event(e);
}

void TForm::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::Cancel)) {
    if (escapeResult_ == mrNone) {
      e->ignore();
    } else {
      e->accept();
      done(escapeResult_);
    }
    return;
  }
  QDialog::keyPressEvent(e);
}

void TForm::closeEvent(QCloseEvent* e) {
  // done() closes the window without a close event, so this is a request from outside.
  if (closeResult_ == mrNone) {
    e->ignore();
    return;
  }
  if (!isVisible()) {
    e->accept();
    return;
  }
  const QPointer<TForm> self = this;
  done(closeResult_);
  e->setAccepted(!self || !isVisible());
}

void TForm::reject() { done(mrCancel); }

}  // namespace velkast
