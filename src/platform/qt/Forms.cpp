#include "platform/qt/Forms.h"

#include "platform/qt/Application.h"

namespace velkast {

QFont WindowFont(int pixelSize) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(pixelSize);
  return font;
}

TForm::TForm(QWidget* parent) : QDialog(parent) { setModal(true); }

int TForm::ShowModal() {
  setResult(mrNone);
  return exec();
}

void TForm::SetFixedClientSize(int width, int height) { setFixedSize(width, height); }

bool TForm::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) Guarded([this] { FormActivate(); });
  return QDialog::event(e);
}

void TForm::keyPressEvent(QKeyEvent* e) {
  if (!cancelOnEscape_ && e->matches(QKeySequence::Cancel)) {
    e->ignore();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TForm::closeEvent(QCloseEvent* e) {
  // done() closes the window without a close event, so this is a request from outside.
  if (!closeBox_) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void TForm::reject() { done(mrCancel); }

}  // namespace velkast
